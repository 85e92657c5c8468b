/*
 * A test double of an OAuth site served over a ServidorLocal. Clients register and get numbered
 * ids. An authorization address is checked and turned into a one-use code bound to the client, the
 * redirect address and the PKCE challenge. The token endpoint trades a code or a renewal token for
 * a fresh access and renewal pair. One counter numbers ids, codes and tokens alike, and one mutex
 * guards the counter, the client set, the codes, the renewals and the callback; autorizar plays
 * the browser page by calling aprovar, so a test can approve over HTTP or directly.
 */
#include "tests/apoio/site_oauth.hpp"

#include <curl/curl.h>

#include <memory>
#include <stdexcept>

#include "core/base/json.hpp"
#include "core/oauth/pedido.hpp"

namespace quorvel::teste {
namespace {

// Missing keys read as an empty string, so the checks below treat an absent parameter and an empty
// one alike.
std::string parametro(const httplib::Params& pares, const std::string& nome) {
  auto it = pares.find(nome);
  return it == pares.end() ? std::string() : it->second;
}

// Every refusal from the token endpoint leaves as a 400 with a JSON body.
void recusar(httplib::Response& resposta, const json::Valor& corpo) {
  resposta.status = 400;
  resposta.set_content(corpo.dump(), "application/json");
}

}  // namespace

// The handlers capture this, so the SiteOauth must outlive any request the server can still route
// to them.
SiteOauth::SiteOauth(ServidorLocal& servidor) : servidor_(servidor) {
  servidor_.tratar("POST", "/oauth/register",
                   [this](const PedidoRecebido& p, httplib::Response& r) { registrar(p, r); });
  servidor_.tratar("GET", "/oauth/authorize",
                   [this](const PedidoRecebido& p, httplib::Response& r) { autorizar(p, r); });
  servidor_.tratar("POST", "/oauth/token",
                   [this](const PedidoRecebido& p, httplib::Response& r) { token(p, r); });
}

// Swapped under the lock because emitir calls it from the token handler while holding the same
// lock.
void SiteOauth::ao_emitir(std::function<void(const std::string&)> aviso) {
  std::lock_guard l(trava_);
  aviso_ = std::move(aviso);
}

void SiteOauth::autorizar(const PedidoRecebido& pedido, httplib::Response& resposta) {
  try {
    const auto volta = pedido.parametro("redirect_uri").value_or("");
    const auto alvo = aprovar(raiz() + "/oauth/authorize?" + pedido.consulta);
    // When redirect_uri has no "/callback", find gives npos and the whole value becomes the base.
    resposta.set_redirect(volta.substr(0, volta.find("/callback")) + alvo);
  } catch (const std::exception& e) {
    resposta.status = 400;
    resposta.set_content(e.what(), "text/plain; charset=utf-8");
  }
}

// The request body is ignored; each call registers one more client.
void SiteOauth::registrar(const PedidoRecebido&, httplib::Response& resposta) {
  std::lock_guard l(trava_);
  // The counter is shared with codes and tokens, so client ids skip numbers: after one code and
  // one token pair, the next client is cliente-4.
  auto id = "cliente-" + std::to_string(++contador_);
  clientes_.insert(id);
  resposta.status = 201;
  resposta.set_content(json::Valor{{"client_id", id}, {"client_name", "Quorvel Desktop"}}.dump(),
                       "application/json");
}

// libcurl is used only to split off the query, which httplib's parser then decodes into pares.
std::string SiteOauth::aprovar(const std::string& endereco) {
  std::unique_ptr<CURLU, decltype(&curl_url_cleanup)> url(curl_url(), &curl_url_cleanup);
  char* consulta = nullptr;
  // An address that fails to parse, or one with no query part, is refused with the address in the
  // message.
  if (curl_url_set(url.get(), CURLUPART_URL, endereco.c_str(), 0) != CURLUE_OK ||
      curl_url_get(url.get(), CURLUPART_QUERY, &consulta, 0) != CURLUE_OK)
    throw std::runtime_error("endereço de autorização ilegível: " + endereco);
  httplib::Params pares;
  httplib::detail::parse_query_text(consulta, pares);
  // A string handed out by curl_url_get is freed with curl_free, as libcurl requires.
  curl_free(consulta);

  // The lock is taken only after parsing and covers clientes_, contador_ and codigos_.
  std::lock_guard l(trava_);
  auto client_id = parametro(pares, "client_id");
  auto redirect_uri = parametro(pares, "redirect_uri");
  if (!clientes_.contains(client_id) || parametro(pares, "response_type") != "code" ||
      parametro(pares, "code_challenge_method") != "S256" ||
      !redirect_uri.starts_with("http://127.0.0.1:"))
    throw std::runtime_error("autorização recusada: " + endereco);
  auto codigo = "codigo-" + std::to_string(++contador_);
  // Stores what the token request must later match: the same client, the exact redirect_uri and
  // the challenge that oauth::desafio of the verifier must reproduce.
  codigos_[codigo] = {client_id, redirect_uri, parametro(pares, "code_challenge")};
  // Only the path and query from "/callback" on are returned, e.g.
  // /callback?code=codigo-3&state=xyz; state is echoed as given, or empty if absent.
  return redirect_uri.substr(redirect_uri.find("/callback")) + "?code=" + codigo +
         "&state=" + parametro(pares, "state");
}

void SiteOauth::token(const PedidoRecebido& pedido, httplib::Response& resposta) {
  httplib::Params pares;
  // The token request body is form-encoded, so it goes through the same query parser.
  httplib::detail::parse_query_text(pedido.corpo, pares);
  std::lock_guard l(trava_);
  auto client_id = parametro(pares, "client_id");
  auto tipo = parametro(pares, "grant_type");
  if (tipo == "authorization_code") {
    auto it = codigos_.find(parametro(pares, "code"));
    // A grant is valid only if the code exists, was issued to this client_id for this exact
    // redirect_uri, and the verifier's challenge equals the stored one.
    bool valido = it != codigos_.end() && it->second.client_id == client_id &&
                  it->second.redirect_uri == parametro(pares, "redirect_uri") &&
                  oauth::desafio(parametro(pares, "code_verifier")) == it->second.desafio;
    if (it != codigos_.end()) codigos_.erase(it);  // a code is good for one try only
    if (!valido)
      return recusar(resposta, {{"error", "invalid_grant"},
                                {"error_description", "Código inválido ou já usado."}});
    emitir(client_id, resposta);
  } else if (tipo == "refresh_token") {
    // Renewal tokens rotate. The token must belong to the caller's client_id, and it is erased
    // before the new pair is issued, so it works once.
    auto it = renovacoes_.find(parametro(pares, "refresh_token"));
    if (it == renovacoes_.end() || it->second != client_id)
      return recusar(resposta, {{"error", "invalid_grant"}});
    renovacoes_.erase(it);
    emitir(client_id, resposta);
  } else {
    // Any other grant_type, including a missing one, is refused.
    recusar(resposta, {{"error", "unsupported_grant_type"}});
  }
}

// Runs with trava_ already held by token. One counter value n names both acesso-n and renova-n.
// The callback fires before set_content, so the service that accepts the token learns it before
// the client receives it.
void SiteOauth::emitir(const std::string& client_id, httplib::Response& resposta) {
  auto n = std::to_string(++contador_);
  auto renovacao = "renova-" + n;
  renovacoes_[renovacao] = client_id;
  if (aviso_) aviso_("acesso-" + n);
  resposta.set_content(json::Valor{{"access_token", "acesso-" + n},
                                   {"token_type", "Bearer"},
                                   {"expires_in", 3600},
                                   {"refresh_token", renovacao}}
                           .dump(),
                       "application/json");
}

// Returns a copy of the keys, so a caller can inspect them after the lock is released.
std::set<std::string> SiteOauth::renovacoes_validas() const {
  std::lock_guard l(trava_);
  std::set<std::string> validas;
  for (const auto& [token, cliente] : renovacoes_) validas.insert(token);
  return validas;
}

}  // namespace quorvel::teste
