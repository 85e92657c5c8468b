// The shell in a real web engine: one process, one window, the tests' own
// asset table. HOME and XDG_* point into a temporary folder of this process.
#include "shell/atalho.hpp"
#include "shell/glib.hpp"
#include "shell/interno/argumentos.hpp"
#include "shell/shell.hpp"
#include "tabela_teste.hpp"
#include "tests/apoio/pagina_real.hpp"
#include "tests/apoio/servidor_local.hpp"
#include "tests/shell/manifesto.hpp"

#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <sys/stat.h>
#include <unistd.h>
#include <webkit2/webkit2.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <csignal>
#include <expected>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace quorvel::shell {
namespace {

using namespace std::chrono_literals;

// Every test process gets its own HOME and XDG folders (a restarted child
// shares its parent's, to find the storage again).
const auto* const ambiente = testing::AddGlobalTestEnvironment(
    new teste::AmbienteDeJanela("shell-teste", "QUORVEL_SHELL_RAIZ"));

using teste::esperar;
using teste::girar;
using teste::js;

// Sets `terminou` when the view finishes loading a page.
Conexao ao_terminar_carga(WebKitWebView* vista, bool& terminou) {
  return Conexao(vista, "load-changed",
                 G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent e, gpointer d) {
                   if (e == WEBKIT_LOAD_FINISHED) *static_cast<bool*>(d) = true;
                 }),
                 &terminou);
}

class DespachanteTeste : public Despachante {
 public:
  Shell* shell = nullptr;
  std::chrono::steady_clock::time_point chegada;  // of the last "contar"

  ~DespachanteTeste() override {
    for (auto& f : fios_) f.join();
  }

  void despachar(Comando c, Retorno r) override {
    if (c.nome == "eco") return std::move(r).responder(c.args);
    if (c.nome == "contar") {
      chegada = std::chrono::steady_clock::now();
      return std::move(r).responder(c.args.size());
    }
    if (c.nome == "falha") return std::move(r).responder(std::unexpected("Nada para confirmar."));
    if (c.nome == "sem_resposta") return;
    if (c.nome == "de_outra_thread") {
      fios_.emplace_back([r = std::move(r)]() mutable {
        std::this_thread::sleep_for(20ms);
        std::move(r).responder(Json{{"thread", true}});
      });
      return;
    }
    if (c.nome == "emitir") {
      fios_.emplace_back([s = shell, a = c.args] {
        s->emitir(a.at("evento").get<std::string>(), a.at("payload"));
      });
      return std::move(r).responder(nullptr);
    }
    if (c.nome == "enviar") {
      if (!c.corpo) return std::move(r).responder(std::unexpected("Envie o arquivo."));
      bool integro = true;
      for (std::size_t i = 0; i < c.corpo->size() && integro; ++i)
        integro = static_cast<std::uint8_t>((*c.corpo)[i]) == i % 251;
      Json cabecalhos = Json::object();
      for (const auto& [k, v] : c.cabecalhos) cabecalhos[k] = v;
      return std::move(r).responder(Json{{"tamanho", c.corpo->size()},
                                         {"integro", integro},
                                         {"args", c.args},
                                         {"cabecalhos", cabecalhos}});
    }
    std::move(r).responder(std::unexpected("Comando desconhecido: " + c.nome));
  }

  // The shell's reading of large arguments: on a thread of this dispatcher's,
  // or, while `sem_fios` holds a text, refused with it as a program that has
  // no thread left refuses it.
  std::optional<std::string> sem_fios;
  void fora_da_gui(Trabalho trabalho) override {
    if (sem_fios) return trabalho(*sem_fios);
    fios_.emplace_back([trabalho = std::move(trabalho)]() mutable { trabalho(std::nullopt); });
  }

 private:
  std::vector<std::thread> fios_;
};

class ShellReal : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    manifesto_ = std::make_unique<Manifesto>(teste::manifesto_teste(&teste::tabela_teste()));
    despachante_ = std::make_unique<DespachanteTeste>();
    auto criado = Shell::criar(*manifesto_, *despachante_);
    ASSERT_TRUE(criado.has_value()) << criado.error();
    shell_ = std::move(*criado);
    despachante_->shell = shell_.get();
    oculta_no_inicio_ = !gtk_widget_get_visible(GTK_WIDGET(shell_->janela()));
    shell_->mostrar();
  }
  static void TearDownTestSuite() {
    shell_.reset();
    despachante_.reset();
    manifesto_.reset();
  }

  // Loads a page of the asset origin and waits until that very load finished.
  // A load still under way (the start page, a page reloaded by an earlier
  // case) is let end first: replacing it ends it with a "finished" of its own,
  // and starting this one cancels the fetches of the page it leaves, so a case
  // that took that signal for its page ran its script in a page on its way out.
  // Only a finish after this load committed counts.
  static void carregar(const std::string& caminho) {
    auto* vista = shell_->vista();
    EXPECT_TRUE(esperar([&] { return !webkit_web_view_is_loading(vista); })) << caminho;
    struct Carga {
      bool comprometida = false, terminou = false;
    } carga;
    const Conexao sinal(vista, "load-changed",
                        G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent e, gpointer d) {
                          auto& c = *static_cast<Carga*>(d);
                          if (e == WEBKIT_LOAD_COMMITTED) c.comprometida = true;
                          if (e == WEBKIT_LOAD_FINISHED && c.comprometida) c.terminou = true;
                        }),
                        &carga);
    const std::string uri = shell_->origem() + caminho;
    webkit_web_view_load_uri(vista, uri.c_str());
    EXPECT_TRUE(esperar([&] { return carga.terminou; })) << caminho;
    EXPECT_EQ(std::string(webkit_web_view_get_uri(vista)), uri);
  }

  static Json pagina(const std::string& corpo) { return js(shell_->vista(), corpo); }

  // Whether the shown window comes to hold the keyboard, in its page.
  static bool com_o_teclado() {
    return esperar([] {
      return gtk_window_is_active(shell_->janela()) &&
             gtk_widget_has_focus(GTK_WIDGET(shell_->vista())) &&
             pagina("return document.hasFocus();") == true;
    });
  }

  static inline std::unique_ptr<Manifesto> manifesto_;
  static inline std::unique_ptr<DespachanteTeste> despachante_;
  static inline std::unique_ptr<Shell> shell_;
  static inline bool oculta_no_inicio_ = false;
};

TEST_F(ShellReal, JanelaDoManifesto) {
  EXPECT_TRUE(oculta_no_inicio_);
  auto* janela = shell_->janela();
  ASSERT_TRUE(esperar([&] { return gtk_widget_get_mapped(GTK_WIDGET(janela)) == TRUE; }));
  EXPECT_STREQ(gtk_window_get_title(janela), "Quorvel");
  EXPECT_FALSE(gtk_window_get_decorated(janela));
  EXPECT_TRUE(gtk_window_get_skip_taskbar_hint(janela));
  EXPECT_NE(gtk_window_get_icon(janela), nullptr);
  // Equal minimum and maximum sizes keep it at 256 × 560 whatever is asked.
  gtk_window_resize(janela, 700, 900);
  girar(200ms);
  int largura = 0, altura = 0;
  gtk_window_get_size(janela, &largura, &altura);
  EXPECT_EQ(largura, 256);
  EXPECT_EQ(altura, 560);
  const auto hashes = shell_->hashes_scripts();
  ASSERT_EQ(hashes.size(), 5u);
  for (const auto& h : hashes) EXPECT_EQ(h.size(), 53u) << h;
}

