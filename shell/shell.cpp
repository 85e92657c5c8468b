#include "shell/shell.hpp"

#include "shell/glib.hpp"
#include "shell/permissoes.hpp"
#include "shell/scripts.hpp"

#include <gdk/gdkx.h>
#include <gtk/gtk.h>
#include <libsoup/soup.h>
#include <sodium.h>
#include <webkit2/webkit2.h>

#include <array>
#include <chrono>
#include <cmath>

namespace quorvel::shell {

namespace {

constexpr std::string_view funcao_entrega = "__shellEvento";
constexpr gsize pedaco_leitura = 256 * 1024;

// Runs a task on the GUI thread: at once when called there, else from its loop.
void postar(std::function<void()> tarefa) {
  using Tarefa = std::function<void()>;
  g_main_context_invoke_full(
      nullptr, G_PRIORITY_DEFAULT,
      [](gpointer dados) -> gboolean {
        (*static_cast<Tarefa*>(dados))();
        return G_SOURCE_REMOVE;
      },
      std::make_unique<Tarefa>(std::move(tarefa)).release(),
      [](gpointer dados) { std::unique_ptr<Tarefa>(static_cast<Tarefa*>(dados)); });
}

std::string json_texto(const json::Valor& valor) {
  return valor.dump(-1, ' ', false, json::Valor::error_handler_t::replace);
}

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

std::string chave_aleatoria() {
  std::array<unsigned char, 32> bytes{};
  randombytes_buf(bytes.data(), bytes.size());
  std::array<char, bytes.size() * 2 + 1> hex{};
  sodium_bin2hex(hex.data(), hex.size(), bytes.data(), bytes.size());
  return hex.data();
}

}  // namespace

struct Shell::Nucleo {
  Nucleo(const Manifesto& m, Despachante& d)
      : manifesto(m), despachante(d), permissoes(m.permissoes_extras) {}
  ~Nucleo() {
    if (janela) gtk_widget_destroy(janela);
  }

  const Manifesto& manifesto;
  Despachante& despachante;
  Permissoes permissoes;
  std::string origem;
  std::string chave = chave_aleatoria();  // only the injected core script knows it
  std::vector<std::string> hashes;
  Objeto<WebKitWebContext> contexto;
  GtkWidget* janela = nullptr;  // destroyed with the core
  WebKitWebView* vista = nullptr;
  std::function<void()> ao_fechar;
  // A page process that dies again right after a reload is not reloaded at
  // once, or a page that always crashes would spin up engine processes without
  // end behind a hidden window; it comes back at the next show instead.
  std::chrono::steady_clock::time_point ultima_recarga{};
  bool recarregar_ao_mostrar = false;
  struct {
    bool ativa = false;
    guint botao = 0;
    gint x = 0, y = 0;
    guint32 tempo = 0;
  } pressao;

  bool da_origem(std::string_view uri) const {
    if (!uri.starts_with(origem)) return false;
    uri.remove_prefix(origem.size());
    return uri.empty() || uri.front() == '/' || uri.front() == '?' || uri.front() == '#';
  }

