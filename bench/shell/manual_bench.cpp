// The manual mode's change of language in the program's own engine: the real
// page in the shell's web view (drawn the way the program draws), its tree of
// 300 and of 2,000 links, each change beside a bare insertion of the same
// nodes, measured by bench/web/manual_medida.js as the chromium bench does.
// The page's rows are kept out of layout while out of view (content-visibility
// in manual.css); beside the page as it is, the same page with that taken
// away through its style sheet, the two alternating. First it shows that the
// rows' containment changes nothing on screen: the same pictures, scroll
// heights and focus with it and without it, at the top, in the middle and at
// the end of the tree, after arrow keys walked the focus down, after a fold
// and after a search of the page's text (window.find).
// Run by bench/shell/manual.sh; bench_manual [LINKS...] (300 2000 unless given).
#include "desktop/context/manifesto.hpp"
#include "shell/glib.hpp"
#include "shell/shell.hpp"
#include "tabela_ativos.hpp"
#include "tests/apoio/pagina_real.hpp"

#include <cairo.h>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace {

using namespace quorvel;
using shell::Json;

constexpr int rodadas = 5;

// The native side as far as the manual mode's tree needs it.
struct NativoFalso : shell::Despachante {
  Json arvore = Json::object();
  void despachar(shell::Comando c, shell::Retorno r) override {
    if (c.nome == "arvore") return std::move(r).responder(arvore);
    if (c.nome != "estado_app") return std::move(r).responder(nullptr);
    std::move(r).responder(teste::estado_app_falso(true));
  }
};

std::string ler_arquivo(const char* caminho) {
  std::ifstream f(caminho);
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
}

// The shared measuring script, then `corpo`, in the page.
Json na_pagina(WebKitWebView* vista, const std::string& corpo) {
  static const std::string medida = ler_arquivo(QUORVEL_BENCH_WEB "/manual_medida.js");
  return teste::js(vista, medida + "\n" + corpo);
}

// What takes the rows' containment away, and gives it back.
constexpr const char* SEM_CONTENCAO = R"(
  const folha = [...document.styleSheets].find((s) => s.href && s.href.endsWith("/manual.css"));
  const conter = (sim) => {
    if (sim) { for (let k = folha.cssRules.length - 1; k >= 0; k--)
                 if (folha.cssRules[k].cssText.includes("visible !important")) folha.deleteRule(k); }
    else folha.insertRule(".px-ar { content-visibility: visible !important; }", folha.cssRules.length);
  };
  const quadro = () => new Promise((ok) => requestAnimationFrame(() => requestAnimationFrame(() => setTimeout(ok))));
)";

// The page loaded again.
bool carregar(WebKitWebView* vista) {
  return teste::esperar_carga(vista, [vista] { webkit_web_view_reload(vista); });
}

// How far two pictures differ: the largest difference of one colour channel
// (0 to 255) and how many pixels differ by more than a rounding of the
// blending (2); none when their sizes differ.
struct Diferenca {
  int maior = 0;
  long pixels = 0;
};
std::optional<Diferenca> diferenca(cairo_surface_t* a, cairo_surface_t* b) {
  if (!a || !b) return std::nullopt;
  cairo_surface_flush(a);
  cairo_surface_flush(b);
  const int largura = cairo_image_surface_get_width(a), altura = cairo_image_surface_get_height(a);
  const int passo = cairo_image_surface_get_stride(a);
  if (largura != cairo_image_surface_get_width(b) || altura != cairo_image_surface_get_height(b) ||
      passo != cairo_image_surface_get_stride(b))
    return std::nullopt;
  Diferenca d;
  for (int y = 0; y < altura; ++y) {
    const auto* pa = cairo_image_surface_get_data(a) + static_cast<std::size_t>(y) * passo;
    const auto* pb = cairo_image_surface_get_data(b) + static_cast<std::size_t>(y) * passo;
    for (int x = 0; x < largura * 4; x += 4) {
      int maior = 0;
      for (int c = 0; c < 4; ++c) maior = std::max(maior, std::abs(pa[x + c] - pb[x + c]));
      d.maior = std::max(d.maior, maior);
      d.pixels += maior > 2;
    }
  }
  return d;
}

// Each step leaves the tree in a state to look at: [name, script].
const std::vector<std::pair<const char*, const char*>> PASSOS = {
    {"topo", "corpo.scrollTop = 0;"},
    {"meio", "corpo.scrollTop = corpo.scrollHeight / 2;"},
    {"fim", "corpo.scrollTop = corpo.scrollHeight;"},
    {"setas", R"(corpo.scrollTop = 0; corpo.querySelector(".nav").focus();
                 for (let i = 0; i < 60; i++)
                   document.activeElement.dispatchEvent(new KeyboardEvent("keydown", { key: "ArrowDown", bubbles: true }));)"},
    {"dobra", R"(corpo.querySelector('.px-ar-p[data-chave="pa:6"]').click();)"},
    {"busca", R"(document.activeElement.blur(); corpo.scrollTop = 0;
                 window.achou = window.find(corpo.querySelectorAll(".px-ar-i .px-nm")[1500 % corpo.querySelectorAll(".px-ar-i").length].textContent);)"},
};

// How many times the engine's own search (a browser's Ctrl+F) finds `texto`
// in the page, rows out of view among them.
unsigned contar_no_motor(WebKitWebView* vista, const char* texto) {
  auto* busca = webkit_web_view_get_find_controller(vista);
  std::optional<unsigned> contagem;
  const shell::Conexao sinal(busca, "counted-matches",
                             G_CALLBACK(+[](WebKitFindController*, guint n, gpointer d) {
                               *static_cast<std::optional<unsigned>*>(d) = n;
                             }),
                             &contagem);
  webkit_find_controller_count_matches(busca, texto, WEBKIT_FIND_OPTIONS_CASE_INSENSITIVE, 100000);
  teste::esperar([&] { return contagem.has_value(); });
  return contagem.value_or(0);
}

