/*
 * Helpers that let tests drive a real WebKit view under X11. Every wait goes through `esperar`,
 * which turns the default GLib main loop until a condition holds; `girar`, `esperar_carga`, `js`,
 * `foto` and `OutraJanela` build on it. The async WebKit calls keep their result in state shared
 * with the completion callback, so a completion that arrives after a timed-out wait still writes
 * to live memory. The X11 helpers inject keys through XTest and read focus and window state on
 * GDK's connection, or on a connection of their own. Other helpers stop the engine's page
 * processes, set up a temporary HOME and XDG tree, and rerun this test binary for one phase.
 */
#include "tests/apoio/pagina_real.hpp"

#include "shell/glib.hpp"

#include <X11/XKBlib.h>
#include <X11/extensions/XTest.h>
#include <gdk/gdkx.h>
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <unistd.h>
#include <webkit2/webkit2.h>

#include <csignal>
#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>
#include <utility>

namespace quorvel::teste {

using namespace std::chrono_literals;
using shell::Erro;
using shell::Objeto;
using shell::Texto;

// The condition is checked once before any loop turn, so a condition that already holds returns at
// once without dispatching anything.
bool esperar(const std::function<bool()>& pronto, std::chrono::milliseconds limite) {
  const auto fim = std::chrono::steady_clock::now() + limite;
  // A tick that keeps the loop turning while nothing else happens.
  shell::Fonte tique(g_timeout_source_new(5));
  g_source_set_callback(
      tique.get(), [](gpointer) -> gboolean { return G_SOURCE_CONTINUE; }, nullptr, nullptr);
  // With the tick attached, each blocking iteration wakes within about 5 ms even when nothing else
  // fires, so the deadline is checked often enough.
  g_source_attach(tique.get(), nullptr);
  bool ok = pronto();
  while (!ok && std::chrono::steady_clock::now() < fim) {
    g_main_context_iteration(nullptr, TRUE);
    ok = pronto();
  }
  return ok;
}

void girar(std::chrono::milliseconds tempo) {
  // The condition never holds, so this returns only after `tempo` has passed, with everything that
  // came in meanwhile dispatched.
  esperar([] { return false; }, tempo);
}

bool esperar_carga(WebKitWebView* vista, const std::function<void()>& iniciar) {
  bool terminou = false;
  // The handler is connected before `iniciar` runs, so a load that finishes inside `iniciar` still
  // sets `terminou`.
  const shell::Conexao sinal(vista, "load-changed",
                             G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent e, gpointer d) {
                               if (e == WEBKIT_LOAD_FINISHED) *static_cast<bool*>(d) = true;
                             }),
                             &terminou);
  iniciar();
  // This uses the default 20 s limit, so a load that never finishes makes it return false.
  return esperar([&] { return terminou; });
}

// Runs an async function body in the page's own world and gives its result as JSON.
shell::Json js(WebKitWebView* vista, const std::string& corpo) {
  struct Estado {
    bool pronto = false;
    std::string resultado, erro;
  };
  // Shared with the completion, which may come after a wait that gave up.
  auto estado = std::make_shared<Estado>();
  const std::string funcao =
      "return JSON.stringify(await (async () => {" + corpo + "})()) ?? 'null';";
  webkit_web_view_call_async_javascript_function(
      vista, funcao.c_str(), -1, nullptr, nullptr, nullptr, nullptr, shell::ao_concluir,
      shell::conclusao([estado](GObject* fonte, GAsyncResult* r) {
        GError* bruto = nullptr;
        Objeto<JSCValue> valor(webkit_web_view_call_async_javascript_function_finish(
            WEBKIT_WEB_VIEW(fonte), r, &bruto));
        Erro erro(bruto);
        if (erro)
          estado->erro = erro->message;
        else
          estado->resultado = Texto(jsc_value_to_string(valor.get())).get();
        estado->pronto = true;
      }));
  // On a timeout both expectations record the failure, the empty result is parsed as null, and the
  // shared state lets the late completion land safely.
  EXPECT_TRUE(esperar([&] { return estado->pronto; }, 60s)) << corpo;
  EXPECT_EQ(estado->erro, "") << corpo;
  return shell::Json::parse(estado->resultado.empty() ? "null" : estado->resultado);
}