TEST_F(ShellReal, ComandoIdaEVoltaERejeicaoComTexto) {
  carregar("/");
  const auto r = pagina(R"(
    const eco = await shell.invoke("eco", {a: 1, texto: "ação ✓", lista: [1, null, {b: false}]});
    let erro; try { await shell.invoke("falha", {}); } catch (e) { erro = e; }
    const thread = await shell.invoke("de_outra_thread");
    let semResposta; try { await shell.invoke("sem_resposta"); } catch (e) { semResposta = e; }
    let desconhecido; try { await shell.invoke("nao_existe"); } catch (e) { desconhecido = e; }
    // Arguments that JSON cannot hold fail before anything is sent, still with one text.
    const ciclo = {}; ciclo.eu = ciclo;
    const antesDoEnvio = [];
    for (const args of [ciclo, {n: 1n}]) {
      try { await shell.invoke("eco", args); antesDoEnvio.push(null); } catch (e) { antesDoEnvio.push(e); }
    }
    let fundo = [];
    for (let i = 0; i < 300; i++) fundo = [fundo];
    let fundoDemais; try { await shell.invoke("eco", {fundo}); } catch (e) { fundoDemais = e; }
    return {eco, erro, tipo: typeof erro, thread, semResposta, desconhecido, antesDoEnvio, fundoDemais,
            primeiro: typeof window.primeiroScript};
  )");
  EXPECT_EQ(r["eco"], Json::parse(R"({"a":1,"texto":"ação ✓","lista":[1,null,{"b":false}]})"));
  EXPECT_EQ(r["erro"], "Nada para confirmar.");
  EXPECT_EQ(r["tipo"], "string");
  EXPECT_EQ(r["thread"], Json({{"thread", true}}));
  EXPECT_EQ(r["semResposta"], "o comando terminou sem resposta");
  EXPECT_EQ(r["desconhecido"], "Comando desconhecido: nao_existe");
  EXPECT_EQ(r["fundoDemais"], "Argumentos inválidos para eco.");
  ASSERT_EQ(r["antesDoEnvio"].size(), 2u);
  for (const auto& e : r["antesDoEnvio"]) {
    ASSERT_TRUE(e.is_string()) << e.dump();
    EXPECT_TRUE(e.get<std::string>().starts_with("não consegui chamar eco: ")) << e;
  }
  EXPECT_EQ(r["primeiro"], "number");
}

TEST_F(ShellReal, EventosChegamATodosOsOuvintes) {
  carregar("/");
  const auto r = pagina(R"(
    const recebidos = [];
    const ate = (n) => new Promise((ok) => {
      const t = setInterval(() => { if (recebidos.length >= n) { clearInterval(t); ok(); } }, 5);
    });
    const pararA = await shell.listen("teste-evento", (e) => recebidos.push(["a", e.payload]));
    await shell.listen("teste-evento", (e) => recebidos.push(["b", e.payload]));
    await shell.listen("outro-evento", (e) => recebidos.push(["outro", e.payload]));
    await shell.invoke("emitir", {evento: "teste-evento", payload: {n: 1, t: "ç"}});
    await ate(2);
    pararA();
    await shell.invoke("emitir", {evento: "teste-evento", payload: [2, null]});
    await ate(3);
    await new Promise((ok) => setTimeout(ok, 100));
    return recebidos;
  )");
  EXPECT_EQ(r, Json::parse(R"([["a",{"n":1,"t":"ç"}],["b",{"n":1,"t":"ç"}],["b",[2,null]]])"));

  // Straight from native code, with no payload.
  pagina(
      R"(window.semPayload = []; await shell.listen("vazio", (e) => semPayload.push(e.payload)); return null;)");
  shell_->emitir("vazio");
  girar(100ms);
  EXPECT_EQ(pagina("return window.semPayload;"), Json::parse("[null]"));
}

TEST_F(ShellReal, EnvioBrutoDeDezMiBComCabecalhos) {
  carregar("/");
  const auto r = pagina(R"(
    const n = 10 * 1024 * 1024;
    const bytes = new Uint8Array(n);
    for (let i = 0; i < n; i++) bytes[i] = i % 251;
    const dez = await shell.invoke("enviar", bytes, {headers: {"x-nome": "relat%C3%B3rio.pdf", "x-pasta": "42"}});
    const maior = await shell.invoke("enviar", new Blob([bytes, new Uint8Array(1)]), {});
    return {dez, maior: maior.tamanho};
  )");
  EXPECT_EQ(r["dez"]["tamanho"], 10485760);
  EXPECT_EQ(r["dez"]["integro"], true);
  EXPECT_EQ(r["dez"]["args"], nullptr);
  EXPECT_EQ(r["dez"]["cabecalhos"]["x-nome"], "relat%C3%B3rio.pdf");
  EXPECT_EQ(r["dez"]["cabecalhos"]["x-pasta"], "42");
  EXPECT_FALSE(r["dez"]["cabecalhos"].contains("x-shell-chave"));
  EXPECT_GT(r["maior"].get<std::size_t>(), 10485760u);  // the program can still tell it is too big
}

TEST_F(ShellReal, PoliticaBloqueiaInlineAtributoEImagemRemota) {
  teste::ServidorLocal remoto;
  remoto.fixar("GET", "/imagem.png", {.status = 200, .corpo = "x", .tipo = "image/png"});
  carregar("/politica.html");
  const auto r = pagina(R"(
    const remota = await new Promise((ok) => {
      const img = new Image();
      img.onload = () => ok("carregou");
      img.onerror = () => ok("bloqueada");
      img.src = ")" + remoto.endereco("/imagem.png") +
                        R"(";
      document.body.append(img);
    });
    const dados = document.getElementById("dados");
    if (!dados.complete) await new Promise((ok) => dados.addEventListener("load", ok));
    const documento = await fetch("/politica.html");
    const script = await fetch("/pagina.js");
    const acao = await fetch("/a%C3%A7%C3%A3o.txt");
    return {
      inline: window.inlineRodou === true,
      externo: window.scriptExternoRodou === true,
      atributo: getComputedStyle(document.getElementById("atributo")).color,
      propriedade: getComputedStyle(document.getElementById("propriedade")).color,
      dados: dados.naturalWidth,
      remota,
      politica: documento.headers.get("content-security-policy"),
      tipoDocumento: documento.headers.get("content-type"),
      politicaScript: script.headers.get("content-security-policy"),
      tipoScript: script.headers.get("content-type"),
      acao: await acao.text(),
    };
  )");
  EXPECT_EQ(r["inline"], false);
  EXPECT_EQ(r["externo"], true);
  EXPECT_NE(r["atributo"], "rgb(1, 2, 3)");
  EXPECT_EQ(r["propriedade"], "rgb(4, 5, 6)");
  EXPECT_EQ(r["dados"], 1);
  EXPECT_EQ(r["remota"], "bloqueada");
  EXPECT_TRUE(remoto.pedidos().empty());
  std::string esperada = "default-src 'self'; style-src 'self'; script-src 'self'";
  for (const auto& h : shell_->hashes_scripts()) esperada += " " + h;
  EXPECT_EQ(r["politica"], esperada + "; img-src 'self' data:");
  EXPECT_EQ(r["tipoDocumento"], "text/html; charset=utf-8");
  EXPECT_EQ(r["politicaScript"], nullptr);
  EXPECT_EQ(r["tipoScript"], "text/javascript; charset=utf-8");
  EXPECT_EQ(r["acao"], "ação");
}

TEST_F(ShellReal, FacilidadesNaoConcedidasSaoRecusadas) {
  carregar("/");
  const auto r = pagina(R"(
    const r = {};
    const chamadas = {
      clipboard: () => shell.clipboard.writeText("x"),
      atalho: () => shell.globalShortcut.register("Ctrl+Alt+Q"),
      abridor: () => shell.opener.openUrl("https://example.com/"),
      atualizador: () => shell.updater.check(),
      menu: () => shell.invoke("shell:menu.new", {}),
    };
    for (const [nome, chamar] of Object.entries(chamadas)) {
      try { await chamar(); r[nome] = "resolveu"; } catch (e) { r[nome] = e; }
    }
    r.nome = await shell.invoke("shell:app.name");
    r.arrastar = await shell.invoke("shell:window.start_dragging");
    return r;
  )");
  EXPECT_EQ(r["clipboard"], "A página não pode usar o comando clipboard.write_text.");
  EXPECT_EQ(r["atalho"], "A página não pode usar o comando global_shortcut.register.");
  EXPECT_EQ(r["abridor"], "A página não pode usar o comando opener.open_url.");
  EXPECT_EQ(r["atualizador"], "A página não pode usar o comando updater.check.");
  EXPECT_EQ(r["menu"], "A shell não oferece o comando menu.new.");
  EXPECT_EQ(r["nome"], manifesto_->nome_produto);
  EXPECT_EQ(r["arrastar"], nullptr);
}

