#include "desktop/site.hpp"

#include "core/api/favoritos.hpp"

#include "core/oauth/tokens.hpp"
#include "desktop/chave.hpp"
#include "desktop/conexao.hpp"
#include "desktop/context/manifesto.hpp"
#include "desktop/estado.hpp"
#include "desktop/janela.hpp"
#include "shell/glib.hpp"

#include <utility>

namespace quorvel::desktop {

namespace {

// A turn at the browser sign-in, whose flag `entrar_site` has set: cleared on
// every road out, so a failed sign-in never blocks the next one.
void terminar_vez(Guardado<bool>* entrando) { entrando->gravar(false); }
using VezDeEntrar = shell::Unico<Guardado<bool>, terminar_vez>;

}  // namespace

std::optional<std::string> TitularSessao::renovar(std::string_view site) {
  std::lock_guard trava(trava_);
  if (revogado_ || !geracao_) return std::nullopt;
  auto renovado = oauth::renovar(site, sessao_);
  if (!renovado) return std::nullopt;
  // Stored before the new token goes out: the stored sign-in never falls
  // behind the one in use, whose old renewal token the site has just retired.
  if (auto guardada = guardar_travado(renovado->sessao); !guardada || !*guardada)
    return std::nullopt;
  sessao_ = std::move(renovado->sessao);
  return std::move(renovado->acesso.access_token);
}

std::expected<void, std::string> TitularSessao::guardar() {
  std::lock_guard trava(trava_);
  if (auto guardada = guardar_travado(sessao_); !guardada)
    return std::unexpected(std::move(guardada.error()));
  return {};
}

std::expected<bool, std::string> TitularSessao::guardar_travado(const oauth::Sessao& sessao) {
  if (!geracao_) return false;
  return guardar_da_conexao(estado_, *geracao_, [&] { return chave::guardar_sessao(sessao); });
}

void TitularSessao::ligar(std::uint64_t geracao) {
  std::lock_guard trava(trava_);
  geracao_ = geracao;
}

void TitularSessao::revogar() {
  std::lock_guard trava(trava_);
  revogado_ = true;
}

api::ApiQuorvel api_da_sessao(std::string_view api_base, std::shared_ptr<TitularSessao> titular,
                              std::string acesso) {
  api::Renovador renovador = [titular, site = contexto::site_do_servico(api_base)] {
    // Each renewal holds the holder of its own, whatever happens to the
    // client meanwhile.
    const auto deste = titular;
    return deste->renovar(site);
  };
  return api::ApiQuorvel::com_base(api_base, std::move(acesso)).com_renovador(std::move(renovador));
}

void revogar_sessao(Estado& estado) {
  if (auto titular = estado.sessao_conectada.trocar({}).lock()) titular->revogar();
}

std::expected<std::uint64_t, std::string> conectar_com_sessao(
    const Aplicacao& app, std::shared_ptr<TitularSessao> titular, std::string acesso, Desde desde) {
  auto api = api_da_sessao(app.estado.api_base, titular, std::move(acesso));
  return conectar_api(app, std::move(api), desde, std::move(titular));
}

Navegador Navegador::do_sistema(const Aplicacao& app) {
  return {
      .abrir = [app](const std::string& endereco) { return abrir_no_navegador(app, endereco); }};
}

shell::Resultado entrar_site(const Aplicacao& app, const Chegada& chegada) {
  return entrar_site(app, chegada, Navegador::do_sistema(app));
}

shell::Resultado entrar_site(const Aplicacao& app, const Chegada& chegada,
                             const Navegador& navegador) {
  if (app.estado.entrando_site.trocar(true)) return shell::falha(std::string(ja_esperando));
  std::expected<void, std::string> feito;
  {
    const VezDeEntrar vez(&app.estado.entrando_site);
    feito = entrar_site_de_fato(app, chegada, navegador);
  }
  // The page that asked may have been reloaded meanwhile, and a reply that
  // reaches no one would leave it showing the state from before.
  app.shell.emitir("estado-mudou");
  if (!feito) return shell::falha(std::move(feito.error()));
  mostrar_janela(app);
  return estado_app(app);
}

std::expected<void, std::string> entrar_site_de_fato(const Aplicacao& app, const Chegada& chegada,
                                                     const Navegador& navegador) {
  // Every cancel counted since the page asked, until the browser's answer,
  // ends this sign-in wherever it stands, also one counted while the command
  // waited in line for a thread: the page's, and the one a sign-out sends.
  // One sent before the page asked does not. The sign-out's own count is
  // checked too, as it counts itself before it sends its cancel.
  const auto& escuta = chegada.site;
  const auto site = contexto::site_do_servico(app.estado.api_base);
  const auto inicio = chegada.geracoes.atual;
  const auto saiu = [&](const Geracoes& g) { return g.saida > inicio; };
  const auto cancelado = [] {
    return shell::falha(oauth::ErroOauth{oauth::ErroOauth::Cancelado{}}.texto());
  };
  if (escuta.cancelada()) return cancelado();

  // The stored sign-in's client id; its renewal token is not needed here.
  // A newly registered id is kept only with a sign-in that succeeds. A
  // cancel cuts the registration off, whatever the site answers after it.
  std::string client_id;
  if (auto guardada = chave::ler_sessao()) {
    client_id = std::move(guardada->client_id);
  } else {
    auto registrado = oauth::registrar(site, &escuta);
    if (!registrado) return shell::falha(registrado.error().texto());
    client_id = std::move(*registrado);
  }

  // The listener lives in `pedido` and closes with it, on every road.
  auto pedido = oauth::preparar(site, client_id);
  if (!pedido) return shell::falha(pedido.error().texto());
  // Cancelled while it registered or bound the listener: no browser tab opens.
  if (escuta.cancelada()) return cancelado();
  if (auto aberto = navegador.abrir(pedido->endereco()); !aberto)
    return shell::falha(std::move(aberto.error()));
  // A cancel counted while the browser opened (a sign-out's too) ends the
  // wait as it opens.
  auto entrada = std::move(*pedido).concluir(site, navegador.limite, escuta);
  if (!entrada) return shell::falha(entrada.error().texto());
  // The person has answered in the browser, and the code was exchanged (a
  // cancel during the exchange cut it off). A cancel, a sign-out or another
  // connection of the person counted from here on came after that answer
  // and stays; another connection during the browser wait came before it,
  // and this sign-in goes on unless the page cancelled it meanwhile.
  const auto respondido = app.estado.geracao_conexao.ler();
  if (saiu(respondido) || escuta.cancelada()) return cancelado();

  // Only a refusal of the new token stops the sign-in here; any other outcome
  // is left to the connection, which asks again and reports its own error.
  if (auto eu =
          api::eu(api::ApiQuorvel::com_base(app.estado.api_base, entrada->acesso.access_token));
      !eu && eu.error().eh<api::ErroApi::ChaveInvalida>())
    return shell::falha(std::string(api_nao_aceita));

  // Nothing is stored before it is connected: the holder stores only for its
  // own connection.
  auto titular = std::make_shared<TitularSessao>(app.estado, std::move(entrada->sessao));
  const auto geracao = conectar_com_sessao(app, titular, std::move(entrada->acesso.access_token),
                                           Desde{respondido.atual});
  if (!geracao) return shell::falha(geracao.error());
  // Stored for this connection only: after a sign-out or another connection
  // meanwhile, storing it would undo that. The holder's sign-in, so that a
  // renewal since the connection is not stored over by an older one.
  return titular->guardar();
}

std::string texto_oauth(const oauth::ErroOauth& erro) {
  if (erro.eh<oauth::ErroOauth::Mensagem>()) return std::string(sessao_recusada);
  return erro.texto();
}

}  // namespace quorvel::desktop
