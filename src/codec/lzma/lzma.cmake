# The LZMA family: LZMA, LZMA2, the BCJ and BCJ2 filters and their byte sources.
list(APPEND QUENLET_CODEC_SOURCES
     ${CMAKE_CURRENT_LIST_DIR}/filter_sources.cpp
     ${CMAKE_CURRENT_LIST_DIR}/lzma2_decoder.cpp
     ${CMAKE_CURRENT_LIST_DIR}/lzma_decoder.cpp
     ${CMAKE_CURRENT_LIST_DIR}/lzma_sources.cpp
     ${CMAKE_CURRENT_LIST_DIR}/threaded_source.cpp
     ${CMAKE_CURRENT_LIST_DIR}/window_pool.cpp)