Foto foto(WebKitWebView* vista) {
  struct Estado {
    bool pronto = false;
    Foto superficie;
  };
  // Shared with the completion, which may come after a wait that gave up.
  auto estado = std::make_shared<Estado>();
  webkit_web_view_get_snapshot(vista, WEBKIT_SNAPSHOT_REGION_VISIBLE, WEBKIT_SNAPSHOT_OPTIONS_NONE,
                               nullptr, shell::ao_concluir,
                               shell::conclusao([estado](GObject* fonte, GAsyncResult* r) {
                                 // No GError is collected, so a failed snapshot leaves
                                 // `superficie` null and the caller gets an empty Foto.
                                 estado->superficie.reset(webkit_web_view_get_snapshot_finish(
                                     WEBKIT_WEB_VIEW(fonte), r, nullptr));
                                 estado->pronto = true;
                               }));
  EXPECT_TRUE(esperar([&] { return estado->pronto; }));
  // The surface is moved out of the shared state. A completion that arrives after this fills only
  // the shared copy.
  return std::move(estado->superficie);
}

// This opens a second connection to the display that GDK uses, so this window's events come here
// and never reach GTK's queue.
OutraJanela::OutraJanela() : x_(XOpenDisplay(gdk_display_get_name(gdk_display_get_default()))) {
  if (!x_) {
    ADD_FAILURE() << "a outra janela não abriu a tela";
    return;
  }
  janela_ = XCreateSimpleWindow(x_, DefaultRootWindow(x_), 0, 0, 200, 100, 0, 0, 0);
  XWMHints dicas{};
  // With the input hint set to True, a window manager is asked to give this window the keyboard
  // focus.
  dicas.flags = InputHint;
  dicas.input = True;
  XSetWMHints(x_, janela_, &dicas);
  XSelectInput(x_, janela_, KeyPressMask | StructureNotifyMask);
  XMapWindow(x_, janela_);
  // A window manager maps it once it has framed it.
  bool mapeada = false;
  EXPECT_TRUE(esperar([&] {
    XEvent e{};
    // Only this window's structure events are drained, without blocking. `mapeada` keeps its value
    // across loop turns, so a MapNotify that comes after other notifications is still caught.
    while (XCheckWindowEvent(x_, janela_, StructureNotifyMask, &e))
      mapeada = mapeada || e.type == MapNotify;
    return mapeada;
  })) << "a outra janela não foi mostrada";
}

OutraJanela::~OutraJanela() {
  if (!x_) return;
  XDestroyWindow(x_, janela_);
  XCloseDisplay(x_);
}

bool OutraJanela::focada() const {
  if (!x_) return false;
  Window foco = None;
  int volta = 0;
  XGetInputFocus(x_, &foco, &volta);
  return foco == janela_;
}

int OutraJanela::teclas() {
  // Each call drains the queued KeyPress events into `teclas_`, so the count builds up across
  // calls.
  XEvent e{};
  while (x_ && XCheckWindowEvent(x_, janela_, KeyPressMask, &e)) ++teclas_;
  return teclas_;
}

PaginaParada::PaginaParada() {
  namespace fs = std::filesystem;
  // Entries that are not processes have no readable `stat` file, so getline fails on them and they
  // are skipped.
  for (const auto& entrada : fs::directory_iterator("/proc")) {
    std::ifstream arquivo(entrada.path() / "stat");
    std::string linha;
    if (!std::getline(arquivo, linha)) continue;
    // The name can hold spaces or ')', so it is cut between the first '(' and the last ')'. For
    // example, "812 (WebKitWebProces) S 700 …" gives state "S", parent 700 and pid 812.
    const auto abre = linha.find('('), fecha = linha.rfind(')');
    if (abre == std::string::npos || fecha == std::string::npos) continue;
    std::istringstream resto(linha.substr(fecha + 1));
    std::string estado;
    pid_t pai = 0;
    resto >> estado >> pai;
    if (pai == getpid() && linha.substr(abre + 1, fecha - abre - 1) == "WebKitWebProces")
      processos_.push_back(std::stoi(linha.substr(0, abre)));
  }
  for (const auto p : processos_) kill(p, SIGSTOP);
}