TEST_F(ShellReal, NavegacaoENovaJanelaRecusadas) {
  teste::ServidorLocal remoto;
  carregar("/sobre");
  const auto fora = remoto.endereco("/fora");
  const auto r = pagina(R"(
    const aberta = window.open(")" +
                        fora + R"(");
    const a = document.createElement("a");
    a.href = ")" + fora +
                        R"(?link"; a.target = "_blank"; document.body.append(a); a.click();
    const f = document.createElement("iframe");
    f.src = ")" + fora + R"(?quadro"; document.body.append(f);
    setTimeout(() => { location.href = ")" +
                        fora + R"(?navegar"; }, 0);
    return {aberta: aberta === null};
  )");
  EXPECT_EQ(r["aberta"], true);
  girar(700ms);
  EXPECT_TRUE(remoto.pedidos().empty());
  EXPECT_EQ(std::string(webkit_web_view_get_uri(shell_->vista())), shell_->origem() + "/sobre");
  EXPECT_EQ(pagina("return document.getElementById('qual').textContent;"), "sobre");
  const Unico<GList, g_list_free> janelas(gtk_window_list_toplevels());
  EXPECT_EQ(g_list_length(janelas.get()), 1u);
}

// The entries of a context menu by their actions' names, kept in `dados`;
// nothing is shown.
using Entradas = std::optional<std::vector<std::string>>;
gboolean ler_menu(WebKitWebView*, WebKitContextMenu* menu, GdkEvent*, WebKitHitTestResult*,
                  gpointer dados) {
  const Unico<GEnumClass, g_type_class_unref> acoes(
      static_cast<GEnumClass*>(g_type_class_ref(WEBKIT_TYPE_CONTEXT_MENU_ACTION)));
  auto& nomes = static_cast<Entradas*>(dados)->emplace();
  for (auto* l = webkit_context_menu_get_items(menu); l; l = l->next) {
    const auto acao = webkit_context_menu_item_get_stock_action(WEBKIT_CONTEXT_MENU_ITEM(l->data));
    nomes.push_back(g_enum_get_value(acoes.get(), acao)->value_nick);
  }
  return TRUE;
}

// The engine's own context menu, where the page shows none of its own, by a
// right click and by the menu key: over the page's ground it would offer only
// back, forward, stop and reload (a reload drops all the page holds) and so
// shows nothing; over a text field it keeps the edit entries. What the shell
// leaves is read by a handler after the shell's, which shows nothing either;
// a hook on the signal tells that the engine asked at all.
TEST_F(ShellReal, MenuDoMotorSemNavegacao) {
  auto* vista = shell_->vista();
  carregar("/");
  pagina(R"(
    const c = document.createElement("input");
    c.id = "campo";
    c.value = "texto";
    c.style = "position: absolute; left: 20px; top: 200px; width: 200px; height: 30px";
    document.body.append(c);
    return null;)");
  struct Menu {
    int pedidos = 0;
    Entradas mostrado;
  } menu;
  const Gancho gancho(
      WEBKIT_TYPE_WEB_VIEW, "context-menu",
      [](GSignalInvocationHint*, guint, const GValue*, gpointer d) {
        ++static_cast<Menu*>(d)->pedidos;
        return gboolean{TRUE};
      },
      &menu);
  const Conexao ler(vista, "context-menu", G_CALLBACK(ler_menu), &menu.mostrado);
  // A press and release of the right button at a point of the view, as the
  // display delivers them.
  const auto clique_direito = [&](double x, double y) {
    auto* janela = gtk_widget_get_window(GTK_WIDGET(vista));
    auto* ponteiro =
        gdk_seat_get_pointer(gdk_display_get_default_seat(gdk_window_get_display(janela)));
    for (const auto tipo : {GDK_BUTTON_PRESS, GDK_BUTTON_RELEASE}) {
      const Unico<GdkEvent, gdk_event_free> e(gdk_event_new(tipo));
      e->button.window = GDK_WINDOW(g_object_ref(janela));
      e->button.send_event = TRUE;
      e->button.time = GDK_CURRENT_TIME;
      e->button.x = x;
      e->button.y = y;
      e->button.button = 3;
      gdk_event_set_device(e.get(), ponteiro);
      gtk_widget_event(GTK_WIDGET(vista), e.get());
    }
  };
  const auto tecla_de_menu = [&] {
    gboolean tratado = FALSE;
    g_signal_emit_by_name(vista, "popup-menu", &tratado);
  };
  struct Caso {
    const char* nome;
    std::function<void()> abrir;
    Entradas mostrado;
  };
  const std::vector<std::string> edicao = {"cut",          "copy",      "paste",
                                           "delete",       "no-action", "select-all",
                                           "insert-emoji", "no-action", "unicode"};
  const Caso casos[] = {
      {"fundo, botão direito", [&] { clique_direito(128, 400); }, std::nullopt},
      {"fundo, tecla de menu",
       [&] {
         pagina("document.activeElement.blur(); return null;");
         tecla_de_menu();
       },
       std::nullopt},
      {"campo, botão direito", [&] { clique_direito(120, 215); }, edicao},
      {"campo, tecla de menu",
       [&] {
         pagina("document.getElementById('campo').focus(); return null;");
         tecla_de_menu();
       },
       edicao},
  };
  for (const auto& caso : casos) {
    SCOPED_TRACE(caso.nome);
    menu = {};
    caso.abrir();
    ASSERT_TRUE(esperar([&] { return menu.pedidos > 0; }));
    EXPECT_EQ(menu.mostrado, caso.mostrado);
  }
}

// A page process that dies is replaced by a reloaded page; one that dies again
// at once is left down until the window is shown again, not restarted in a loop.
TEST_F(ShellReal, PaginaQueCaiVoltaSemLacoSemFim) {
  carregar("/sobre");
  int cargas = 0;
  Conexao contar(shell_->vista(), "load-changed",
                 G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent e, gpointer d) {
                   if (e == WEBKIT_LOAD_FINISHED) ++*static_cast<int*>(d);
                 }),
                 &cargas);
  webkit_web_view_terminate_web_process(shell_->vista());
  ASSERT_TRUE(esperar([&] { return cargas == 1; }));
  EXPECT_EQ(pagina("return location.pathname;"), "/index.html");

  webkit_web_view_terminate_web_process(shell_->vista());
  girar(1500ms);
  EXPECT_EQ(cargas, 1);

  gtk_widget_hide(GTK_WIDGET(shell_->janela()));
  shell_->mostrar();
  EXPECT_TRUE(esperar([&] { return cargas == 2; }));
  contar.desconectar();
  EXPECT_EQ(pagina("return location.pathname;"), "/index.html");
}

