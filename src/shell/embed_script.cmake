# Turns a script file into a header holding it as a UTF-8 raw string literal.
file(READ ${INPUT} content)
string(FIND "${content}" ")quenlet_script\"" clash)
if(NOT clash EQUAL -1)
  message(FATAL_ERROR "${INPUT} contains the raw-string delimiter")
endif()
file(WRITE ${OUTPUT} "// Generated from injected.js; do not edit.\n#pragma once\n"
     "inline constexpr char kInjectedScript[] = R\"quenlet_script(${content})quenlet_script\";\n")
