// The page's own files in the real shell and web engine, shown at the
// window's zoom: the policy holds on both screens in both visual sets, the
// frame fits the window, a tree row's hidden meta leaves nothing on screen,
// the window shown again marks the focus in the search field alone and moves
// it there only as it shows, a state read that hides the focused control of
// the connect screen moves the focus to the key field, the sign-out question
// answered by real keys signs out whatever lands between them, keys typed
// around a show while the page is held reach it as typed, and what the page
// stores survives a restart. Pictures of each screen go to capturas/ in
// the working folder.
#include "desktop/context/manifesto.hpp"
#include "shell/atalho.hpp"
#include "shell/janela.hpp"
#include "shell/shell.hpp"
#include "tabela_ativos.hpp"
#include "tests/apoio/pagina_real.hpp"

#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <cairo.h>
#include <gdk/gdkx.h>
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace quorvel::web {
namespace {

namespace fs = std::filesystem;
using teste::esperar;
using teste::esperar_carga;
using teste::foto;
using teste::js;

const auto* const ambiente = testing::AddGlobalTestEnvironment(
    new teste::AmbienteDeJanela("pagina-teste", "QUORVEL_PAGINA_RAIZ"));

// A small account for the folder view: blocks, rows of every kind, a tree.
constexpr const char* ARVORE = R"({
  "pastas": [
    {"id": 1, "pai": null, "nome": "Trabalho"}, {"id": 2, "pai": 1, "nome": "Relatórios"},
    {"id": 3, "pai": 2, "nome": "2024"}, {"id": 4, "nome": "Receitas de família"},
    {"id": 5, "nome": "Viagens"}, {"id": 6, "pai": 5, "nome": "Japão"}, {"id": 7, "pai": 5, "nome": "Chile"},
    {"id": 8, "pai": 5, "nome": "Portugal"}, {"id": 9, "nome": "Vazia"}],
  "itens": [
    {"id": "l1", "t": "link", "nome": "Documentação do projeto", "url": "https://docs.exemplo.org/guia"},
    {"id": "n2", "t": "nota", "nome": "Lista de compras", "d": "2024-03-06"},
    {"id": "p3", "t": "pdf", "nome": "Relatório anual 2024.pdf", "tam": 1572864, "d": "2024-01-02", "pasta": 3},
    {"id": "i4", "t": "img", "nome": "mapa.png", "tam": 204800, "d": "2024-02-11", "pasta": 6},
    {"id": "l5", "t": "link", "nome": "Passagens", "url": "https://www.voos.exemplo/", "pasta": 5},
    {"id": "n6", "t": "nota", "nome": "Bolo de laranja", "d": "2023-12-24", "pasta": 4},
    {"id": "l7", "t": "link", "nome": "Painel", "url": "https://painel.exemplo/", "pasta": 1}],
  "uso": 1777664, "limite": 104857600, "max_niveis": 3})";

// Two own packages, and what the first one holds.
constexpr const char* PACOTES = R"([
  {"identificador": "ana.viagens", "descricao": "Roteiros e passagens", "links": 2, "notas": 0,
   "arquivos": 0, "sistema": false, "com_pastas": false},
  {"identificador": "ana.trabalho", "descricao": null, "links": 3, "notas": 2, "arquivos": 1,
   "sistema": false, "com_pastas": true}])";
constexpr const char* PACOTE =
    R"({"identificador": "ana.viagens", "descricao": "Roteiros e passagens",
  "sistema": false, "com_pastas": false, "notas": 0, "arquivos": 0, "links": 2, "favoritos": [
  {"titulo": "Passagens", "url": "https://www.voos.exemplo/", "pasta": "Viagens"},
  {"titulo": "Hotéis em Lisboa", "url": "https://hoteis.exemplo/lisboa", "pasta": null}]})";

// The native side as far as these screens need it: the connection state, and
// null for the commands the page sends without waiting.
class NativoFalso : public shell::Despachante {
 public:
  bool conectado = false;
  bool tem_ia = true;
  std::string arvore = ARVORE;
  // Commands whose answers wait in `seguros` until `soltar`.
  std::set<std::string> segurar;
  std::vector<std::pair<std::string, shell::Retorno>> seguros;
  int saidas = 0;  // the sign-outs asked for

  void despachar(shell::Comando c, shell::Retorno r) override {
    if (c.nome == "desconectar") ++saidas;
    if (segurar.contains(c.nome)) {
      seguros.emplace_back(c.nome, std::move(r));
      return;
    }
    responder(c.nome, std::move(r));
  }

  void soltar() {
    auto lista = std::exchange(seguros, {});
    for (auto& [nome, r] : lista) responder(nome, std::move(r));
  }

 private:
  void responder(const std::string& nome, shell::Retorno r) {
    if (nome == "arvore") return std::move(r).responder(json::Valor::parse(arvore));
    if (nome == "pacotes") return std::move(r).responder(json::Valor::parse(PACOTES));
    if (nome == "pacote") return std::move(r).responder(json::Valor::parse(PACOTE));
    if (nome != "estado_app") return std::move(r).responder(nullptr);
    auto estado = teste::estado_app_falso(conectado);
    estado["tem_ia"] = tem_ia;
    std::move(r).responder(std::move(estado));
  }
};

