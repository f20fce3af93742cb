# Writes a C++ source that holds files as byte arrays, found by number.
# Called as: cmake -DOUTPUT=file.cpp "-DRESOURCES=102=a.png;103=b.png" -P embed_resources.cmake
set(_arrays "")
set(_cases "")
foreach(_entry IN LISTS RESOURCES)
  string(REPLACE "=" ";" _pair "${_entry}")
  list(GET _pair 0 _id)
  list(GET _pair 1 _file)
  file(READ "${_file}" _hex HEX)
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," _bytes "${_hex}")
  string(APPEND _arrays "const uint8_t resource_${_id}[] = {${_bytes}};\n")
  string(APPEND _cases "    case ${_id}:\n        return {resource_${_id}, sizeof resource_${_id}};\n")
endforeach()
file(WRITE "${OUTPUT}.new" "// Generated from the files under resources/; do not edit.
#include \"app/embedded_resources.h\"

namespace pn {

namespace {

${_arrays}
}  // namespace

std::span<const uint8_t> embedded_resource(int id) {
    switch (id) {
${_cases}    default:
        return {};
    }
}

}  // namespace pn
")
file(COPY_FILE "${OUTPUT}.new" "${OUTPUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUTPUT}.new")