  void entregar_evento(std::string_view evento, const json::Valor& payload) {
    const std::string script = "globalThis." + std::string(funcao_entrega) + "?.(" +
                               json_texto(json::Valor(evento)) + "," + json_texto(payload) + ")";
    webkit_web_view_evaluate_javascript(vista, script.c_str(), static_cast<gssize>(script.size()),
                                        nullptr, nullptr, nullptr, nullptr, nullptr);
  }
};

namespace {

using Nucleo = Shell::Nucleo;

void responder(WebKitURISchemeRequest* pedido, guint status, std::string corpo, const char* tipo,
               const char* politica = nullptr) {
  const auto tamanho = static_cast<gint64>(corpo.size());
  auto dono = std::make_unique<std::string>(std::move(corpo));
  Bytes bytes(g_bytes_new_with_free_func(
      dono->data(), dono->size(),
      [](gpointer s) { std::unique_ptr<std::string>(static_cast<std::string*>(s)); }, dono.get()));
  dono.release();
  Objeto<GInputStream> fluxo(g_memory_input_stream_new_from_bytes(bytes.get()));
  Objeto<WebKitURISchemeResponse> resposta(webkit_uri_scheme_response_new(fluxo.get(), tamanho));
  webkit_uri_scheme_response_set_status(resposta.get(), status, nullptr);
  webkit_uri_scheme_response_set_content_type(resposta.get(), tipo);
  // The page reads these headers too, so they go into the header map as well.
  auto* cabecalhos = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  soup_message_headers_replace(cabecalhos, "Content-Type", tipo);
  if (politica) soup_message_headers_replace(cabecalhos, "Content-Security-Policy", politica);
  webkit_uri_scheme_response_set_http_headers(resposta.get(), cabecalhos);
  webkit_uri_scheme_request_finish_with_response(pedido, resposta.get());
}

void responder_resultado(WebKitURISchemeRequest* pedido, const Resultado& resultado) {
  if (resultado)
    responder(pedido, 200, json_texto(*resultado), "application/json");
  else
    responder(pedido, 400, resultado.error(), "text/plain; charset=utf-8");
}

void falhar(WebKitURISchemeRequest* pedido, GIOErrorEnum codigo, const char* mensagem) {
  Erro erro(g_error_new_literal(G_IO_ERROR, codigo, mensagem));
  webkit_uri_scheme_request_finish_error(pedido, erro.get());
}

// The shell's own commands. Each is checked against the page's grant first.
Resultado comando_da_shell(Nucleo& n, std::string_view nome, const json::Valor& args) {
  if (!n.permissoes.permite(nome))
    return std::unexpected("A página não pode usar o comando " + std::string(nome) + ".");
  const auto& m = n.manifesto;
  const auto texto_de = [&](const char* chave) {
    return args.is_object() && args.contains(chave) && args[chave].is_string()
               ? args[chave].get<std::string>()
               : std::string();
  };
  if (nome == "event.listen")
    return args.is_object() && args.contains("id") ? args["id"] : json::Valor(nullptr);
  if (nome == "event.unlisten") return nullptr;
  if (nome == "event.emit" || nome == "event.emit_to") {
    if (nome == "event.emit_to" && texto_de("target") != m.janela.rotulo) return nullptr;
    n.entregar_evento(texto_de("event"),
                      args.is_object() && args.contains("payload") ? args["payload"] : nullptr);
    return nullptr;
  }
  if (nome == "app.name") return m.nome_produto;
  if (nome == "app.version") return m.versao;
  if (nome == "app.identifier") return m.identificador;
  if (nome == "window.title") return gtk_window_get_title(GTK_WINDOW(n.janela));
  if (nome == "window.is_visible") return static_cast<bool>(gtk_widget_get_visible(n.janela));
  if (nome == "window.is_focused")
    return static_cast<bool>(gtk_window_is_active(GTK_WINDOW(n.janela)));
  if (nome == "window.start_dragging") {
    // Only while the press that started it is still down: a quick click must
    // not leave the window glued to the pointer.
    if (n.pressao.ativa)
      gtk_window_begin_move_drag(GTK_WINDOW(n.janela), static_cast<gint>(n.pressao.botao),
                                 n.pressao.x, n.pressao.y, n.pressao.tempo);
    return nullptr;
  }
  return std::unexpected("A shell não oferece o comando " + std::string(nome) + ".");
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

void concluir_comando(Nucleo& n, Objeto<WebKitURISchemeRequest> pedido, std::string nome,
                      std::string corpo) {
  auto* cabecalhos = webkit_uri_scheme_request_get_http_headers(pedido.get());
  const char* forma =
      cabecalhos ? soup_message_headers_get_one(cabecalhos, "x-shell-corpo") : nullptr;
  Comando comando{.nome = std::move(nome)};
  if (forma && std::string_view(forma) == "bruto") {
    comando.corpo = std::move(corpo);
    comando.cabecalhos = cabecalhos_do_pedido(cabecalhos);
  } else {
    // The page passes on what the service sent it: nesting past the reader's
    // limit is refused here rather than left to exhaust a command's stack.
    auto args = json::analisar_resposta(corpo);
    if (!args) {
      responder_resultado(pedido.get(),
                          std::unexpected("Argumentos inválidos para " + comando.nome + "."));
      return;
    }
    comando.args = std::move(*args);
  }
  if (std::string_view(comando.nome).starts_with(prefixo_comando_shell)) {
    responder_resultado(
        pedido.get(),
        comando_da_shell(n, std::string_view(comando.nome).substr(prefixo_comando_shell.size()),
                         comando.args));
    return;
  }
  // The answer may come from any thread; the request is finished on the GUI
  // thread, and only while the shell still exists.
  Retorno retorno([pedido = std::shared_ptr<WebKitURISchemeRequest>(
                       pedido.release(), LiberaObjeto{})](Resultado resultado) mutable {
    postar([pedido = std::move(pedido), resultado = std::move(resultado)] {
      responder_resultado(pedido.get(), resultado);
    });
  });
  n.despachante.despachar(std::move(comando), std::move(retorno));
}

// Reads a command's body without blocking the GUI thread, up to one piece past
// the largest body the program takes, so that it can still tell an oversized one.
struct Leitura {
  std::weak_ptr<Nucleo> nucleo;
  Objeto<WebKitURISchemeRequest> pedido;
  Objeto<GInputStream> fluxo;
  std::string nome;
  std::string corpo;
  std::size_t maximo = 0;
};

void ler_mais(std::unique_ptr<Leitura> leitura);

void lido(GObject* fonte, GAsyncResult* resultado, gpointer dados) {
  std::unique_ptr<Leitura> leitura(static_cast<Leitura*>(dados));
  GError* erro_bruto = nullptr;
  Bytes pedaco(g_input_stream_read_bytes_finish(G_INPUT_STREAM(fonte), resultado, &erro_bruto));
  Erro erro(erro_bruto);
  auto nucleo = leitura->nucleo.lock();
  if (!nucleo) return falhar(leitura->pedido.get(), G_IO_ERROR_CLOSED, "a janela foi fechada");
  if (erro) return falhar(leitura->pedido.get(), G_IO_ERROR_FAILED, erro->message);
  gsize tamanho = 0;
  const auto* bytes = static_cast<const char*>(g_bytes_get_data(pedaco.get(), &tamanho));
  if (tamanho > 0 && leitura->corpo.size() <= leitura->maximo) {
    leitura->corpo.append(bytes, tamanho);
    return ler_mais(std::move(leitura));
  }
  concluir_comando(*nucleo, std::move(leitura->pedido), std::move(leitura->nome),
                   std::move(leitura->corpo));
}

void ler_mais(std::unique_ptr<Leitura> leitura) {
  auto* fluxo = leitura->fluxo.get();
  g_input_stream_read_bytes_async(fluxo, pedaco_leitura, G_PRIORITY_DEFAULT, nullptr, lido,
                                  leitura.release());
}

bool chamada_da_pagina(const Nucleo& n, WebKitURISchemeRequest* pedido) {
  if (webkit_uri_scheme_request_get_web_view(pedido) != n.vista) return false;
  const char* atual = webkit_web_view_get_uri(n.vista);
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

void receber_comando(const std::shared_ptr<Nucleo>& n, WebKitURISchemeRequest* pedido,
                     std::string_view nome_cod) {
  if (!chamada_da_pagina(*n, pedido))
    return responder(pedido, 403, "Só a página da aplicação pode chamar comandos.",
                     "text/plain; charset=utf-8");
  std::string nome(nome_cod);
  Texto decodificado(g_uri_unescape_string(nome.c_str(), nullptr));
  if (!decodificado)
    return responder(pedido, 400, "Nome de comando inválido.", "text/plain; charset=utf-8");
  auto leitura = std::make_unique<Leitura>(Leitura{.nucleo = n,
                                                   .pedido = referenciar(pedido),
                                                   .fluxo = {},
                                                   .nome = decodificado.get(),
                                                   .corpo = {},
                                                   .maximo = n->manifesto.corpo_maximo});
  if (auto* fluxo = webkit_uri_scheme_request_get_http_body(pedido)) {
    leitura->fluxo.reset(fluxo);
    return ler_mais(std::move(leitura));
  }
  concluir_comando(*n, std::move(leitura->pedido), std::move(leitura->nome), {});
}

void servir_ativo(const Nucleo& n, WebKitURISchemeRequest* pedido, std::string_view caminho) {
  const auto* tabela = n.manifesto.ativos;
  auto servido = tabela ? servir(*tabela, caminho, n.manifesto.politica, n.hashes) : std::nullopt;
  if (!servido) return falhar(pedido, G_IO_ERROR_NOT_FOUND, "ativo não encontrado");
  const std::string tipo(servido->tipo);
  responder(pedido, 200, std::move(servido->corpo), tipo.c_str(),
            servido->politica ? servido->politica->c_str() : nullptr);
}

void tratar_pedido(WebKitURISchemeRequest* pedido, gpointer dados) {
  auto n = static_cast<std::weak_ptr<Nucleo>*>(dados)->lock();
  if (!n) return falhar(pedido, G_IO_ERROR_CLOSED, "a janela foi fechada");
  const std::string_view metodo = webkit_uri_scheme_request_get_http_method(pedido)
                                      ? webkit_uri_scheme_request_get_http_method(pedido)
                                      : "GET";
  std::string_view caminho = webkit_uri_scheme_request_get_path(pedido);
  if (metodo == "POST" && caminho.starts_with(caminho_comandos))
    return receber_comando(n, pedido, caminho.substr(caminho_comandos.size()));
  if (metodo != "GET" && metodo != "HEAD")
    return falhar(pedido, G_IO_ERROR_NOT_SUPPORTED, "método recusado");
  servir_ativo(*n, pedido, caminho);
}

// Nothing leaves the application's origin: other addresses open only through
// the program's own command, and no new window is ever made.
gboolean decidir(WebKitWebView*, WebKitPolicyDecision* decisao, WebKitPolicyDecisionType tipo,
                 gpointer dados) {
  const auto& n = *static_cast<Nucleo*>(dados);
  switch (tipo) {
    case WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION: {
      auto* acao = webkit_navigation_policy_decision_get_navigation_action(
          WEBKIT_NAVIGATION_POLICY_DECISION(decisao));
      const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(acao));
      if (uri && n.da_origem(uri))
        webkit_policy_decision_use(decisao);
      else
        webkit_policy_decision_ignore(decisao);
      return TRUE;
    }
    case WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION:
      webkit_policy_decision_ignore(decisao);
      return TRUE;
    case WEBKIT_POLICY_DECISION_TYPE_RESPONSE:
      if (webkit_response_policy_decision_is_mime_type_supported(
              WEBKIT_RESPONSE_POLICY_DECISION(decisao)))
        webkit_policy_decision_use(decisao);
      else
        webkit_policy_decision_ignore(decisao);  // no downloads
      return TRUE;
  }
  return FALSE;
}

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

Objeto<WebKitUserContentManager> criar_scripts(Nucleo& n) {
  Objeto<WebKitUserContentManager> conteudo(webkit_user_content_manager_new());
  const json::Valor config = {{"origem", n.origem},
                              {"chave", n.chave},
                              {"caminho", caminho_comandos},
                              {"atributo", atributo_arrastar},
                              {"prefixo", prefixo_comando_shell},
                              {"entrega", funcao_entrega}};
  const std::string padrao = n.origem + "/*";
  const char* const permitidos[] = {padrao.c_str(), nullptr};
  for (const auto& fonte : scripts_globais(json_texto(config), prefixo_comando_shell)) {
    n.hashes.push_back(hash_de_script(fonte));
    auto* script =
        webkit_user_script_new(fonte.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                               WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, permitidos, nullptr);
    webkit_user_content_manager_add_script(conteudo.get(), script);
    webkit_user_script_unref(script);
  }
  return conteudo;
}

gboolean ao_pedir_fechar_janela(GtkWidget* janela, GdkEvent*, gpointer dados) {
  auto& n = *static_cast<Nucleo*>(dados);
  if (n.ao_fechar)
    n.ao_fechar();
  else
    gtk_widget_hide(janela);
  return TRUE;
}

gboolean negar_permissao(WebKitWebView*, WebKitPermissionRequest* pedido, gpointer) {
  webkit_permission_request_deny(pedido);
  return TRUE;
}

// The press that may start a window drag: the page's request for it comes a
// moment later, through a command.
gboolean ao_pressionar(GtkWidget*, GdkEventButton* e, gpointer dados) {
  static_cast<Nucleo*>(dados)->pressao = {true, e->button, static_cast<gint>(e->x_root),
                                          static_cast<gint>(e->y_root), e->time};
  return FALSE;
}

gboolean ao_soltar(GtkWidget*, GdkEventButton*, gpointer dados) {
  static_cast<Nucleo*>(dados)->pressao.ativa = false;
  return FALSE;
}

constexpr auto intervalo_recarga = std::chrono::seconds(10);

void recarregar(Nucleo& n) {
  n.ultima_recarga = std::chrono::steady_clock::now();
  n.recarregar_ao_mostrar = false;
  const std::string inicio = n.origem + "/" + n.manifesto.janela.pagina_inicial;
  webkit_web_view_load_uri(n.vista, inicio.c_str());
}

// A crashed page comes back instead of leaving an empty window.
void ao_terminar_processo(WebKitWebView*, WebKitWebProcessTerminationReason, gpointer dados) {
  auto& n = *static_cast<Nucleo*>(dados);
  if (std::chrono::steady_clock::now() - n.ultima_recarga < intervalo_recarga)
    n.recarregar_ao_mostrar = true;
  else
    recarregar(n);
}

void ao_mapear(GtkWidget*, gpointer dados) {
  auto& n = *static_cast<Nucleo*>(dados);
  if (n.recarregar_ao_mostrar) recarregar(n);
}

void criar_janela(Nucleo& n) {
  const auto& j = n.manifesto.janela;
  auto* janela = GTK_WINDOW(gtk_window_new(GTK_WINDOW_TOPLEVEL));
  n.janela = GTK_WIDGET(janela);
  const auto px = [](double v) { return static_cast<gint>(std::lround(v)); };
  gtk_window_set_title(janela, j.titulo.c_str());
  gtk_window_set_default_size(janela, px(j.tamanho.largura), px(j.tamanho.altura));
  GdkGeometry geometria{};
  int dicas = 0;
  if (j.minimo.largura > 0 && j.minimo.altura > 0) {
    geometria.min_width = px(j.minimo.largura);
    geometria.min_height = px(j.minimo.altura);
    dicas |= GDK_HINT_MIN_SIZE;
  }
  if (j.maximo.largura > 0 && j.maximo.altura > 0) {
    geometria.max_width = px(j.maximo.largura);
    geometria.max_height = px(j.maximo.altura);
    dicas |= GDK_HINT_MAX_SIZE;
  }
  if (dicas)
    gtk_window_set_geometry_hints(janela, nullptr, &geometria, static_cast<GdkWindowHints>(dicas));
  gtk_window_set_resizable(janela, j.redimensionavel);
  gtk_window_set_deletable(janela, j.fechavel);
  gtk_window_set_decorated(janela, j.decorada);
  gtk_window_set_keep_above(janela, j.sempre_no_topo);
  gtk_window_set_skip_taskbar_hint(janela, j.fora_da_barra_de_tarefas);
  gtk_window_set_accept_focus(janela, j.focavel);
  gtk_window_set_focus_on_map(janela, j.focada);

  const auto& icone = n.manifesto.icone;
  if (icone.largura > 0 &&
      icone.pixels.size() == static_cast<std::size_t>(icone.largura * icone.altura * 4)) {
    Bytes pixels(g_bytes_new_static(icone.pixels.data(), icone.pixels.size()));
    Objeto<GdkPixbuf> imagem(gdk_pixbuf_new_from_bytes(
        pixels.get(), GDK_COLORSPACE_RGB, TRUE, 8, icone.largura, icone.altura, icone.largura * 4));
    gtk_window_set_icon(janela, imagem.get());
  }

  g_signal_connect(janela, "delete-event", G_CALLBACK(ao_pedir_fechar_janela), &n);
}

void criar_vista(Nucleo& n) {
  auto conteudo = criar_scripts(n);
  Objeto<WebKitSettings> ajustes(webkit_settings_new_with_settings(
      "enable-developer-extras", FALSE, "javascript-can-open-windows-automatically", FALSE,
      "enable-back-forward-navigation-gestures", FALSE, "allow-file-access-from-file-urls", FALSE,
      "allow-universal-access-from-file-urls", FALSE, nullptr));
  n.vista = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", n.contexto.get(),
                                         "user-content-manager", conteudo.get(), "settings",
                                         ajustes.get(), nullptr));
  g_signal_connect(n.vista, "decide-policy", G_CALLBACK(decidir), &n);
  g_signal_connect(n.vista, "permission-request", G_CALLBACK(negar_permissao), nullptr);
  g_signal_connect(n.vista, "button-press-event", G_CALLBACK(ao_pressionar), &n);
  g_signal_connect(n.vista, "button-release-event", G_CALLBACK(ao_soltar), &n);
  g_signal_connect(n.vista, "web-process-terminated", G_CALLBACK(ao_terminar_processo), &n);
  g_signal_connect(n.janela, "map", G_CALLBACK(ao_mapear), &n);
  gtk_container_add(GTK_CONTAINER(n.janela), GTK_WIDGET(n.vista));
  gtk_widget_show(GTK_WIDGET(n.vista));
}

}  // namespace

