#include "shell/interno/ponte.hpp"

#include "shell/interno/argumentos.hpp"
#include "shell/interno/comandos.hpp"
#include "shell/interno/esquema.hpp"
#include "shell/interno/janela.hpp"
#include "shell/scripts.hpp"
#include "shell/tarefa.hpp"

#include <libsoup/soup.h>
#include <sodium.h>

#include <array>
#include <cstring>
#include <map>
#include <utility>

namespace quorvel::shell {

using Nucleo = Shell::Nucleo;

namespace {

constexpr std::string_view funcao_entrega = "__shellEvento";
constexpr gsize pedaco_leitura = 256 * 1024;
// Arguments up to this size are read on the GUI thread, which takes well under
// a millisecond; larger ones are read on the program's threads.
constexpr std::size_t argumentos_na_gui = 64 * 1024;

std::string hash_de_script(std::string_view fonte) {
  std::array<unsigned char, crypto_hash_sha256_BYTES> digest{};
  crypto_hash_sha256(digest.data(), reinterpret_cast<const unsigned char*>(fonte.data()),
                     fonte.size());
  std::array<char,
             sodium_base64_ENCODED_LEN(crypto_hash_sha256_BYTES, sodium_base64_VARIANT_ORIGINAL)>
      b64{};
  sodium_bin2base64(b64.data(), b64.size(), digest.data(), digest.size(),
                    sodium_base64_VARIANT_ORIGINAL);
  return "'sha256-" + std::string(b64.data()) + "'";
}

void responder_resultado(WebKitURISchemeRequest* pedido, const Resultado& resultado) {
  if (resultado)
    responder(pedido, 200, json_texto(*resultado), "application/json");
  else
    responder(pedido, 400, resultado.error(), "text/plain; charset=utf-8");
}

// Only the page's own main frame, on the origin, with this start's key.
bool chamada_da_pagina(const Nucleo& n, WebKitURISchemeRequest* pedido) {
  if (webkit_uri_scheme_request_get_web_view(pedido) != n.vista.get()) return false;
  const char* atual = webkit_web_view_get_uri(n.vista.get());
  if (!atual || !n.da_origem(atual)) return false;
  auto* cabecalhos = webkit_uri_scheme_request_get_http_headers(pedido);
  if (!cabecalhos) return false;
  const char* origem = soup_message_headers_get_one(cabecalhos, "Origin");
  const char* chave = soup_message_headers_get_one(cabecalhos, "x-shell-chave");
  // WebKit sends no Origin on a same-origin POST to a custom scheme; one that
  // is sent, and the referrer, must still be ours.
  const char* referencia = soup_message_headers_get_one(cabecalhos, "Referer");
  if ((origem && origem != n.origem) || (referencia && !n.da_origem(referencia))) return false;
  return chave && std::strlen(chave) == n.chave.size() &&
         sodium_memcmp(chave, n.chave.data(), n.chave.size()) == 0;
}

std::map<std::string, std::string> cabecalhos_do_pedido(SoupMessageHeaders* cabecalhos) {
  std::map<std::string, std::string> mapa;
  if (!cabecalhos) return mapa;
  soup_message_headers_foreach(
      cabecalhos,
      [](const char* nome, const char* valor, gpointer dados) {
        Texto minusculo(g_ascii_strdown(nome, -1));
        std::string chave = minusculo.get();
        if (!chave.starts_with("x-shell-"))
          (*static_cast<std::map<std::string, std::string>*>(dados))[chave] = valor;
      },
      &mapa);
  return mapa;
}

// A command on its way from the page to its answer.
struct Chamada {
  Objeto<WebKitURISchemeRequest> pedido;
  std::string nome;
  std::string corpo;
};

// GUI thread: the command with its arguments goes to the shell or the program.
void despachar(Nucleo& n, Chamada chamada, Comando comando) {
  if (std::string_view(comando.nome).starts_with(prefixo_comando_shell)) {
    const auto nome = std::string_view(comando.nome).substr(prefixo_comando_shell.size());
    return responder_resultado(chamada.pedido.get(), comando_da_shell(n, nome, comando.args));
  }
  // The answer may come from any thread; the request is finished on the GUI
  // thread, where the reference to it is dropped too.
  Retorno retorno([pedido = std::move(chamada.pedido)](Resultado resultado) mutable {
    postar([pedido = std::move(pedido), resultado = std::move(resultado)] {
      responder_resultado(pedido.get(), resultado);
    });
  });
  n.despachante.despachar(std::move(comando), std::move(retorno));
}

void com_argumentos(Nucleo& n, Chamada chamada, std::optional<Json> args) {
  if (!args)
    return responder_resultado(chamada.pedido.get(),
                               std::unexpected("Argumentos inválidos para " + chamada.nome + "."));
  Comando comando{.nome = std::move(chamada.nome), .args = std::move(*args)};
  despachar(n, std::move(chamada), std::move(comando));
}

// GUI thread, once the whole body is in.
void concluir(const std::shared_ptr<Nucleo>& n, Chamada chamada) {
  auto* cabecalhos = webkit_uri_scheme_request_get_http_headers(chamada.pedido.get());
  const char* forma =
      cabecalhos ? soup_message_headers_get_one(cabecalhos, "x-shell-corpo") : nullptr;
  if (forma && std::string_view(forma) == "bruto") {
    Comando comando{.nome = std::move(chamada.nome),
                    .corpo = std::move(chamada.corpo),
                    .cabecalhos = cabecalhos_do_pedido(cabecalhos)};
    return despachar(*n, std::move(chamada), std::move(comando));
  }
  if (chamada.corpo.size() <= argumentos_na_gui) {
    auto args = ler_argumentos(chamada.corpo);
    return com_argumentos(*n, std::move(chamada), std::move(args));
  }
  // Up to the largest body the program takes: the window stays responsive
  // while the text is read on the program's threads, and the command is
  // dispatched back on this thread. When no thread can take the reading, the
  // command fails and the program goes on.
  n->despachante.fora_da_gui([fraco = std::weak_ptr<Nucleo>(n), chamada = std::move(chamada)](
                                 std::optional<std::string> falha) mutable {
    if (falha)
      return responder_resultado(chamada.pedido.get(),
                                 std::unexpected("não foi possível iniciar o comando: " + *falha));
    auto args = ler_argumentos(std::exchange(chamada.corpo, {}));
    postar(
        [fraco = std::move(fraco), chamada = std::move(chamada), args = std::move(args)]() mutable {
          if (auto n = fraco.lock())
            com_argumentos(*n, std::move(chamada), std::move(args));
          else
            falhar(chamada.pedido.get(), G_IO_ERROR_CLOSED, "a janela foi fechada");
        });
  });
}

// Reads a command's body without blocking the GUI thread, up to one piece past
// the largest body the program takes, so that it can still tell an oversized one.
struct Leitura {
  std::weak_ptr<Nucleo> nucleo;
  Objeto<GInputStream> fluxo;
  Chamada chamada;
  std::size_t maximo = 0;
};

void ler_mais(std::unique_ptr<Leitura> leitura);

void lido(std::unique_ptr<Leitura> leitura, GObject* fonte, GAsyncResult* resultado) {
  GError* erro_bruto = nullptr;
  Bytes pedaco(g_input_stream_read_bytes_finish(G_INPUT_STREAM(fonte), resultado, &erro_bruto));
  Erro erro(erro_bruto);
  auto* pedido = leitura->chamada.pedido.get();
  auto nucleo = leitura->nucleo.lock();
  if (!nucleo) return falhar(pedido, G_IO_ERROR_CLOSED, "a janela foi fechada");
  if (erro) return falhar(pedido, G_IO_ERROR_FAILED, erro->message);
  gsize tamanho = 0;
  const auto* bytes = static_cast<const char*>(g_bytes_get_data(pedaco.get(), &tamanho));
  if (tamanho > 0 && leitura->chamada.corpo.size() <= leitura->maximo) {
    leitura->chamada.corpo.append(bytes, tamanho);
    return ler_mais(std::move(leitura));
  }
  concluir(nucleo, std::move(leitura->chamada));
}

void ler_mais(std::unique_ptr<Leitura> leitura) {
  auto* fluxo = leitura->fluxo.get();
  g_input_stream_read_bytes_async(
      fluxo, pedaco_leitura, G_PRIORITY_DEFAULT, nullptr, ao_concluir,
      conclusao([leitura = std::move(leitura)](GObject* fonte, GAsyncResult* resultado) mutable {
        lido(std::move(leitura), fonte, resultado);
      }));
}

}  // namespace

std::string chave_aleatoria() {
  std::array<unsigned char, 32> bytes{};
  randombytes_buf(bytes.data(), bytes.size());
  std::array<char, bytes.size() * 2 + 1> hex{};
  sodium_bin2hex(hex.data(), hex.size(), bytes.data(), bytes.size());
  return hex.data();
}

std::string json_texto(const Json& valor) {
  return valor.dump(-1, ' ', false, Json::error_handler_t::replace);
}

namespace {

// The core script's delivery: at once, or once the mark behind the key presses comes.
void entregar(WebKitWebView* vista, std::string_view evento, const Json& payload,
              bool apos_teclas) {
  const std::string script = "globalThis." + std::string(funcao_entrega) + "?.(" +
                             json_texto(Json(evento)) + "," + json_texto(payload) + "," +
                             (apos_teclas ? "true" : "false") + ")";
  webkit_web_view_evaluate_javascript(vista, script.c_str(), static_cast<gssize>(script.size()),
                                      nullptr, nullptr, nullptr, nullptr, nullptr);
}

}  // namespace

void Nucleo::entregar_evento(std::string_view evento, const Json& payload) {
  entregar(vista.get(), evento, payload, false);
}

// The script to run reaches the page first and leaves the event waiting
// there; the mark goes after it, so no mark comes before its event. A view
// never realized took no key press.
void Nucleo::entregar_apos_teclas(std::string_view evento, const Json& payload) {
  if (!gtk_widget_get_realized(GTK_WIDGET(vista.get())))
    return entregar(vista.get(), evento, payload, false);
  entregar(vista.get(), evento, payload, true);
  marcar_teclas(*this);
}

Objeto<WebKitUserContentManager> criar_scripts(Nucleo& n) {
  using Script = Ref<WebKitUserScript, Contagem<webkit_user_script_ref, webkit_user_script_unref>>;
  Objeto<WebKitUserContentManager> conteudo(webkit_user_content_manager_new());
  const Json config = {{"origem", n.origem},
                       {"chave", n.chave},
                       {"caminho", caminho_comandos},
                       {"atributo", atributo_arrastar},
                       {"prefixo", prefixo_comando_shell},
                       {"entrega", funcao_entrega},
                       {"contexto", n.manifesto.contexto}};
  const std::string padrao = n.origem + "/*";
  const char* const permitidos[] = {padrao.c_str(), nullptr};
  for (const auto& fonte : scripts_globais(json_texto(config), prefixo_comando_shell)) {
    n.hashes.push_back(hash_de_script(fonte));
    Script script(webkit_user_script_new(fonte.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                         WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, permitidos,
                                         nullptr));
    webkit_user_content_manager_add_script(conteudo.get(), script.get());
  }
  return conteudo;
}

void receber_comando(const std::shared_ptr<Nucleo>& n, WebKitURISchemeRequest* pedido,
                     std::string_view nome_codificado) {
  if (!chamada_da_pagina(*n, pedido))
    return responder(pedido, 403, "Só a página da aplicação pode chamar comandos.",
                     "text/plain; charset=utf-8");
  const std::string nome(nome_codificado);
  Texto decodificado(g_uri_unescape_string(nome.c_str(), nullptr));
  if (!decodificado)
    return responder(pedido, 400, "Nome de comando inválido.", "text/plain; charset=utf-8");
  Chamada chamada{.pedido = referenciar(pedido), .nome = decodificado.get(), .corpo = {}};
  auto* fluxo = webkit_uri_scheme_request_get_http_body(pedido);
  if (!fluxo) return concluir(n, std::move(chamada));
  ler_mais(std::make_unique<Leitura>(Leitura{.nucleo = n,
                                             .fluxo = Objeto<GInputStream>(fluxo),
                                             .chamada = std::move(chamada),
                                             .maximo = n->manifesto.corpo_maximo}));
}

}  // namespace quorvel::shell
