# The 7z container: header, folder graph, extraction and entry-path rules.
list(APPEND QUENLET_CODEC_SOURCES
     ${CMAKE_CURRENT_LIST_DIR}/entry_path.cpp
     ${CMAKE_CURRENT_LIST_DIR}/name_case.cpp
     ${CMAKE_CURRENT_LIST_DIR}/sevenz_extract.cpp
     ${CMAKE_CURRENT_LIST_DIR}/sevenz_folder.cpp
     ${CMAKE_CURRENT_LIST_DIR}/sevenz_header.cpp)
