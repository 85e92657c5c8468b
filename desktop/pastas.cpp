#include "desktop/pastas.hpp"

#include "core/api/arquivos.hpp"
#include "core/texto/texto.hpp"

#include <array>
#include <utility>

namespace quorvel::desktop {

namespace pastas {

std::expected<std::string_view, std::string> rota_do_tipo(std::string_view tipo) {
  constexpr std::array<std::pair<std::string_view, std::string_view>, 3> rotas{{
      {"link", "/favoritos"},
      {"nota", "/notas"},
      {"arquivo", "/arquivos-notas"},
  }};
  for (const auto& [nome, rota] : rotas)
    if (tipo == nome) return rota;
  return std::unexpected("Tipo inválido.");
}

Resposta pedir(const Aplicacao& app, std::string_view metodo, std::string_view caminho,
               const api::Pares& consulta, std::optional<json::Valor> corpo) {
  app.estado.usou();
  std::optional<api::ApiQuorvel> cliente;
  {
    auto assistente = app.estado.assistente.travar();
    if (!*assistente) return std::unexpected(std::string(sem_conexao));
    // A copy shares the credential and its renewal with the assistant's client.
    cliente = (*assistente)->api;
  }
  auto r = cliente->pedido_json(metodo, caminho, std::move(corpo), consulta);
  if (!r) return std::unexpected(texto_erro(r.error()));
  return std::move(*r);
}

}  // namespace pastas

namespace {

std::string caminho(std::string_view colecao, std::uint64_t id) {
  return std::string(colecao) + "/" + std::to_string(id);
}

json::Valor numero_ou_nulo(std::optional<std::uint64_t> id) {
  return id ? json::Valor(*id) : json::Valor(nullptr);
}

// The trimmed text, or null when nothing is left of it.
json::Valor texto_ou_nulo(std::string_view texto) {
  const auto aparado = texto::aparar(texto);
  return aparado.empty() ? json::Valor(nullptr) : json::Valor(std::string(aparado));
}

constexpr std::string_view sem_nome_de_pasta = "Informe o nome da pasta.";

}  // namespace

Resposta arvore(const Aplicacao& app) { return pastas::pedir(app, "GET", "/arvore"); }

Resposta pasta_criar(const Aplicacao& app, std::string nome, std::optional<std::uint64_t> pai) {
  const auto aparado = texto::aparar(nome);
  if (aparado.empty()) return std::unexpected(std::string(sem_nome_de_pasta));
  json::Valor corpo{{"nome", std::string(aparado)}};
  // Absent and null differ for the service: no key means the top level.
  if (pai) corpo["pai"] = *pai;
  return pastas::pedir(app, "POST", "/pastas", {}, std::move(corpo));
}

Resposta pasta_renomear(const Aplicacao& app, std::uint64_t id, std::string nome) {
  const auto aparado = texto::aparar(nome);
  if (aparado.empty()) return std::unexpected(std::string(sem_nome_de_pasta));
  return pastas::pedir(app, "PATCH", caminho("/pastas", id), {},
                       json::Valor{{"nome", std::string(aparado)}});
}

Resposta pasta_mover(const Aplicacao& app, std::uint64_t id, std::optional<std::uint64_t> pai) {
  // Here the key is always there: null moves the folder to the top level.
  return pastas::pedir(app, "PATCH", caminho("/pastas", id), {},
                       json::Valor{{"pai", numero_ou_nulo(pai)}});
}

Resposta pasta_excluir(const Aplicacao& app, std::uint64_t id, bool confirmar) {
  auto r = pastas::pedir(app, "DELETE", caminho("/pastas", id),
                         {{"confirmar", confirmar ? "true" : "false"}});
  // The page asks the person when the text carries this prefix and calls again
  // with `confirmar`; the fixed texts of a refused key or a missing connection
  // hold no "confirmar", so they never read as such a question.
  if (!r && !confirmar && r.error().find("confirmar") != std::string::npos)
    return std::unexpected("CONFIRMAR:" + r.error());
  return r;
}

Resposta item_mover(const Aplicacao& app, std::string tipo, std::uint64_t id,
                    std::optional<std::uint64_t> pasta) {
  auto rota = pastas::rota_do_tipo(tipo);
  if (!rota) return std::unexpected(std::move(rota.error()));
  // A text here, unlike the folder commands: the item collections take a
  // folder reference, where "sem-pasta" means no folder.
  return pastas::pedir(app, "PATCH", caminho(*rota, id), {},
                       json::Valor{{"pasta", pasta ? std::to_string(*pasta) : "sem-pasta"}});
}

Resposta item_excluir(const Aplicacao& app, std::string tipo, std::uint64_t id) {
  auto rota = pastas::rota_do_tipo(tipo);
  if (!rota) return std::unexpected(std::move(rota.error()));
  return pastas::pedir(app, "DELETE", caminho(*rota, id));
}

Resposta link_editar(const Aplicacao& app, std::uint64_t id, std::string titulo, std::string url) {
  const auto endereco = texto::aparar(url);
  if (!endereco.starts_with("http://") && !endereco.starts_with("https://"))
    return std::unexpected("O endereço precisa começar com http:// ou https://.");
  return pastas::pedir(
      app, "PATCH", caminho("/favoritos", id), {},
      json::Valor{{"titulo", std::string(texto::aparar(titulo))}, {"url", std::string(endereco)}});
}

Resposta pacote_criar(const Aplicacao& app, std::string nome, std::string descricao,
                      std::optional<std::uint64_t> pasta, bool codigo, bool publico) {
  const auto aparado = texto::aparar(nome);
  if (!api::nome_pacote_valido(aparado))
    return std::unexpected(
        "O nome do pacote só pode ter letras sem acento, números, - e _ (até 50).");
  return pastas::pedir(app, "POST", "/pacotes", {},
                       json::Valor{{"slug", std::string(aparado)},
                                   {"descricao", texto_ou_nulo(descricao)},
                                   {"pasta", numero_ou_nulo(pasta)},
                                   {"completo", true},
                                   {"codigo", codigo},
                                   {"publico", publico}});
}

Resposta pacote_carregar(const Aplicacao& app, std::string identificador, std::string codigo) {
  const auto aparado = texto::aparar(identificador);
  // Only a valid identifier reaches the path; its characters need no escaping.
  if (!api::identificador_valido(aparado))
    return std::unexpected(std::string(pastas::identificador_recusado));
  return pastas::pedir(app, "POST", "/pacotes/" + std::string(aparado) + "/carregar", {},
                       json::Valor{{"completo", true}, {"codigo", texto_ou_nulo(codigo)}});
}

}  // namespace quorvel::desktop
