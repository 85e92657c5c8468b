#include "desktop/motor.hpp"

#include "desktop/aplicacao.hpp"
#include "desktop/estado.hpp"
#include "quorvel/configuracao.hpp"

#include <glib.h>

#include <cstdlib>
#include <system_error>
#include <utility>

namespace quorvel::desktop {
namespace {

namespace fs = std::filesystem;

// The same engine's client: every start draws a new key.
bool mesmo_cliente(const llm::ClienteIa& a, const llm::ClienteIa& b) {
  return a.chave() == b.chave() && a.base() == b.base();
}

// Takes the assistant's chat client away when it is still `cliente`, so that a
// client handed over by a later start stays.
void tirar_cliente(const Aplicacao& app, const llm::ClienteIa& cliente) {
  auto a = app.estado.assistente.travar();
  if (*a && (*a)->ia && mesmo_cliente(*(*a)->ia, cliente)) (*a)->ia.reset();
}

bool arquivo_existe(const fs::path& caminho) {
  std::error_code ec;
  return fs::is_regular_file(caminho, ec);
}

// A development build may fall back on its own source tree; a release build
// never looks at the build machine's folders.
std::optional<fs::path> na_fonte([[maybe_unused]] const fs::path& relativo) {
#ifdef QUORVEL_PASTA_FONTE
  return fs::path(QUORVEL_PASTA_FONTE) / relativo;
#else
  return std::nullopt;
#endif
}

fs::path caminho_llama(const AjustesMotor& ajustes) {
  std::optional<fs::path> candidato;
  if (ajustes.recursos) candidato = *ajustes.recursos / "llama" / "llama-server";
  if (candidato && arquivo_existe(*candidato)) return *candidato;
  if (auto fonte = na_fonte(fs::path("..") / "sidecars" / "linux-x64" / "llama-server"))
    return *fonte;
  // Named in the start's error: where the server belongs.
  return candidato.value_or(fs::path());
}

fs::path caminho_modelo(const AjustesMotor& ajustes) {
  if (const char* valor = std::getenv(variavel_modelo); valor && llm::texto_utf8(valor) == valor)
    return fs::path(valor);
  std::optional<fs::path> candidato;
  if (ajustes.dados) candidato = *ajustes.dados / "models" / arquivo_modelo;
  if (candidato && arquivo_existe(*candidato)) return *candidato;
  if (auto fonte = na_fonte(fs::path("..") / "models" / arquivo_modelo)) return *fonte;
  return candidato.value_or(fs::path());
}

}  // namespace

// ---- Background tasks ----

bool Tarefas::lancar(std::function<void(std::stop_token)> tarefa) {
  std::lock_guard trava(trava_);
  if (encerrado_) return false;
  std::erase_if(tarefas_, [](const Tarefa& t) { return t.acabou->load(); });
  auto acabou = std::make_shared<std::atomic<bool>>(false);
  try {
    tarefas_.push_back({std::jthread([tarefa = std::move(tarefa), acabou](std::stop_token parar) {
                          tarefa(parar);
                          acabou->store(true);
                        }),
                        acabou});
  } catch (const std::system_error&) {
    return false;
  }
  return true;
}

void Tarefas::encerrar() {
  std::list<Tarefa> fim;
  {
    std::lock_guard trava(trava_);
    encerrado_ = true;
    fim.swap(tarefas_);
  }
  for (auto& t : fim) t.fio.request_stop();
  fim.clear();  // joins
}

// ---- The slot ----

struct MotorLocal::Partida {
  std::stop_source parar;
};

void MotorLocal::ajustar(AjustesMotor ajustes) {
  std::lock_guard trava(trava_);
  ajustes_ = std::move(ajustes);
}

AjustesMotor MotorLocal::ajustes() const {
  std::lock_guard trava(trava_);
  return ajustes_;
}

std::optional<llm::ClienteIa> MotorLocal::cliente() const {
  std::lock_guard trava(trava_);
  if (!motor_) return std::nullopt;
  return motor_->cliente();
}

void MotorLocal::anunciar(const Aplicacao& app, StatusIa status, std::optional<std::string> erro) {
  ++anuncios_;
  mudar_status(app, status, std::move(erro));
}

// ---- Starting ----

std::expected<llm::ClienteIa, std::string> garantir_ia(const Aplicacao& app) {
  if (!configuracao::com_ia) return std::unexpected(std::string(texto_sem_ia));

  auto& slot = app.estado.motor;
  std::unique_lock trava(slot.trava_);
  // A start in progress ends with the engine ready (or not): wait for it, then
  // look again. After a failed start the next caller tries anew.
  slot.mudou_.wait(trava, [&] { return !slot.partida_; });
  std::optional<llm::Motor> morto;
  if (slot.motor_) {
    if (slot.motor_->vivo()) return slot.motor_->cliente();
    morto = std::move(slot.motor_);
    slot.motor_.reset();
  }

  if (!slot.lancador_) slot.lancador_ = std::make_unique<llm::Lancador>();
  auto& lancador = *slot.lancador_;
  const auto ajustes = slot.ajustes_;
  auto partida = std::make_shared<MotorLocal::Partida>();
  slot.partida_ = partida;
  const auto geracao = ++slot.partidas_;
  // However this start ends, even by an exception, the callers waiting for it
  // look again: at once when it failed, after the warm-up when it succeeded.
  struct Fim {
    MotorLocal& slot;
    std::unique_lock<std::mutex>& trava;
    const std::shared_ptr<MotorLocal::Partida>& partida;
    bool feito = false;
    void fechar() {  // with the lock held
      feito = true;
      if (slot.partida_ == partida) slot.partida_.reset();
      slot.mudou_.notify_all();
    }
    ~Fim() {
      if (feito) return;
      if (!trava.owns_lock()) trava.lock();
      fechar();
    }
  } fim{slot, trava, partida};
  slot.anunciar(app, StatusIa::carregando, std::nullopt);
  trava.unlock();

  std::optional<llm::ClienteIa> cliente_morto;
  if (morto) {
    cliente_morto = morto->cliente();
    llm::Motor::parar(std::move(*morto));
  }
  const llm::ConfigMotor config{.llama = caminho_llama(ajustes),
                                .modelo = caminho_modelo(ajustes),
                                .threads = threads_motor,
                                .contexto = contexto_motor};
  auto iniciado =
      llm::Motor::iniciar(lancador, config, ajustes.limite_pronto, partida->parar.get_token());

  trava.lock();
  if (partida->parar.stop_requested()) {
    // Taken over by the exit or an update: nothing is published.
    fim.fechar();
    trava.unlock();
    if (iniciado) llm::Motor::parar(std::move(*iniciado));
    return std::unexpected(llm::ErroIa(llm::ErroIa::NaoIniciou{"a partida foi cancelada"}).texto());
  }
  if (!iniciado) {
    auto texto = iniciado.error().texto();
    slot.anunciar(app, StatusIa::erro, texto);
    fim.fechar();
    trava.unlock();
    if (cliente_morto) tirar_cliente(app, *cliente_morto);
    return std::unexpected(std::move(texto));
  }
  auto cliente = iniciado->cliente();
  slot.motor_ = std::move(*iniciado);
  slot.geracao_motor_ = geracao;
  trava.unlock();

  {
    auto a = app.estado.assistente.travar();
    if (*a) (*a)->ia = cliente;
  }
  aquecer(app);

  trava.lock();
  // Unless the engine was stopped meanwhile (idle, exit), which said so itself.
  if (slot.motor_ && slot.geracao_motor_ == geracao) slot.anunciar(app, StatusIa::pronta, {});
  return cliente;
}

void aquecer(const Aplicacao& app) {
  std::optional<llm::ClienteIa> cliente;
  std::vector<std::string> pastas;
  {
    auto a = app.estado.assistente.travar();
    if (!*a) return;
    cliente = (*a)->ia;
    pastas = (*a)->nomes_das_pastas();
  }
  if (cliente) (void)cliente->interpretar(texto_aquecer, pastas);
}

void aquecer_depois(const Aplicacao& app) {
  app.estado.motor.tarefas_.lancar([app](std::stop_token) { aquecer(app); });
}

void tarefa_mostrar(const Aplicacao& app) {
  if (!configuracao::com_ia) return;
  // Our rule: an account to work with and the page in its AI mode.
  const bool conectado = app.estado.eu.ler().has_value();
  const bool manual = app.estado.manual.ler();
  if (!conectado || manual) return;
  auto& slot = app.estado.motor;
  {
    std::lock_guard trava(slot.trava_);
    if (std::exchange(slot.mostrando_, true)) {
      slot.mostrar_de_novo_ = true;
      return;
    }
  }
  const bool lancada = slot.tarefas_.lancar([app](std::stop_token parar) {
    auto& slot = app.estado.motor;
    for (;;) {
      (void)garantir_ia(app);
      std::lock_guard trava(slot.trava_);
      if (parar.stop_requested() || !std::exchange(slot.mostrar_de_novo_, false)) {
        slot.mostrando_ = false;
        return;
      }
    }
  });
  if (!lancada) {
    std::lock_guard trava(slot.trava_);
    slot.mostrando_ = slot.mostrar_de_novo_ = false;
  }
}

// ---- Stopping ----

void MotorLocal::parar_ociosos(const Aplicacao& app, std::stop_token parar) {
  std::unique_lock trava(trava_);
  while (true) {
    const auto ajustes = ajustes_;
    mudou_.wait_for(trava, parar, ajustes.periodo_ocioso, [] { return false; });
    if (parar.stop_requested()) return;
    trava.unlock();
    // Exactly the limit still counts as in use.
    const bool ocioso =
        std::chrono::steady_clock::now() - app.estado.ultimo_uso.ler() > ajustes.limite_ocioso;
    trava.lock();
    if (!ocioso || !motor_) continue;
    auto motor = std::move(*motor_);
    motor_.reset();
    const auto anuncios = anuncios_;
    trava.unlock();

    tirar_cliente(app, motor.cliente());
    llm::Motor::parar(std::move(motor));

    trava.lock();
    // A start that began meanwhile has told the page its own status.
    if (anuncios_ == anuncios) anunciar(app, StatusIa::desligada, std::nullopt);
  }
}

void vigiar_ociosidade(const Aplicacao& app) {
  app.estado.motor.tarefas_.lancar(
      [app](std::stop_token parar) { app.estado.motor.parar_ociosos(app, parar); });
}

void desligar_ia(Estado& estado) {
  auto& slot = estado.motor;
  std::optional<llm::Motor> motor;
  {
    std::lock_guard trava(slot.trava_);
    motor = std::move(slot.motor_);
    slot.motor_.reset();
    if (slot.partida_) slot.partida_->parar.request_stop();
  }
  if (motor) llm::Motor::parar(std::move(*motor));
}

void encerrar_ia(Estado& estado) {
  desligar_ia(estado);
  estado.motor.tarefas_.encerrar();
}

// ---- Where the files are ----

void preparar_ia(const Aplicacao& app, std::string_view identificador) {
  AjustesMotor ajustes = app.estado.motor.ajustes();
  std::error_code ec;
  // The resources ship beside the program.
  if (auto programa = fs::read_symlink("/proc/self/exe", ec); !ec)
    ajustes.recursos = programa.parent_path();
  ajustes.dados = fs::path(g_get_user_data_dir()) / identificador;
  app.estado.motor.ajustar(std::move(ajustes));
  vigiar_ociosidade(app);
}

fs::path caminho_llama(const Aplicacao& app) { return caminho_llama(app.estado.motor.ajustes()); }

fs::path caminho_modelo(const Aplicacao& app) { return caminho_modelo(app.estado.motor.ajustes()); }

}  // namespace quorvel::desktop
