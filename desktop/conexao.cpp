#include "desktop/conexao.hpp"

#include "core/assistente/assistente.hpp"
#include "core/oauth/tokens.hpp"
#include "core/texto/texto.hpp"
#include "desktop/chave.hpp"
#include "desktop/context/manifesto.hpp"
#include "desktop/estado.hpp"
#include "desktop/imediatos.hpp"
#include "desktop/janela.hpp"
#include "desktop/motor.hpp"
#include "desktop/pendente.hpp"
#include "desktop/site.hpp"
#include "quorvel/configuracao.hpp"

namespace quorvel::desktop {

EstadoApp ler_estado_app(Estado& estado) {
  EstadoApp r;
  // Every change of the connection writes the account in its own hold of the count.
  const auto [eu, conexao] = estado.geracao_conexao.mudar(
      [&](const Geracoes& g) { return std::pair(estado.eu.ler(), g.atual); });
  if (eu) {
    r.conexao = conexao;
    r.apelido = eu->apelido;
    r.nome_chave = eu->chave;
    r.pode_escrever = eu->pode("favoritos:escrever");
    r.pode_excluir = eu->pode("favoritos:excluir");
    r.pode_notas = eu->pode("notas:ler");
    r.pode_pacotes = eu->pode("pacotes:ler");
    r.pode_pacotes_escrever = eu->pode("pacotes:escrever");
  }
  std::tie(r.ia, r.erro_ia) = estado.ia.ler();
  r.atalho_ok = estado.atalho_ok.ler();
  r.tem_ia = configuracao::com_ia;
  return r;
}

shell::Resultado estado_app(const Aplicacao& app) {
  return json::escrever(ler_estado_app(app.estado));
}

namespace {

// Why a connection attempt that yields to `desde` may no longer connect, if it may not.
std::optional<std::string_view> recusa(const std::optional<Desde>& desde, const Geracoes& g) {
  if (!desde) return std::nullopt;
  if (desde->cancelada(g)) return teste_cancelado;
  if (desde->recusada(g)) return conexao_mudou;
  return std::nullopt;
}

}  // namespace

std::expected<std::uint64_t, std::string> conectar_api(const Aplicacao& app, api::ApiQuorvel api,
                                                       std::optional<Desde> desde,
                                                       std::shared_ptr<TitularSessao> titular) {
  // Refused while it waited for its turn: the service hears nothing of it.
  if (auto motivo = recusa(desde, app.estado.geracao_conexao.ler()))
    return shell::falha(std::string(*motivo));
  // The account and folder requests run with no lock held, so commands that
  // hold the assistant go on meanwhile.
  auto conexao = assistente::Assistente::conectar(std::move(api), std::nullopt);
  if (!conexao) return shell::falha(texto_erro(conexao.error()));
  std::shared_ptr<TitularSessao> anterior;
  std::optional<std::uint64_t> geracao;
  std::optional<std::string_view> recusada;
  {
    auto assistente = app.estado.assistente.travar();
    geracao = app.estado.geracao_conexao.mudar([&](Geracoes& g) {
      if ((recusada = recusa(desde, g))) return std::optional<std::uint64_t>();
      app.estado.eu.gravar(std::move(conexao->eu));
      app.estado.pendente.gravar(std::nullopt);
      ++g.atual;
      if (!desde || !desde->restauracao) g.da_pessoa = g.atual;
      return std::optional(g.atual);
    });
    if (!geracao) return shell::falha(std::string(*recusada));
    // The running engine's chat client, read while the assistant's lock is
    // held: an engine published before this read is seen here, and one
    // published after it hands its client over under this same lock, so to
    // the new assistant. Read before the requests, a start that ended during
    // them gave its client to the assistant being replaced. The slot's lock is
    // only looked through, never waited on for a start.
    conexao->assistente.ia = app.estado.motor.cliente();
    // The account, the pending slot and the sign-in's holder change within
    // the same hold, so a connection that races another can never leave one
    // account's assistant beside the other's account or renewals.
    app.estado.assistente.conectar(assistente, std::move(conexao->assistente), *geracao);
    // From here the sign-in's renewals store for this connection.
    if (titular) titular->ligar(*geracao);
    anterior = app.estado.sessao_conectada.trocar(titular).lock();
  }
  // A renewal of the replaced sign-in still at the site ends first; none
  // afterwards stores it again over this connection's credential.
  if (anterior) anterior->revogar();
  return *geracao;
}

std::expected<bool, std::string> guardar_da_conexao(
    Estado& estado, std::uint64_t geracao,
    const std::function<std::expected<void, std::string>()>& guardar) {
  std::lock_guard cofre(estado.cofre);
  if (estado.geracao_conexao.ler().atual != geracao) return false;
  if (auto guardado = guardar(); !guardado) return std::unexpected(std::move(guardado.error()));
  return true;
}

shell::Resultado conectar(const Aplicacao& app, const Chegada& chegada, std::string digitada) {
  const std::string chave(texto::aparar(digitada));
  if (!chave.starts_with(prefixo_chave))
    return shell::falha("A chave começa com " + std::string(prefixo_chave) +
                        ". Copie de novo em Perfil → Chaves de API.");
  // The key may wait for a thread, is tested with nothing held, then may wait
  // for a command that holds the assistant: a sign-out answered meanwhile, or
  // the page's cancel of the test, came after the person asked for this key,
  // and stays. The start-up restore landing meanwhile does not: the key the
  // person typed over it wins.
  const Desde desde{.geracao = chegada.geracoes.atual,
                    .chaves_canceladas = chegada.geracoes.chaves_canceladas};
  const auto geracao =
      conectar_api(app, api::ApiQuorvel::com_base(app.estado.api_base, chave), desde);
  if (!geracao) return shell::falha(geracao.error());
  // A key that cannot be stored still serves this run; the page hears of it
  // and reads the state again.
  auto guardada =
      guardar_da_conexao(app.estado, *geracao, [&]() -> std::expected<void, std::string> {
        if (auto g = chave::guardar_em(chave::conta_chave, chave); !g) return g;
        (void)chave::apagar_de(chave::conta_sessao);
        return {};
      });
  if (!guardada) return shell::falha(std::move(guardada.error()));
  return estado_app(app);
}

shell::Resultado desconectar(const Aplicacao& app) {
  // A renewal of the connected sign-in in flight ends before the stored
  // credentials go, and none afterwards writes the sign-in back.
  revogar_sessao(app.estado);
  // The stored credentials go first, and no write of a connection slips in
  // between them and the sign-out: each checks the generation under this
  // lock, and it has moved on before the lock goes. A key that stayed stored
  // would connect again at the next start, so a failure here changes nothing
  // and says so.
  {
    std::lock_guard cofre(app.estado.cofre);
    if (auto saiu = chave::sair(); !saiu) return shell::falha(std::move(saiu.error()));
    // A command that holds the assistant meanwhile (a model's answer can take
    // a minute) is not waited for: the assistant goes at the lock's next hold.
    app.estado.geracao_conexao.mudar([&](Geracoes& g) {
      g.saida = g.da_pessoa = ++g.atual;
      app.estado.assistente.sair(g.atual);
      app.estado.eu.gravar(std::nullopt);
      app.estado.pendente.gravar(std::nullopt);
    });
  }
  // A browser sign-in not yet answered in the browser ends here, as its
  // cancel ends it, wherever it stands (site.hpp).
  app.estado.cancelar_site.cancelar();
  return nullptr;
}

std::expected<void, std::string> conectar_sessao(const Aplicacao& app, oauth::Sessao sessao,
                                                 std::uint64_t geracao) {
  auto renovado = oauth::renovar(contexto::site_do_servico(app.estado.api_base), sessao);
  if (!renovado) return shell::falha(texto_oauth(renovado.error()));
  // The renewed sign-in is stored before it connects, and so are its
  // renewals while it connects, as long as nothing else connected meanwhile:
  // storing it drops a stored key, and a key just connected by the page must
  // stay.
  auto titular = std::make_shared<TitularSessao>(app.estado, std::move(renovado->sessao), geracao);
  if (auto guardada = titular->guardar(); !guardada) return guardada;
  auto conectado =
      conectar_com_sessao(app, std::move(titular), std::move(renovado->acesso.access_token),
                          {.geracao = geracao, .restauracao = true});
  if (!conectado) return std::unexpected(std::move(conectado.error()));
  return {};
}

bool restaurar_conexao(const Aplicacao& app, bool alternar) {
  // A background act: a connection that the person makes while this runs is
  // the one that stays, whether it lands first (this one is then refused and
  // stores nothing) or last (it replaces this one), and a sign-out meanwhile
  // stays too.
  const auto geracao = app.estado.geracao_conexao.ler().atual;
  {
    // Before anything is read; a write of the page's waits for it, and
    // finishes the sign-out itself when it comes first.
    std::lock_guard cofre(app.estado.cofre);
    (void)chave::concluir_saida();
  }
  const auto chave = chave::ler_de(chave::conta_chave);
  const auto sessao = chave::ler_sessao();
  bool conectou = false;
  if (chave)
    conectou = conectar_api(app, api::ApiQuorvel::com_base(app.estado.api_base, *chave),
                            Desde{.geracao = geracao, .restauracao = true})
                   .has_value();
  else if (sessao)
    conectou = conectar_sessao(app, *sessao, geracao).has_value();
  app.shell.emitir("estado-mudou");
  if (!conectou || alternar) mostrar_janela(app);
  return conectou;
}

}  // namespace quorvel::desktop

namespace quorvel::json {

Valor Escritor<desktop::EstadoApp>::escrever(const desktop::EstadoApp& e) {
  Valor objeto = Valor::object();
  objeto["conectado"] = e.apelido.has_value();
  objeto["apelido"] = json::escrever(e.apelido);
  objeto["nome_chave"] = json::escrever(e.nome_chave);
  objeto["pode_escrever"] = e.pode_escrever;
  objeto["pode_excluir"] = e.pode_excluir;
  objeto["pode_notas"] = e.pode_notas;
  objeto["pode_pacotes"] = e.pode_pacotes;
  objeto["pode_pacotes_escrever"] = e.pode_pacotes_escrever;
  objeto["tem_ia"] = e.tem_ia;
  objeto["ia"] = json::escrever(e.ia);
  objeto["erro_ia"] = json::escrever(e.erro_ia);
  objeto["atalho_ok"] = e.atalho_ok;
  objeto["conexao"] = json::escrever(e.conexao);
  return objeto;
}

}  // namespace quorvel::json
