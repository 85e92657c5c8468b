// The sign-in's records: the site's token answer `Acesso` and the stored
// sign-in `Sessao`, with their JSON forms, read by the strict record reader
// (unknown keys skipped, no key given twice, required ones present).
#pragma once

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

namespace quorvel::oauth {

// A token answer of the site; only read. `expires_in` is read but not used:
// an expired access token shows itself by the service's refusal.
struct Acesso {
  std::string access_token;
  std::string refresh_token;
  std::uint64_t expires_in = 0;

  // An object with "access_token", "refresh_token" and optionally
  // "expires_in", or an array of two or three elements in that order.
  static std::expected<Acesso, std::string> ler(std::string_view json);
};

// The stored browser sign-in (secret-store entry "sessao-site").
struct Sessao {
  std::string client_id;
  std::string refresh_token;

  // An object with both keys or an array of the two texts; white space may
  // surround it, nothing else may follow.
  static std::expected<Sessao, std::string> ler(std::string_view json);
  // {"client_id":...,"refresh_token":...}: this key order, no white space.
  std::string json() const;

  bool operator==(const Sessao&) const = default;
};

// What a finished sign-in or a renewal gives: the sign-in to store and the tokens.
struct Entrada {
  Sessao sessao;
  Acesso acesso;
};

}  // namespace quorvel::oauth
