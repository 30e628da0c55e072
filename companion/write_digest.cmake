# cmake -DLIBRARY=UQARN32.DLL -DOUTPUT=companion_digest.cpp -P write_digest.cmake
#
# Writes the SHA-256 of the built companion library as C++ source, so that the runtime knows the one
# library it may load. The file is replaced only when the digest changed.
file(SHA256 "${LIBRARY}" digest)
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1, " bytes "${digest}")
string(STRIP "${bytes}" bytes)
file(WRITE "${OUTPUT}.new"
  "// Written by companion/write_digest.cmake from the built UQARN32.DLL: its SHA-256 ${digest}.\n"
  "#include \"companion/companion_digest.h\"\n\n"
  "namespace companion {\n\n"
  "const std::array<std::uint8_t, 32> kBuiltDigest = {${bytes}};\n\n"
  "}  // namespace companion\n")
file(COPY_FILE "${OUTPUT}.new" "${OUTPUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUTPUT}.new")