// Every script run in the page below may wait for a condition with `ate`, and
// with `assentar` for the animations and transitions under way to end (the
// endless ones aside), however slowly the machine draws.
const std::string ATE = std::string(teste::ATE) +
                        "const assentar = () => Promise.all(document.getAnimations()"
                        ".filter((a) => a.effect?.getComputedTiming().endTime !== Infinity)"
                        ".map((a) => a.finished.catch(() => {})));\n";

// Why the engine ended the page's process, in words.
const char* motivo(WebKitWebProcessTerminationReason m) {
  switch (m) {
    case WEBKIT_WEB_PROCESS_CRASHED:
      return "quebrou";
    case WEBKIT_WEB_PROCESS_EXCEEDED_MEMORY_LIMIT:
      return "passou do limite de memória";
    case WEBKIT_WEB_PROCESS_TERMINATED_BY_API:
      return "encerrado pela API";
  }
  return "motivo desconhecido";
}

// The visible part of the view as a PNG file.
void capturar(WebKitWebView* vista, const fs::path& arquivo) {
  const auto superficie = foto(vista);
  ASSERT_NE(superficie, nullptr);
  fs::create_directories(arquivo.parent_path());
  EXPECT_EQ(cairo_surface_write_to_png(superficie.get(), arquivo.c_str()), CAIRO_STATUS_SUCCESS);
}

// How many pixels differ between two pictures of the same size inside the
// rectangle [x0, x1) × [y0, y1).
int pixels_diferentes(cairo_surface_t* a, cairo_surface_t* b, int x0, int y0, int x1, int y1) {
  cairo_surface_flush(a);
  cairo_surface_flush(b);
  const int passo = cairo_image_surface_get_stride(a);
  const auto* pa = cairo_image_surface_get_data(a);
  const auto* pb = cairo_image_surface_get_data(b);
  int diferentes = 0;
  for (int y = y0; y < y1; ++y)
    for (int x = x0; x < x1; ++x) {
      const auto i = static_cast<std::size_t>(y) * passo + static_cast<std::size_t>(x) * 4;
      if (std::memcmp(pa + i, pb + i, 4) != 0) ++diferentes;
    }
  return diferentes;
}

class PaginaReal : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    manifesto_ =
        std::make_unique<contexto::Manifesto>(contexto::manifesto(&contexto::tabela_ativos()));
    nativo_ = std::make_unique<NativoFalso>();
    auto criado = shell::Shell::criar(manifesto_->shell, *nativo_);
    ASSERT_TRUE(criado.has_value()) << criado.error();
    shell_ = std::move(*criado);
    // Every violation of the policy is noted from the document's start on.
    auto* conteudo = webkit_web_view_get_user_content_manager(shell_->vista());
    auto* script = webkit_user_script_new(
        "window.__violacoes = []; document.addEventListener('securitypolicyviolation', "
        "(e) => __violacoes.push(e.violatedDirective + ' ' + e.blockedURI), true);",
        WEBKIT_USER_CONTENT_INJECT_TOP_FRAME, WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr,
        nullptr);
    webkit_user_content_manager_add_script(conteudo, script);
    webkit_user_script_unref(script);
    // A call that the page's process takes with it when it ends answers only
    // "Unsupported result type": the test says what happened.
    g_signal_connect(shell_->vista(), "web-process-terminated",
                     G_CALLBACK(+[](WebKitWebView*, WebKitWebProcessTerminationReason m, gpointer) {
                       processo_terminou_ = motivo(m);
                     }),
                     nullptr);
    shell_->definir_zoom(0.85);
    shell_->mostrar();
    EXPECT_TRUE(esperar_carga(shell_->vista(), [] {
      webkit_web_view_load_uri(shell_->vista(), (shell_->origem() + "/").c_str());
    }));
  }
  static void TearDownTestSuite() {
    shell_.reset();
    nativo_.reset();
    manifesto_.reset();
  }

  static json::Valor pagina(const std::string& corpo) {
    auto r = js(shell_->vista(), ATE + corpo);
    EXPECT_EQ(processo_terminou_, "") << "o processo da página terminou";
    return r;
  }

  // Stores the page's choices under "quorvel.", Portuguese among them, and
  // loads the page again with them.
  static void recarregar_com(
      std::initializer_list<std::pair<std::string_view, std::string_view>> escolhas) {
    std::string corpo = "localStorage.setItem('quorvel.idioma', 'pt');";
    for (const auto& [chave, valor] : escolhas)
      corpo += "localStorage.setItem('quorvel." + std::string(chave) + "', '" + std::string(valor) +
               "');";
    pagina(corpo + "return null;");
    EXPECT_TRUE(esperar_carga(shell_->vista(), [] { webkit_web_view_reload(shell_->vista()); }));
  }

  static inline std::unique_ptr<contexto::Manifesto> manifesto_;
  static inline std::unique_ptr<NativoFalso> nativo_;
  static inline std::unique_ptr<shell::Shell> shell_;
  static inline std::string processo_terminou_;
};

