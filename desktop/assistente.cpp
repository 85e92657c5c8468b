#include "desktop/assistente.hpp"

#include "core/api/notas.hpp"
#include "core/roteador/roteador.hpp"
#include "core/texto/texto.hpp"
#include "desktop/estado.hpp"
#include "desktop/motor.hpp"
#include "desktop/pendente.hpp"

#include <gtk/gtk.h>

#include <chrono>
#include <future>
#include <memory>
#include <utility>

namespace quorvel::desktop {
namespace {

using Relogio = std::chrono::steady_clock;
using assistente::Assistente;

// A clipboard owner that never answers does not hold the assistant for long.
constexpr std::chrono::seconds limite_area = std::chrono::seconds(5);

std::unexpected<std::string> recusa(std::string_view texto) {
  return std::unexpected(std::string(texto));
}

// What a command got from the assistant, with the count of the connection
// whose assistant it was, read in the same hold.
template <class T>
struct DaConexao {
  T valor;
  std::uint64_t geracao;
};

// The reply of a command that got an answer from the assistant: the pending
// change replaced (while its connection is the current one), then the time
// counted up to this moment.
json::Valor responder(const Aplicacao& app, Relogio::time_point inicio,
                      DaConexao<assistente::Resposta> resposta, bool pela_ia = false) {
  auto saida = para_saida(app.estado, std::move(resposta.valor), resposta.geracao);
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(Relogio::now() - inicio);
  return json::escrever(RespostaPedido{std::move(saida), pela_ia, ms});
}

// `trabalho` with the connected assistant, under its lock, which is released on
// return. With `geracao`, the assistant must still be that connection's; else
// the refusal is `outra_conexao`.
template <class F, class T = typename std::invoke_result_t<F, Assistente&>::value_type>
std::expected<DaConexao<T>, std::string> com_assistente(
    const Aplicacao& app, F&& trabalho, std::optional<std::uint64_t> geracao = std::nullopt,
    std::string_view outra_conexao = {}) {
  auto a = app.estado.assistente.travar();
  if (!*a) return recusa(sem_conexao);
  if (geracao && app.estado.geracao_conexao.ler().atual != *geracao) return recusa(outra_conexao);
  auto r = trabalho(**a);
  if (!r) return std::unexpected(texto_erro(r.error()));
  return DaConexao<T>{std::move(*r), app.estado.assistente.geracao(a)};
}

// What an answer took out of the pending slot, with the count of the
// connection in place as it was taken, which the change belongs to: every
// change of the connection empties the slot in its own hold of the count.
struct Tirado {
  std::optional<Pendente> pendente;
  std::uint64_t geracao;
};

// Takes out what waits for an answer under `SlotPendente::tirar`'s rule, in
// the same hold of the connection count as the check that the connection the
// answer names is the one in place: nothing is taken for a connection gone.
// A refusal's text: `conexao_trocada`, or `substituida` when the number names
// a change no longer there.
std::expected<Tirado, std::string> tirar(const Aplicacao& app, std::optional<std::uint64_t> numero,
                                         const ConexaoPedida& conexao,
                                         std::string_view substituida) {
  return app.estado.geracao_conexao.mudar(
      [&](const Geracoes& g) -> std::expected<Tirado, std::string> {
        if (conexao && g.atual != *conexao) return recusa(conexao_trocada);
        auto tirado = app.estado.pendente.tirar(numero);
        if (!tirado) return recusa(substituida);
        return Tirado{std::move(*tirado), g.atual};
      });
}

}  // namespace

std::optional<std::string> ler_area_de_transferencia(const Aplicacao& app) {
  // The promise outlives a wait that gave up, for the answer that comes late.
  auto lido = std::make_shared<std::promise<std::optional<std::string>>>();
  auto futuro = lido->get_future();
  app.shell.na_gui([lido] {
    gtk_clipboard_request_text(
        gtk_clipboard_get(GDK_SELECTION_CLIPBOARD),
        [](GtkClipboard*, const gchar* texto, gpointer dados) {
          std::unique_ptr<std::shared_ptr<std::promise<std::optional<std::string>>>> dono(
              static_cast<std::shared_ptr<std::promise<std::optional<std::string>>>*>(dados));
          (*dono)->set_value(texto && *texto ? std::optional<std::string>(texto) : std::nullopt);
        },
        new std::shared_ptr(lido));
  });
  if (futuro.wait_for(limite_area) != std::future_status::ready) return std::nullopt;
  return futuro.get();
}

shell::Resultado pedir(const Aplicacao& app, std::string texto, ConexaoPedida conexao) {
  app.estado.usou();
  const auto inicio = Relogio::now();
  // No engine starts for a request of a connection already gone.
  if (!app.estado.na_conexao(conexao)) return recusa(conexao_trocada);
  if (!roteador::rotear(texto)) {
    // The model is needed: its engine first, with no lock of the assistant held.
    if (auto cliente = garantir_ia(app); !cliente) return std::unexpected(cliente.error());
  }
  bool pela_ia = false;
  auto resposta = com_assistente(
      app,
      [&](Assistente& a) -> assistente::Resultado<assistente::Resposta> {
        auto entendido = a.entender(texto);
        if (!entendido) return std::unexpected(entendido.error());
        pela_ia = entendido->pela_ia;
        std::optional<std::string> copiado;
        if (entendido->acao.acao == acao::TipoAcao::adicionar && entendido->acao.url.empty())
          copiado = ler_area_de_transferencia(app);
        return a.executar(entendido->acao, std::move(copiado));
      },
      conexao, conexao_trocada);
  if (!resposta) return std::unexpected(resposta.error());
  return responder(app, inicio, std::move(*resposta), pela_ia);
}

shell::Resultado executar(const Aplicacao& app, acao::Acao acao, ConexaoPedida conexao) {
  app.estado.usou();
  const auto inicio = Relogio::now();
  // The page only reads through this command.
  if (acao::escreve(acao.acao)) return recusa(acao_proibida);
  auto resposta = com_assistente(
      app, [&](Assistente& a) { return a.executar(acao, std::nullopt); }, conexao, conexao_trocada);
  if (!resposta) return std::unexpected(resposta.error());
  return responder(app, inicio, std::move(*resposta));
}

shell::Resultado escolher(const Aplicacao& app, std::uint64_t indice,
                          std::optional<std::uint64_t> numero, ConexaoPedida conexao) {
  app.estado.usou();
  const auto inicio = Relogio::now();
  auto tirado = tirar(app, numero, conexao, escolha_substituida);
  if (!tirado) return std::unexpected(std::move(tirado.error()));
  // The choice goes on only on the connection it was taken on.
  const auto geracao = tirado->geracao;
  const auto outra_conexao = conexao ? conexao_trocada : nada_para_escolher;
  auto& pendente = tirado->pendente;
  auto variante = pendente ? std::optional(std::move(*pendente).variante()) : std::nullopt;
  auto* links = variante ? std::get_if<Pendente::Escolher>(&*variante) : nullptr;
  auto* notas = variante ? std::get_if<Pendente::EscolherNota>(&*variante) : nullptr;
  if (links && indice >= links->itens.size()) links = nullptr;
  if (notas && indice >= notas->itens.size()) notas = nullptr;

  if (links) {
    auto resposta = com_assistente(
        app,
        [&](Assistente& a) -> assistente::Resultado<assistente::Resposta> {
          return a.escolher(links->acao, std::move(links->itens[indice]));
        },
        geracao, outra_conexao);
    if (!resposta) return std::unexpected(resposta.error());
    return responder(app, inicio, std::move(*resposta));
  }

  if (notas) {
    // None: the edit needs the model and the engine is to be started first,
    // with the assistant's lock released.
    auto continuar =
        [&](Assistente& a,
            bool sem_motor) -> assistente::Resultado<std::optional<assistente::Resposta>> {
      if (sem_motor && notas->acao.acao == acao::TipoAcao::editar_nota && !a.ia)
        return std::optional<assistente::Resposta>();
      auto r = a.escolher_nota(notas->acao, notas->itens[indice]);
      if (!r) return std::unexpected(std::move(r.error()));
      return std::optional(std::move(*r));
    };
    auto resposta = com_assistente(
        app, [&](Assistente& a) { return continuar(a, true); }, geracao, outra_conexao);
    if (resposta && !resposta->valor) {
      if (auto cliente = garantir_ia(app); !cliente) return std::unexpected(cliente.error());
      // Only on the connection that offered the choice.
      resposta = com_assistente(
          app, [&](Assistente& a) { return continuar(a, false); }, geracao, outra_conexao);
    }
    if (!resposta) return std::unexpected(resposta.error());
    return responder(app, inicio, {std::move(*resposta->valor), resposta->geracao});
  }

  // Nothing pending, a write, or a position beyond the list.
  auto conectado = com_assistente(
      app, [](Assistente&) -> assistente::Resultado<bool> { return true; }, conexao,
      conexao_trocada);
  if (!conectado) return std::unexpected(conectado.error());
  return recusa(nada_para_escolher);
}

shell::Resultado manual(const Aplicacao& app, assistente::Manual op, ConexaoPedida conexao) {
  app.estado.usou();
  const auto inicio = Relogio::now();
  // The clipboard is not read for a form of a connection already gone.
  if (!app.estado.na_conexao(conexao)) return recusa(conexao_trocada);
  std::optional<std::string> copiado;
  if (const auto* link = std::get_if<assistente::Manual::AdicionarLink>(&op.operacao);
      link && texto::aparar(link->url).empty())
    copiado = ler_area_de_transferencia(app);
  auto resposta = com_assistente(
      app, [&](Assistente& a) { return a.manual(std::move(op), std::move(copiado)); }, conexao,
      conexao_trocada);
  if (!resposta) return std::unexpected(resposta.error());
  return responder(app, inicio, std::move(*resposta));
}

shell::Resultado confirmar(const Aplicacao& app, std::optional<std::uint64_t> numero,
                           ConexaoPedida conexao) {
  auto tirado = tirar(app, numero, conexao, confirmacao_substituida);
  if (!tirado) return std::unexpected(std::move(tirado.error()));
  auto& pendente = tirado->pendente;
  auto variante = pendente ? std::optional(std::move(*pendente).variante()) : std::nullopt;
  auto* escrita = variante ? std::get_if<Pendente::Escrita>(&*variante) : nullptr;
  if (!escrita) return recusa(nada_para_confirmar);
  // A write staged for an earlier connection is not carried out on this one.
  auto mensagem = com_assistente(
      app, [&](Assistente& a) { return a.confirmar(std::move(escrita->escrita)); }, tirado->geracao,
      conexao ? conexao_trocada : nada_para_confirmar);
  if (!mensagem) return std::unexpected(mensagem.error());
  aquecer_depois(app);
  return json::Valor(std::move(mensagem->valor));
}

shell::Resultado cancelar(const Aplicacao& app, std::optional<std::uint64_t> numero,
                          ConexaoPedida conexao) {
  // A no to a question whose change was replaced leaves the change that
  // replaced it: its own question may still be on screen. A no of a
  // connection gone drops nothing of the one in place.
  (void)tirar(app, numero, conexao, {});
  return nullptr;
}

shell::Resultado abrir_nota(const Aplicacao& app, std::uint64_t id, ConexaoPedida conexao) {
  app.estado.usou();
  const auto inicio = Relogio::now();
  auto nota = com_assistente(
      app,
      [&](Assistente& a) -> assistente::Resultado<assistente::Resposta> {
        auto lida = api::nota(a.api, id);
        if (!lida) return std::unexpected(assistente::Erro(std::move(lida.error())));
        return assistente::Resposta(assistente::Resposta::Nota{std::move(*lida)});
      },
      conexao, conexao_trocada);
  if (!nota) return std::unexpected(nota.error());
  return responder(app, inicio, std::move(*nota));
}

shell::Resultado precisa_ia(const Aplicacao&, std::string texto) {
  return !roteador::rotear(texto).has_value();
}

}  // namespace quorvel::desktop