// A page script that wraps what a call could pass through (the globals it
// replaces after the core script took its own, the prototypes that script's
// objects share) sees its own calls, never the command key, and invoke works.
TEST_F(ShellReal, ChaveForaDoAlcanceDaPagina) {
  carregar("/");
  const auto r = pagina(R"(
    const vistos = [];
    const { apply, defineProperty } = Reflect, { getOwnPropertyNames } = Object;
    const jsonOriginal = JSON.stringify, HeadersOriginal = Headers;
    let dentro = false;
    const mostrar = (v) => {
      if (v === window) return "window";
      if (v instanceof HeadersOriginal) return jsonOriginal([...v]);
      if (v && typeof v === "object") {
        const copia = {};
        for (const k of getOwnPropertyNames(v)) copia[k] = v[k] instanceof HeadersOriginal ? [...v[k]] : v[k];
        return jsonOriginal(copia);
      }
      return String(v);
    };
    const anotar = (onde, ...valores) => {
      if (dentro) return;
      dentro = true;
      try { vistos.push(onde + " " + valores.map(mostrar).join(" ")); } catch (e) { vistos.push(onde + " ? " + e); }
      dentro = false;
    };
    const embrulhar = (dono, nome) => {
      const original = dono[nome];
      dono[nome] = function (...a) { anotar(nome, this, ...a); return apply(original, this, a); };
    };
    embrulhar(window, "fetch");
    embrulhar(Object, "assign");
    embrulhar(Object, "create");
    embrulhar(JSON, "stringify");
    embrulhar(Response.prototype, "text");
    embrulhar(Promise.prototype, "then");
    embrulhar(Function.prototype, "call");
    embrulhar(Function.prototype, "bind");
    embrulhar(Function.prototype, "apply");
    for (const nome of ["set", "append"]) embrulhar(Headers.prototype, nome);
    window.Headers = class extends HeadersOriginal { constructor(i) { anotar("Headers", i); super(i); } };
    const RequestOriginal = Request;
    window.Request = class extends RequestOriginal { constructor(i, o) { anotar("Request", i, o); super(i, o); } };
    // Whatever reads a missing member of a plain object, or writes one, meets these.
    for (const nome of ["signal", "window", "mode", "credentials", "cache", "redirect", "referrer",
                        "referrerPolicy", "integrity", "keepalive", "priority", "duplex", "headers", "body", "method",
                        "x-shell-chave", "x-shell-corpo", "content-type", Symbol.iterator])
      defineProperty(Object.prototype, nome, {
        configurable: true,
        get() { anotar("leu " + String(nome), this); return undefined; },
        set(v) { anotar("gravou " + String(nome), this, v); defineProperty(this, nome, {value: v, writable: true, enumerable: true, configurable: true}); },
      });
    const eco = await shell.invoke("eco", {a: [1, "ç"]});
    const bytes = new Uint8Array(300);
    for (let i = 0; i < bytes.length; i++) bytes[i] = i % 251;
    const enviado = await shell.invoke("enviar", new Blob([bytes]), {headers: {"x-nome": "a.txt"}});
    let erro; try { await shell.invoke("falha", {}); } catch (e) { erro = e; }
    await fetch("/pagina.js");  // the wrappers do see the page's own calls
    return {eco, enviado: [enviado.tamanho, enviado.integro, enviado.cabecalhos["x-nome"]], erro, vistos};
  )");
  EXPECT_EQ(r["eco"], Json::parse(R"({"a":[1,"ç"]})"));
  EXPECT_EQ(r["enviado"], Json::parse(R"([300,true,"a.txt"])"));
  EXPECT_EQ(r["erro"], "Nada para confirmar.");
  const auto vistos = r["vistos"].dump();
  EXPECT_NE(vistos.find("fetch"), std::string::npos) << vistos;
  EXPECT_EQ(vistos.find("x-shell-chave"), std::string::npos) << vistos;
  EXPECT_EQ(vistos.find("x-shell-corpo"), std::string::npos) << vistos;
  std::size_t hex = 0;
  for (char c : vistos) {
    hex = std::isxdigit(static_cast<unsigned char>(c)) ? hex + 1 : 0;
    ASSERT_LT(hex, 64u) << vistos;
  }
}

// The GUI thread keeps turning while the arguments of a command are read: a
// timer of its own ticks while the text is parsed, and the command still
// reaches the program on that thread.
TEST_F(ShellReal, ArgumentosGrandesNaoPrendemAJanela) {
  carregar("/");
  constexpr int chaves = 300'000;
  std::string texto = "{";
  for (int i = 0; i < chaves; ++i)
    texto += (i ? ",\"chave" : "\"chave") + std::to_string(i) + "\":" + std::to_string(i);
  texto += "}";
  ASSERT_GT(texto.size(), 5'000'000u);
  const auto antes = std::chrono::steady_clock::now();
  ASSERT_TRUE(ler_argumentos(texto).has_value());
  const auto leitura = std::chrono::steady_clock::now() - antes;

  std::vector<std::chrono::steady_clock::time_point> tiques;
  Fonte tique(g_timeout_source_new(2));
  g_source_set_callback(
      tique.get(),
      [](gpointer d) -> gboolean {
        static_cast<decltype(tiques)*>(d)->push_back(std::chrono::steady_clock::now());
        return G_SOURCE_CONTINUE;
      },
      &tiques, nullptr);
  g_source_attach(tique.get(), nullptr);
  const auto r = pagina(R"(
    const args = {};
    for (let i = 0; i < )" +
                        std::to_string(chaves) + R"(; i++) args["chave" + i] = i;
    return await shell.invoke("contar", args);
  )");
  tique.reset();
  EXPECT_EQ(r, chaves);
  // The parse ends just before the command arrives; it takes about as long as
  // the reading above.
  const auto chegada = despachante_->chegada;
  const auto durante = std::ranges::count_if(
      tiques, [&](auto t) { return t < chegada && t > chegada - leitura / 2; });
  EXPECT_GE(durante, 1)
      << "nenhum tique nos últimos "
      << std::chrono::duration_cast<std::chrono::milliseconds>(leitura / 2).count()
      << " ms antes do comando";
}

// Large arguments are read on the program's threads: when none can take the
// reading, the call fails with the program's text, and the window goes on.
TEST_F(ShellReal, ArgumentosGrandesSemFioFalhamEAJanelaSegue) {
  carregar("/");
  despachante_->sem_fios = "Resource temporarily unavailable";
  const auto r = pagina(R"(
    let erro = null;
    try { await shell.invoke("eco", {texto: "x".repeat(100000)}); } catch (e) { erro = e; }
    return {erro, depois: await shell.invoke("eco", {pequeno: 1})};
  )");
  despachante_->sem_fios.reset();
  EXPECT_EQ(r["erro"], "não foi possível iniciar o comando: Resource temporarily unavailable");
  EXPECT_EQ(r["depois"], Json({{"pequeno", 1}}));
}

TEST_F(ShellReal, SoOQuadroPrincipalDaOrigemChamaComandos) {
  carregar("/");
  const auto r = pagina(R"(
    const direto = await fetch("/.comando/eco", {method: "POST", body: "{}",
                                                  headers: {"content-type": "application/json", "x-shell-corpo": "json"}});
    const f = document.createElement("iframe");
    f.src = "/sobre";
    await new Promise((ok) => { f.onload = ok; document.body.append(f); });
    return {status: direto.status, texto: await direto.text(), quadroTemShell: "shell" in f.contentWindow};
  )");
  EXPECT_EQ(r["status"], 403);
  EXPECT_EQ(r["texto"], "Só a página da aplicação pode chamar comandos.");
  EXPECT_EQ(r["quadroTemShell"], false);
}

// The first widget of type `tipo` in the tree under `raiz`.
GtkWidget* achar_widget(GtkWidget* raiz, GType tipo) {
  if (G_TYPE_CHECK_INSTANCE_TYPE(raiz, tipo)) return raiz;
  if (!GTK_IS_CONTAINER(raiz)) return nullptr;
  const Unico<GList, g_list_free> filhos(gtk_container_get_children(GTK_CONTAINER(raiz)));
  for (auto* l = filhos.get(); l; l = l->next)
    if (auto* achado = achar_widget(GTK_WIDGET(l->data), tipo)) return achado;
  return nullptr;
}

// The file chooser shown, if any.
GtkWidget* seletor_aberto() {
  GtkWidget* achado = nullptr;
  const Unico<GList, g_list_free> janelas(gtk_window_list_toplevels());
  for (auto* l = janelas.get(); l; l = l->next)
    if (GTK_IS_FILE_CHOOSER_DIALOG(l->data) && gtk_widget_get_visible(GTK_WIDGET(l->data)))
      achado = GTK_WIDGET(l->data);
  return achado;
}

