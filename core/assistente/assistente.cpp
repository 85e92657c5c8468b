/*
 * Connects an assistant to one account, keeps that account's link-folder cache, and turns typed
 * text into an action. Connecting reads the account first, then loads the folders, and returns an
 * assistant only when both succeed. Understanding tries the rule router before the model.
 */
#include "core/assistente/assistente.hpp"
#include "core/api/favoritos.hpp"

#include "core/roteador/roteador.hpp"

namespace quorvel::assistente {

Resultado<Assistente::Conexao> Assistente::conectar(api::ApiQuorvel api,
                                                    std::optional<llm::ClienteIa> ia) {
  auto eu = api::eu(api);
  if (!eu) return std::unexpected(Erro(std::move(eu.error())));
  Assistente novo{
      .api = std::move(api), .pastas = {}, .ia = std::move(ia), .escopos = eu->permissoes};
  if (auto carregadas = novo.atualizar_pastas(); !carregadas)
    return std::unexpected(std::move(carregadas.error()));
  return Conexao{std::move(novo), std::move(*eu)};
}

Resultado<std::span<const api::Pasta>> Assistente::atualizar_pastas() {
  auto lista = api::pastas(api);
  if (!lista) return std::unexpected(Erro(std::move(lista.error())));
  pastas = std::move(*lista);
  return std::span<const api::Pasta>(pastas);
}

Resultado<void> Assistente::garantir_pastas() {
  // An empty cache is taken as not loaded, so an account with no folders goes back to the service
  // on every call.
  if (!pastas.empty()) return {};
  if (auto carregadas = atualizar_pastas(); !carregadas)
    return std::unexpected(std::move(carregadas.error()));
  return {};
}

Resultado<Entendido> Assistente::entender(std::string_view texto) const {
  if (auto acao = roteador::rotear(texto)) return Entendido{std::move(*acao), false};
  if (!ia) return std::unexpected(Erro(Erro::SemIa{}));
  auto acao = ia->interpretar(texto, nomes_das_pastas());
  if (!acao) return std::unexpected(Erro(std::move(acao.error())));
  return Entendido{roteador::conferir_ia(texto, std::move(*acao)), true};
}

}  // namespace quorvel::assistente
