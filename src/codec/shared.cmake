# What every codec family shares: CRC-32 and the reader's error kinds. Listed
# here once for quenlet_codec and for the build machine's payload check.
list(APPEND QUENLET_CODEC_SOURCES
     ${CMAKE_CURRENT_LIST_DIR}/crc32.cpp
     ${CMAKE_CURRENT_LIST_DIR}/reader_error.cpp)