void PaginaParada::soltar() {
  // The list is emptied here, so the destructor's call after an explicit `soltar` resumes nothing
  // twice.
  for (const auto p : std::exchange(processos_, {})) kill(p, SIGCONT);
}

shell::Json estado_app_falso(bool conectado) {
  const auto se_conectado = [&](const char* valor) {
    return conectado ? shell::Json(valor) : shell::Json();
  };
  return {{"conectado", conectado},
          {"apelido", se_conectado("ana")},
          {"nome_chave", se_conectado("Notebook de casa")},
          {"pode_escrever", conectado},
          {"pode_excluir", conectado},
          {"pode_notas", conectado},
          {"pode_pacotes", conectado},
          {"pode_pacotes_escrever", conectado},
          {"tem_ia", true},
          {"ia", "desligada"},
          {"erro_ia", nullptr},
          {"atalho_ok", true},
          {"conexao", conectado ? shell::Json(1) : shell::Json()}};
}

void AmbienteDeJanela::SetUp() {
  namespace fs = std::filesystem;
  // A child run by `rodar_fase` finds the parent's folder already exported and reuses it without
  // removing it. Otherwise, with prefix "t" and pid 4242, the folder is `<tmp>/t-4242` and is
  // removed in TearDown.
  if (const char* herdada = g_getenv(herdada_.c_str())) {
    raiz_ = herdada;
  } else {
    raiz_ = fs::temp_directory_path() / (prefixo_ + "-" + std::to_string(getpid()));
    remover_ = true;
  }
  for (auto [var, sub] : {std::pair{"HOME", "home"},
                          {"XDG_DATA_HOME", "dados"},
                          {"XDG_CACHE_HOME", "cache"},
                          {"XDG_CONFIG_HOME", "config"},
                          {"XDG_RUNTIME_DIR", "run"}}) {
    fs::create_directories(raiz_ / sub);
    g_setenv(var, (raiz_ / sub).c_str(), TRUE);
  }
  // XDG runtime directories must be 0700, owner only.
  fs::permissions(raiz_ / "run", fs::perms::owner_all);
  g_setenv(herdada_.c_str(), raiz_.c_str(), TRUE);
  // GTK is initialised only after the variables are set, so it and WebKit see the temporary HOME
  // and XDG folders.
  ASSERT_TRUE(gtk_init_check(nullptr, nullptr)) << "sem display: rode sob xvfb-run";
}

void AmbienteDeJanela::TearDown() {
  if (remover_) std::filesystem::remove_all(raiz_);
}

testing::AssertionResult rodar_fase(const std::string& filtro, const char* variavel,
                                    const char* fase) {
  const std::string argumento = "--gtest_filter=" + filtro;
  // `/proc/self/exe` reruns this same test binary.
  const char* argv[] = {"/proc/self/exe", argumento.c_str(), nullptr};
  gchar** env = g_environ_setenv(g_get_environ(), variavel, fase, TRUE);
  char* bruta = nullptr;
  gint status = 0;
  GError* erro_bruto = nullptr;
  // Only the child's stdout is captured. With no stderr pointer, the child's stderr goes to this
  // process's stderr.
  const bool ok = g_spawn_sync(nullptr, const_cast<char**>(argv), env, G_SPAWN_DEFAULT, nullptr,
                               nullptr, &bruta, nullptr, &status, &erro_bruto);
  g_strfreev(env);
  Texto saida(bruta);
  Erro erro(erro_bruto);
  if (!ok) return testing::AssertionFailure() << erro->message;
  // A non-zero exit or a death by signal fails, and the captured output is attached.
  if (!g_spawn_check_wait_status(status, nullptr))
    return testing::AssertionFailure() << fase << ":\n" << (saida ? saida.get() : "");
  return testing::AssertionSuccess();
}

