# Writes OUTPUT, a C++ fragment that holds the files below BASE named in
# FILES (paths relative to BASE, '/' separated) as byte arrays and one table
# of {name with '\' separators, bytes, size}. Run as a script:
#   cmake -DBASE=... -DFILES="a;b" -DOUTPUT=... -P EmbedFiles.cmake
set(body "// Written by cmake/EmbedFiles.cmake; do not edit.\n")
set(table "")
set(index 0)
foreach(file IN LISTS FILES)
  file(READ "${BASE}/${file}" hex HEX)
  file(SIZE "${BASE}/${file}" size)
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
  string(REGEX REPLACE "(0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,)" "\\1\n" bytes "${bytes}")
  string(APPEND body "const unsigned char kEmbedded${index}[] = {\n${bytes}};\n")
  string(REPLACE "/" "\\\\" name "${file}")
  string(APPEND table "    {\"${name}\", kEmbedded${index}, ${size}},\n")
  math(EXPR index "${index} + 1")
endforeach()
string(APPEND body "const EmbeddedFile kEmbeddedFiles[] = {\n${table}};\n")
file(WRITE "${OUTPUT}.tmp" "${body}")
file(COPY_FILE "${OUTPUT}.tmp" "${OUTPUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUTPUT}.tmp")