TEST_F(PaginaReal, AsDuasTelasNosDoisConjuntosSemViolarAPolitica) {
  struct Caso {
    const char* visual;
    bool conectado;
    const char* tela;
    const char* fundo_barra;  // the title bar's surface in the set
  };
  const Caso casos[] = {
      {"matrix", false, "tela-chave", "rgb(8, 20, 12)"},
      {"matrix", true, "tela-principal", "rgb(8, 20, 12)"},
      {"claro", false, "tela-chave", "rgb(255, 255, 255)"},
      {"claro", true, "tela-principal", "rgb(255, 255, 255)"},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(std::string(c.visual) + " " + c.tela);
    nativo_->conectado = c.conectado;
    recarregar_com({{"visual", c.visual}});
    const std::string seletor = "#" + std::string(c.tela) + ":not([hidden])";
    const auto r = pagina(R"(
      await ate(() => document.querySelector(")" +
                          seletor + R"("));
      const cab = document.querySelector("nav.cab");
      return {
        violacoes: window.__violacoes,
        visual: document.documentElement.dataset.visual,
        idioma: typeof t === "function" ? document.documentElement.lang : null,
        barra: getComputedStyle(document.querySelector(".barra-titulo")).backgroundColor,
        largura: document.documentElement.clientWidth,
        rolaAPagina: document.documentElement.scrollHeight > document.documentElement.clientHeight,
        cabecalhoCabe: cab.scrollWidth <= cab.clientWidth,
      };
    )");
    EXPECT_EQ(r["violacoes"], json::Valor::array());
    EXPECT_EQ(r["visual"], c.visual);
    EXPECT_EQ(r["idioma"], "pt-BR");
    EXPECT_EQ(r["barra"], c.fundo_barra);
    // 256 window pixels at a zoom of 0.85.
    EXPECT_NEAR(r["largura"].get<double>(), 301, 1);
    EXPECT_EQ(r["rolaAPagina"], false);
    if (c.conectado) {
      EXPECT_EQ(r["cabecalhoCabe"], true);
    }
    capturar(shell_->vista(),
             fs::path("capturas") / (std::string(c.tela) + "-" + c.visual + ".png"));
  }
}

TEST_F(PaginaReal, AsPastasEmBlocosEEmArvoreNosDoisConjuntos) {
  nativo_->conectado = true;
  for (const char* visual : {"matrix", "claro"})
    for (const char* modo : {"blocos", "arvore"}) {
      SCOPED_TRACE(std::string(visual) + " " + modo);
      recarregar_com({{"modo", "manual"}, {"visual", visual}, {"modo_pastas", modo}});
      const auto r = pagina(R"(
        await ate(() => document.querySelector("#mn-corpo .px-cab"));
        const corpo = document.querySelector("#mn-corpo");
        const blocos = [...document.querySelectorAll(".px-bl")].map((b) => b.getBoundingClientRect().top);
        return {
          violacoes: window.__violacoes,
          linhas: document.querySelectorAll(".px-ar").length,
          porLinha: blocos.filter((y) => y === blocos[0]).length,
          cabe: corpo.scrollWidth <= corpo.clientWidth,
        };
      )");
      EXPECT_EQ(r["violacoes"], json::Valor::array());
      EXPECT_EQ(r["cabe"], true);
      if (std::string_view(modo) == "blocos") {
        EXPECT_EQ(r["porLinha"], 2);
      } else {
        EXPECT_EQ(r["linhas"], 16);  // nine folders and seven items
      }
      capturar(shell_->vista(),
               fs::path("capturas") / ("manual-" + std::string(modo) + "-" + visual + ".png"));
    }
  nativo_->conectado = false;
}

