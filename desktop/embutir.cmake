# cmake -DENTRADA=file -DSAIDA=dir -DNOME=name -P embutir.cmake
# Writes SAIDA/NOME.hpp and SAIDA/NOME.cpp: the function
# `std::span<const std::uint8_t> quorvel::contexto::NOME()` holding the file's bytes.
file(READ ${ENTRADA} hex HEX)
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
string(REGEX REPLACE "(0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,)" "\\1\n  " bytes "${bytes}")
file(WRITE ${SAIDA}/${NOME}.hpp
"// Generated from ${ENTRADA}.\n#pragma once\n\n#include <cstdint>\n#include <span>\n\n"
"namespace quorvel::contexto {\nstd::span<const std::uint8_t> ${NOME}();\n}\n")
file(WRITE ${SAIDA}/${NOME}.cpp.novo
"// Generated from ${ENTRADA}.\n#include \"${NOME}.hpp\"\n\nnamespace quorvel::contexto {\nnamespace {\n"
"constexpr std::uint8_t bytes[] = {\n  ${bytes}\n};\n}\n"
"std::span<const std::uint8_t> ${NOME}() { return bytes; }\n}\n")
file(COPY_FILE ${SAIDA}/${NOME}.cpp.novo ${SAIDA}/${NOME}.cpp ONLY_IF_DIFFERENT)
file(REMOVE ${SAIDA}/${NOME}.cpp.novo)
