# Turns binary files into one C++ source of byte arrays, so that nothing is read from disk at
# run time. Run in script mode:
#   cmake -DOUTPUT=out.cpp -DNAMESPACE=ns -DSYMBOL=kStreams -DHEADER=dir/streams.hpp
#         -DFILES="a;b;..." -P embed_files.cmake
# HEADER declares SYMBOL as a std::array of std::span<const std::uint8_t>; the output includes it,
# checks that it declares one entry per file, and defines SYMBOL with the files in the order given.
cmake_minimum_required(VERSION 3.25)

foreach(required OUTPUT NAMESPACE SYMBOL HEADER FILES)
  if(NOT DEFINED ${required} OR "${${required}}" STREQUAL "")
    message(FATAL_ERROR "embed_files: ${required} is not set")
  endif()
endforeach()

set(body "// Generated from the files it embeds; do not edit.\n#include \"${HEADER}\"\n\n#include <array>\n#include <cstdint>\n#include <span>\n#include <tuple>\n#include <type_traits>\n\nnamespace ${NAMESPACE} {\nnamespace {\n")
set(index 0)
set(entries "")
foreach(file IN LISTS FILES)
  file(READ "${file}" hex HEX)
  string(LENGTH "${hex}" hex_length)
  if(hex_length EQUAL 0)
    message(FATAL_ERROR "embed_files: ${file} is empty")
  endif()
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
  string(REGEX REPLACE "(0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,)" "\\1\n" bytes "${bytes}")
  string(APPEND body "constexpr std::uint8_t kFile${index}[] = {\n${bytes}};\n")
  string(APPEND entries "    std::span<const std::uint8_t>(kFile${index}),\n")
  math(EXPR index "${index} + 1")
endforeach()
string(APPEND body "}  // namespace\n\n")
string(APPEND body "static_assert(std::tuple_size_v<std::remove_cv_t<decltype(${SYMBOL})>> == ${index},\n              \"${HEADER} declares another number of entries than the ${index} files embedded here\");\n\n")
string(APPEND body "const std::remove_cv_t<decltype(${SYMBOL})> ${SYMBOL} = {{\n${entries}}};\n\n}  // namespace ${NAMESPACE}\n")
file(WRITE "${OUTPUT}.tmp" "${body}")
file(COPY_FILE "${OUTPUT}.tmp" "${OUTPUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUTPUT}.tmp")
