#include "desktop/hyprland.hpp"

#include "core/base/json.hpp"
#include "shell/glib.hpp"
#include "shell/tarefa.hpp"

#include <gio/gio.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>

namespace quorvel::desktop::hyprland {

using janela::Area;

namespace {

double numero(const json::Valor& objeto, const char* chave, double padrao = 0) {
  const auto achado = objeto.find(chave);
  return achado != objeto.end() && achado->is_number() ? achado->get<double>() : padrao;
}

// Truncation toward zero into the whole numbers that `hyprctl` reads; NaN is 0
// and values beyond the range stop at its ends.
std::int64_t inteiro(double v) {
  if (std::isnan(v)) return 0;
  constexpr double menor = static_cast<double>(std::numeric_limits<std::int64_t>::min());
  constexpr double maior = static_cast<double>(std::numeric_limits<std::int64_t>::max());
  if (v <= menor) return std::numeric_limits<std::int64_t>::min();
  if (v >= maior) return std::numeric_limits<std::int64_t>::max();
  return static_cast<std::int64_t>(v);
}

// One `hyprctl` run: the child, the cancel that its time limit fires, and what
// to do with its output. Owned by the pending read of its output, and freed
// once that read has completed.
struct Execucao {
  shell::Objeto<GSubprocess> processo;
  shell::Objeto<GCancellable> cancelar{g_cancellable_new()};
  shell::Fonte prazo;
  std::function<void(std::optional<std::string>)> fim;
};

void terminou(Execucao& execucao, GObject* fonte, GAsyncResult* resultado) {
  execucao.prazo.reset();
  GBytes* saida_bruta = nullptr;
  GError* erro_bruto = nullptr;
  g_subprocess_communicate_finish(G_SUBPROCESS(fonte), resultado, &saida_bruta, nullptr,
                                  &erro_bruto);
  shell::Bytes saida(saida_bruta);
  shell::Erro erro(erro_bruto);
  if (!execucao.fim) return;
  if (erro || !saida) return execucao.fim(std::nullopt);
  gsize tamanho = 0;
  const auto* bytes = static_cast<const char*>(g_bytes_get_data(saida.get(), &tamanho));
  execucao.fim(std::string(bytes ? bytes : "", tamanho));
}

// The docking task: two passes of the five commands, the first 40 ms after the
// show, the second 200 ms after the first ended. Shared by the callbacks of
// its steps, one after the other.
struct Atracagem {
  std::string alvo;
  int passo = 0;
  shell::Fonte espera;  // the delay before a pass
};

constexpr int comandos_por_passada = 5;
constexpr int passadas = 2;
constexpr std::chrono::milliseconds atraso[passadas] = {std::chrono::milliseconds(40),
                                                        std::chrono::milliseconds(200)};

std::vector<std::string> comando_de_atracagem(int i, const std::string& alvo) {
  const std::string c(classe);
  switch (i) {
    case 0:
      return {"dispatch", "setprop", c, "rounding", "0"};
    case 1:
      return {"dispatch", "setprop", c, "border_size", "0"};
    case 2:
      return {"dispatch", "setprop", c, "no_shadow", "1"};
    case 3:
      return {"dispatch", "setprop", c, "opaque", "1"};
    default:
      return {"dispatch", "movewindowpixel", alvo};
  }
}

void seguir(std::shared_ptr<Atracagem> a) {
  if (a->passo == comandos_por_passada * passadas) return;
  auto executar = [a] {
    hyprctl(comando_de_atracagem(a->passo % comandos_por_passada, a->alvo),
            [a](std::optional<std::string>) {
              ++a->passo;
              seguir(a);
            });
  };
  if (a->passo % comandos_por_passada != 0) return executar();
  a->espera = shell::depois(atraso[a->passo / comandos_por_passada], std::move(executar));
}

}  // namespace

bool ativo() { return g_getenv("HYPRLAND_INSTANCE_SIGNATURE") != nullptr; }

std::optional<Area> area_focada(std::string_view resposta) {
  const auto lista = json::analisar(resposta);
  if (!lista || !lista->is_array() || lista->empty()) return std::nullopt;
  const auto monitor = std::ranges::find_if(*lista, [](const json::Valor& m) {
    return m.is_object() && m.contains("focused") && m["focused"].is_boolean() &&
           m["focused"].get<bool>();
  });
  if (monitor == lista->end()) return std::nullopt;
  const auto& m = *monitor;
  const double escala = std::max(numero(m, "scale", janela::escala_minima), janela::escala_minima);
  const auto reservado = m.find("reserved");
  if (reservado == m.end() || !reservado->is_array() || reservado->size() < 4) return std::nullopt;
  double r[4];
  for (std::size_t i = 0; i < 4; ++i)
    r[i] = (*reservado)[i].is_number() ? (*reservado)[i].get<double>() : 0;
  // A monitor turned by a quarter (odd transforms) swaps its sides.
  const auto transformacao = m.find("transform");
  const bool girado =
      transformacao != m.end() && transformacao->is_number_integer() &&
      (transformacao->is_number_unsigned() ? transformacao->get<std::uint64_t>() % 2 == 1
                                           : transformacao->get<std::int64_t>() % 2 == 1);
  const double largura_m = numero(m, girado ? "height" : "width");
  const double altura_m = numero(m, girado ? "width" : "height");
  // Position and margins are taken as they come; only the size is in physical pixels.
  return Area{numero(m, "x") + r[0], numero(m, "y") + r[1], largura_m / escala - r[0] - r[2],
              altura_m / escala - r[1] - r[3]};
}

void consultar_area(std::function<void(std::optional<Area>)> pronta) {
  hyprctl({"monitors", "-j"}, [pronta = std::move(pronta)](std::optional<std::string> saida) {
    pronta(saida ? area_focada(*saida) : std::nullopt);
  });
}

std::string alvo_encostar(const Area& area) {
  const auto x = inteiro(area.x + area.largura - janela::largura);
  const auto y = inteiro(area.y + area.altura - std::min(area.altura, janela::altura_maxima));
  return "exact " + std::to_string(x) + " " + std::to_string(y) + "," + std::string(classe);
}

void encostar(const Area& area) {
  seguir(std::make_shared<Atracagem>(Atracagem{.alvo = alvo_encostar(area)}));
}

void hyprctl(std::vector<std::string> argumentos,
             std::function<void(std::optional<std::string>)> fim) {
  std::vector<const char*> argv{"hyprctl"};
  for (const auto& a : argumentos) argv.push_back(a.c_str());
  argv.push_back(nullptr);
  GError* erro_bruto = nullptr;
  auto execucao = std::make_unique<Execucao>();
  execucao->fim = std::move(fim);
  execucao->processo.reset(
      g_subprocess_newv(argv.data(),
                        static_cast<GSubprocessFlags>(G_SUBPROCESS_FLAGS_STDOUT_PIPE |
                                                      G_SUBPROCESS_FLAGS_STDERR_SILENCE),
                        &erro_bruto));
  shell::Erro erro(erro_bruto);
  if (!execucao->processo) {
    if (execucao->fim) execucao->fim(std::nullopt);
    return;
  }
  // A hung `hyprctl` is ended at the limit; its read then fails as cancelled.
  execucao->prazo = shell::depois(limite_hyprctl, [e = execucao.get()] {
    g_cancellable_cancel(e->cancelar.get());
    g_subprocess_force_exit(e->processo.get());
  });
  auto* processo = execucao->processo.get();
  auto* cancelar = execucao->cancelar.get();
  g_subprocess_communicate_async(
      processo, nullptr, cancelar, shell::ao_concluir,
      shell::conclusao([execucao = std::move(execucao)](GObject* fonte, GAsyncResult* resultado) {
        terminou(*execucao, fonte, resultado);
      }));
}

}  // namespace quorvel::desktop::hyprland
