// Connecting by signing in on the service's web site in the browser: the page's
// `entrar_site` (one at a time; `cancelar_entrada` ends the browser wait), the
// sign-in's own service client, which renews its access token at the site and
// keeps the newest renewal token in the secret store, and the wording of a
// failed renewal of the stored sign-in.
//
// A sign-in's renewals are serialised by its holder, shared by the client,
// every copy of it and every renewal in flight. The holder of the connected
// sign-in is known to the state: when that connection is dropped or replaced,
// the holder is revoked, so a renewal of the old client (in flight, or started
// later by a copy still in use) never writes "sessao-site" back. Lock order:
// the client's renewal lock, then the holder's; never the reverse.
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
  explicit TitularSessao(oauth::Sessao sessao) : sessao_(std::move(sessao)) {}

  // One renewal at the site's token endpoint, holding the holder across the
  // request and the store: the new sign-in is stored first, and only then is
  // its access token given out. None when the site gives no token, when the
  // new sign-in cannot be stored (the holder keeps the old one), or once revoked.
  std::optional<std::string> renovar(std::string_view site);

  // From now on no renewal stores anything or gives a token; waits for a
  // renewal in flight to end first.
  void revogar();

 private:
  std::mutex trava_;
  oauth::Sessao sessao_;
  bool revogado_ = false;
};

// A client of the service at `api_base` with `acesso` as its credential, whose
// renewer renews through `titular` at the site of `api_base`.
api::ApiQuorvel api_da_sessao(std::string_view api_base, std::shared_ptr<TitularSessao> titular,
                              std::string acesso);

// Connects with a sign-in just obtained at the site (its `Sessao` and access
// token): its client renews itself, and once connected its holder replaces
// (and revokes) the one of the connection before. Gives the connection's
// generation, as `conectar_api`.
std::expected<std::uint64_t, std::string> conectar_com_sessao(
    const Aplicacao& app, oauth::Entrada entrada, std::optional<std::uint64_t> se_geracao = {});

// Revokes the holder of the connected sign-in, if any: called before the
// stored credentials are deleted.
void revogar_sessao(Estado& estado);

// The page's command: one sign-in at a time; on success the window is shown
// and the reply is the new `EstadoApp`.
shell::Resultado entrar_site(const Aplicacao& app);
shell::Resultado entrar_site(const Aplicacao& app, const Navegador& navegador);

// The sign-in itself, in order: the client id (the stored one, else a new
// registration), the listener, the browser, the wait for the redirect (or
// the cancel) and the code exchange, the probe of the new token, the
// connection, and last the store of the sign-in. Nothing is stored before
// that last step.
std::expected<void, std::string> entrar_site_de_fato(const Aplicacao& app,
                                                     const Navegador& navegador);

// A refusal of the site drops its own message for the program's sentence;
// every other failure keeps its display text.
std::string texto_oauth(const oauth::ErroOauth& erro);

}  // namespace quorvel::desktop
