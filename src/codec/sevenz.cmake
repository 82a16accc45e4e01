# The 7z reader and its decoders (CRC-32, LZMA, LZMA2, BCJ, BCJ2).
list(APPEND QUENLET_CODEC_SOURCES
     ${CMAKE_CURRENT_LIST_DIR}/crc32.cpp
     ${CMAKE_CURRENT_LIST_DIR}/entry_path.cpp
     ${CMAKE_CURRENT_LIST_DIR}/filter_sources.cpp
     ${CMAKE_CURRENT_LIST_DIR}/lzma2_decoder.cpp
     ${CMAKE_CURRENT_LIST_DIR}/lzma_decoder.cpp
     ${CMAKE_CURRENT_LIST_DIR}/lzma_sources.cpp
     ${CMAKE_CURRENT_LIST_DIR}/sevenz_extract.cpp
     ${CMAKE_CURRENT_LIST_DIR}/sevenz_folder.cpp
     ${CMAKE_CURRENT_LIST_DIR}/sevenz_header.cpp
     ${CMAKE_CURRENT_LIST_DIR}/threaded_source.cpp)
