/*
 * Tells whether the account's permissions grant a scope, either by an exact entry or by "*".
 */
#include "core/api/registros.hpp"

#include <algorithm>

namespace quorvel::api {

bool Eu::pode(std::string_view escopo) const {
  return std::any_of(permissoes.begin(), permissoes.end(),
                     [&](const std::string& p) { return p == escopo || p == "*"; });
}

}  // namespace quorvel::api
