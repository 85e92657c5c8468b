// Whatever reaches the loopback listener, and whatever the site or the secret
// store hands back, must be judged without crashing.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "core/oauth/oauth.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* dados, std::size_t tamanho) {
  std::string_view entrada(reinterpret_cast<const char*>(dados), tamanho);
  auto decisao = quorvel::oauth::julgar(entrada, "AbCdEfGhIjKlMnOpQrStUvWxYz012345");
  if (decisao.fim == quorvel::oauth::Decisao::Fim::Codigo && decisao.codigo.empty())
    __builtin_trap();
  (void)quorvel::oauth::Sessao::ler(entrada);
  (void)quorvel::oauth::Acesso::ler(entrada);
  return 0;
}
