#include "desktop/estado.hpp"

#include "desktop/aplicacao.hpp"
#include "quorvel/configuracao.hpp"

namespace quorvel::desktop {

json::Valor payload_status(StatusIa status, const std::optional<std::string>& erro) {
  json::Valor payload = json::Valor::object();
  payload["status"] = json::escrever(status);
  payload["erro"] = erro ? json::Valor(*erro) : json::Valor(nullptr);
  return payload;
}

void mudar_status(const Aplicacao& app, StatusIa status, std::optional<std::string> erro) {
  // The state changes before the page hears of it, so an `estado_app` that the
  // event prompts already reads the new status.
  auto payload = payload_status(status, erro);
  app.estado.ia.gravar({status, std::move(erro)});
  app.shell.emitir("ia-status", std::move(payload));
}

Chegada ao_chegar(Estado& estado) {
  return {.geracoes = estado.geracao_conexao.ler(), .site = estado.cancelar_site.escutar()};
}

void definir_modo(Estado& estado, bool manual) {
  estado.manual.gravar(manual || !configuracao::com_ia);
}

}  // namespace quorvel::desktop
