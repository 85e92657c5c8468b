// The connection to the service: the page's `estado_app`, `conectar` and
// `desconectar`, the one step that turns a service client into a connection
// (`conectar_api`, also used by the browser sign-in), and the start-up task
// that restores what the secret store kept from an earlier run.
//
// The program is connected while the state holds the account. `conectar_api`
// puts it in place together with the assistant; `desconectar` empties it at
// once and leaves the assistant to go at its lock's next hold (estado.hpp), so
// a sign-out never waits for a command at work. `estado_app` only reads the
// state's values and answers on the thread that delivers the command; every
// other function here may block on the service or the secret store: worker
// threads only.
#pragma once

#include "core/api/cliente.hpp"
#include "core/base/json.hpp"
#include "core/oauth/erro.hpp"
#include "core/oauth/registros.hpp"
#include "desktop/aplicacao.hpp"
#include "shell/comando.hpp"

#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace quorvel::desktop {

// Every personal API key of the service begins with it.
inline constexpr std::string_view prefixo_chave = "qvk_";

// The refusal of a connection that began before a sign-out or another
// connection counted meanwhile (`Desde`): putting it in place would undo that
// change.
inline constexpr std::string_view conexao_mudou =
    "A conexão mudou enquanto este acesso era conferido (uma saída ou outra entrada), então ele "
    "não foi usado nem guardado.";
// The refusal of a key test that the page cancelled (`cancelar_chave`) before
// it connected, in the word of a cancelled browser sign-in: the page, which
// cancelled it, shows nothing for it.
inline constexpr std::string_view teste_cancelado = oauth::texto_cancelado;

// What `estado_app`, `conectar` and `entrar_site` reply.
struct EstadoApp {
  std::optional<std::string> apelido;  // none: not connected
  std::optional<std::string> nome_chave;
  bool pode_escrever = false;
  bool pode_excluir = false;
  bool pode_notas = false;
  bool pode_pacotes = false;
  bool pode_pacotes_escrever = false;
  bool tem_ia = false;
  StatusIa ia = StatusIa::desligada;
  std::optional<std::string> erro_ia;
  bool atalho_ok = false;
  // The count of the connection in place, none when not connected: what the
  // page's calls for this account name (`ConexaoPedida`). Read with the
  // account in one hold of the count, so it is the count of that account's
  // connection.
  std::optional<std::uint64_t> conexao;
};

// Reads the account with its connection's count, the engine status and the
// shortcut flag, each under its own lock in turn: it never waits for a
// command that holds the assistant.
EstadoApp ler_estado_app(Estado& estado);

// ---- The page's commands ----
shell::Resultado estado_app(const Aplicacao& app);
// Connects with the key only when no sign-out or other connection of the
// person is counted between the page's asking (`chegada`) and its connection
// (else `conexao_mudou`), nor a cancel of a key test (else `teste_cancelado`);
// refused, it stores nothing, and one refused before it began asks the
// service nothing. The start-up restore's connection, landed meanwhile, is
// replaced.
shell::Resultado conectar(const Aplicacao& app, const Chegada& chegada, std::string chave);
// Also ends a browser sign-in not yet answered in the browser, as
// `cancelar_entrada` does.
shell::Resultado desconectar(const Aplicacao& app);

// Reads the account of `api`'s credential, builds a new assistant with the
// account's folders and puts both in place, dropping what was pending; gives
// the generation of the new connection. Nothing changes on failure. With
// `desde`, the new connection goes in only when no change or cancel that it
// yields to was counted since (else `conexao_mudou` or `teste_cancelado`;
// counted before it began, nothing is asked of the service); without, it
// counts as the person's. `titular` is the holder of a browser sign-in's renewals
// (none for a key): it becomes the connected one, and the holder of the
// connection replaced is revoked.
std::expected<std::uint64_t, std::string> conectar_api(const Aplicacao& app, api::ApiQuorvel api,
                                                       std::optional<Desde> desde = {},
                                                       std::shared_ptr<TitularSessao> titular = {});

// Writes the stored credentials for the connection of generation `geracao`,
// only while it is still the current one: a write for a connection that another
// one or a sign-out has replaced meanwhile is skipped (a success, false:
// nothing stored). Writes and `desconectar`'s deletion take turns, so neither
// lands in the middle of the other. `guardar` must not wait for the assistant's
// lock or a sign-in's holder (estado.hpp).
std::expected<bool, std::string> guardar_da_conexao(
    Estado& estado, std::uint64_t geracao,
    const std::function<std::expected<void, std::string>()>& guardar);

// For the start-up restore: renews the stored sign-in at the site, stores the
// renewed one (which drops a stored key) and connects with it, all only while
// no other connection or sign-out has happened since generation `geracao`.
std::expected<void, std::string> conectar_sessao(const Aplicacao& app, oauth::Sessao sessao,
                                                 std::uint64_t geracao);

// The start-up credential task; blocks, so the setup step runs it as a
// background task. A sign-out that an earlier run could not finish in the
// store is finished first (chave.hpp); then a stored key (the sign-in is then
// not tried, even when the key fails), else the stored sign-in, each
// yielding to any change of the connection counted since the task began; then
// "estado-mudou", and the window is shown unless a stored credential
// connected and `alternar` is false. Errors are dropped. True when a stored
// credential connected.
bool restaurar_conexao(const Aplicacao& app, bool alternar);

}  // namespace quorvel::desktop

namespace quorvel::json {
template <>
struct Escritor<desktop::EstadoApp> {
  static Valor escrever(const desktop::EstadoApp& estado);
};
}  // namespace quorvel::json
