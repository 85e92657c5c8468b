/*
 * Serves the manifest's custom URI scheme inside WebKit. criar_contexto builds a web context whose
 * storage is either persistent, under the identifier's data and cache directories, or ephemeral,
 * and marks the scheme as secure and CORS-enabled. registrar_esquema routes every request for the
 * scheme to tratar_pedido. A POST under the command path goes to receber_comando. GET and HEAD are
 * served from the asset table, and any other method fails. responder and falhar finish a request,
 * either with a body and headers or with a GIO error.
 */
#include "shell/interno/esquema.hpp"

#include "shell/ativos.hpp"
#include "shell/interno/ponte.hpp"

#include <libsoup/soup.h>

namespace quorvel::shell {

using Nucleo = Shell::Nucleo;

namespace {

void servir_ativo(const Nucleo& n, WebKitURISchemeRequest* pedido, std::string_view caminho) {
  const auto* tabela = n.manifesto.ativos;
  // A missing table and a path that is not found both end in NOT_FOUND.
  auto servido = tabela ? servir(*tabela, caminho, n.manifesto.politica, n.hashes) : std::nullopt;
  if (!servido) return falhar(pedido, G_IO_ERROR_NOT_FOUND, "ativo não encontrado");
  // Copied into a std::string, so that c_str gives a terminated string.
  const std::string tipo(servido->tipo);
  responder(pedido, 200, std::move(servido->corpo), tipo.c_str(),
            servido->politica ? servido->politica->c_str() : nullptr);
}

void tratar_pedido(WebKitURISchemeRequest* pedido, gpointer dados) {
  // The handler holds only a weak reference, so it never keeps the Nucleo alive. Once the Nucleo
  // is gone, requests fail with CLOSED.
  auto n = static_cast<std::weak_ptr<Nucleo>*>(dados)->lock();
  if (!n) return falhar(pedido, G_IO_ERROR_CLOSED, "a janela foi fechada");
  const char* metodo_bruto = webkit_uri_scheme_request_get_http_method(pedido);
  // A request that reports no method is treated as GET.
  const std::string_view metodo = metodo_bruto ? metodo_bruto : "GET";
  std::string_view caminho = webkit_uri_scheme_request_get_path(pedido);
  if (metodo == "POST" && caminho.starts_with(caminho_comandos))
    return receber_comando(n, pedido, caminho.substr(caminho_comandos.size()));
  if (metodo != "GET" && metodo != "HEAD")
    return falhar(pedido, G_IO_ERROR_NOT_SUPPORTED, "método recusado");
  servir_ativo(*n, pedido, caminho);
}

}  // namespace

Objeto<WebKitWebContext> criar_contexto(const Manifesto& m) {
  Objeto<WebKitWebsiteDataManager> dados;
  if (m.janela.armazenamento_persistente) {
    Texto base(
        g_build_filename(g_get_user_data_dir(), m.identificador.c_str(), "webview", nullptr));
    Texto cache(
        g_build_filename(g_get_user_cache_dir(), m.identificador.c_str(), "webview", nullptr));
    dados.reset(webkit_website_data_manager_new("base-data-directory", base.get(),
                                                "base-cache-directory", cache.get(), nullptr));
  } else {
    dados.reset(webkit_website_data_manager_new_ephemeral());
  }
  Objeto<WebKitWebContext> contexto(webkit_web_context_new_with_website_data_manager(dados.get()));
  webkit_web_context_set_cache_model(contexto.get(), WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER);
  auto* seguranca = webkit_web_context_get_security_manager(contexto.get());
  webkit_security_manager_register_uri_scheme_as_secure(seguranca, m.esquema.c_str());
  webkit_security_manager_register_uri_scheme_as_cors_enabled(seguranca, m.esquema.c_str());
  return contexto;
}

void registrar_esquema(const std::shared_ptr<Nucleo>& n) {
  using Fraco = std::weak_ptr<Nucleo>;
  // The weak_ptr lives on the heap as the handler's data and is freed by the destroy notify.
  webkit_web_context_register_uri_scheme(
      n->contexto.get(), n->manifesto.esquema.c_str(), tratar_pedido,
      std::make_unique<Fraco>(n).release(),
      [](gpointer d) { std::unique_ptr<Fraco>(static_cast<Fraco*>(d)); });
}

void responder(WebKitURISchemeRequest* pedido, guint status, std::string corpo, const char* tipo,
               const char* politica) {
  // The size is taken before the body is moved out.
  const auto tamanho = static_cast<gint64>(corpo.size());
  auto dono = std::make_unique<std::string>(std::move(corpo));
  // The body is not copied: GBytes points into the heap string and frees that string when the last
  // reference goes.
  Bytes bytes(g_bytes_new_with_free_func(
      dono->data(), dono->size(),
      [](gpointer s) { std::unique_ptr<std::string>(static_cast<std::string*>(s)); }, dono.get()));
  // Released only after GBytes has taken the string over, so the string is never freed twice and
  // never leaks.
  dono.release();
  Objeto<GInputStream> fluxo(g_memory_input_stream_new_from_bytes(bytes.get()));
  Objeto<WebKitURISchemeResponse> resposta(webkit_uri_scheme_response_new(fluxo.get(), tamanho));
  webkit_uri_scheme_response_set_status(resposta.get(), status, nullptr);
  webkit_uri_scheme_response_set_content_type(resposta.get(), tipo);
  // The page reads these headers too, so they go into the header map as well
  // (which the response takes over).
  auto* cabecalhos = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  soup_message_headers_replace(cabecalhos, "Content-Type", tipo);
  if (politica) soup_message_headers_replace(cabecalhos, "Content-Security-Policy", politica);
  webkit_uri_scheme_response_set_http_headers(resposta.get(), cabecalhos);
  webkit_uri_scheme_request_finish_with_response(pedido, resposta.get());
}

void falhar(WebKitURISchemeRequest* pedido, GIOErrorEnum codigo, const char* mensagem) {
  Erro erro(g_error_new_literal(G_IO_ERROR, codigo, mensagem));
  webkit_uri_scheme_request_finish_error(pedido, erro.get());
}

}  // namespace quorvel::shell
