# The UI asset bundle: request resolution and serving (quenlet_shell_assets),
# and the table generated from the page build output (quenlet_ui_bundle).

quenlet_library(quenlet_shell_assets
  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/asset_bundle.cpp ${CMAKE_CURRENT_SOURCE_DIR}/asset_resolver.cpp
  LIBS quenlet_codec)

set(QUENLET_UI_DIST ${CMAKE_SOURCE_DIR}/build/ui CACHE PATH
    "Output folder of the page build; every file in it is embedded into the installer")

# Probe for the page output with a CONFIGURE_DEPENDS glob on its parent, so
# the build reconfigures by itself once the page build has created the folder.
get_filename_component(_ui_parent ${QUENLET_UI_DIST} DIRECTORY)
get_filename_component(_ui_name ${QUENLET_UI_DIST} NAME)
file(GLOB _ui_probe LIST_DIRECTORIES true CONFIGURE_DEPENDS ${_ui_parent}/${_ui_name})

if(IS_DIRECTORY ${QUENLET_UI_DIST})
  set(QUENLET_UI_SOURCE ${QUENLET_UI_DIST})
else()
  # ONLY while the real page build output is absent (no ui/ build yet): a
  # small stand-in page so the program and its tests can be built. It is never
  # embedded beside the real page.
  set(QUENLET_UI_SOURCE ${CMAKE_SOURCE_DIR}/tests/fixtures/ui-fixture)
  message(STATUS "UI bundle: ${QUENLET_UI_DIST} not found, embedding the fixture page")
endif()

# Every file is a dependency; the file list itself is written to a stamp so a
# removed or renamed file regenerates the table too (nothing stale survives).
file(GLOB_RECURSE _ui_files LIST_DIRECTORIES false CONFIGURE_DEPENDS ${QUENLET_UI_SOURCE}/*)
list(SORT _ui_files)
string(REPLACE ";" "\n" _ui_list "${QUENLET_UI_SOURCE}\n${_ui_files}\n")
set(_ui_stamp ${CMAKE_CURRENT_BINARY_DIR}/ui_bundle_files.txt)
if(EXISTS ${_ui_stamp})
  file(READ ${_ui_stamp} _ui_old_list)
endif()
if(NOT "${_ui_old_list}" STREQUAL "${_ui_list}")
  file(WRITE ${_ui_stamp} "${_ui_list}")
endif()

find_program(QUENLET_NODE node REQUIRED)
set(_ui_cpp ${CMAKE_CURRENT_BINARY_DIR}/ui_bundle_data.cpp)
add_custom_command(
  OUTPUT ${_ui_cpp}
  COMMAND ${QUENLET_NODE} ${CMAKE_SOURCE_DIR}/tools/bundle/make-bundle.mjs ${QUENLET_UI_SOURCE} ${_ui_cpp}
  DEPENDS ${_ui_files} ${_ui_stamp} ${CMAKE_SOURCE_DIR}/tools/bundle/make-bundle.mjs
  COMMENT "Compressing the page into the UI asset bundle"
  VERBATIM)
quenlet_library(quenlet_ui_bundle SOURCES ${_ui_cpp} LIBS quenlet_shell_assets)
set(QUENLET_UI_SOURCE_DIR ${QUENLET_UI_SOURCE} CACHE INTERNAL "Folder embedded as the UI asset bundle")
