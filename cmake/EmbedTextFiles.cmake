# Writes OUTPUT, a C++ source defining the table NAMESPACE::kEmbeddedTexts of
# {file name, bytes, length} for each of FILES (a ;-list, passed with | in
# place of ;), so that the library needs none of them at run time. Run as a
# script at build time: cmake -DOUTPUT=... -DNAMESPACE=... -DFILES=... -P
set(body "")
string(REPLACE "|" ";" files "${FILES}")
list(SORT files)
set(count 0)
foreach(file IN LISTS files)
  get_filename_component(name "${file}" NAME)
  file(READ "${file}" hex HEX)
  string(LENGTH "${hex}" digits)
  math(EXPR length "${digits} / 2")
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "'\\\\x\\1'," bytes "${hex}")
  string(APPEND body "constexpr char kText${count}[] = {\n    ${bytes}'\\0'};\n")
  list(APPEND entries "    {\"${name}\", kText${count}, ${length}},\n")
  math(EXPR count "${count} + 1")
endforeach()
string(JOIN "" table ${entries})
file(WRITE "${OUTPUT}.new"
"// Generated from the files it names; edit those, not this.\n"
"#include \"${HEADER}\"\n\n"
"namespace ${NAMESPACE} {\n\nnamespace {\n\n${body}\n}  // namespace\n\n"
"const EmbeddedText kEmbeddedTexts[] = {\n${table}};\n"
"const std::size_t kEmbeddedTextCount = ${count};\n\n}  // namespace ${NAMESPACE}\n")
file(COPY_FILE "${OUTPUT}.new" "${OUTPUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUTPUT}.new")
