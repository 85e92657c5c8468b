// The round trip of `estado_app` from the page through the shell's bridge and
// the program's dispatcher (decoding, the state read where the command
// arrives, the reply), next to the shell's empty command answered on the spot.
// The page calls each 1,000 times in a row, each after the last resolved; the
// gap between two arrivals at the dispatcher is one whole round trip.
// Run under a display: xvfb-run -a bench/desktop/bench_estado_app
#include "desktop/aplicacao.hpp"
#include "desktop/comandos.hpp"
#include "desktop/context/manifesto.hpp"
#include "desktop/estado.hpp"
#include "shell/shell.hpp"
#include "tabela_bench.hpp"
#include "tests/apoio/pagina_real.hpp"

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

namespace {

using namespace quorvel;
using Relogio = std::chrono::steady_clock;

// Notes each arrival, answers "vazio" at once and hands everything else to the
// program's dispatcher.
struct Medidor : shell::Despachante {
  desktop::Comandos& comandos;
  std::vector<Relogio::time_point> chegadas;

  explicit Medidor(desktop::Comandos& c) : comandos(c) {}
  void despachar(shell::Comando comando, shell::Retorno retorno) override {
    chegadas.push_back(Relogio::now());
    if (comando.nome == "vazio") return std::move(retorno).responder(nullptr);
    comandos.despachar(std::move(comando), std::move(retorno));
  }
};

void medir(WebKitWebView* vista, Medidor& medidor, const std::string& nome) {
  // A first round warms up the worker threads and the page's code paths.
  for (int rodada = 0; rodada < 2; ++rodada) {
    medidor.chegadas.clear();
    teste::js(vista,
              "for (let i = 0; i <= 1000; i++) await shell.invoke('" + nome + "', {}); return 0;");
  }
  std::vector<double> ms;
  for (std::size_t i = 1; i < medidor.chegadas.size(); ++i)
    ms.push_back(
        std::chrono::duration<double, std::milli>(medidor.chegadas[i] - medidor.chegadas[i - 1])
            .count());
  std::sort(ms.begin(), ms.end());
  std::printf("%-10s ida e volta de %zu chamadas: p50 %.3f ms, p99 %.3f ms\n", nome.c_str(),
              ms.size(), ms[ms.size() / 2], ms[ms.size() * 99 / 100]);
}

}  // namespace

int main(int argc, char** argv) {
  gtk_init(&argc, &argv);
  desktop::Estado estado;
  desktop::Comandos comandos;
  Medidor medidor(comandos);
  auto manifesto = contexto::manifesto(&teste::tabela_bench());
  auto criado = shell::Shell::criar(manifesto.shell, medidor);
  if (!criado) {
    std::fprintf(stderr, "%s\n", criado.error().c_str());
    return 1;
  }
  auto janela = std::move(*criado);
  comandos.ligar(desktop::Aplicacao{estado, *janela});
  teste::esperar([&] { return !webkit_web_view_is_loading(janela->vista()); });
  medir(janela->vista(), medidor, "vazio");
  medir(janela->vista(), medidor, "estado_app");
  std::fflush(stdout);
  return 0;
}
