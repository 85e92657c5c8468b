// Web addresses read as the WHATWG URL Standard reads an absolute address, the
// way browsers do: special schemes, backslashes, dot segments, IPv4 numbers in
// any base, IPv6 hosts, forbidden host code points and hosts to ASCII by UTS 46.
// Every place that must judge an address as a browser would goes through here.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace quorvel::endereco {

struct Endereco {
  std::string esquema;  // lower case, without ':'
  std::string usuario;  // percent-encoded
  std::string senha;    // percent-encoded
  // Serialised host: an ASCII domain, a dotted IPv4 address, an IPv6 address in
  // brackets, or an opaque host of a non-special scheme. None for addresses such
  // as "mailto:x"; empty for "file:///x".
  std::optional<std::string> host;
  std::optional<std::uint16_t> porta;    // none when absent or the scheme's default
  std::string caminho;                   // serialised path: "/a/b", or an opaque path
  std::optional<std::string> consulta;   // without '?'
  std::optional<std::string> fragmento;  // without '#'
  std::string href;                      // the whole serialised address

  // http, https, ws, wss, ftp and file.
  bool especial() const;
  // A host that is present and not empty.
  bool tem_host() const { return host && !host->empty(); }
};

// Parses `texto` as an absolute address (there is no base address); none when
// the standard's parser would fail.
std::optional<Endereco> ler(std::string_view texto);

// Every "%" followed by two hexadecimal digits becomes that byte; anything
// else, a lone "%" too, stays as it is. The result may not be UTF-8.
std::string decodificar_percentual(std::string_view texto);

}  // namespace quorvel::endereco
