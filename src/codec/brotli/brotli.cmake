# Brotli decoder sources. The static dictionary is checked in as
# brotli_dictionary.bin: the 122,784 bytes of RFC 7932 Appendix A, taken from
# Debian's libbrotli (BrotliGetDictionary) and matching the CRC-32 the RFC
# gives, 0x5136cb04 (the codec tests check it). It is turned into a source here.
set(QUENLET_BROTLI_DICTIONARY_CPP ${CMAKE_CURRENT_BINARY_DIR}/brotli/brotli_dictionary_data.cpp)
add_custom_command(
  OUTPUT ${QUENLET_BROTLI_DICTIONARY_CPP}
  COMMAND ${CMAKE_COMMAND} -DINPUT=${CMAKE_CURRENT_LIST_DIR}/brotli_dictionary.bin
          -DOUTPUT=${QUENLET_BROTLI_DICTIONARY_CPP}
          -P ${CMAKE_CURRENT_LIST_DIR}/brotli_embed_dictionary.cmake
  DEPENDS ${CMAKE_CURRENT_LIST_DIR}/brotli_dictionary.bin
          ${CMAKE_CURRENT_LIST_DIR}/brotli_embed_dictionary.cmake
  COMMENT "Embedding the Brotli static dictionary"
  VERBATIM)
list(APPEND QUENLET_CODEC_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/brotli.cpp
  ${CMAKE_CURRENT_LIST_DIR}/brotli_context.cpp
  ${CMAKE_CURRENT_LIST_DIR}/brotli_dictionary.cpp
  ${CMAKE_CURRENT_LIST_DIR}/brotli_huffman.cpp
  ${QUENLET_BROTLI_DICTIONARY_CPP})
