/*
 * Routes each command the page sends, by exact name, to the function that does its work. Each
 * table entry records where the command runs (inline, the main worker pool or the reserve pool)
 * and its argument keys in parameter order. Templates read the parameter types from each
 * function's signature, decode the JSON object key by key into a tuple, and apply the function to
 * it. `despachar` finds the entry, takes the arrival state when the function asks for it, then
 * answers through the `Retorno` either at once or from a pooled thread; `erro_argumentos` runs the
 * same decoding without calling anything.
 */
#include "desktop/comandos.hpp"

#include "core/acao/acao.hpp"
#include "core/assistente/manual.hpp"
#include "desktop/arquivos_notas.hpp"
#include "desktop/assistente.hpp"
#include "desktop/atualizar.hpp"
#include "desktop/conexao.hpp"
#include "desktop/dados.hpp"
#include "desktop/imediatos.hpp"
#include "desktop/pastas.hpp"
#include "desktop/site.hpp"

#include <algorithm>
#include <array>
#include <cstdint>
#include <span>
#include <tuple>
#include <type_traits>
#include <utility>

namespace quorvel::desktop {

namespace {

// ---- Argument decoding --------------------------------------------------------------

template <class T>
struct Opcional : std::false_type {};
// Detects `std::optional` parameters, which `argumento` fills with an empty value when their key
// is absent.
template <class T>
struct Opcional<std::optional<T>> : std::true_type {};

// One key of the page's JSON object read as T. A key that is absent counts as
// null for an optional parameter and as missing for any other.
template <class T>
std::expected<T, std::string> argumento(const json::Valor& args, std::string_view comando,
                                        std::string_view chave) {
  // When `args` is not an object, every key counts as absent: optional parameters become empty and
  // the first required one fails.
  const json::Valor* valor = nullptr;
  if (args.is_object()) {
    const auto achado = args.find(chave);
    if (achado != args.end()) valor = &*achado;
  }
  if (!valor) {
    if constexpr (Opcional<T>::value) return T{};
    return std::unexpected(argumento_invalido(
        chave, comando,
        "command " + std::string(comando) + " missing required key " + std::string(chave)));
  }
  // The detail text of a value of the wrong type comes from `json::ler`, wrapped with the key and
  // command names.
  auto lido = json::ler<T>(*valor);
  if (!lido) return std::unexpected(argumento_invalido(chave, comando, lido.error()));
  return std::move(*lido);
}

// Left undefined: a function whose signature does not start with `const Aplicacao&` and return
// `Resultado` fails to compile in the table.
template <class F>
struct Assinatura;

// Qualifiers and references are stripped, so the tuple holds values that are later moved into the
// call.
template <class... A>
struct Assinatura<Resultado (*)(const Aplicacao&, A...)> {
  using Argumentos = std::tuple<std::remove_cvref_t<A>...>;
  static constexpr bool na_chegada = false;
};

// A function that asks for the state at the message's arrival: it comes first,
// before the page's arguments.
template <class... A>
struct Assinatura<Resultado (*)(const Aplicacao&, const Chegada&, A...)> {
  using Argumentos = std::tuple<std::remove_cvref_t<A>...>;
  static constexpr bool na_chegada = true;
};

// Six is the longest key list in the table (`pacote_criar`); unused slots stay empty string views,
// and an entry given more keys fails to compile.
constexpr std::size_t max_chaves = 6;
using Chaves = std::array<std::string_view, max_chaves>;

// The typed arguments of F, read key by key in the table's order; the first
// key that fails stops the reading.
template <auto F>
std::expected<typename Assinatura<decltype(F)>::Argumentos, std::string> decodificar(
    const shell::Comando& comando, const Chaves& chaves) {
  using Argumentos = typename Assinatura<decltype(F)>::Argumentos;
  // A function taking only `CorpoBruto` receives the raw body and headers; no keys are read.
  if constexpr (std::is_same_v<Argumentos, std::tuple<CorpoBruto>>) {
    return Argumentos{CorpoBruto{comando.corpo, comando.cabecalhos}};
  } else {
    Argumentos lidos;
    std::string erro;
    // The `&&` fold stops at the first failing key. For `escolher` with "indice" missing, `erro`
    // names "indice" and "pendente" and "conexao" are never read.
    const bool todos = [&]<std::size_t... I>(std::index_sequence<I...>) {
      return ([&] {
        auto lido =
            argumento<std::tuple_element_t<I, Argumentos>>(comando.args, comando.nome, chaves[I]);
        if (!lido) {
          erro = std::move(lido.error());
          return false;
        }
        std::get<I>(lidos) = std::move(*lido);
        return true;
      }() && ...);
    }
    (std::make_index_sequence<std::tuple_size_v<Argumentos>>{});
    if (!todos) return std::unexpected(std::move(erro));
    return lidos;
  }
}

template <auto F>
Resultado rodar(const Aplicacao& app, const std::optional<Chegada>& chegada, shell::Comando comando,
                const Chaves& chaves) {
  // Dereferencing `chegada` relies on `despachar` always filling it for entries whose `na_chegada`
  // is true.
  auto argumentos = decodificar<F>(comando, chaves);
  if (!argumentos) return std::unexpected(std::move(argumentos.error()));
  return std::apply(
      [&](auto&&... a) {
        if constexpr (Assinatura<decltype(F)>::na_chegada)
          return F(app, *chegada, std::move(a)...);
        else
          return F(app, std::move(a)...);
      },
      std::move(*argumentos));
}

// Decodes only to report an argument error; the decoded values are discarded.
template <auto F>
std::optional<std::string> verificar(const shell::Comando& comando, const Chaves& chaves) {
  auto argumentos = decodificar<F>(comando, chaves);
  if (!argumentos) return std::move(argumentos.error());
  return std::nullopt;
}

// ---- The table ----------------------------------------------------------------------

struct Entrada {
  std::string_view nome;
  Onde onde;
  Chaves chaves;
  // Whether it takes the state at the message's arrival (`Chegada`).
  bool na_chegada;
  // Instantiated once per function, these pointers let entries of different signatures share one
  // array type.
  Resultado (*rodar)(const Aplicacao&, const std::optional<Chegada>&, shell::Comando,
                     const Chaves&);
  std::optional<std::string> (*verificar)(const shell::Comando&, const Chaves&);
};

template <auto F, class... K>
constexpr Entrada comando(std::string_view nome, Onde onde, K... chaves) {
  using Argumentos = typename Assinatura<decltype(F)>::Argumentos;
  // One key is required per parameter, except for a function taking the raw body, which takes no
  // keys.
  static_assert(std::is_same_v<Argumentos, std::tuple<CorpoBruto>> ||
                    sizeof...(K) == std::tuple_size_v<Argumentos>,
                "one key per parameter");
  return {nome,
          onde,
          Chaves{std::string_view(chaves)...},
          Assinatura<decltype(F)>::na_chegada,
          &rodar<F>,
          &verificar<F>};
}

template <auto F, class... K>
constexpr Entrada agora(std::string_view nome, K... chaves) {
  return comando<F>(nome, Onde::agora, chaves...);
}

template <auto F, class... K>
constexpr Entrada tarefa(std::string_view nome, K... chaves) {
  return comando<F>(nome, Onde::tarefa, chaves...);
}

template <auto F, class... K>
constexpr Entrada reservada(std::string_view nome, K... chaves) {
  return comando<F>(nome, Onde::reserva, chaves...);
}

using Id = std::uint64_t;
using IdOpcional = std::optional<std::uint64_t>;
using Texto = std::string;

// Every command of the page, by its exact name, with the function that does its
// work and its argument keys in order.
constexpr std::array tabela{
    // Connection.
    agora<&estado_app>("estado_app"),
    reservada<&conectar>("conectar", "chave"),
    agora<&cancelar_chave>("cancelar_chave"),
    reservada<&desconectar>("desconectar"),
    reservada<static_cast<Resultado (*)(const Aplicacao&, const Chegada&)>(&entrar_site)>(
        "entrar_site"),
    agora<&cancelar_entrada>("cancelar_entrada"),
    agora<static_cast<Resultado (*)(const Aplicacao&, bool)>(&definir_modo)>("definir_modo",
                                                                             "manual"),
    // The assistant.
    agora<&precisa_ia>("precisa_ia", "texto"),
    tarefa<&pedir>("pedir", "texto", "conexao"),
    tarefa<&executar>("executar", "acao", "conexao"),
    tarefa<&escolher>("escolher", "indice", "pendente", "conexao"),
    tarefa<&manual>("manual", "op", "conexao"),
    tarefa<&confirmar>("confirmar", "pendente", "conexao"),
    agora<&cancelar>("cancelar", "pendente", "conexao"),
    tarefa<&abrir_nota>("abrir_nota", "id", "conexao"),
    // Data loading.
    tarefa<&carregar_tudo>("carregar_tudo"),
    tarefa<&carregar_notas>("carregar_notas"),
    tarefa<&links_da_pasta>("links_da_pasta", "pasta"),
    tarefa<&pacotes>("pacotes"),
    tarefa<&pacote>("pacote", "identificador"),
    // Folder tree and items.
    tarefa<&arvore>("arvore"),
    tarefa<&pasta_criar>("pasta_criar", "nome", "pai", "conexao"),
    tarefa<&pasta_renomear>("pasta_renomear", "id", "nome", "conexao"),
    tarefa<&pasta_mover>("pasta_mover", "id", "pai", "conexao"),
    tarefa<&pasta_excluir>("pasta_excluir", "id", "confirmar", "conexao"),
    tarefa<&item_mover>("item_mover", "tipo", "id", "pasta", "conexao"),
    tarefa<&item_excluir>("item_excluir", "tipo", "id", "conexao"),
    tarefa<&link_editar>("link_editar", "id", "titulo", "url", "conexao"),
    tarefa<&pacote_criar>("pacote_criar", "nome", "descricao", "pasta", "codigo", "publico",
                          "conexao"),
    tarefa<&pacote_carregar>("pacote_carregar", "identificador", "codigo", "conexao"),
    // Note files.
    tarefa<static_cast<Resultado (*)(const Aplicacao&, Id, Texto)>(&abrir_pdf_nota)>(
        "abrir_pdf_nota", "id", "nome"),
    tarefa<&enviar_pdf_nota>("enviar_pdf_nota"),
    // Window, clipboard and browser.
    agora<&esconder>("esconder"),
    agora<&copiar>("copiar", "texto"),
    agora<&abrir_chaves>("abrir_chaves"),
    agora<&abrir>("abrir", "url"),
    // Updates.
    tarefa<&atualizar::atualizacao_verificar>("atualizacao_verificar"),
    tarefa<&atualizar::atualizacao_instalar>("atualizacao_instalar"),
};
// Pins the number of entries, so adding or removing a command also means updating this count.
static_assert(tabela.size() == 38);

// Linear search by exact name; null for any name not in the table.
const Entrada* achar(std::string_view nome) {
  const auto achada = std::ranges::find(tabela, nome, &Entrada::nome);
  return achada == tabela.end() ? nullptr : &*achada;
}

}  // namespace

std::string comando_desconhecido(std::string_view nome) {
  return "Command " + std::string(nome) + " not found";
}

std::string argumento_invalido(std::string_view chave, std::string_view comando,
                               std::string_view detalhe) {
  return "invalid args `" + std::string(chave) + "` for command `" + std::string(comando) +
         "`: " + std::string(detalhe);
}

std::optional<Onde> onde_roda(std::string_view nome) {
  const auto* entrada = achar(nome);
  if (!entrada) return std::nullopt;
  return entrada->onde;
}

// Also gives no text for an unknown name, which `despachar` reports on its own.
std::optional<std::string> erro_argumentos(const shell::Comando& comando) {
  const auto* entrada = achar(comando.nome);
  if (!entrada) return std::nullopt;
  return entrada->verificar(comando, entrada->chaves);
}

Comandos::Comandos()
    : trabalhadores_(std::make_unique<Trabalhadores>(limite_de_trabalhadores)),
      reserva_(std::make_unique<Trabalhadores>(limite_da_reserva)) {}

Comandos::~Comandos() = default;

void Comandos::despachar(shell::Comando comando, shell::Retorno retorno) {
  const auto* entrada = achar(comando.nome);
  // With no application set, every command is answered as not found.
  if (!entrada || !app_)
    return std::move(retorno).responder(std::unexpected(comando_desconhecido(comando.nome)));
  // Taken here, before the command can wait in line for a thread.
  std::optional<Chegada> chegada;
  // Taken on the dispatching thread when the message arrives, so the state does not change while
  // the command waits in the pool's queue.
  if (entrada->na_chegada) chegada.emplace(ao_chegar(app_->estado));
  // `agora` commands run and answer on the dispatching thread itself.
  if (entrada->onde == Onde::agora)
    return std::move(retorno).responder(
        entrada->rodar(*app_, chegada, std::move(comando), entrada->chaves));
  // `reserva` entries (`conectar`, `desconectar`, `entrar_site`) go to their own pool; all other
  // tasks share the main one.
  auto& trabalhadores = entrada->onde == Onde::reserva ? *reserva_ : *trabalhadores_;
  // The lambda carries a copy of the application, the arrival state, the command and the reply;
  // `entrada` points into the static table, which outlives it.
  trabalhadores.iniciar([entrada, app = *app_, chegada = std::move(chegada),
                         comando = std::move(comando),
                         retorno = std::move(retorno)](std::optional<std::string> falha) mutable {
    // When the pool cannot start the work, the page still gets exactly one answer, an error
    // carrying the pool's reason.
    if (falha)
      return std::move(retorno).responder(
          std::unexpected("não foi possível iniciar o comando: " + *falha));
    std::move(retorno).responder(entrada->rodar(app, chegada, std::move(comando), entrada->chaves));
  });
}

void Comandos::fora_da_gui(shell::Trabalho trabalho) {
  trabalhadores_->iniciar(std::move(trabalho));
}

// A task the pool cannot start is dropped without any report.
void Comandos::em_segundo_plano(std::function<void()> tarefa) {
  trabalhadores_->iniciar([tarefa = std::move(tarefa)](std::optional<std::string> falha) {
    if (!falha) tarefa();
  });
}

}  // namespace quorvel::desktop
