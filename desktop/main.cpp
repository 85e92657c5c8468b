// Start-up and the main loop. The order: the command line, the single-instance
// guard, the shared state and the dispatcher; then, in the first copy only,
// the display, the application context (built on a thread of its own), the
// shell with its hidden window "main", the window-event handler, and the setup
// step. The main loop then runs on this thread, the GUI thread, until the
// program exits.
#include "desktop/aplicacao.hpp"
#include "desktop/atualizar.hpp"
#include "desktop/atualizar_menu.hpp"
#include "desktop/bandeja.hpp"
#include "desktop/comandos.hpp"
#include "desktop/conexao.hpp"
#include "desktop/context/manifesto.hpp"
#include "desktop/estado.hpp"
#include "desktop/janela.hpp"
#include "desktop/motor.hpp"
#include "quorvel/configuracao.hpp"
#include "shell/atalho.hpp"
#include "shell/instancia.hpp"
#include "tabela_ativos.hpp"

#include <gtk/gtk.h>
#include <pthread.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <iostream>
#include <optional>

namespace quorvel::desktop {
namespace {

constexpr int status_falha = 101;
constexpr std::size_t pilha_contexto = 8 * 1024 * 1024;
constexpr std::string_view opcao_alternar = "--toggle";
// Declared once: registered with the desktop and recognised in its events.
constexpr shell::Atalho atalho{.tecla = GDK_KEY_q,
                               .modificadores = GDK_CONTROL_MASK | GDK_MOD1_MASK};

bool pede_alternar(const shell::Argumentos& argumentos) {
  return std::ranges::find(argumentos, opcao_alternar) != argumentos.end();
}

// The application context is built on a thread with a stack of its own size,
// which `main` waits for before the shell is built.
std::expected<contexto::Manifesto, std::string> criar_contexto() {
  struct Trabalho {
    std::optional<contexto::Manifesto> manifesto;
    std::string erro;
  } trabalho;
  pthread_attr_t atributos;
  pthread_attr_init(&atributos);
  pthread_attr_setstacksize(&atributos, pilha_contexto);
  pthread_t fio;
  const int criado = pthread_create(
      &fio, &atributos,
      [](void* dados) -> void* {
        auto& t = *static_cast<Trabalho*>(dados);
        try {
          t.manifesto.emplace(contexto::manifesto(&contexto::tabela_ativos()));
        } catch (const std::exception& e) {
          t.erro = e.what();
        }
        return nullptr;
      },
      &trabalho);
  pthread_attr_destroy(&atributos);
  if (criado != 0) return std::unexpected(std::strerror(criado));
  pthread_join(fio, nullptr);
  if (!trabalho.manifesto) return std::unexpected(trabalho.erro);
  return std::move(*trabalho.manifesto);
}

class Programa {
 public:
  int executar(int argc, char** argv) {
    atualizar::esperar_antecessor();
    estado_.imagem = atualizar::tomar_imagem();
    alternar_ = pede_alternar(shell::Argumentos(argv, argv + argc));
#ifdef QUORVEL_BASE_DO_AMBIENTE
    // Only the end-to-end test build, never a shipped one: each case points the
    // program at a stand-in service of its own, on a port drawn at its start.
    if (const char* base = g_getenv("QUORVEL_API_BASE")) estado_.api_base = base;
#endif
    auto status = shell::executar_unica(
        contexto::identificador_de(configuracao::api_base), argc, argv,
        {.primeira = [this](const shell::Argumentos&) { return iniciar(); },
         .seguinte = [this](const shell::Argumentos& argumentos) { segunda_partida(argumentos); }});
    // The engine's tasks end while the shell they report to still exists.
    encerrar_ia(estado_);
    if (!status) return falhar(status.error());
    return *status;
  }

 private:
  static int falhar(std::string_view erro) {
    std::cerr << "erro ao iniciar o Quorvel: " << erro << std::endl;
    return status_falha;
  }

  // The first copy, inside the main loop.
  int iniciar() {
    // The window's class, name and class alike, names the program for window
    // managers and for the compositor's placement rules; GTK's start-up would
    // reset the class to a capitalised name, so it is set afterwards.
    g_set_prgname(classe_janela);
    if (!gtk_init_check(nullptr, nullptr)) return falhar("não foi possível abrir a tela (DISPLAY)");
    gdk_set_program_class(classe_janela);
    auto criado = criar_contexto();
    if (!criado) {
      std::cerr << "erro ao criar o contexto da aplicação: " << criado.error() << std::endl;
      return status_falha;
    }
    contexto_.emplace(std::move(*criado));
#ifdef QUORVEL_BASE_DO_AMBIENTE
    // The page's links go to the site of the stand-in this run talks to.
    contexto_->shell.contexto["site"] = contexto::site_do_servico(estado_.api_base);
#endif
    auto shell = shell::Shell::criar(contexto_->shell, comandos_);
    if (!shell) return falhar(shell.error());
    shell_ = std::move(*shell);
    app_.emplace(Aplicacao{estado_, *shell_});
    comandos_.ligar(*app_);
    shell_->ao_pedir_fechar([app = *app_] { esconder_janela(app); });
    preparar();
    return 0;
  }

  // The setup step, once the hidden window exists. It never fails.
  void preparar() {
    const bool wayland = g_getenv("WAYLAND_DISPLAY") != nullptr;
    auto registrado = shell::AtalhoGlobal::registrar(gdk_display_get_default(), atalho,
                                                     [app = *app_] { alternar_janela(app); });
    if (registrado) atalho_ = std::move(*registrado);
    estado_.atalho_ok.gravar(registrado.has_value() && !wayland);
    bandeja_ = bandeja::Bandeja::criar(*app_, contexto_->shell.icone);
    preparar_ia(*app_, contexto_->shell.identificador);
    atualizar::integrar_menu(estado_.imagem, contexto_->shell.identificador);
    vigia_ = atualizar::vigiar(*app_);
    // Last, the start-up credential task, which shows the window when nothing
    // connects or the command line asked for a toggle.
    comandos_.em_segundo_plano(
        [app = *app_, alternar = alternar_] { restaurar_conexao(app, alternar); });
  }

  // A later start of the program: its "--toggle" toggles, anything else shows.
  void segunda_partida(const shell::Argumentos& argumentos) {
    if (!app_) return;
    if (pede_alternar(argumentos))
      alternar_janela(*app_);
    else
      mostrar_janela(*app_);
  }

  // The manifest's package name, needed before the display opens.
  static constexpr const char* classe_janela = "quorvel-desktop";

  // The first start's own "--toggle": the credential task then shows the window.
  bool alternar_ = false;
  Estado estado_;
  Comandos comandos_;
  std::optional<contexto::Manifesto> contexto_;
  std::unique_ptr<shell::Shell> shell_;
  std::optional<Aplicacao> app_;
  std::unique_ptr<shell::AtalhoGlobal> atalho_;
  std::shared_ptr<bandeja::Bandeja> bandeja_;
  std::unique_ptr<atualizar::Vigia> vigia_;
};

}  // namespace
}  // namespace quorvel::desktop

int main(int argc, char** argv) {
  quorvel::desktop::Programa programa;
  const int status = programa.executar(argc, argv);
  // The program ends here without destroying anything. Command workers may
  // still run, abandoned mid-request: they use the state and the shell, and
  // the core's function-local statics (compiled patterns, case maps), all of
  // which must outlive them. The engine was stopped before the main loop
  // ended; the web engine's processes end with their connection to us.
  std::fflush(nullptr);
  std::_Exit(status);
}
