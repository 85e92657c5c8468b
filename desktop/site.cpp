#include "desktop/site.hpp"

#include "core/oauth/tokens.hpp"
#include "desktop/chave.hpp"
#include "desktop/simples.hpp"

#include <memory>
#include <mutex>

namespace quorvel::desktop {

api::ApiQuorvel api_da_sessao(std::string api_base, oauth::Sessao sessao, std::string acesso) {
  // The sign-in that was stored last, shared by the client, its copies and
  // every renewal in flight; one renewal at a time.
  struct Titular {
    std::mutex trava;
    oauth::Sessao sessao;
  };
  auto titular = std::make_shared<Titular>();
  titular->sessao = std::move(sessao);
  auto site = site_do_servico(api_base);
  api::Renovador renovador = [titular, site]() -> std::optional<std::string> {
    std::lock_guard trava(titular->trava);
    auto renovado = oauth::renovar(site, titular->sessao);
    if (!renovado) return std::nullopt;
    if (!chave::guardar_sessao(renovado->sessao)) return std::nullopt;
    titular->sessao = std::move(renovado->sessao);
    return std::move(renovado->acesso.access_token);
  };
  return api::ApiQuorvel::com_base(api_base, std::move(acesso)).com_renovador(std::move(renovador));
}

std::string texto_oauth(const oauth::ErroOauth& erro) {
  if (erro.eh<oauth::ErroOauth::Mensagem>()) return std::string(sessao_recusada);
  return erro.texto();
}

}  // namespace quorvel::desktop