// The page's file chooser, answered in each way. It follows the input (its
// accept list as its one filter, one file or several, the file the input
// holds already selected) and sits modal on the window; the page gets what
// was chosen or hears that nothing was, and the window has the keyboard
// again, in its web view, with the page's focus where it was. A window
// hidden while the chooser was open stays hidden. (That the window gets the
// keys back from a window manager that keeps them on the closed chooser is
// the end-to-end case "arquivo"'s: with no window manager, as here, it gets
// them back either way.) Only a regular file whose name the engine can read
// reaches the page: anything else, picked in the list or typed past the
// filter, is a cancel, with the shell's reason for the page, and the page
// answers a script at once after it (a FIFO handed on held every script of
// the page until something wrote to it).
TEST_F(ShellReal, SeletorDeArquivosRespondeEDevolveOTeclado) {
  namespace fs = std::filesystem;
  const fs::path pasta = fs::path(g_get_home_dir()) / "escolher";
  const fs::path estranhos = fs::path(g_get_home_dir()) / "estranhos";
  fs::create_directories(pasta);
  for (const char* nome : {"a.pdf", "b.png"}) std::ofstream(pasta / nome) << nome;
  fs::remove_all(estranhos);
  fs::create_directories(estranhos / "pasta.pdf");
  const auto fila = estranhos / "fila.pdf";
  ASSERT_EQ(mkfifo(fila.c_str(), 0600), 0);
  fs::create_symlink("/dev/zero", estranhos / "zero.pdf");
  const auto ilegivel = estranhos / "relat\xf3rio.pdf";
  std::ofstream(ilegivel) << "%PDF-1.4";
  auto* janela = shell_->janela();
  auto* vista = shell_->vista();
  const auto aceita = [](GtkFileFilter* filtro, const char* tipo) {
    GtkFileFilterInfo info{};
    info.contains = GTK_FILE_FILTER_MIME_TYPE;
    info.mime_type = tipo;
    return gtk_file_filter_filter(filtro, &info) == TRUE;
  };
  // Whether the page runs a script within a while (a page stuck on a FIFO
  // never does again).
  const auto responde = [&] {
    const auto pronto = std::make_shared<bool>(false);
    webkit_web_view_evaluate_javascript(
        vista, "1", -1, nullptr, nullptr, nullptr, ao_concluir,
        conclusao([pronto](GObject*, GAsyncResult*) { *pronto = true; }));
    return esperar([&] { return *pronto; }, 10s);
  };
  struct Caso {
    const char* nome;
    bool varios = false;
    std::vector<fs::path> escolhidos = {};  // picked in the chooser's list
    fs::path digitado = {};                 // or typed as its location
    bool esconder = false;
    bool mesmo_campo = false;  // the last case's field again
    Json recebido;
    Json motivo = nullptr;  // the shell's reason for a refusal
  };
  const auto a = pasta / "a.pdf", b = pasta / "b.png";
  const Caso casos[] = {
      {.nome = "cancelado", .recebido = "cancelado"},
      {.nome = "um arquivo", .escolhidos = {a}, .recebido = Json::array({"a.pdf"})},
      {.nome = "o mesmo campo, com seu arquivo", .mesmo_campo = true, .recebido = "cancelado"},
      {.nome = "vários", .varios = true, .escolhidos = {a, b}, .recebido = {"a.pdf", "b.png"}},
      {.nome = "janela escondida",
       .escolhidos = {b},
       .esconder = true,
       .recebido = Json::array({"b.png"})},
      {.nome = "FIFO com nome de PDF",
       .digitado = fila,
       .recebido = "cancelado",
       .motivo = motivo_nao_regular},
      {.nome = "pasta",
       .escolhidos = {estranhos / "pasta.pdf"},
       .recebido = "cancelado",
       .motivo = motivo_nao_regular},
      {.nome = "link para /dev/zero",
       .digitado = estranhos / "zero.pdf",
       .recebido = "cancelado",
       .motivo = motivo_nao_regular},
      {.nome = "nome que não é UTF-8",
       .escolhidos = {ilegivel},
       .recebido = "cancelado",
       .motivo = motivo_nome_ilegivel},
  };
  carregar("/");
  pagina(R"(
    window.motivo = null;
    await shell.listen(")" +
         std::string(evento_arquivo_recusado) + R"(", (e) => { window.motivo = e.payload.motivo; });
    return null;)");
  for (const auto& caso : casos) {
    SCOPED_TRACE(caso.nome);
    pagina(std::string(R"(
      document.getElementById("botao").focus();
      window.recebido = window.motivo = null;
      if (!)") +
           (caso.mesmo_campo ? "true" : "false") +
           R"() {
        const e = document.createElement("input");
        e.type = "file";
        e.accept = "application/pdf,.pdf,image/png";
        e.multiple = )" +
           (caso.varios ? "true" : "false") +
           R"(;
        e.addEventListener("change", () => { window.recebido = [...e.files].map((f) => f.name); });
        e.addEventListener("cancel", () => { window.recebido = "cancelado"; });
        document.body.append(e);
        window.campo = e;
      }
      window.campo.click();
      return null;)");
    ASSERT_TRUE(esperar([&] { return seletor_aberto() != nullptr; }));
    auto* dialogo = seletor_aberto();
    auto* seletor = GTK_FILE_CHOOSER(dialogo);
    EXPECT_EQ(gtk_window_get_transient_for(GTK_WINDOW(dialogo)), janela);
    EXPECT_TRUE(gtk_window_get_modal(GTK_WINDOW(dialogo)));
    EXPECT_STREQ(gtk_window_get_title(GTK_WINDOW(dialogo)),
                 caso.varios ? "Select Files" : "Select File");
    EXPECT_EQ(gtk_file_chooser_get_select_multiple(seletor), caso.varios);
    // The input's filter alone: one in a list would be offered in a drop-down, untitled.
    const Unico<GSList, g_slist_free> filtros(gtk_file_chooser_list_filters(seletor));
    EXPECT_EQ(g_slist_length(filtros.get()), 0u);
    auto* filtro = gtk_file_chooser_get_filter(seletor);
    ASSERT_NE(filtro, nullptr);
    EXPECT_TRUE(aceita(filtro, "application/pdf"));
    EXPECT_TRUE(aceita(filtro, "image/png"));
    EXPECT_FALSE(aceita(filtro, "text/plain"));
    if (caso.mesmo_campo) {
      EXPECT_TRUE(esperar([&] {
        const Texto selecionado(gtk_file_chooser_get_filename(seletor));
        return selecionado && fs::path(selecionado.get()) == a;
      }));
    }

    if (caso.esconder) gtk_widget_hide(GTK_WIDGET(janela));
    // The chooser selects a file once it has read its folder; a second file
    // selected so would take the first one's place, so several are the whole
    // folder, both of its files.
    const auto selecionados = [&] {
      const ListaSimplesDeTextos escolhidos(gtk_file_chooser_get_filenames(seletor));
      return g_slist_length(escolhidos.get());
    };
    if (!caso.escolhidos.empty()) {
      gtk_file_chooser_select_filename(seletor, caso.escolhidos[0].c_str());
      ASSERT_TRUE(esperar([&] { return selecionados() == 1; }));
    }
    if (caso.escolhidos.size() > 1) {
      gtk_file_chooser_select_all(seletor);
      ASSERT_TRUE(esperar([&] { return selecionados() == caso.escolhidos.size(); }));
    }
    // A name typed is opened as the chooser's Open button does, once it found
    // the file there; what is picked in the list goes as the chooser's own
    // request to answer, which checks nothing more (its Open button would
    // enter a folder instead).
    auto* controle = achar_widget(dialogo, GTK_TYPE_FILE_CHOOSER_WIDGET);
    ASSERT_NE(controle, nullptr);
    if (!caso.digitado.empty()) {
      g_signal_emit_by_name(controle, "location-popup", caso.digitado.c_str());
      gtk_dialog_response(GTK_DIALOG(dialogo), GTK_RESPONSE_ACCEPT);
    } else if (!caso.escolhidos.empty()) {
      g_signal_emit_by_name(controle, "response-requested");
    } else {
      gtk_dialog_response(GTK_DIALOG(dialogo), GTK_RESPONSE_CANCEL);
    }
    ASSERT_TRUE(responde());
    EXPECT_TRUE(esperar([&] {
      return !pagina("return window.recebido").is_null() &&
             (caso.motivo.is_null() || !pagina("return window.motivo").is_null());
    }));
    EXPECT_EQ(pagina("return window.recebido"), caso.recebido);
    EXPECT_EQ(pagina("return window.motivo"), caso.motivo);
    EXPECT_EQ(seletor_aberto(), nullptr);

    if (caso.esconder) {
      girar(300ms);
      EXPECT_FALSE(gtk_widget_get_visible(GTK_WIDGET(janela)));
      shell_->mostrar();
    }
    EXPECT_TRUE(esperar([&] {
      return gtk_window_is_active(janela) && gtk_widget_has_focus(GTK_WIDGET(vista)) &&
             pagina("return document.hasFocus() ? document.activeElement.id : null") == "botao";
    })) << "ativa "
        << gtk_window_is_active(janela) << ", vista focada "
        << gtk_widget_has_focus(GTK_WIDGET(vista)) << ", página "
        << pagina("return [document.hasFocus(), document.activeElement.id]").dump();
  }
}