void tecla_real(unsigned simbolo, std::initializer_list<unsigned> modificadores,
                std::chrono::milliseconds segurar, Soltura soltura) {
  auto* x = gdk_x11_display_get_xdisplay(gdk_display_get_default());
  const auto apertar = [x](unsigned s, bool abaixo) {
    XTestFakeKeyEvent(x, XKeysymToKeycode(x, s), abaixo, CurrentTime);
  };
  const auto soltar_modificadores = [&] {
    for (auto m = std::rbegin(modificadores); m != std::rend(modificadores); ++m)
      apertar(*m, false);
  };
  // The server's own repeat, which a key held in a test depends on.
  std::chrono::milliseconds intervalo{};
  // A held key checks that the server auto-repeats and that its repeat delay is shorter than the
  // hold. For example, a 660 ms delay passes a 1000 ms hold.
  if (segurar > segurar.zero()) {
    unsigned atraso = 0, ms = 0;
    XKeyboardState teclado{};
    XGetKeyboardControl(x, &teclado);
    EXPECT_TRUE(teclado.global_auto_repeat == AutoRepeatModeOn &&
                XkbGetAutoRepeatRate(x, XkbUseCoreKbd, &atraso, &ms) &&
                std::chrono::milliseconds(atraso) < segurar)
        << "o servidor não repete uma tecla segurada por " << segurar.count() << " ms (repetição "
        << teclado.global_auto_repeat << ", atraso " << atraso << " ms)";
    intervalo = std::chrono::milliseconds(ms);
  }
  for (const auto m : modificadores) apertar(m, true);
  apertar(simbolo, true);
  if (segurar > segurar.zero()) {
    // The press is flushed so it reaches the server before the wait. Otherwise it would stay in
    // Xlib's buffer and no hold would happen.
    XFlush(x);
    girar(segurar);
  }
  if (soltura == Soltura::modificadores) {
    soltar_modificadores();
    XFlush(x);
    // For example, a 40 ms repeat interval waits 120 ms, during which repeats arrive without
    // modifiers. When the key was not held, `intervalo` is zero and this waits for nothing.
    girar(3 * intervalo);
  }
  apertar(simbolo, false);
  if (soltura == Soltura::tecla) soltar_modificadores();
  // XSync returns only after the server has handled every fake event, which puts the resulting
  // events in the queue.
  XSync(x, False);
}

bool foco_fora_de(GtkWindow* escondida) {
  auto* tela = gdk_display_get_default();
  auto* x = gdk_x11_display_get_xdisplay(tela);
  Window foco = None;
  int volta = 0;
  XGetInputFocus(x, &foco, &volta);
  if (foco == None) return false;
  // With PointerRoot the keys follow the pointer and are not dropped.
  if (foco == PointerRoot) return true;
  // A window may go while it is read.
  gdk_x11_display_error_trap_push(tela);
  XWindowAttributes a{};
  bool fora = XGetWindowAttributes(x, foco, &a) && a.map_state == IsViewable;
  // The walk goes from the hidden window's X window up to the root. If the focus is that window or
  // any ancestor, such as a window manager's frame, the answer is false.
  for (Window w = GDK_WINDOW_XID(gtk_widget_get_window(GTK_WIDGET(escondida)));
       fora && w != DefaultRootWindow(x);) {
    fora = w != foco;
    Window raiz = 0, pai = 0;
    Window* filhos = nullptr;
    unsigned n = 0;
    // A failed query ends the walk and keeps the answer found so far.
    if (!XQueryTree(x, w, &raiz, &pai, &filhos, &n)) break;
    if (filhos) XFree(filhos);
    w = pai;
  }
  gdk_x11_display_error_trap_pop_ignored(tela);
  return fora;
}

int sobrepostas_mostradas() {
  auto* tela = gdk_display_get_default();
  auto* x = gdk_x11_display_get_xdisplay(tela);
  Window raiz = 0, pai = 0;
  Window* filhos = nullptr;
  unsigned n = 0;
  int achadas = 0;
  // A window may go while it is read.
  gdk_x11_display_error_trap_push(tela);
  if (XQueryTree(x, DefaultRootWindow(x), &raiz, &pai, &filhos, &n)) {
    for (unsigned i = 0; i < n; ++i) {
      XWindowAttributes a{};
      // Only direct children of the root that GDK knows on this display count, and only when they
      // are override-redirect, viewable and InputOutput.
      if (gdk_x11_window_lookup_for_display(tela, filhos[i]) &&
          XGetWindowAttributes(x, filhos[i], &a) && a.override_redirect &&
          a.map_state == IsViewable && a.c_class == InputOutput)
        ++achadas;
    }
    XFree(filhos);
  }
  gdk_x11_display_error_trap_pop_ignored(tela);
  return achadas;
}

}  // namespace quorvel::teste