// The pictures and the state after each step, with the containment or without it.
struct Vista {
  std::vector<teste::Foto> imagens;
  std::vector<std::string> estados;
};

Vista percorrer(WebKitWebView* vista, bool conter) {
  na_pagina(vista, "localStorage.removeItem('quorvel.arvore_fechadas'); return null;");
  carregar(vista);
  na_pagina(vista, R"(
    const ate = (ok) => new Promise((fim) => { const t = setInterval(() => { if (ok()) { clearInterval(t); fim(); } }, 10); });
    await ate(() => document.querySelectorAll(".px-ar").length > 100);
    return null;)");
  Vista v;
  for (const auto& [nome, passo] : PASSOS) {
    const auto estado = na_pagina(
        vista, std::string(SEM_CONTENCAO) + "conter(" + (conter ? "true" : "false") + ");\n" +
                   "const corpo = document.getElementById('mn-corpo');\n" + passo + R"(
      await quadro();
      const a = document.activeElement;
      return [corpo.scrollTop, corpo.scrollHeight, a && a.getAttribute("data-chave"),
              window.achou ?? null, String(getSelection())].join(" | ");)");
    v.estados.push_back(std::string(nome) + ": " + estado.get<std::string>());
    v.imagens.push_back(teste::foto(vista));
  }
  v.estados.push_back("achados de \"projeto\" pela busca do motor: " +
                      std::to_string(contar_no_motor(vista, "projeto")));
  return v;
}

double mediana(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

}  // namespace

int main(int argc, char** argv) {
  gtk_init(&argc, &argv);
  // A steady caret: a blinking one would change the pictures compared below.
  g_object_set(gtk_settings_get_default(), "gtk-cursor-blink", FALSE, nullptr);
  std::vector<int> tamanhos;
  for (int i = 1; i < argc; ++i) tamanhos.push_back(std::atoi(argv[i]));
  if (tamanhos.empty()) tamanhos = {300, 2000};
  auto manifesto = contexto::manifesto(&contexto::tabela_ativos());
  NativoFalso nativo;
  auto criado = shell::Shell::criar(manifesto.shell, nativo);
  if (!criado) {
    std::fprintf(stderr, "%s\n", criado.error().c_str());
    return 1;
  }
  auto janela = std::move(*criado);
  auto* vista = janela->vista();
  janela->definir_zoom(0.85);
  janela->mostrar();
  teste::esperar([&] { return !webkit_web_view_is_loading(vista); });
  const auto suporte = na_pagina(vista, R"(
    localStorage.setItem("quorvel.modo", "manual");
    localStorage.setItem("quorvel.modo_pastas", "arvore");
    localStorage.setItem("quorvel.idioma", "pt");
    return [navigator.userAgent, CSS.supports("content-visibility", "auto")];)");
  std::printf("motor: %s; content-visibility: auto %s\n", suporte[0].get<std::string>().c_str(),
              suporte[1].get<bool>() ? "suportado" : "NÃO suportado");

  for (int links : tamanhos) {
    nativo.arvore = na_pagina(vista, "return arvore(" + std::to_string(links) + ");");
    // Nothing on screen changes with the rows' containment.
    const auto com = percorrer(vista, true);
    const auto sem = percorrer(vista, false);
    std::printf("%d links: %s (com contenção), %s (sem)\n", links, com.estados.back().c_str(),
                sem.estados.back().c_str());
    for (std::size_t i = 0; i < PASSOS.size(); ++i) {
      const auto d = diferenca(com.imagens[i].get(), sem.imagens[i].get());
      const bool mesma = d && d->pixels == 0 && com.estados[i] == sem.estados[i];
      std::printf(
          "%d links, %s: %s (cor: diferença máxima %d/255, %ld pixels além de 2)\n"
          "  com contenção %s\n  sem contenção %s\n",
          links, PASSOS[i].first, mesma ? "a mesma tela" : "DIFERENTE", d ? d->maior : 255,
          d ? d->pixels : -1L, com.estados[i].c_str(), sem.estados[i].c_str());
    }
    // The change of language, alternating with the containment and without it.
    carregar(vista);
    std::vector<double> pagina[2], nua[2];
    for (int r = 0; r < rodadas * 2; ++r) {
      const bool conter = r % 2 == 0;
      const auto medidas = na_pagina(
          vista, std::string(SEM_CONTENCAO) + "conter(" + (conter ? "true" : "false") + R"();
        await quadro();
        const m = await medirNaPagina([["idioma", "en"], ["idioma", "pt"]]);
        conter(true);
        return m;)");
      for (const auto& m : medidas) {
        pagina[conter].push_back(m["ms"].get<double>());
        nua[conter].push_back(m["criar"].get<double>() + m["inserir"].get<double>());
      }
    }
    for (const bool conter : {true, false}) {
      const double p = mediana(pagina[conter]), n = mediana(nua[conter]);
      std::printf(
          "%d links, troca de idioma na árvore, %s: %.2f ms; inserção nua dos mesmos nós "
          "%.2f ms; página/nua %.2f×\n",
          links, conter ? "com contenção das linhas" : "sem contenção", p, n, p / n);
    }
    std::printf("%d links: troca de idioma com contenção / sem: %.2f×\n", links,
                mediana(pagina[true]) / mediana(pagina[false]));
    std::fflush(stdout);
  }
  return 0;
}
