// Connecting by signing in on the service's web site in the browser: the page's
// `entrar_site` (one at a time; `cancelar_entrada` ends it until the browser's
// answer), the
// sign-in's own service client, which renews its access token at the site and
// keeps the newest renewal token in the secret store, and the wording of a
// failed renewal of the stored sign-in.
//
// A sign-in's renewals are serialised by its holder, shared by the client,
// every copy of it and every renewal in flight. A holder stores only for its
// own connection, while that is the current one (`guardar_da_conexao`): a
// sign-in that never became the connected one, or whose connection was
// dropped or replaced, never writes "sessao-site" again. The holder of the
// connected sign-in is known to the state and revoked when that connection
// goes, so a renewal of the old client (in flight, or started later by a copy
// still in use) does not even reach the site. Lock order: the assistant's
// (held by a command whose request renews, or by the connection that puts a
// holder in place), the client's renewal lock, the holder's, then `cofre`;
// never the reverse.
#pragma once

#include "core/api/cliente.hpp"
#include "core/oauth/erro.hpp"
#include "core/oauth/pedido.hpp"
#include "core/oauth/registros.hpp"
#include "desktop/aplicacao.hpp"
#include "desktop/imediatos.hpp"
#include "shell/comando.hpp"

#include <chrono>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

namespace quorvel::desktop {

inline constexpr std::string_view ja_esperando =
    "Já estou esperando o site. Termine no navegador ou cancele.";
inline constexpr std::string_view api_nao_aceita =
    "O login no site deu certo, mas a API do Quorvel ainda não aceita entrar assim. Use uma chave "
    "de API por enquanto.";
inline constexpr std::string_view sessao_recusada =
    "O site não aceitou o acesso guardado. Entre de novo.";

// The browser's side of a sign-in: how the authorization address is opened
// and how long the person has to answer there. Tests stand in for both.
struct Navegador {
  std::function<std::expected<void, std::string>(const std::string&)> abrir;
  std::chrono::milliseconds limite = oauth::LIMITE_AUTORIZACAO;

  // The person's browser, through the desktop's handler.
  static Navegador do_sistema(const Aplicacao& app);
};

// The sign-in holder: the renewal token stored last (or the one it began with).
class TitularSessao {
 public:
  // `geracao`: the generation its connection attempt counts on (the start-up
  // task's), for which it stores until it is connected; without one, it
  // stores nothing and renews nothing before it is connected.
  TitularSessao(Estado& estado, oauth::Sessao sessao,
                std::optional<std::uint64_t> geracao = std::nullopt)
      : estado_(estado), sessao_(std::move(sessao)), geracao_(geracao) {}

  // One renewal at the site's token endpoint, holding the holder across the
  // request and the store: the new sign-in is stored first, and only then is
  // its access token given out. None when the site gives no token, when the
  // new sign-in cannot be stored or is not stored because its connection is
  // no longer the current one (the holder keeps the old one), before it is
  // connected without a generation, or once revoked.
  std::optional<std::string> renovar(std::string_view site);

  // Stores the sign-in it holds, while its connection is the current one; a
  // success that stores nothing otherwise.
  std::expected<void, std::string> guardar();

  // Its connection is in place, as generation `geracao`: it stores for that
  // one from now on. Called by the connection, which holds the assistant's lock.
  void ligar(std::uint64_t geracao);

  // From now on no renewal stores anything or gives a token; waits for a
  // renewal in flight to end first.
  void revogar();

 private:
  // Under `trava_`: whether `sessao` was stored (not while its connection is
  // not the current one), or the store's refusal.
  std::expected<bool, std::string> guardar_travado(const oauth::Sessao& sessao);

  Estado& estado_;
  std::mutex trava_;
  oauth::Sessao sessao_;
  std::optional<std::uint64_t> geracao_;
  bool revogado_ = false;
};

// A client of the service at `api_base` with `acesso` as its credential, whose
// renewer renews through `titular` at the site of `api_base`.
api::ApiQuorvel api_da_sessao(std::string_view api_base, std::shared_ptr<TitularSessao> titular,
                              std::string acesso);

// Connects with the sign-in that `titular` holds and an access token just
// obtained for it: its client renews itself, and once connected the holder
// replaces (and revokes) the one of the connection before. Refused, as
// `conectar_api` refuses, once a change that `desde` yields to was counted.
// Gives the connection's generation.
std::expected<std::uint64_t, std::string> conectar_com_sessao(
    const Aplicacao& app, std::shared_ptr<TitularSessao> titular, std::string acesso, Desde desde);

// Revokes the holder of the connected sign-in, if any: called before the
// stored credentials are deleted.
void revogar_sessao(Estado& estado);

// The page's command: one sign-in at a time; on success the window is shown
// and the reply is the new `EstadoApp`. Every sign-in that ends, connected or
// not, emits "estado-mudou": a page reloaded meanwhile has no reply to wait
// for.
shell::Resultado entrar_site(const Aplicacao& app, const Chegada& chegada);
shell::Resultado entrar_site(const Aplicacao& app, const Chegada& chegada,
                             const Navegador& navegador);

// The sign-in itself, in order: the client id (the stored one, else a new
// registration), the listener, the browser, the wait for the redirect and
// the code exchange, the probe of the new token, the connection (refused
// with `conexao_mudou` when a sign-out or another connection of the person
// is counted after the browser's answer; the start-up restore's is
// replaced), and last the store of the sign-in. Nothing is stored before that
// last step. A cancel or a sign-out counted from the page's asking
// (`chegada`), while the command waited for a thread too, until the browser's
// answer has been read ends it with "Cancelado." as it comes, cutting off a
// request to the site that is under way (the registration, the code
// exchange); one before the browser opens opens none, and one before it
// began asks nothing of the site.
std::expected<void, std::string> entrar_site_de_fato(const Aplicacao& app, const Chegada& chegada,
                                                     const Navegador& navegador);

// A refusal of the site drops its own message for the program's sentence;
// every other failure keeps its display text.
std::string texto_oauth(const oauth::ErroOauth& erro);

}  // namespace quorvel::desktop
