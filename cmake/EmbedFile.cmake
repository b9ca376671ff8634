# Writes a C++ header that holds a file's bytes, so that a library carries the same data
# as the file it is built from.
# cmake -DINPUT=<file> -DOUTPUT=<header> -DSYMBOL=<array name> -P EmbedFile.cmake
file(READ "${INPUT}" content HEX)
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "'\\\\x\\1'," bytes "${content}")
get_filename_component(source "${INPUT}" NAME)
file(WRITE "${OUTPUT}"
  "// Generated from ${source} at build time; edit that file instead.\n"
  "#pragma once\n\n"
  "static const char ${SYMBOL}[] = {${bytes}0};\n")
