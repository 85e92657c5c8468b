// One run of a window showing the minimal page, either in a bare web view (a custom scheme serving
// the same two files, nothing else) or through the shell (--shell). The bare view draws the way the
// program does (--nua: no GPU compositor, the document viewer's cache) or with the engine's
// defaults (--nua-padrao: the GPU compositor, the browser's cache), which cost its web process the
// GL set-up and the layers' buffers that the program does not pay: only the first is like for like
// with the program. Prints the time from BENCH_INICIO_NS (set by the runner just before starting
// it) to the page's first script, the PSS of the whole process tree (UI, web and network
// processes) a second later and, for the shell, the round trip of an empty command. With --ficar it
// prints nothing and stays open until it is killed: the bare windows beside which
// bench/e2e/lado_a_lado.sh measures the program.
#include "desktop/context/manifesto.hpp"
#include "shell/glib.hpp"
#include "shell/shell.hpp"
#include "tabela_bench.hpp"

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

using namespace quorvel;

double agora_ms_desde_inicio() {
  const char* inicio = std::getenv("BENCH_INICIO_NS");
  const auto agora = std::chrono::duration_cast<std::chrono::nanoseconds>(
                         std::chrono::system_clock::now().time_since_epoch())
                         .count();
  return inicio ? static_cast<double>(agora - std::atoll(inicio)) / 1e6 : 0.0;
}

// Sum of Pss over this process and all its descendants, in KiB.
long pss_da_arvore() {
  std::set<long> arvore = {static_cast<long>(getpid())};
  for (bool mudou = true; mudou;) {
    mudou = false;
    for (const auto& e : std::filesystem::directory_iterator("/proc")) {
      const auto nome = e.path().filename().string();
      if (nome.find_first_not_of("0123456789") != std::string::npos) continue;
      std::ifstream stat(e.path() / "stat");
      std::string linha;
      std::getline(stat, linha);
      const auto fim = linha.rfind(')');
      if (fim == std::string::npos) continue;
      std::istringstream resto(linha.substr(fim + 2));
      char estado;
      long pai;
      resto >> estado >> pai;
      if (arvore.contains(pai) && arvore.insert(std::stol(nome)).second) mudou = true;
    }
  }
  long total = 0;
  for (long pid : arvore) {
    std::ifstream smaps("/proc/" + std::to_string(pid) + "/smaps_rollup");
    for (std::string linha; std::getline(smaps, linha);)
      if (linha.starts_with("Pss:")) total += std::atol(linha.c_str() + 4);
  }
  return total;
}

// The page calls the empty command 1,000 times in a row, each after the last
// resolved: the gap between two arrivals is one whole round trip (page to
// native, the answer back, the promise resolved, the next call sent). The
// page's own clock is too coarse for it.
struct Despachante : shell::Despachante {
  std::vector<std::chrono::steady_clock::time_point> chegadas;
  void despachar(shell::Comando, shell::Retorno r) override {
    chegadas.push_back(std::chrono::steady_clock::now());
    std::move(r).responder(nullptr);
  }
};

void servir_nua(WebKitURISchemeRequest* pedido, gpointer) {
  const auto& tabela = teste::tabela_bench();
  std::string caminho = webkit_uri_scheme_request_get_path(pedido);
  if (caminho == "/") caminho = "/index.html";
  auto corpo = tabela.procurar(caminho);
  if (!corpo) corpo = "";
  shell::Bytes bytes(g_bytes_new(corpo->data(), corpo->size()));
  shell::Objeto<GInputStream> fluxo(g_memory_input_stream_new_from_bytes(bytes.get()));
  webkit_uri_scheme_request_finish(pedido, fluxo.get(), static_cast<gint64>(corpo->size()),
                                   caminho.ends_with(".js") ? "text/javascript" : "text/html");
}

struct Medida {
  double primeiro_script = 0;
  bool pronto = false;
};

void ao_titulo(WebKitWebView* vista, GParamSpec*, gpointer dados) {
  auto& m = *static_cast<Medida*>(dados);
  if (!m.pronto && std::string_view(webkit_web_view_get_title(vista)) == "pronto") {
    m.primeiro_script = agora_ms_desde_inicio();
    m.pronto = true;
  }
}