std::expected<std::unique_ptr<Shell>, std::string> Shell::criar(const Manifesto& manifesto,
                                                                Despachante& despachante) {
  if (sodium_init() < 0) return std::unexpected("libsodium não iniciou");
  if (manifesto.esquema.empty()) return std::unexpected("o manifesto não tem esquema");
  auto n = std::make_shared<Nucleo>(manifesto, despachante);
  n->origem = manifesto.esquema + "://localhost";
  n->contexto = criar_contexto(manifesto);
  webkit_web_context_register_uri_scheme(
      n->contexto.get(), manifesto.esquema.c_str(), tratar_pedido,
      std::make_unique<std::weak_ptr<Nucleo>>(n).release(), [](gpointer d) {
        std::unique_ptr<std::weak_ptr<Nucleo>>(static_cast<std::weak_ptr<Nucleo>*>(d));
      });
  criar_janela(*n);
  criar_vista(*n);
  const std::string inicio = n->origem + "/" + manifesto.janela.pagina_inicial;
  webkit_web_view_load_uri(n->vista, inicio.c_str());
  if (manifesto.janela.visivel) apresentar(GTK_WINDOW(n->janela));
  return std::unique_ptr<Shell>(new Shell(std::move(n)));
}

Shell::~Shell() = default;

void Shell::na_gui(std::function<void()> tarefa) {
  postar([fraco = std::weak_ptr<Nucleo>(nucleo_), tarefa = std::move(tarefa)] {
    if (fraco.lock()) tarefa();
  });
}

