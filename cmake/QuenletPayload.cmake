# Embeds a payload archive and a project manifest as constant byte arrays in
# read-only data: quenlet_payload_library(NAME ARCHIVE file MANIFEST file
# [DEPENDS targets]) makes an object library whose one object holds both, with
# start symbols and 64-bit lengths. Linking it gives quenlet_install its payload.
function(quenlet_payload_library name)
  cmake_parse_arguments(ARG "" "ARCHIVE;MANIFEST" "DEPENDS" ${ARGN})
  foreach(input ARCHIVE MANIFEST)
    if(NOT ARG_${input})
      message(FATAL_ERROR "quenlet_payload_library(${name}): ${input} is required")
    endif()
    get_filename_component(ARG_${input} "${ARG_${input}}" ABSOLUTE)
    if(ARG_${input} MATCHES "[\"\\\\\n]")
      message(FATAL_ERROR "payload path must not hold quotes or backslashes: ${ARG_${input}}")
    endif()
  endforeach()
  set(PAYLOAD_ARCHIVE "${ARG_ARCHIVE}")
  set(PAYLOAD_MANIFEST "${ARG_MANIFEST}")
  set(generated ${CMAKE_CURRENT_BINARY_DIR}/${name}.c)
  configure_file(${CMAKE_SOURCE_DIR}/cmake/payload_data.c.in ${generated} @ONLY)
  add_library(${name} OBJECT ${generated})
  # .incbin is invisible to dependency scanning: name the inputs ourselves.
  set_source_files_properties(${generated} PROPERTIES OBJECT_DEPENDS
                              "${ARG_ARCHIVE};${ARG_MANIFEST}")
  if(ARG_DEPENDS)
    add_dependencies(${name} ${ARG_DEPENDS})
  endif()
endfunction()
