/*
 * Gives the page's folder-tree commands, each of which trims and checks its own text arguments
 * before touching the connection, so a bad name, kind or address is refused with a fixed sentence
 * and nothing is sent. `chamar` does the connection part for every command: it takes the client
 * under the lock, invokes the named `api` operation on it with the checked arguments, and turns a
 * service error into page text through `texto_erro`. `pedir` wraps it for replies whose `dados` go
 * out as they are. `pasta_excluir` calls `chamar` directly because its reply has cases to tell
 * apart.
 */
#include "desktop/pastas.hpp"

#include "core/api/arquivos.hpp"
#include "core/api/arvore.hpp"
#include "core/texto/texto.hpp"

#include <expected>
#include <functional>
#include <type_traits>
#include <utility>

namespace quorvel::desktop {

namespace {

// Shared by create and rename, and returned before `chamar`, so a blank name never takes the lock
// or reaches the service.
constexpr std::string_view sem_nome_de_pasta = "Informe o nome da pasta.";

// The kind by its exact name, in lower case.
std::expected<api::TipoItem, std::string> tipo_do_item(std::string_view tipo) {
  // The position of the matching name is cast to the enum, so this list must keep the enumerators'
  // order: a name at position 2 gives the value 2. Matching is exact, so a capitalised or padded
  // kind fails with "Tipo inválido.".
  const auto& nomes = json::Registro<api::TipoItem>::variantes;
  for (std::size_t i = 0; i < nomes.size(); ++i)
    if (tipo == nomes[i]) return static_cast<api::TipoItem>(i);
  return std::unexpected("Tipo inválido.");
}

// The trimmed text, or none when nothing is left of it.
std::optional<std::string_view> aparado_ou_nada(std::string_view texto) {
  const auto aparado = texto::aparar(texto);
  // A blank optional field is passed to the operation as none instead of as an empty text.
  if (aparado.empty()) return std::nullopt;
  return aparado;
}

// Marks activity, copies the connected assistant's client under its lock (only
// while the connection is the one `conexao` names) and runs the operation on
// the copy once the lock is released; a failure is the text the page shows.
template <class Operacao, class... Argumentos>
auto chamar(const Aplicacao& app, const ConexaoPedida& conexao, Operacao operacao,
            const Argumentos&... argumentos)
    -> std::expected<typename std::invoke_result_t<Operacao, const api::ApiQuorvel&,
                                                   const Argumentos&...>::value_type,
                     std::string> {
  // Called before any check, so a call refused for lack of a connection still goes through `usou`.
  app.estado.usou();
  std::optional<api::ApiQuorvel> cliente;
  {
    auto assistente = app.estado.assistente.travar();
    // No assistant is checked first, so a call with nothing connected gets `sem_conexao` even when
    // it names a connection.
    if (!*assistente) return std::unexpected(std::string(sem_conexao));
    if (!app.estado.na_conexao(conexao)) return std::unexpected(std::string(conexao_trocada));
    // A copy shares the credential and its renewal with the assistant's client.
    cliente = (*assistente)->api;
  }
  // Runs after the lock's scope has closed; `cliente` is always set here, since both refusals
  // returned inside that scope.
  auto r = std::invoke(operacao, *cliente, argumentos...);
  // Goes through the `api::ErroApi` overload, so a refused credential becomes `chave_recusada` and
  // not the service's own text.
  if (!r) return std::unexpected(texto_erro(r.error()));
  return std::move(*r);
}

// The same, for the operations whose reply goes to the page as the service sent it.
template <class Operacao, class... Argumentos>
Resposta pedir(const Aplicacao& app, const ConexaoPedida& conexao, Operacao operacao,
               const Argumentos&... argumentos) {
  auto r = chamar(app, conexao, operacao, argumentos...);
  if (!r) return std::unexpected(std::move(r.error()));
  // Only the reply's `dados` reaches the page; the rest of the reply is dropped.
  return std::move(r->dados);
}

}  // namespace

// A read of the whole tree, passing an empty `ConexaoPedida`, the same value the writes default
// to.
Resposta arvore(const Aplicacao& app) { return pedir(app, {}, api::arvore); }

Resposta pasta_criar(const Aplicacao& app, std::string nome, std::optional<std::uint64_t> pai,
                     ConexaoPedida conexao) {
  // For example "  Docs " is sent as "Docs"; a name of only spaces is refused here.
  const auto aparado = texto::aparar(nome);
  if (aparado.empty()) return std::unexpected(std::string(sem_nome_de_pasta));
  return pedir(app, conexao, api::criar_pasta_arvore, aparado, pai);
}

Resposta pasta_renomear(const Aplicacao& app, std::uint64_t id, std::string nome,
                        ConexaoPedida conexao) {
  const auto aparado = texto::aparar(nome);
  if (aparado.empty()) return std::unexpected(std::string(sem_nome_de_pasta));
  return pedir(app, conexao, api::renomear_pasta_arvore, id, aparado);
}

Resposta pasta_mover(const Aplicacao& app, std::uint64_t id, std::optional<std::uint64_t> pai,
                     ConexaoPedida conexao) {
  return pedir(app, conexao, api::mover_pasta_arvore, id, pai);
}

Resposta pasta_excluir(const Aplicacao& app, std::uint64_t id, bool confirmar,
                       ConexaoPedida conexao) {
  // The reply is kept whole rather than reduced to `dados`, as its case decides between a question
  // and a result.
  auto r = chamar(app, conexao, api::excluir_pasta_arvore, id, confirmar);
  if (!r) return std::unexpected(std::move(r.error()));
  // The page asks the person when the text carries this prefix, and calls
  // again with `confirmar`.
  if (const auto* pede = r->como<api::ExclusaoPasta::PedeConfirmacao>())
    return std::unexpected("CONFIRMAR:" + pede->pergunta);
  // Otherwise the reply is read as `Excluida`, and the page gets the deleted folder's data.
  return r->como<api::ExclusaoPasta::Excluida>()->pasta.dados;
}

Resposta item_mover(const Aplicacao& app, std::string tipo, std::uint64_t id,
                    std::optional<std::uint64_t> pasta, ConexaoPedida conexao) {
  // The kind is checked before the connection, so "Tipo inválido." comes even when nothing is
  // connected.
  auto item = tipo_do_item(tipo);
  if (!item) return std::unexpected(std::move(item.error()));
  return pedir(app, conexao, api::mover_item, *item, id, pasta);
}

Resposta item_excluir(const Aplicacao& app, std::string tipo, std::uint64_t id,
                      ConexaoPedida conexao) {
  auto item = tipo_do_item(tipo);
  if (!item) return std::unexpected(std::move(item.error()));
  return pedir(app, conexao, api::excluir_item, *item, id);
}

Resposta link_editar(const Aplicacao& app, std::uint64_t id, std::string titulo, std::string url,
                     ConexaoPedida conexao) {
  const auto endereco = texto::aparar(url);
  if (!endereco.starts_with("http://") && !endereco.starts_with("https://"))
    return std::unexpected("O endereço precisa começar com http:// ou https://.");
  return pedir(app, conexao, api::editar_link, id, texto::aparar(titulo), endereco);
}

Resposta pacote_criar(const Aplicacao& app, std::string nome, std::string descricao,
                      std::optional<std::uint64_t> pasta, bool codigo, bool publico,
                      ConexaoPedida conexao) {
  const auto aparado = texto::aparar(nome);
  // The rule itself belongs to `api::nome_pacote_valido`, applied to the trimmed name; a blank
  // description goes as none.
  if (!api::nome_pacote_valido(aparado))
    return std::unexpected(
        "O nome do pacote só pode ter letras sem acento, números, - e _ (até 50).");
  return pedir(app, conexao, api::criar_pacote_completo, aparado, aparado_ou_nada(descricao), pasta,
               codigo, publico);
}

Resposta pacote_carregar(const Aplicacao& app, std::string identificador, std::string codigo,
                         ConexaoPedida conexao) {
  const auto aparado = texto::aparar(identificador);
  // Refused with the service layer's own sentence; a blank code is sent as none.
  if (!api::identificador_valido(aparado))
    return std::unexpected(std::string(pastas::identificador_recusado));
  return pedir(app, conexao, api::carregar_pacote_completo, aparado, aparado_ou_nada(codigo));
}

}  // namespace quorvel::desktop
