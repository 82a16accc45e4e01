# Grants (portable) and, in the Windows build, the installer executable with
# its resources.
quenlet_library(quenlet_app_grants SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/grants.cpp)

option(QUENLET_DEV_SERVER "Load the page from the development server on 127.0.0.1:1420" OFF)

if(QUENLET_WINDOWS)
  find_program(QUENLET_NODE node REQUIRED)
  set(_generated ${CMAKE_CURRENT_BINARY_DIR}/generated)
  set(_icon ${_generated}/quenlet.ico)
  set(_icon_header ${_generated}/app/window_icon.h)
  add_custom_command(
    OUTPUT ${_icon} ${_icon_header}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${_generated}/app
    COMMAND ${QUENLET_NODE} ${CMAKE_SOURCE_DIR}/tools/icon/render-icon.mjs ${_icon} ${_icon_header}
    DEPENDS ${CMAKE_SOURCE_DIR}/tools/icon/render-icon.mjs
    COMMENT "Drawing the application icon"
    VERBATIM)

  set(QUENLET_MANIFEST ${CMAKE_CURRENT_SOURCE_DIR}/quenlet.manifest)
  set(QUENLET_ICON ${_icon})
  configure_file(${CMAKE_CURRENT_SOURCE_DIR}/quenlet.rc.in ${_generated}/quenlet.rc @ONLY)
  set_source_files_properties(${_generated}/quenlet.rc PROPERTIES
                              OBJECT_DEPENDS "${_icon};${QUENLET_MANIFEST}")

  quenlet_library(quenlet_app_context SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/app_context.cpp
                  ${_icon_header} LIBS quenlet_shell_assets)
  target_include_directories(quenlet_app_context PUBLIC ${_generated})
  if(QUENLET_DEV_SERVER)
    target_compile_definitions(quenlet_app_context PRIVATE QUENLET_DEV_SERVER)
  endif()

  add_executable(quenlet WIN32 ${CMAKE_CURRENT_SOURCE_DIR}/main.cpp
                 ${CMAKE_CURRENT_SOURCE_DIR}/run.cpp ${CMAKE_CURRENT_SOURCE_DIR}/unattended.cpp
                 ${CMAKE_CURRENT_SOURCE_DIR}/console.cpp ${_generated}/quenlet.rc)
  target_compile_options(quenlet PRIVATE ${QUENLET_WARNINGS})
  # The main thread keeps the system's usual 1 MiB stack (the linker's own
  # default for 64-bit images is 2 MiB); large work runs on threads of its own.
  # The link map (beside the executable, not in it) lets the tests see what
  # was linked into the stripped file.
  target_link_options(quenlet PRIVATE -municode -mwindows -s -Wl,--stack,1048576
                      -Wl,-Map=${CMAKE_BINARY_DIR}/quenlet.map)
  target_link_libraries(quenlet PRIVATE quenlet_app_context quenlet_app_grants quenlet_commands
                        quenlet_dispatcher quenlet_app_portable quenlet_shell_host quenlet_ui_bundle
                        quenlet_payload_default)
endif()

# With a certificate given, a signed copy lands beside the unsigned installer,
# whose bytes stay exactly as built (see cmake/QuenletSign.cmake).
if(QUENLET_WINDOWS)
  quenlet_signed_copy(quenlet_signed INPUT $<TARGET_FILE:quenlet>
                      OUTPUT ${CMAKE_BINARY_DIR}/quenlet-signed.exe DEPENDS quenlet)
endif()