TEST_F(PaginaReal, MenuFormularioPerguntaAvisoEPacotesNosDoisConjuntos) {
  nativo_->conectado = true;
  for (const char* visual : {"matrix", "claro"}) {
    SCOPED_TRACE(visual);
    recarregar_com({{"modo", "manual"}, {"modo_pastas", "blocos"}, {"visual", visual}});
    const auto quadro = [&](const std::string& passo, const std::string& nome) {
      auto r = pagina(passo);
      capturar(shell_->vista(), fs::path("capturas") / ("manual-" + nome + "-" + visual + ".png"));
      return r;
    };
    const auto menu = quadro(R"js(
      await ate(() => document.querySelector("#mn-corpo .px-cab"));
      const toast = getComputedStyle(document.querySelector("#mn-toast")).pointerEvents;
      const bloco = document.querySelector('[data-chave="px:5"]');
      bloco.dispatchEvent(new MouseEvent("contextmenu", { bubbles: true, cancelable: true, clientX: 290, clientY: 200 }));
      const m = document.querySelector(".px-ctx").getBoundingClientRect();
      const a = document.querySelector("#manual").getBoundingClientRect();
      return { toast, dentro: m.right <= a.right - 3 && m.left >= a.left + 3, largura: m.width };)js",
                             "menu");
    EXPECT_EQ(menu["toast"], "none");  // a hidden toast lets clicks through
    EXPECT_EQ(menu["dentro"], true);
    EXPECT_GE(menu["largura"].get<double>(), 170);

    const auto form = quadro(R"js(
      document.querySelector(".px-ctx button:nth-of-type(3)").click();
      await ate(() => document.querySelector("#mn-modal .mn-form"));
      const caixa = document.querySelector("#mn-modal .mn-caixa").getBoundingClientRect();
      const campo = document.querySelector("#mn-modal input").getBoundingClientRect();
      return { cabe: campo.right <= caixa.right, titulo: document.querySelector(".mn-caixa-t").textContent };)js",
                             "formulario");
    EXPECT_EQ(form["cabe"], true);
    EXPECT_EQ(form["titulo"], "Adicionar favorito");

    const auto toast = quadro(R"js(
      document.querySelector("#mn-modal .mn-x").click();
      document.querySelector('[data-chave="px:9"] + .px-mais').click();
      [...document.querySelectorAll(".px-ctx button")].find((b) => b.textContent === "Renomear").click();
      await ate(() => document.querySelector("#mn-modal input"));
      document.querySelector("#mn-modal input").value = "Vazia";
      document.querySelector("#mn-modal form").requestSubmit();
      await ate(() => document.querySelector("#mn-toast.visivel"));
      await assentar();
      return { toast: getComputedStyle(document.querySelector("#mn-toast")).pointerEvents };)js",
                              "aviso");
    EXPECT_NE(toast["toast"], "none");

    const auto pergunta = quadro(R"js(
      document.querySelector('[data-chave="px:9"] + .px-mais').click();
      [...document.querySelectorAll(".px-ctx button")].find((b) => b.textContent === "Excluir pasta").click();
      await ate(() => document.querySelector("#mn-modal .mn-caixa.perigo"));
      const estilo = (s) => getComputedStyle(document.querySelector(s));
      return { borda: estilo("#mn-modal .mn-caixa").borderTopColor, perigo: estilo("#mn-modal .mn-bt-perigo").backgroundColor,
               pergunta: estilo("#mn-modal .mn-pergunta").color };)js",
                                 "pergunta");
    EXPECT_EQ(pergunta["borda"], pergunta["perigo"]);
    EXPECT_EQ(pergunta["pergunta"], pergunta["perigo"]);

    const auto pacotes = quadro(R"js(
      document.querySelector("#mn-modal .mn-bt").click();
      document.querySelector("[data-aba=pacotes]").click();
      await ate(() => document.querySelector('[data-chave="pk:ana.viagens"]'));
      document.querySelector('[data-chave="pk:ana.viagens"]').click();
      await ate(() => document.querySelector(".mn-link-a"));
      await assentar();
      return { violacoes: window.__violacoes, links: document.querySelectorAll(".mn-link-a").length,
               cabe: document.querySelector("#mn-corpo").scrollWidth <= document.querySelector("#mn-corpo").clientWidth };)js",
                                "pacotes");
    EXPECT_EQ(pacotes["violacoes"], json::Valor::array());
    EXPECT_EQ(pacotes["links"], 2);
    EXPECT_EQ(pacotes["cabe"], true);
  }
  nativo_->conectado = false;
}

// Deep in the tree, an item's meta that does not fit beside its name wraps
// onto a line of its own that stays hidden: nothing of it shows, also at the
// window's zoom, where the row's clip falls between pixels. The metas begin
// with tall letters, and the rows fall on several fractions of a pixel.
TEST_F(PaginaReal, NaArvoreFundaAMetaQueNaoCabeNaoApareceNaTela) {
  nativo_->conectado = true;
  json::Valor itens = json::Valor::array();
  for (int i = 1; i <= 12; ++i)
    itens.push_back({{"id", "l" + std::to_string(i)},
                     {"t", "link"},
                     {"nome", "Adubo " + std::to_string(i)},
                     {"url", "https://blog.lido.exemplo/" + std::to_string(i)},
                     {"pasta", 3}});
  const auto pastas = json::Valor::parse(R"([{"id": 1, "pai": null, "nome": "Casa"},
    {"id": 2, "pai": 1, "nome": "Varanda"}, {"id": 3, "pai": 2, "nome": "Horta"}])");
  nativo_->arvore = json::Valor{{"pastas", pastas}, {"itens", itens}, {"max_niveis", 3}}.dump();
  recarregar_com({{"modo", "manual"}, {"visual", "matrix"}, {"modo_pastas", "arvore"}});
  // The rows in view whose meta wrapped, as [left, top, right, bottom] in CSS pixels.
  const auto r = pagina(R"(
    await ate(() => document.querySelector(".px-arvore"));
    await assentar();
    const linhas = [...document.querySelectorAll(".px-ar-i")].filter((l) => {
      const [nm, mt] = [".px-nm", ".px-mt"].map((s) => l.querySelector(s).getBoundingClientRect());
      return mt.top > nm.top && l.getBoundingClientRect().bottom <= innerHeight;
    });
    return { largura: innerWidth, linhas: linhas.map((l) => {
      const r = l.getBoundingClientRect();
      return [r.left, r.top, r.right, r.bottom];
    }) };)");
  ASSERT_GE(r["linhas"].size(), 8u) << r.dump();
  const auto com = foto(shell_->vista());
  pagina(R"(
    for (const mt of document.querySelectorAll(".px-ar-i .px-mt")) mt.style.visibility = "hidden";
    await new Promise((fim) => requestAnimationFrame(() => requestAnimationFrame(fim)));
    return null;)");
  const auto sem = foto(shell_->vista());
  ASSERT_NE(com, nullptr);
  ASSERT_NE(sem, nullptr);
  const double escala = cairo_image_surface_get_width(com.get()) / r["largura"].get<double>();
  for (const auto& l : r["linhas"]) {
    // Every window pixel the row touches.
    const auto antes = [&](std::size_t i) {
      return static_cast<int>(std::floor(l[i].get<double>() * escala));
    };
    const auto depois = [&](std::size_t i) {
      return static_cast<int>(std::ceil(l[i].get<double>() * escala));
    };
    EXPECT_EQ(pixels_diferentes(com.get(), sem.get(), antes(0), antes(1), depois(2), depois(3)), 0)
        << "a linha em " << l.dump();
  }
  nativo_->arvore = ARVORE;
  nativo_->conectado = false;
}

