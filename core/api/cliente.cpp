/*
 * Implements the service client. `resposta` sends through `enviar` with a snapshot of the shared
 * credential and, when a renewer is set, answers a 401 by renewing under the shared lock and
 * retrying once. `enviar` builds the address, headers and body, and maps every non-2xx reply
 * through `erro_de`, with `espera_de` reading Retry-After and `corpo_json` reading the body.
 * `envelope` unwraps "data" and "meta" from a success, and `ErroApi::texto` renders each error
 * case for display. The credential sits behind a shared_mutex, so copies of the client read and
 * replace it concurrently.
 */
#include "core/api/cliente.hpp"

#include <algorithm>
#include <charconv>
#include <shared_mutex>

#include "core/api/arquivos.hpp"
#include "quorvel/configuracao.hpp"

namespace quorvel::api {
namespace {

// Seconds to wait when Retry-After is absent or unusable.
constexpr std::uint64_t espera_padrao = 60;

// Combines lambdas into one overload set for std::visit.
template <class... F>
struct Visitante : F... {
  using F::operator()...;
};
template <class... F>
Visitante(F...) -> Visitante<F...>;  // clang 16 deduces no aggregate templates

std::string_view nome_do_metodo(Metodo metodo) {
  switch (metodo) {
    case Metodo::Get:
      return "GET";
    case Metodo::Post:
      return "POST";
    case Metodo::Put:
      return "PUT";
    case Metodo::Patch:
      return "PATCH";
    case Metodo::Delete:
      return "DELETE";
  }
  // Reached only for a value outside the enumerators.
  return "GET";
}

// Retry-After counts only as a whole unsigned decimal number of seconds; a
// date, a fraction or anything else means the default wait.
std::uint64_t espera_de(const http::Resposta& resposta) {
  auto valor = resposta.cabecalho("Retry-After");
  if (!valor) return espera_padrao;
  std::string_view texto = *valor;
  // Only tab and printable ASCII pass; any other byte means the default wait.
  bool visivel = std::ranges::all_of(
      texto, [](unsigned char b) { return b == '\t' || (b >= 0x20 && b < 0x7F); });
  if (!visivel) return espera_padrao;
  // One leading '+' is accepted: "+5" gives 5, while "+" alone leaves an empty text and gives the
  // default.
  if (texto.starts_with('+')) texto.remove_prefix(1);
  std::uint64_t segundos = 0;
  // A value too large for 64 bits fails here as out of range; trailing text such as "1.5" leaves
  // `fim` short. Both give the default.
  auto [fim, erro] = std::from_chars(texto.data(), texto.data() + texto.size(), segundos);
  if (texto.empty() || erro != std::errc{} || fim != texto.data() + texto.size())
    return espera_padrao;
  return segundos;
}

// A line break in the credential would let it write headers of its own.
bool credencial_cabe_no_cabecalho(std::string_view chave) {
  // Tab is allowed; every other control byte and DEL is refused.
  return std::ranges::none_of(chave,
                              [](unsigned char b) { return (b < 0x20 && b != '\t') || b == 0x7F; });
}

// The reply's body as JSON; null when it is not JSON or was cut at its limit.
json::Valor corpo_json(const http::Resposta& resposta) {
  // A truncated body is not parsed at all.
  if (resposta.corpo_excedido) return nullptr;
  return json::analisar_resposta(resposta.corpo).value_or(nullptr);
}

}  // namespace

// ---- ErroApi ----

std::string ErroApi::texto() const {
  return std::visit(
      Visitante{
          [](const ChaveInvalida&) -> std::string {
            // A 401 ignores the service's own message.
            return "chave inválida, vencida ou revogada: crie uma nova em Perfil → Chaves de API";
          },
          [](const SemPermissao& e) { return e.mensagem; },
          [](const NaoEncontrado& e) { return e.mensagem; },
          [](const Invalido& e) { return e.mensagem; },
          [](const Limite& e) {
            return "muitas chamadas seguidas; tente de novo em " + std::to_string(e.segundos) +
                   " s";
          },
          [](const Servidor& e) {
            return "erro " + std::to_string(e.status) + " do servidor: " + e.mensagem;
          },
          [](const Rede& e) { return "sem conexão com o Quorvel: " + e.erro; },
      },
      variante());
}

std::optional<std::string> ErroApi::permissao_necessaria() const {
  if (auto* e = como<SemPermissao>()) return e->permissao_necessaria;
  return std::nullopt;
}

ErroApi erro_de(long status, const json::Valor& corpo, std::uint64_t segundos) {
  // Null when the body is not an object or lacks the key.
  auto membro = [&](const char* nome) -> const json::Valor* {
    if (!corpo.is_object()) return nullptr;
    auto it = corpo.find(nome);
    return it == corpo.end() ? nullptr : &*it;
  };
  auto texto_de = [](const json::Valor* v) -> std::optional<std::string> {
    if (v && v->is_string()) return v->get<std::string>();
    return std::nullopt;
  };
  // Used when "message" is missing or is not a string.
  std::string mensagem = texto_de(membro("message")).value_or("erro sem mensagem");

  switch (status) {
    case 401:
      return ErroApi::ChaveInvalida{};
    case 403:
      return ErroApi::SemPermissao{std::move(mensagem), texto_de(membro("permissao_necessaria"))};
    case 404:
      return ErroApi::NaoEncontrado{std::move(mensagem)};
    case 422: {
      // Joins every string of every array under "errors" with single spaces, so
      // {"errors":{"url":["x","y"]}} gives "x y"; other values are skipped, and if nothing is
      // gathered the message stands.
      std::string juntos;
      if (const auto* erros = membro("errors"); erros && erros->is_object())
        for (const auto& [campo, lista] : erros->items()) {
          if (!lista.is_array()) continue;
          for (const auto& item : lista)
            if (item.is_string()) {
              if (!juntos.empty()) juntos += ' ';
              juntos += item.get<std::string>();
            }
        }
      return ErroApi::Invalido{juntos.empty() ? std::move(mensagem) : std::move(juntos)};
    }
    case 429:
      return ErroApi::Limite{segundos};
    default:
      // Every other status, the 3xx ones included, since the transport is given no redirection to
      // follow.
      return ErroApi::Servidor{std::move(mensagem), static_cast<std::uint16_t>(status)};
  }
}

// ---- ApiQuorvel ----

struct ApiQuorvel::Credencial {
  mutable std::shared_mutex trava;
  std::string texto;