// The page answers a key press it leaves unhandled (here a Control) only
// after the window hid, its process held still meanwhile: the engine hands
// that press back to a window that is no longer shown. The first key after
// the next show still reaches the page, as every one after it does. And a
// press still on its way when the window hides (pressed just before) never
// reaches the page, then or at the next show.
TEST_F(ShellReal, TeclasDeUmaJanelaEscondidaEDepoisDeMostrada) {
  carregar("/");
  auto* janela = shell_->janela();
  auto* vista = shell_->vista();
  const auto mostrada = [] {
    shell_->mostrar();
    return com_o_teclado();
  };
  ASSERT_TRUE(mostrada());
  pagina(R"(
    window.teclas = [];
    addEventListener("keydown", (e) => teclas.push(e.key));
    return null;)");
  const auto teclas = [] { return pagina("return teclas;"); };
  const auto ultima = [&](const char* tecla) {
    const auto lidas = teclas();
    return !lidas.empty() && lidas.back() == tecla;
  };
  // What the view was given: presses, and the key let go last.
  struct Recebidas {
    int pressoes = 0;
    guint solta = 0;
  } recebidas;
  const Conexao pressao(vista, "key-press-event",
                        G_CALLBACK(+[](GtkWidget*, GdkEventKey*, gpointer d) {
                          ++static_cast<Recebidas*>(d)->pressoes;
                          return FALSE;
                        }),
                        &recebidas);
  const Conexao soltura(vista, "key-release-event",
                        G_CALLBACK(+[](GtkWidget*, GdkEventKey* e, gpointer d) {
                          static_cast<Recebidas*>(d)->solta = e->keyval;
                          return FALSE;
                        }),
                        &recebidas);

  teste::PaginaParada parada;
  ASSERT_TRUE(parada.achada());
  teste::tecla_real(GDK_KEY_Control_L);
  ASSERT_TRUE(esperar([&] { return recebidas.pressoes > 0; }));
  gtk_widget_hide(GTK_WIDGET(janela));
  parada.soltar();
  // The page's answer to the press comes before that of a script run after it.
  ASSERT_TRUE(esperar([&] { return ultima("Control"); }));
  ASSERT_TRUE(mostrada());
  teste::tecla_real(GDK_KEY_a);
  teste::tecla_real(GDK_KEY_b);
  ASSERT_TRUE(esperar([&] { return ultima("b"); })) << teclas().dump();
  EXPECT_EQ(teclas(), Json::array({"Control", "a", "b"}));

  // A press still queued as the window hides reaches nothing, though the
  // view had that same key a moment ago: only the very press it had comes back.
  recebidas.solta = 0;
  teste::tecla_real(GDK_KEY_a);
  gtk_widget_hide(GTK_WIDGET(janela));
  // The release comes after the press, which the window had hidden for.
  ASSERT_TRUE(esperar([&] { return recebidas.solta == GDK_KEY_a; }));
  ASSERT_TRUE(mostrada());
  teste::tecla_real(GDK_KEY_d);
  ASSERT_TRUE(esperar([&] { return ultima("d"); })) << teclas().dump();
  EXPECT_EQ(teclas(), Json::array({"Control", "a", "b", "d"}));
}

// The engine sends the page one key press at a time, each once the page
// answered the one before, and a script to run overtakes the presses still
// waiting: an event emitted after the keys reaches a busy page before them.
// One emitted to come after the keys reaches it after every press that the
// view took before, and before every press it takes afterwards, several in
// the order emitted; the mark that orders it reaches no listener of the
// page. An ordinary event still overtakes.
TEST_F(ShellReal, EventoDepoisDasTeclasQueAVistaJaTomou) {
  carregar("/");
  ASSERT_TRUE(com_o_teclado());
  pagina(R"(
    const campo = document.createElement("input");
    document.body.append(campo);
    campo.focus();
    window.ouvidos = [];
    addEventListener("keydown", (e) => ouvidos.push(e.key), true);
    for (const evento of ["um", "dois", "ja"])
      await shell.listen(evento, () => ouvidos.push(evento + ":" + campo.value));
    return null;)");
  // Each step carried out before the next: the view takes the presses that
  // the server gave, and the shell the events emitted, as the main loop turns.
  const auto passo = [](const std::function<void()>& fazer) {
    fazer();
    while (g_main_context_pending(nullptr)) g_main_context_iteration(nullptr, FALSE);
  };
  const auto tecla = [&](unsigned simbolo) { passo([simbolo] { teste::tecla_real(simbolo); }); };
  {
    teste::PaginaParada parada;
    ASSERT_TRUE(parada.achada());
    tecla(GDK_KEY_a);
    tecla(GDK_KEY_b);
    passo([] { shell_->emitir_apos_teclas("um"); });
    tecla(GDK_KEY_c);
    passo([] {
      shell_->emitir_apos_teclas("dois");
      shell_->emitir("ja");
    });
    tecla(GDK_KEY_d);
  }
  ASSERT_TRUE(esperar([] { return pagina("return ouvidos.at(-1);") == "d"; }))
      << pagina("return ouvidos;").dump();
  EXPECT_EQ(pagina("return ouvidos;"),
            Json::array({"a", "ja:a", "b", "um:ab", "c", "dois:abc", "d"}));
}

// The view's popups as a person meets them: under a window manager, the server
// repeating a held key (tests/shell/CMakeLists.txt runs these so).
class ShellNoGerenciador : public ShellReal {
 protected:
  // A list of folders on "Trabalho" and an empty text field, the changes of
  // either counted in `mudancas`, and the keys that the page has in `teclas`.
  static void campos() {
    pagina(R"(
      const lista = document.createElement("select");
      lista.id = "pasta";
      for (const nome of ["Pessoal", "Trabalho", "Viagens / Nordeste"]) lista.add(new Option(nome));
      lista.value = "Trabalho";
      const texto = document.createElement("input");
      texto.id = "texto";
      window.mudancas = 0;
      for (const campo of [lista, texto]) {
        for (const tipo of ["input", "change"]) campo.addEventListener(tipo, () => ++mudancas);
        document.body.append(campo);
      }
      window.teclas = [];
      addEventListener("keydown", (e) => teclas.push(e.key));
      return null;)");
  }

  // A key pressed now reaches the page after whatever the keys before it did there.
  static bool depois_das_teclas() {
    teste::tecla_real(GDK_KEY_Shift_L);
    return esperar([] { return pagina("return teclas.at(-1) ?? null;") == "Shift"; });
  }

  // The list of folders on "Trabalho", its changes counted from none, opened
  // by its key; whether it opened.
  static bool abrir_lista() {
    pagina(R"(
      const lista = document.getElementById("pasta");
      lista.value = "Trabalho";
      lista.focus();
      mudancas = 0;
      return null;)");
    teste::tecla_real(GDK_KEY_space);
    return esperar([] { return teste::sobrepostas_mostradas() == 1; });
  }

  static Json valores() {
    return pagina(
        "return [document.getElementById('pasta').value, document.getElementById('texto').value, "
        "mudancas];");
  }

  // Ctrl+Alt+Q, grabbed as the program grabs it, hides the shown window and
  // shows the hidden one; `alternadas` counts its presses.
  static std::expected<std::unique_ptr<AtalhoGlobal>, std::string> atalho(int& alternadas) {
    return AtalhoGlobal::registrar(
        gdk_display_get_default(),
        {.tecla = GDK_KEY_q, .modificadores = GDK_CONTROL_MASK | GDK_MOD1_MASK}, [&alternadas] {
          ++alternadas;
          auto* janela = GTK_WIDGET(shell_->janela());
          if (gtk_widget_get_visible(janela))
            gtk_widget_hide(janela);
          else
            shell_->mostrar();
        });
  }
};