void esperar(const std::function<bool()>& pronto) {
  while (!pronto()) g_main_context_iteration(nullptr, TRUE);
}

void depois_de(int ms) {
  bool fim = false;
  g_timeout_add(
      static_cast<guint>(ms),
      [](gpointer d) -> gboolean {
        *static_cast<bool*>(d) = true;
        return G_SOURCE_REMOVE;
      },
      &fim);
  esperar([&] { return fim; });
}

std::string rodar_js(WebKitWebView* vista, const char* corpo) {
  std::string resultado;
  bool pronto = false;
  webkit_web_view_call_async_javascript_function(
      vista, corpo, -1, nullptr, nullptr, nullptr, nullptr, shell::ao_concluir,
      shell::conclusao([&](GObject* fonte, GAsyncResult* res) {
        shell::Objeto<JSCValue> v(webkit_web_view_call_async_javascript_function_finish(
            WEBKIT_WEB_VIEW(fonte), res, nullptr));
        resultado = v ? shell::Texto(jsc_value_to_string(v.get())).get() : "erro";
        pronto = true;
      }));
  esperar([&] { return pronto; });
  return resultado;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string_view modo = argc > 1 ? argv[1] : "--nua";
  const bool com_shell = modo == "--shell";
  const bool ficar = argc > 2 && std::string_view(argv[2]) == "--ficar";
  gtk_init(&argc, &argv);
  Medida medida;
  Despachante despachante;
  std::unique_ptr<shell::Shell> janela_shell;
  WebKitWebView* vista = nullptr;
  auto manifesto = contexto::manifesto(&teste::tabela_bench());
  if (com_shell) {
    manifesto.shell.janela.visivel = true;
    janela_shell = std::move(*shell::Shell::criar(manifesto.shell, despachante));
    vista = janela_shell->vista();
  } else {
    auto* janela = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_default_size(GTK_WINDOW(janela), 256, 560);
    auto* contexto = webkit_web_context_get_default();
    webkit_web_context_register_uri_scheme(contexto, "bench", servir_nua, nullptr, nullptr);
    if (modo == "--nua-padrao") {
      vista = WEBKIT_WEB_VIEW(webkit_web_view_new());
    } else {
      // The two settings of the program's view (shell/janela.cpp, shell/esquema.cpp)
      // that decide how it draws and what it caches.
      webkit_web_context_set_cache_model(contexto, WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER);
      shell::Objeto<WebKitSettings> ajustes(webkit_settings_new_with_settings(
          "hardware-acceleration-policy", WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER, nullptr));
      vista = WEBKIT_WEB_VIEW(webkit_web_view_new_with_settings(ajustes.get()));
    }
    gtk_container_add(GTK_CONTAINER(janela), GTK_WIDGET(vista));
    webkit_web_view_load_uri(vista, "bench://localhost/");
    gtk_widget_show_all(janela);
  }
  if (ficar)
    for (;;) g_main_context_iteration(nullptr, TRUE);
  g_signal_connect(vista, "notify::title", G_CALLBACK(ao_titulo), &medida);
  esperar([&] { return medida.pronto; });
  depois_de(1000);
  std::printf("primeiro_script_ms %.1f\npss_kib %ld\n", medida.primeiro_script, pss_da_arvore());
  if (com_shell) {
    rodar_js(vista, "for (let i = 0; i <= 1000; i++) await shell.invoke('vazio', {}); return 0;");
    std::vector<double> ms;
    for (std::size_t i = 1; i < despachante.chegadas.size(); ++i)
      ms.push_back(std::chrono::duration<double, std::milli>(despachante.chegadas[i] -
                                                             despachante.chegadas[i - 1])
                       .count());
    std::sort(ms.begin(), ms.end());
    std::printf("ida_e_volta_mediana_ms %.3f\nida_e_volta_p99_ms %.3f\n", ms[ms.size() / 2],
                ms[ms.size() * 99 / 100]);
  }
  std::fflush(stdout);
  return 0;
}
