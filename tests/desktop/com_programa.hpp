// What the tests of the engine and of the assistant commands share: HOME and
// XDG folders of the test process only, a real shell with the tests' page that
// records every "ia-status" event, a fresh program state per test with the
// engine's folders in a temporary tree (the model-server stand-in as the
// resource, its script as the model file), and the service stand-in for an
// assistant.
#pragma once

#include "desktop/aplicacao.hpp"
#include "desktop/comandos.hpp"
#include "desktop/context/manifesto.hpp"
#include "desktop/estado.hpp"
#include "desktop/motor.hpp"
#include "tabela_teste.hpp"
#include "tests/apoio/pagina_real.hpp"
#include "tests/apoio/servico_falso.hpp"

#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace quorvel::teste {

namespace fs = std::filesystem;

// HOME and XDG folders of this process only, removed at its end; GTK initialised.
inline const auto* const ambiente =
    testing::AddGlobalTestEnvironment(new AmbienteDeJanela("motor-teste", "QUORVEL_MOTOR_RAIZ"));

class ComPrograma : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    manifesto_ = std::make_unique<contexto::Manifesto>(contexto::manifesto(&tabela_teste()));
    auto criado = shell::Shell::criar(manifesto_->shell, comandos_);
    ASSERT_TRUE(criado.has_value()) << criado.error();
    shell_ = std::move(*criado);
    ASSERT_TRUE(esperar([] { return !webkit_web_view_is_loading(shell_->vista()); }));
    pagina(R"(window.estadosIa = [];
      await shell.listen("ia-status", e => window.estadosIa.push(e.payload.status + ":" + (e.payload.erro ?? "")));
      return null;)");
  }
  static void TearDownTestSuite() {
    shell_.reset();
    manifesto_.reset();
  }

  void SetUp() override {
    std::string modelo = (fs::temp_directory_path() / "quorvel-motor-XXXXXX").string();
    raiz_ = ::mkdtemp(modelo.data());
    fs::create_directories(raiz_ / "modelo");
    reiniciar();
  }
  void TearDown() override {
    desfazer();
    unsetenv(desktop::variavel_modelo);
    std::error_code ec;
    fs::remove_all(raiz_, ec);
  }

  // A fresh program state with the engine's files in place and no event pending.
  void reiniciar() {
    desfazer();
    unsetenv(desktop::variavel_modelo);
    estado_ = std::make_unique<desktop::Estado>();
    app_.emplace(desktop::Aplicacao{*estado_, *shell_});
    estado_->motor.ajustar({.recursos = fs::path(QUORVEL_LLAMA_FALSO).parent_path().parent_path(),
                            .dados = raiz_ / "dados",
                            .limite_pronto = std::chrono::seconds(60)});
    escrever_modelo(json::Valor::object());
    girar(std::chrono::milliseconds(50));
    pagina("window.estadosIa = []; return null;");
  }

  // An assistant connected to a fresh service stand-in, with its account.
  void conectar() {
    servico_ = std::make_unique<ServicoFalso>();
    auto conexao = assistente::Assistente::conectar(
        api::ApiQuorvel::com_base(servico_->base(), "chave-de-teste"), estado_->motor.cliente());
    ASSERT_TRUE(conexao) << conexao.error().texto();
    *estado_->assistente.travar() = std::move(conexao->assistente);
    estado_->eu.gravar(std::move(conexao->eu));
  }

  // The stand-in's script as the model file; its records go to `modelo_`'s folder.
  // Every chat answer is {"acao": "nao_entendi"} unless the script says otherwise.
  void escrever_modelo(json::Valor roteiro) {
    roteiro["pasta"] = modelo_.caminho().string();
    if (!roteiro.contains("respostas"))
      roteiro["respostas"] = {
          {{"corpo", resposta_chat(R"({"acao":"nao_entendi","resposta":"?"})")}}};
    fs::create_directories(dados() / "models");
    std::ofstream(dados() / "models" / std::string(desktop::arquivo_modelo)) << roteiro.dump();
  }

  // The body of a chat answer whose message is `conteudo`.
  static std::string resposta_chat(const std::string& conteudo) {
    return json::Valor{{"choices", json::Valor::array({{{"message", {{"content", conteudo}}}}})}}
        .dump();
  }

  // Waits until `n` status events arrived (then a moment for any extra one) and
  // takes every one received so far, as "status:erro".
  std::vector<std::string> status(std::size_t n) {
    esperar([&] { return pagina("return window.estadosIa.length").get<std::size_t>() >= n; });
    girar(std::chrono::milliseconds(150));
    return pagina("const r = window.estadosIa; window.estadosIa = []; return r;")
        .get<std::vector<std::string>>();
  }

  // Runs `f` on another thread while this one turns the main loop.
  template <class F>
  auto fundo(F f) {
    auto futuro = std::async(std::launch::async, std::move(f));
    return esperar_futuro(futuro);
  }
  template <class T>
  static T esperar_futuro(std::future<T>& futuro) {
    esperar([&] { return futuro.wait_for(std::chrono::seconds(0)) == std::future_status::ready; },
            std::chrono::seconds(120));
    return futuro.get();
  }
  static bool esperar_ate(const std::function<bool()>& pronto) {
    return esperar(pronto, std::chrono::seconds(30));
  }

  // A child of this process that has not ended yet. A killed child's other
  // threads may still be ending after its main one shows as a zombie; it counts
  // as ended once a wait would report it.
  static bool processo_vivo(pid_t pid) {
    const int fd = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
    if (fd < 0) return false;
    siginfo_t info{};
    const int r = ::waitid(P_PIDFD, static_cast<id_t>(fd), &info, WEXITED | WNOHANG | WNOWAIT);
    ::close(fd);
    return r == 0 && info.si_pid == 0;
  }

  static json::Valor pagina(const std::string& corpo) { return js(shell_->vista(), corpo); }

  const fs::path& raiz() const { return raiz_; }
  fs::path dados() const { return raiz_ / "dados"; }

  // The folder where the stand-in writes what it received.
  struct Registros {
    const fs::path* raiz;
    fs::path caminho() const { return *raiz / "modelo"; }
    json::Valor ler(const std::string& nome) const {
      std::ifstream arquivo(caminho() / nome);
      return json::Valor::parse(arquivo, nullptr, false);
    }
  } modelo_{&raiz_};

  std::unique_ptr<desktop::Estado> estado_;
  std::optional<desktop::Aplicacao> app_;
  std::unique_ptr<ServicoFalso> servico_;

  static inline desktop::Comandos comandos_;
  static inline std::unique_ptr<contexto::Manifesto> manifesto_;
  static inline std::unique_ptr<shell::Shell> shell_;

 private:
  // The state's tasks end while the shell still exists.
  void desfazer() {
    if (!estado_) return;
    desktop::encerrar_ia(*estado_);
    app_.reset();
    estado_.reset();
  }

  fs::path raiz_;
};

}  // namespace quorvel::teste