// A list of options or the engine's context menu open as the window hides,
// by the toolkit's hide that every hide of a program ends in or by the global
// shortcut pressed while the popup holds the keyboard: the hide closes it
// without a choice. No popup is left on the screen to take the keys meant for
// another program, those keys change nothing, and after the next show the
// field holds what it had. The shortcut toggles once each time, a popup open
// or not, also when held until its key repeats, however it is let go: a
// person may let go of Ctrl and Alt a moment before the q, which repeats
// without them meanwhile. Its key without those modifiers is a letter like
// any other.
TEST_F(ShellNoGerenciador, PopupDaPaginaFechadoAoEsconder) {
  carregar("/");
  auto* janela = GTK_WIDGET(shell_->janela());
  int alternadas = 0;
  const auto atalho_global = atalho(alternadas);
  ASSERT_TRUE(atalho_global.has_value()) << atalho_global.error();
  shell_->mostrar();
  ASSERT_TRUE(com_o_teclado());
  campos();
  pagina("document.getElementById('texto').focus(); return null;");
  teste::tecla_real(GDK_KEY_q);
  teste::tecla_real(GDK_KEY_q, {GDK_KEY_Shift_L});
  ASSERT_TRUE(depois_das_teclas());
  EXPECT_EQ(pagina("return document.getElementById('texto').value;"), Json("qQ"));
  EXPECT_EQ(alternadas, 0);
  // The field's own "change" comes as it loses the keyboard.
  pagina("document.getElementById('texto').blur(); mudancas = 0; return null;");

  enum class Modo { escondida, atalho, atalho_segurado };
  struct Caso {
    const char* nome;
    const char* campo;
    unsigned abre;
    Modo modo;
    unsigned digitada = 0;  // typed into the open popup before the hide
    teste::Soltura soltura = teste::Soltura::tecla;
  };
  const Caso casos[] = {
      // A letter typed in the open list goes to the first item it begins, as
      // if chosen until the list closes.
      {"lista, escondida", "pasta", GDK_KEY_space, Modo::escondida, GDK_KEY_v},
      // Held past the keyboard's repeat delay, the press repeats.
      {"lista, atalho segurado", "pasta", GDK_KEY_space, Modo::atalho_segurado},
      {"lista, atalho segurado, Ctrl e Alt soltos antes do q", "pasta", GDK_KEY_space,
       Modo::atalho_segurado, 0, teste::Soltura::modificadores},
      {"menu de contexto, atalho", "texto", GDK_KEY_Menu, Modo::atalho},
      {"menu de contexto, atalho segurado, Ctrl e Alt soltos antes do q", "texto", GDK_KEY_Menu,
       Modo::atalho_segurado, 0, teste::Soltura::modificadores},
  };
  const auto alternar = [&](Modo modo, teste::Soltura soltura) {
    if (modo == Modo::escondida)
      gtk_widget_get_visible(janela) ? gtk_widget_hide(janela) : shell_->mostrar();
    else
      teste::tecla_real(GDK_KEY_q, {GDK_KEY_Control_L, GDK_KEY_Alt_L},
                        modo == Modo::atalho_segurado ? 1500ms : 0ms, soltura);
  };
  const auto antes = valores();
  for (const auto& caso : casos) {
    SCOPED_TRACE(caso.nome);
    alternadas = 0;
    shell_->mostrar();
    ASSERT_TRUE(com_o_teclado());
    pagina("document.getElementById('" + std::string(caso.campo) + "').focus(); return null;");
    teste::tecla_real(caso.abre);
    ASSERT_TRUE(esperar([] { return teste::sobrepostas_mostradas() == 1; }));
    pagina("teclas = []; return null;");
    if (caso.digitada) {
      teste::tecla_real(caso.digitada);
      while (g_main_context_pending(nullptr)) g_main_context_iteration(nullptr, FALSE);
    }

    alternar(caso.modo, caso.soltura);
    EXPECT_TRUE(esperar([&] { return !gtk_widget_get_visible(janela); }));
    EXPECT_TRUE(esperar([] { return teste::sobrepostas_mostradas() == 0; }));
    EXPECT_TRUE(esperar([] { return teste::foco_fora_de(shell_->janela()); }));
    // Keys for whatever holds the keyboard now: a step in a list, and its choice.
    teste::tecla_real(GDK_KEY_Down);
    teste::tecla_real(GDK_KEY_Return);

    alternar(caso.modo == Modo::escondida ? Modo::escondida : Modo::atalho, teste::Soltura::tecla);
    ASSERT_TRUE(com_o_teclado());
    // A key after the show reaches the page after anything that those keys did.
    ASSERT_TRUE(depois_das_teclas());
    EXPECT_EQ(pagina("return teclas;"), Json::array({"Shift"}));
    EXPECT_EQ(valores(), antes);
    EXPECT_EQ(teste::sobrepostas_mostradas(), 0);
    EXPECT_EQ(alternadas, caso.modo == Modo::escondida ? 0 : 2);
  }
}

// A popup that the page asks for just before the window hides: the view took
// its key while the window was shown, and the page (held still here, as a
// busy page is) answers it only after the hide, by the toolkit's hide or by
// the global shortcut pressed right after the key. The engine's request comes
// to a hidden window, and nothing opens: a popup there would take every key
// meant for the window of another program that has the focus now. The field
// is not left waiting for its popup: after the next show its key opens it as
// ever, and Escape closes it with the field as it was.
TEST_F(ShellNoGerenciador, PopupPedidoAntesDeEsconderNaoAbre) {
  carregar("/");
  auto* janela = GTK_WIDGET(shell_->janela());
  int alternadas = 0;
  const auto atalho_global = atalho(alternadas);
  ASSERT_TRUE(atalho_global.has_value()) << atalho_global.error();
  teste::OutraJanela outra;
  shell_->mostrar();
  ASSERT_TRUE(com_o_teclado());
  campos();
  // The engine's requests for a popup, whether one opens or not, and the
  // presses that the view took.
  int pedidos = 0, pressoes = 0;
  const auto contar = [](GSignalInvocationHint*, guint, const GValue*, gpointer d) {
    ++*static_cast<int*>(d);
    return gboolean{TRUE};
  };
  const Gancho menus(WEBKIT_TYPE_WEB_VIEW, "context-menu", contar, &pedidos);
  const Gancho listas(WEBKIT_TYPE_WEB_VIEW, "show-option-menu", contar, &pedidos);
  const Conexao pressao(shell_->vista(), "key-press-event",
                        G_CALLBACK(+[](GtkWidget*, GdkEventKey*, gpointer d) {
                          ++*static_cast<int*>(d);
                          return FALSE;
                        }),
                        &pressoes);

  struct Caso {
    const char* nome;
    const char* campo;
    unsigned abre;
    bool pelo_atalho;
  };
  const Caso casos[] = {
      {"menu de contexto, escondida", "texto", GDK_KEY_Menu, false},
      {"menu de contexto, atalho", "texto", GDK_KEY_Menu, true},
      {"lista, escondida", "pasta", GDK_KEY_space, false},
      {"lista, atalho", "pasta", GDK_KEY_space, true},
  };
  const auto foco_em = [](const char* campo) {
    pagina("document.getElementById('" + std::string(campo) + "').focus(); return null;");
  };
  const auto antes = valores();
  for (const auto& caso : casos) {
    SCOPED_TRACE(caso.nome);
    shell_->mostrar();
    ASSERT_TRUE(com_o_teclado());
    foco_em(caso.campo);
    pedidos = pressoes = 0;
    {
      teste::PaginaParada parada;
      ASSERT_TRUE(parada.achada());
      teste::tecla_real(caso.abre);
      if (caso.pelo_atalho) {
        teste::tecla_real(GDK_KEY_q, {GDK_KEY_Control_L, GDK_KEY_Alt_L});
      } else {
        ASSERT_TRUE(esperar([&] { return pressoes > 0; }));
        gtk_widget_hide(janela);
      }
      ASSERT_TRUE(esperar([&] { return !gtk_widget_get_visible(janela); }));
    }
    ASSERT_TRUE(esperar([&] { return pedidos > 0; }));
    // A popup shown for the request maps at once; a moment more for a late one.
    EXPECT_FALSE(esperar([] { return teste::sobrepostas_mostradas() > 0; }, 300ms));
    EXPECT_TRUE(esperar([&] { return outra.focada(); }));
    const int tomadas = outra.teclas();
    teste::tecla_real(GDK_KEY_z);
    EXPECT_TRUE(esperar([&] { return outra.teclas() > tomadas; }, 2s));
    // A popup left open (the fault) goes, so the cases after it start clean.
    if (teste::sobrepostas_mostradas() > 0) teste::tecla_real(GDK_KEY_Escape);

    shell_->mostrar();
    ASSERT_TRUE(com_o_teclado());
    foco_em(caso.campo);
    teste::tecla_real(caso.abre);
    EXPECT_TRUE(esperar([] { return teste::sobrepostas_mostradas() == 1; }));
    teste::tecla_real(GDK_KEY_Escape);
    EXPECT_TRUE(esperar([] { return teste::sobrepostas_mostradas() == 0; }));
    ASSERT_TRUE(depois_das_teclas());
    EXPECT_EQ(valores(), antes);
  }
  EXPECT_EQ(alternadas, 2);
}

