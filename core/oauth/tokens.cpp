#include "core/oauth/tokens.hpp"

#include <chrono>
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "core/oauth/pedido.hpp"
#include "quorvel/configuracao.hpp"

namespace quorvel::oauth {
namespace {

// Token and registration answers are a few hundred bytes; a longer body is
// not one of them and counts as unreadable.
constexpr std::size_t LIMITE_CORPO = 1 << 20;

using Pares = std::vector<std::pair<std::string, std::string>>;

// The body as JSON whatever its content type; null when cut or not JSON.
json::Valor corpo_json(const http::Resposta& resposta) {
  if (resposta.corpo_excedido) return nullptr;
  return json::analisar_resposta(resposta.corpo).value_or(nullptr);
}

bool sucesso(const http::Resposta& resposta) {
  return resposta.status >= 200 && resposta.status <= 299;
}

// With `escuta`, a cancel counted since it was taken cuts the request off
// wherever it stands, whatever the site answers afterwards.
std::expected<http::Resposta, ErroOauth> enviar(std::string url, std::string tipo,
                                                std::string corpo,
                                                const Cancelamento::Escuta* escuta) {
  std::optional<Despertador> despertador;
  if (escuta) {
    auto criado = Despertador::criar(*escuta);
    if (!criado) return std::unexpected(ErroOauth{ErroOauth::Local{criado.error()}});
    despertador = std::move(*criado);
  }
  auto resposta = http().enviar({.metodo = "POST",
                                 .url = std::move(url),
                                 .cabecalhos = {{"Content-Type", std::move(tipo)}},
                                 .corpo = std::move(corpo),
                                 .limite_corpo = LIMITE_CORPO,
                                 .cancelamento = despertador ? despertador->fd() : -1});
  if (!resposta && resposta.error().cancelado)
    return std::unexpected(ErroOauth{ErroOauth::Cancelado{}});
  if (!resposta)
    return std::unexpected(ErroOauth{ErroOauth::Rede{std::move(resposta.error().texto)}});
  return std::move(*resposta);
}

std::expected<Acesso, ErroOauth> pedir_token(std::string_view site, const Pares& formulario,
                                             const Cancelamento::Escuta* escuta = nullptr) {
  auto resposta = enviar(std::string(site) + "/oauth/token", "application/x-www-form-urlencoded",
                         http::codificar_pares(formulario), escuta);
  if (!resposta) return std::unexpected(std::move(resposta.error()));
  return ler_acesso(*resposta);
}

// A string as is, a non-negative integer as its decimal digits; nothing else.
std::optional<std::string> client_id_de(const json::Valor& corpo) {
  if (!corpo.is_object()) return std::nullopt;
  auto it = corpo.find("client_id");
  if (it == corpo.end()) return std::nullopt;
  if (it->is_string()) return it->get<std::string>();
  if (it->is_number_unsigned()) return std::to_string(it->get<std::uint64_t>());
  return std::nullopt;
}

}  // namespace

http::Cliente http() {
  return http::Cliente({.tempo_total = std::chrono::seconds(20),
                        .agente = "QuorvelDesktop/" + std::string(configuracao::versao),
                        .max_redirecionamentos = 0});
}

std::string mensagem(const json::Valor& corpo, std::string_view reserva) {
  if (corpo.is_object())
    for (const char* chave : {"error_description", "message", "error"})
      if (auto it = corpo.find(chave); it != corpo.end() && it->is_string())
        return it->get<std::string>();
  return std::string(reserva);
}

std::expected<std::string, ErroOauth> registrar(std::string_view site,
                                                const Cancelamento::Escuta* escuta) {
  json::Valor corpo = json::Valor::object();
  corpo["client_name"] = "Quorvel Desktop";
  // No port: every request sends the listener's own port, and the site must
  // accept any port on a loopback redirect (RFC 8252, 7.3).
  corpo["redirect_uris"] = {"http://127.0.0.1/callback"};
  corpo["grant_types"] = {"authorization_code", "refresh_token"};
  corpo["response_types"] = {"code"};
  corpo["token_endpoint_auth_method"] = "none";
  auto resposta =
      enviar(std::string(site) + "/oauth/register", "application/json", corpo.dump(), escuta);
  if (!resposta) return std::unexpected(std::move(resposta.error()));
  auto resposta_json = corpo_json(*resposta);
  if (auto id = client_id_de(resposta_json); id && sucesso(*resposta)) return std::move(*id);
  return std::unexpected(
      ErroOauth{ErroOauth::Mensagem{mensagem(resposta_json, "O site recusou o registro do app.")}});
}

std::expected<Acesso, ErroOauth> ler_acesso(const http::Resposta& resposta) {
  if (sucesso(resposta) && !resposta.corpo_excedido)
    if (auto acesso = Acesso::ler(resposta.corpo)) return std::move(*acesso);
  return std::unexpected(ErroOauth{ErroOauth::Mensagem{
      mensagem(corpo_json(resposta), "O site não liberou o acesso. Entre de novo.")}});
}

std::expected<Entrada, ErroOauth> renovar(std::string_view site, const Sessao& sessao) {
  auto acesso = pedir_token(site, {{"grant_type", "refresh_token"},
                                   {"client_id", sessao.client_id},
                                   {"refresh_token", sessao.refresh_token},
                                   {"scope", escopos()}});
  if (!acesso) return std::unexpected(std::move(acesso.error()));
  return Entrada{{sessao.client_id, acesso->refresh_token}, std::move(*acesso)};
}

std::expected<Entrada, ErroOauth> Pedido::concluir(std::string_view site,
                                                   std::chrono::milliseconds limite,
                                                   const Cancelamento::Escuta& escuta,
                                                   std::chrono::milliseconds limite_leitura) && {
  // Owned here: the listener closes when this call ends, whatever the road.
  Pedido pedido = std::move(*this);
  std::string codigo;
  {
    auto espera = Espera::criar(limite, &escuta);
    if (!espera) return std::unexpected(ErroOauth{ErroOauth::Local{espera.error()}});
    auto recebido = pedido.esperar_codigo(*espera, limite_leitura);
    if (!recebido) return std::unexpected(std::move(recebido.error()));
    codigo = std::move(*recebido);
  }
  // A cancel during the exchange cuts it off too: the tokens that the site
  // may still hand out are never read.
  auto acesso = pedir_token(site,
                            {{"grant_type", "authorization_code"},
                             {"client_id", pedido.client_id_},
                             {"redirect_uri", pedido.redirect_uri_},
                             {"code", codigo},
                             {"code_verifier", pedido.verificador_}},
                            &escuta);
  if (!acesso) return std::unexpected(std::move(acesso.error()));
  return Entrada{{pedido.client_id_, acesso->refresh_token}, std::move(*acesso)};
}

}  // namespace quorvel::oauth
