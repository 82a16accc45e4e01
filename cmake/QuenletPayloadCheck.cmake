# quenlet_payload_check(TARGET ARCHIVE file [DEPENDS targets]): a target that
# runs tools/payload-check over the archive and fails the build when the
# installer could not install it. The Windows build cannot run its own .exe
# without Wine, so the check is compiled here for the build machine with its
# native C++ compiler, straight from the reader's sources: one compiler call,
# no second CMake project, and the verdict does not depend on Wine.
function(quenlet_payload_check target)
  cmake_parse_arguments(ARG "" "ARCHIVE" "DEPENDS" ${ARGN})
  set(tool ${CMAKE_BINARY_DIR}/host-tools/payload-check)
  if(NOT TARGET quenlet_host_payload_check)
    find_program(QUENLET_HOST_CXX NAMES g++ c++ REQUIRED NO_CMAKE_FIND_ROOT_PATH)
    set(codec ${CMAKE_SOURCE_DIR}/src/codec)
    set(text ${CMAKE_SOURCE_DIR}/src/text)
    # The reader's source lists, the same ones its libraries are built from
    # (Brotli is left out: the check does not need it).
    set(QUENLET_CODEC_SOURCES)
    include(${codec}/shared.cmake)
    include(${codec}/lzma/lzma.cmake)
    include(${codec}/sevenz/sevenz.cmake)
    include(${text}/text.cmake)
    file(GLOB_RECURSE headers CONFIGURE_DEPENDS ${codec}/*.h ${text}/*.h)
    list(APPEND headers ${CMAKE_SOURCE_DIR}/src/install/product.h)
    set(main ${CMAKE_SOURCE_DIR}/tools/payload-check/main.cpp)
    add_custom_command(
      OUTPUT ${tool}
      COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/host-tools
      COMMAND ${QUENLET_HOST_CXX} -std=c++23 -O2 -pthread -I${CMAKE_SOURCE_DIR}/src ${main}
              ${QUENLET_CODEC_SOURCES} ${QUENLET_TEXT_SOURCES} -o ${tool}
      DEPENDS ${main} ${QUENLET_CODEC_SOURCES} ${QUENLET_TEXT_SOURCES} ${headers}
      COMMENT "Building payload-check for the build machine"
      VERBATIM)
    add_custom_target(quenlet_host_payload_check DEPENDS ${tool})
  endif()
  get_filename_component(archive "${ARG_ARCHIVE}" ABSOLUTE)
  set(stamp ${CMAKE_CURRENT_BINARY_DIR}/${target}.stamp)
  add_custom_command(
    OUTPUT ${stamp}
    COMMAND ${tool} ${archive}
    COMMAND ${CMAKE_COMMAND} -E touch ${stamp}
    DEPENDS ${tool} ${archive}
    COMMENT "Checking the payload archive ${archive}"
    VERBATIM)
  add_custom_target(${target} DEPENDS ${stamp})
  add_dependencies(${target} quenlet_host_payload_check ${ARG_DEPENDS})
endfunction()