// The person's own Escape in an open option list closes it with the value
// that the field had as it opened, wherever typing the first letters of an
// item or the arrows went; Enter chooses where they went.
TEST_F(ShellNoGerenciador, EscapeNaListaGuardaOValor) {
  carregar("/");
  shell_->mostrar();
  ASSERT_TRUE(com_o_teclado());
  campos();
  struct Caso {
    const char* nome;
    std::vector<unsigned> teclas;  // in the open list
    const char* valor;
  };
  const Caso casos[] = {
      {"letra, Escape", {GDK_KEY_v, GDK_KEY_Escape}, "Trabalho"},
      {"letras, Escape", {GDK_KEY_p, GDK_KEY_e, GDK_KEY_Escape}, "Trabalho"},
      {"seta, Escape", {GDK_KEY_Down, GDK_KEY_Escape}, "Trabalho"},
      {"letra, Enter", {GDK_KEY_v, GDK_KEY_Return}, "Viagens / Nordeste"},
      {"seta, Enter", {GDK_KEY_Up, GDK_KEY_Return}, "Pessoal"},
  };
  for (const auto& caso : casos) {
    SCOPED_TRACE(caso.nome);
    ASSERT_TRUE(abrir_lista());
    for (const auto tecla : caso.teclas) teste::tecla_real(tecla);
    EXPECT_TRUE(esperar([] { return teste::sobrepostas_mostradas() == 0; }));
    ASSERT_TRUE(depois_das_teclas());
    const bool mudou = std::string_view(caso.valor) != "Trabalho";
    EXPECT_EQ(valores(), Json::array({caso.valor, "", mudou ? 2 : 0}));
  }
}

// A key held down acts where it went down, once: its repeats reach no other
// window. Held in the option list or in the file chooser, it chooses there,
// and after that closes the page hears nothing of it; held on the page's
// button that opens the chooser, it opens it, and the chooser takes none of
// its repeats (the file it shows selected would be chosen). Held in another
// program's window as this one shows, it does nothing here.
TEST_F(ShellNoGerenciador, TeclaSeguradaSoAgeOndeDesceu) {
  namespace fs = std::filesystem;
  const fs::path pasta = fs::path(g_get_home_dir()) / "segurada";
  fs::create_directories(pasta);
  std::ofstream(pasta / "a.pdf") << "a";
  carregar("/");
  shell_->mostrar();
  ASSERT_TRUE(com_o_teclado());
  campos();
  pagina(R"(
    const campo = document.createElement("input");
    campo.type = "file";
    campo.addEventListener("change", () => { window.recebido = [...campo.files].map((f) => f.name); });
    campo.addEventListener("cancel", () => { window.recebido = "cancelado"; });
    document.body.append(campo);
    document.getElementById("botao").addEventListener("click", () => {
      ++window.cliques;
      campo.click();
    });
    return null;)");
  const auto segurar = [](unsigned tecla) { teste::tecla_real(tecla, {}, 1200ms); };

  // The lists: Escape keeps the value it had, Enter chooses where the arrow went.
  struct Caso {
    const char* nome;
    std::vector<unsigned> antes;  // in the open list
    unsigned segurada;
    Json valores;
  };
  const Caso casos[] = {
      {"lista, Escape", {}, GDK_KEY_Escape, Json::array({"Trabalho", "", 0})},
      {"lista, Enter", {GDK_KEY_Down}, GDK_KEY_Return, Json::array({"Viagens / Nordeste", "", 2})},
  };
  for (const auto& caso : casos) {
    SCOPED_TRACE(caso.nome);
    ASSERT_TRUE(abrir_lista());
    for (const auto tecla : caso.antes) teste::tecla_real(tecla);
    pagina("teclas = []; return null;");
    segurar(caso.segurada);
    EXPECT_TRUE(esperar([] { return teste::sobrepostas_mostradas() == 0; }));
    ASSERT_TRUE(depois_das_teclas());
    EXPECT_EQ(pagina("return teclas;"), Json::array({"Shift"}));
    EXPECT_EQ(valores(), caso.valores);
    EXPECT_EQ(teste::sobrepostas_mostradas(), 0);
  }

  // Each case opens the chooser from the button, by one press or by the held
  // key itself; `cliques` counts its openings.
  const auto fechar_seletor = [&] {
    if (auto* aberto = seletor_aberto())
      gtk_dialog_response(GTK_DIALOG(aberto), GTK_RESPONSE_CANCEL);
    EXPECT_TRUE(esperar([&] { return seletor_aberto() == nullptr; }));
  };
  const auto abrir_pelo_botao = [](bool segurando) {
    pagina(R"(
      window.recebido = null;
      window.cliques = 0;
      teclas = [];
      document.getElementById("botao").focus();
      return null;)");
    teste::tecla_real(GDK_KEY_Return, {}, segurando ? 1200ms : 0ms);
  };
  {
    SCOPED_TRACE("seletor, Enter nele");
    abrir_pelo_botao(false);
    ASSERT_TRUE(esperar([&] { return seletor_aberto() != nullptr; }));
    auto* escolha = GTK_FILE_CHOOSER(seletor_aberto());
    gtk_file_chooser_select_filename(escolha, (pasta / "a.pdf").c_str());
    ASSERT_TRUE(esperar([&] {
      const Texto selecionado(gtk_file_chooser_get_filename(escolha));
      return selecionado && fs::path(selecionado.get()) == pasta / "a.pdf";
    }));
    segurar(GDK_KEY_Return);
    EXPECT_TRUE(esperar([&] { return !pagina("return window.recebido;").is_null(); }));
    girar(300ms);
    EXPECT_EQ(seletor_aberto(), nullptr);
    EXPECT_EQ(pagina("return [window.recebido, window.cliques, teclas];"),
              Json::parse(R"([["a.pdf"], 1, ["Enter"]])"));
    fechar_seletor();
  }
  {
    SCOPED_TRACE("seletor, Enter no botão que o abre");
    abrir_pelo_botao(true);
    ASSERT_TRUE(esperar([&] { return seletor_aberto() != nullptr; }));
    girar(300ms);
    EXPECT_NE(seletor_aberto(), nullptr);
    EXPECT_EQ(pagina("return [window.recebido, window.cliques];"), Json::array({nullptr, 1}));
    fechar_seletor();
  }
  {
    // The window shown while the key is still down in another program's.
    SCOPED_TRACE("outro programa");
    teste::OutraJanela outra;
    auto* janela = GTK_WIDGET(shell_->janela());
    gtk_widget_hide(janela);
    ASSERT_TRUE(esperar([&] { return outra.focada(); }));
    pagina(
        "teclas = []; document.getElementById('botao').focus(); window.cliques = 0; return null;");
    Fonte mostrar(g_timeout_source_new(500));
    g_source_set_callback(
        mostrar.get(),
        [](gpointer) -> gboolean {
          shell_->mostrar();
          return G_SOURCE_REMOVE;
        },
        nullptr, nullptr);
    g_source_attach(mostrar.get(), nullptr);
    segurar(GDK_KEY_Return);
    girar(300ms);
    EXPECT_GT(outra.teclas(), 0);
    EXPECT_EQ(pagina("return [teclas, window.cliques];"), Json::parse(R"([[], 0])"));
    fechar_seletor();
    EXPECT_TRUE(com_o_teclado());
  }
}

// Runs only inside the child processes that the restart test starts.
TEST(Armazenamento, Fase) {
  const char* fase = g_getenv("QUORVEL_SHELL_FASE");
  if (!fase) GTEST_SKIP() << "só dentro do teste de reinício";
  const auto manifesto = teste::manifesto_teste(&teste::tabela_teste());
  DespachanteTeste despachante;
  auto shell = Shell::criar(manifesto, despachante);
  ASSERT_TRUE(shell.has_value());
  bool terminou = false;
  const Conexao carga = ao_terminar_carga(shell->get()->vista(), terminou);
  ASSERT_TRUE(esperar([&] { return terminou; }));
  if (std::string_view(fase) == "gravar") {
    EXPECT_EQ(
        js(shell->get()->vista(),
           "localStorage.setItem('quorvel.teste', 'guardado ✓'); return localStorage.length;"),
        1);
  } else {
    EXPECT_EQ(js(shell->get()->vista(), "return localStorage.getItem('quorvel.teste');"),
              "guardado ✓");
  }
}

TEST(Armazenamento, SobreviveAoReinicio) {
  for (const char* fase : {"gravar", "ler"})
    ASSERT_TRUE(teste::rodar_fase("Armazenamento.Fase", "QUORVEL_SHELL_FASE", fase));
}

}  // namespace
}  // namespace quorvel::shell