// The window hidden with a folder block focused and shown again, as the
// program shows it: the page hears of it at once, before the window has the
// keyboard. Afterwards the search field has the focus, and only it looks
// focused: the block does not keep the ring and glow of the focus beside it.
// That show moves the focus once: with a block focused again, the keyboard
// taken by another window and given back (a chooser closing, Alt+Tab) leaves
// the focus on the block.
TEST_F(PaginaReal, AJanelaMostradaDeNovoMarcaOFocoSoNoCampoDeBuscaUmaVez) {
  nativo_->conectado = true;
  recarregar_com({{"modo", "manual"}, {"visual", "matrix"}, {"modo_pastas", "blocos"}});
  const auto marca = R"(
    const bloco = getComputedStyle(document.querySelector('[data-chave="px:5"]'));
    return { foco: document.activeElement.id || document.activeElement.getAttribute("data-chave"),
             contorno: bloco.outlineStyle, sombra: bloco.boxShadow !== "none" };)";
  shell_->mostrar();
  ASSERT_TRUE(esperar([] { return pagina("return document.hasFocus();").get<bool>(); }));
  const auto antes = pagina(std::string(R"(
    await ate(() => document.querySelector('[data-chave="px:5"]'));
    document.querySelector('[data-chave="px:5"]').focus();
    await assentar();)") + marca);
  ASSERT_EQ(antes["foco"], "px:5") << antes.dump();
  EXPECT_EQ(antes["sombra"], true) << antes.dump();

  gtk_widget_hide(GTK_WIDGET(shell_->janela()));
  ASSERT_TRUE(esperar([] { return pagina("return !document.hasFocus();").get<bool>(); }));
  shell_->mostrar();
  shell_->emitir("janela-aberta");
  const auto depois = pagina(std::string(R"(
    await ate(() => document.hasFocus() && document.activeElement.id === "pedido");
    await new Promise((fim) => requestAnimationFrame(() => requestAnimationFrame(fim)));
    await assentar();)") + marca);
  capturar(shell_->vista(), fs::path("capturas") / "manual-mostrada-de-novo.png");
  EXPECT_EQ(depois["foco"], "pedido") << depois.dump();
  EXPECT_EQ(depois["contorno"], "none") << depois.dump();
  EXPECT_EQ(depois["sombra"], false) << depois.dump();

  pagina(R"(document.querySelector('[data-chave="px:5"]').focus(); return null;)");
  const shell::Unico<GtkWidget, gtk_widget_destroy> outra(gtk_window_new(GTK_WINDOW_TOPLEVEL));
  ASSERT_TRUE(esperar([&] {
    shell::apresentar(GTK_WINDOW(outra.get()));
    return pagina("return !document.hasFocus();").get<bool>();
  }));
  shell_->mostrar();
  const auto de_volta = pagina(std::string(R"(
    await ate(() => document.hasFocus());
    await new Promise((fim) => requestAnimationFrame(() => requestAnimationFrame(fim)));)") +
                               marca);
  EXPECT_EQ(de_volta["foco"], "px:5") << de_volta.dump();
  nativo_->conectado = false;
}

// The key change with the focus on its "Cancelar", and the account gone
// meanwhile: the state read hides that button and the focus goes to the key
// field. This engine still holds a control just hidden as the focused one,
// and lets the focus fall to nothing when it next draws; the browser of the
// page tests lets it fall at once, so only here does the check show.
TEST_F(PaginaReal, OCancelarDaTrocaEscondidoPelaLeituraDoEstadoDaOFocoAoCampo) {
  nativo_->conectado = true;
  recarregar_com({{"visual", "matrix"}});
  pagina("await ate(() => document.querySelector('#tela-principal:not([hidden])')); return null;");
  shell_->emitir("trocar-chave");
  pagina(R"(
    await ate(() => !document.querySelector("#tela-chave").hidden);
    document.querySelector("#cancelar-chave").focus();
    return null;)");
  nativo_->conectado = false;
  shell_->emitir("estado-mudou");
  const auto r = pagina(R"(
    await ate(() => document.querySelector("#cancelar-chave").hidden);
    return document.activeElement.id;)");
  EXPECT_EQ(r, "chave");
}

// The chooser of "+ arquivo" cancelled, as the shell's chooser answers: the
// hidden field that opened it goes with it. Left in the page, it was the last
// Tab stop, past the footer, with no focus to see, and its Enter opened the
// chooser again. A file that the shell refuses (here a name that is not
// UTF-8, which reached the page as an empty file) comes as a cancel too, and
// the page says why in its own words.
TEST_F(PaginaReal, OSeletorCanceladoNaoDeixaOCampoDoArquivoNaPagina) {
  nativo_->conectado = true;
  recarregar_com({{"modo", "manual"}, {"visual", "matrix"}, {"modo_pastas", "blocos"}});
  const auto seletor_aberto = [] {
    GtkWidget* achado = nullptr;
    const shell::Unico<GList, g_list_free> janelas(gtk_window_list_toplevels());
    for (auto* l = janelas.get(); l; l = l->next)
      if (GTK_IS_FILE_CHOOSER_DIALOG(l->data) && gtk_widget_get_visible(GTK_WIDGET(l->data)))
        achado = GTK_WIDGET(l->data);
    return achado;
  };
  const auto campos = R"(return document.querySelectorAll('input[type="file"]').length;)";
  pagina(R"(await ate(() => document.querySelector("#mn-corpo .px-acs")); return null;)");
  // A file field opens its chooser only on a person's act, which a script run
  // from here counts as until its first wait: the press comes before any.
  const auto abrir_seletor = [&] {
    pagina(R"(
      [...document.querySelectorAll("#mn-corpo .px-acs .px-btn")]
        .find((b) => b.textContent === "+ arquivo").click();
      return null;)");
    return esperar([&] { return seletor_aberto() != nullptr; });
  };
  ASSERT_TRUE(abrir_seletor());
  EXPECT_EQ(pagina(campos), 1);
  gtk_dialog_response(GTK_DIALOG(seletor_aberto()), GTK_RESPONSE_CANCEL);
  ASSERT_TRUE(esperar([&] { return seletor_aberto() == nullptr; }));
  EXPECT_TRUE(esperar([&] { return pagina(campos) == 0; }, std::chrono::seconds(5)))
      << pagina(campos).dump();

  const fs::path ilegivel = fs::path(g_get_home_dir()) / "relat\xf3rio.pdf";
  std::ofstream(ilegivel) << "%PDF-1.4";
  ASSERT_TRUE(abrir_seletor());
  auto* seletor = GTK_FILE_CHOOSER(seletor_aberto());
  gtk_file_chooser_select_filename(seletor, ilegivel.c_str());
  ASSERT_TRUE(esperar([&] {
    const shell::Texto escolhido(gtk_file_chooser_get_filename(seletor));
    return escolhido && fs::path(escolhido.get()) == ilegivel;
  }));
  gtk_dialog_response(GTK_DIALOG(seletor_aberto()), GTK_RESPONSE_ACCEPT);
  ASSERT_TRUE(esperar([&] { return seletor_aberto() == nullptr; }));
  EXPECT_EQ(pagina(R"(
    await ate(() => document.querySelector("#mn-toast.visivel"));
    return document.querySelector("#mn-toast").textContent;)"),
            "Não consigo ler o nome deste arquivo. Renomeie o arquivo e escolha de novo.");
  EXPECT_TRUE(esperar([&] { return pagina(campos) == 0; }, std::chrono::seconds(5)))
      << pagina(campos).dump();
  nativo_->conectado = false;
}

// A click of the first button at the page's point `ponto` ([x, y] in CSS pixels).
void clique_real(WebKitWebView* vista, const json::Valor& ponto) {
  gint ox = 0, oy = 0;
  gdk_window_get_origin(gtk_widget_get_window(GTK_WIDGET(vista)), &ox, &oy);
  const double zoom = webkit_web_view_get_zoom_level(vista);
  auto* x = gdk_x11_display_get_xdisplay(gdk_display_get_default());
  XTestFakeMotionEvent(x, -1, ox + static_cast<int>(std::lround(ponto[0].get<double>() * zoom)),
                       oy + static_cast<int>(std::lround(ponto[1].get<double>() * zoom)),
                       CurrentTime);
  XTestFakeButtonEvent(x, 1, True, CurrentTime);
  XTestFakeButtonEvent(x, 1, False, CurrentTime);
  XFlush(x);
}

// The sign-out question answered by real keys, Tab from the focused
// "Cancelar" to "Sair" and Enter a moment later, in the edition without the
// assistant, while what reaches the page behind the question lands around
// the keys: a state read (whose answer redraws the manual view) and the
// window shown again (a reload and a redraw), held by the native side and
// let go before the Tab, just after it, between the keys or after the Enter.
// Nothing of that takes the focus out of the question: every run signs out.
TEST_F(PaginaReal, ASaidaPerguntadaSaiComTabEEnterComoQueChegueEntreAsTeclas) {
  using namespace std::chrono_literals;
  nativo_->conectado = true;
  nativo_->tem_ia = false;
  recarregar_com({{"modo", "manual"}, {"visual", "matrix"}, {"modo_pastas", "blocos"}});
  shell_->mostrar();
  ASSERT_TRUE(esperar([] { return pagina("return document.hasFocus();").get<bool>(); }));
  enum Soltar { antes_do_tab, depois_do_tab, entre_as_teclas, depois_do_enter };
  const std::pair<Soltar, const char*> momentos[] = {{antes_do_tab, "antes do Tab"},
                                                     {depois_do_tab, "logo depois do Tab"},
                                                     {entre_as_teclas, "entre as teclas"},
                                                     {depois_do_enter, "depois do Enter"}};
  for (int volta = 1; volta <= 3; ++volta)
    for (const auto intervalo : {5ms, 60ms})
      for (const auto& [momento, nome] : momentos) {
        SCOPED_TRACE(std::to_string(volta) + "ª volta, " + nome + ", teclas a " +
                     std::to_string(intervalo.count()) + " ms");
        // The main screen with its listing, a folder block focused as after
        // reading it, and the footer's "sair" where the pointer will press it.
        const auto sair = pagina(R"(
        const bloco = () => document.querySelector('#mn-corpo [data-chave="px:5"]');
        await ate(() => !document.querySelector("#tela-principal").hidden &&
                        document.querySelector("#sair-caixa").hidden && bloco());
        bloco().focus();
        const r = document.querySelector("#sair").getBoundingClientRect();
        return [r.left + r.width / 2, r.top + r.height / 2];)");
        nativo_->segurar = {"estado_app", "arvore"};
        clique_real(shell_->vista(), sair);
        ASSERT_TRUE(
            esperar([] { return pagina("return document.activeElement.id;") == "sair-nao"; }));
        shell_->emitir("estado-mudou");
        shell_->emitir("janela-aberta");
        ASSERT_TRUE(esperar([] { return nativo_->seguros.size() >= 2; }));
        const int saidas = nativo_->saidas;
        const auto soltar_se = [&](Soltar agora) {
          if (agora == momento) nativo_->soltar();
        };
        soltar_se(antes_do_tab);
        teste::tecla_real(XK_Tab);
        soltar_se(depois_do_tab);
        teste::girar(intervalo / 2);
        soltar_se(entre_as_teclas);
        teste::girar(intervalo / 2);
        teste::tecla_real(XK_Return);
        soltar_se(depois_do_enter);
        nativo_->segurar.clear();
        nativo_->soltar();
        EXPECT_TRUE(esperar([&] { return nativo_->saidas > saidas; }, 5s))
            << pagina(R"(return { foco: document.activeElement.id,
                               pergunta: !document.querySelector("#sair-caixa").hidden };)")
                   .dump();
        // A run that failed with the question still open does not leave it to the next.
        pagina(R"(document.querySelector("#sair-caixa").hidden || fecharSair(); return null;)");
      }
  nativo_->tem_ia = true;
  nativo_->conectado = false;
}

// Keys typed around a show while the page is held, its process stopped as a
// busy machine holds it: letters typed in the manual mode's search field,
// the window hidden by the global shortcut, a key typed while it is hidden,
// the window shown by the shortcut, "XY" typed, and only then the page let
// go. The engine sends the page one key at a time, each once the page
// answered the one before, and the show's word overtook the keys still
// queued: the show's select-all took the field with the first letter alone,
// and the next ones replaced it. Now the select-all takes the field with
// every key typed before the hide, "XY" replaces it all, and the page hears
// every key typed while the window is shown, in order, and none typed while
// it is hidden. Also with nothing typed before the hide, and with the show's
// reload of the account answered after the keys (a new folder that the
// search finds shows it drawn).
TEST_F(PaginaReal, TeclasEmVoltaDeUmaMostraChegamTodasComAPaginaParada) {
  nativo_->conectado = true;
  recarregar_com({{"modo", "manual"}, {"visual", "matrix"}, {"modo_pastas", "blocos"}});
  auto* janela = GTK_WIDGET(shell_->janela());
  auto atalho = shell::AtalhoGlobal::registrar(
      gdk_display_get_default(),
      {.tecla = GDK_KEY_q, .modificadores = GDK_CONTROL_MASK | GDK_MOD1_MASK}, [janela] {
        if (gtk_widget_get_visible(janela)) return gtk_widget_hide(janela);
        shell::apresentar(GTK_WINDOW(janela));
        shell_->emitir_apos_teclas("janela-aberta");
      });
  ASSERT_TRUE(atalho.has_value()) << atalho.error();
  const auto alternar = [] { teste::tecla_real(GDK_KEY_q, {GDK_KEY_Control_L, GDK_KEY_Alt_L}); };
  shell_->mostrar();
  ASSERT_TRUE(esperar([] { return pagina("return document.hasFocus();").get<bool>(); }));
  pagina(R"(
    window.teclas = [];
    addEventListener("keydown", (e) => teclas.push(e.key), true);
    await ate(() => document.querySelector('#mn-corpo [data-chave="px:5"]'));
    return null;)");
  const std::string arvore = nativo_->arvore;
  struct Caso {
    const char* nome;
    std::vector<unsigned> antes;
    bool recarga_depois = false;
  };
  const Caso casos[] = {
      {"letras antes", {GDK_KEY_a, GDK_KEY_b, GDK_KEY_c, GDK_KEY_d, GDK_KEY_e, GDK_KEY_f}},
      {"nada antes", {}},
      {"letras antes, a recarga depois das teclas", {GDK_KEY_a, GDK_KEY_b, GDK_KEY_c}, true},
  };
  for (const auto& caso : casos) {
    SCOPED_TRACE(caso.nome);
    pagina(R"(
      const campo = document.getElementById("pedido");
      campo.value = "velho";
      campo.dispatchEvent(new Event("input"));
      campo.focus();
      campo.setSelectionRange(5, 5);
      teclas = [];
      return null;)");
    if (caso.recarga_depois) {
      nativo_->arvore = arvore;
      nativo_->arvore.insert(nativo_->arvore.find("{\"id\": 9"),
                             R"({"id": 10, "nome": "XY novo"}, )");
      nativo_->segurar = {"arvore"};
    }
    auto esperadas = json::Valor::array();
    {
      teste::PaginaParada parada;
      ASSERT_TRUE(parada.achada());
      for (const auto tecla : caso.antes) {
        teste::tecla_real(tecla);
        esperadas.push_back(std::string(1, static_cast<char>(tecla)));
      }
      alternar();
      ASSERT_TRUE(esperar([&] { return !gtk_widget_get_visible(janela); }));
      teste::tecla_real(GDK_KEY_z);
      alternar();
      ASSERT_TRUE(esperar([&] { return gtk_window_is_active(GTK_WINDOW(janela)) == TRUE; }));
      teste::tecla_real(GDK_KEY_X, {GDK_KEY_Shift_L});
      teste::tecla_real(GDK_KEY_Y, {GDK_KEY_Shift_L});
      // Every key is in the engine's hands before the page goes on.
      while (g_main_context_pending(nullptr)) g_main_context_iteration(nullptr, FALSE);
    }
    for (const char* tecla : {"Control", "Alt", "Shift", "X", "Shift", "Y"})
      esperadas.push_back(tecla);
    if (caso.recarga_depois) {
      pagina(R"(await ate(() => teclas.at(-1) === "Y"); return null;)");
      nativo_->segurar.clear();
      nativo_->soltar();
    }
    // The reload's answer drawn: the search finds the new folder.
    const std::string desenhada =
        caso.recarga_depois ? R"(document.querySelector('[data-chave="bp:10"]'))" : "true";
    const auto r = pagina("await ate(() => teclas.at(-1) === 'Y' && " + desenhada + R"();
      const campo = document.getElementById("pedido");
      return { valor: campo.value, selecao: [campo.selectionStart, campo.selectionEnd], teclas,
               foco: document.activeElement.id };)");
    ASSERT_TRUE(r.is_object());
    EXPECT_EQ(r["valor"], "XY") << r.dump();
    EXPECT_EQ(r["selecao"], json::Valor::array({2, 2})) << r.dump();
    EXPECT_EQ(r["foco"], "pedido") << r.dump();
    EXPECT_EQ(r["teclas"], esperadas) << r.dump();
  }
  nativo_->arvore = arvore;
  nativo_->conectado = false;
}

// Runs only inside the child processes that the restart test starts.
TEST(ArmazenamentoDaPagina, Fase) {
  const char* fase = g_getenv("QUORVEL_PAGINA_FASE");
  if (!fase) GTEST_SKIP() << "só dentro do teste de reinício";
  const auto manifesto = contexto::manifesto(&contexto::tabela_ativos());
  NativoFalso nativo;
  auto criado = shell::Shell::criar(manifesto.shell, nativo);
  ASSERT_TRUE(criado.has_value()) << criado.error();
  auto* vista = (*criado)->vista();
  // The shell starts loading its start page as it is created.
  ASSERT_TRUE(esperar_carga(vista, [] {}));
  js(vista,
     ATE + "await ate(() => document.querySelector('#tela-chave:not([hidden])')); return null;");
  if (std::string_view(fase) == "gravar") {
    js(vista, R"(
      document.querySelector("[data-visual-set=claro]").click();
      document.querySelector("[data-modo-set=arvore]").click();
      definirIdioma("en");
      return null;)");
  } else {
    EXPECT_EQ(
        js(vista,
           R"(return [document.documentElement.dataset.visual, document.documentElement.dataset.modo,
                                   document.documentElement.lang];)"),
        json::Valor::parse(R"(["claro", "arvore", "en"])"));
  }
}

// The two runs get folders of their own: this process's page storage reaches
// the disk a little after its writes, and must not land between them.
TEST(ArmazenamentoDaPagina, SobreviveAoReinicio) {
  const std::string raiz = g_getenv("QUORVEL_PAGINA_RAIZ");
  const fs::path propria = fs::path(raiz) / "reinicio";
  fs::remove_all(propria);
  g_setenv("QUORVEL_PAGINA_RAIZ", propria.c_str(), TRUE);
  for (const char* fase : {"gravar", "ler"})
    EXPECT_TRUE(teste::rodar_fase("ArmazenamentoDaPagina.Fase", "QUORVEL_PAGINA_FASE", fase));
  g_setenv("QUORVEL_PAGINA_RAIZ", raiz.c_str(), TRUE);
}

}  // namespace
}  // namespace quorvel::web