void Shell::emitir(std::string_view evento, json::Valor payload) {
  postar([fraco = std::weak_ptr<Nucleo>(nucleo_), evento = std::string(evento),
          payload = std::move(payload)] {
    if (auto n = fraco.lock()) n->entregar_evento(evento, payload);
  });
}

void Shell::mostrar() {
  na_gui([n = nucleo_.get()] { apresentar(GTK_WINDOW(n->janela)); });
}

void Shell::definir_zoom(double zoom) {
  na_gui([n = nucleo_.get(), zoom] { webkit_web_view_set_zoom_level(n->vista, zoom); });
}

void Shell::ao_pedir_fechar(std::function<void()> tratar) {
  nucleo_->ao_fechar = std::move(tratar);
}

GtkWindow* Shell::janela() const { return GTK_WINDOW(nucleo_->janela); }
WebKitWebView* Shell::vista() const { return nucleo_->vista; }
std::string Shell::diretorio_cache() const {
  Texto caminho(
      g_build_filename(g_get_user_cache_dir(), nucleo_->manifesto.identificador.c_str(), nullptr));
  return caminho.get();
}

const std::string& Shell::origem() const { return nucleo_->origem; }
const std::vector<std::string>& Shell::hashes_scripts() const { return nucleo_->hashes; }

void apresentar(GtkWindow* janela) {
  gtk_widget_show(GTK_WIDGET(janela));
  auto* janela_gdk = gtk_widget_get_window(GTK_WIDGET(janela));
  const guint32 agora = janela_gdk && GDK_IS_X11_WINDOW(janela_gdk)
                            ? gdk_x11_get_server_time(janela_gdk)
                            : GDK_CURRENT_TIME;
  gtk_window_present_with_time(janela, agora);
}

}  // namespace quorvel::shell