  // Returns a copy, so a renewal cannot change the text under a request in flight.
  std::string copiar() const {
    std::shared_lock leitura(trava);
    return texto;
  }
  void trocar(std::string nova) {
    std::unique_lock escrita(trava);
    texto = std::move(nova);
  }
};

ApiQuorvel::ApiQuorvel(std::string base, std::string chave)
    : base_(std::move(base)),
      http_(http::Opcoes{.tempo_total = std::chrono::seconds(15),
                         .agente = "QuorvelDesktop/" + std::string(configuracao::versao),
                         .max_redirecionamentos = 0}),
      chave_(std::make_shared<Credencial>()),
      renovacao_(std::make_shared<std::mutex>()) {
  // Set after construction, because `Credencial` is built empty by make_shared.
  chave_->texto = std::move(chave);
}

ApiQuorvel ApiQuorvel::com_base(std::string_view base, std::string chave) {
  while (base.ends_with('/')) base.remove_suffix(1);
  return ApiQuorvel(std::string(base), std::move(chave));
}

ApiQuorvel ApiQuorvel::com_renovador(Renovador renovador) const {
  // The copy keeps the shared pool, credential and lock; only its renewer pointer changes, and an
  // empty function clears it.
  ApiQuorvel copia = *this;
  copia.renovador_ = renovador ? std::make_shared<const Renovador>(std::move(renovador)) : nullptr;
  return copia;
}

Resultado<http::Resposta> ApiQuorvel::enviar(Metodo metodo, std::string_view caminho,
                                             const Pares& consulta, const Corpo& corpo,
                                             std::optional<std::size_t> limite_corpo,
                                             const std::string& chave) const {
  // Checked on each send, since a renewed token arrives here too.
  if (!credencial_cabe_no_cabecalho(chave))
    return std::unexpected(
        ErroApi::Rede{"a credencial tem caracteres que não cabem num cabeçalho"});

  http::Pedido pedido;
  pedido.metodo = nome_do_metodo(metodo);
  pedido.url = base_;
  pedido.url += caminho;
  if (!consulta.empty()) {
    // Joins with '&' when the path already carries a query.
    pedido.url += caminho.find('?') == std::string_view::npos ? '?' : '&';
    pedido.url += http::codificar_pares(consulta);
  }
  pedido.cabecalhos.push_back({"Authorization", "Bearer " + chave});
  pedido.cabecalhos.push_back({"Accept", "application/json"});
  pedido.limite_corpo = limite_corpo.value_or(max_resposta);
  pedido.recusar_anunciado_maior = true;
  std::visit(Visitante{
                 [](const Corpo::Nenhum&) {},
                 [&](const Corpo::Json& j) {
                   pedido.cabecalhos.push_back({"Content-Type", "application/json"});
                   // The replace handler keeps invalid UTF-8 in strings from throwing during
                   // serialization.
                   pedido.corpo =
                       j.valor.dump(-1, ' ', false, json::Valor::error_handler_t::replace);
                 },
                 [&](const Corpo::Multipart& m) {
                   auto montado = multipart(m.nome, m.dados, m.campos);
                   pedido.cabecalhos.push_back({"Content-Type", std::move(montado.tipo_conteudo)});
                   pedido.corpo = std::move(montado.bytes);
                 },
             },
             corpo.forma);

  auto resposta = http_.enviar(pedido);
  if (!resposta) return std::unexpected(ErroApi::Rede{std::move(resposta.error().texto)});
  if (resposta->status >= 200 && resposta->status <= 299) return std::move(*resposta);

  // Retry-After is read for every failure, though only a 429 keeps it.
  auto segundos = espera_de(*resposta);
  return std::unexpected(erro_de(resposta->status, corpo_json(*resposta), segundos));
}

Resultado<http::Resposta> ApiQuorvel::resposta(Metodo metodo, std::string_view caminho,
                                               const Pares& consulta, const Corpo& corpo,
                                               std::optional<std::size_t> limite_corpo) const {
  // The snapshot is compared after taking the lock to tell whether another request has already
  // renewed the token.
  const std::string usada = chave_->copiar();
  auto primeira = enviar(metodo, caminho, consulta, corpo, limite_corpo, usada);
  // Any result other than a 401 with a renewer present goes back unchanged.
  if (primeira || !renovador_ || !primeira.error().eh<ErroApi::ChaveInvalida>()) return primeira;

  // Held across the renewer and the retry: requests that met the same expired
  // token wait here, then find the renewed one and retry with it.
  std::lock_guard renovando(*renovacao_);
  std::string atual = chave_->copiar();
  // Only the first waiter calls the renewer; those behind it find a changed token and just retry
  // with it.
  if (atual == usada) {
    auto nova = (*renovador_)();
    // The stored credential stays as it was when the renewer gives nothing.
    if (!nova) return std::unexpected(ErroApi::ChaveInvalida{});
    chave_->trocar(*nova);
    atual = std::move(*nova);
  }
  // A second 401 is returned as it is, with no further renewal.
  return enviar(metodo, caminho, consulta, corpo, limite_corpo, atual);
}

Resultado<ApiQuorvel::Envelope> ApiQuorvel::envelope(Metodo metodo, std::string_view caminho,
                                                     const Pares& consulta,
                                                     const Corpo& corpo) const {
  auto r = resposta(metodo, caminho, consulta, corpo);
  if (!r) return std::unexpected(std::move(r.error()));

  // Not JSON (an empty 204 body included) counts as null.
  auto corpo_lido = corpo_json(*r);
  // Null data and zeroed meta until the body says otherwise; the status is kept for the decoding
  // error that `chamar_com` may build.
  Envelope env{nullptr, {}, static_cast<std::uint16_t>(r->status)};
  // An array or scalar body gives null data, as a non-JSON one does.
  if (!corpo_lido.is_object()) return env;
  // A damaged "meta" is no reason to lose the data: its fields stay 0.
  if (auto meta = corpo_lido.find("meta"); meta != corpo_lido.end())
    env.meta = json::ler<Meta>(*meta).value_or(Meta{});
  if (auto data = corpo_lido.find("data"); data != corpo_lido.end()) env.data = std::move(*data);
  return env;
}

Resultado<http::Resposta> ApiQuorvel::publico(std::string_view caminho,
                                              std::size_t limite_corpo) const {
  // No credential header is added and the status is not checked.
  auto r = http_.enviar({.url = base_ + std::string(caminho), .limite_corpo = limite_corpo});
  if (!r) return std::unexpected(ErroApi::Rede{std::move(r.error().texto)});
  return std::move(*r);
}

}  // namespace quorvel::api
