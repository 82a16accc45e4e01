# The text module's sources, listed here once for quenlet_text and for the
# build machine's payload check.
set(QUENLET_TEXT_SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/utf8.cpp
    ${CMAKE_CURRENT_LIST_DIR}/windows_names.cpp)
