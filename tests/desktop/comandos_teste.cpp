// The dispatcher's table in process: every name, where it runs, and how each
// kind of argument decodes or is refused, without running any command; the
// worker threads that the commands, background tasks and the shell's reading
// of large arguments run on; and which commands answer while a slow service
// holds the others up.
#include "desktop/atualizar.hpp"
#include "desktop/comandos.hpp"
#include "desktop/motor.hpp"
#include "desktop/trabalhadores.hpp"
#include "tests/desktop/com_servico.hpp"

#include <pthread.h>
#include <sys/resource.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <fstream>
#include <future>
#include <mutex>
#include <set>
#include <thread>

namespace quorvel::desktop {
namespace {

shell::Comando chamada(std::string nome, const char* args = "{}") {
  return {.nome = std::move(nome), .args = json::Valor::parse(args)};
}

TEST(Despachante, OsTrintaEOitoNomesEOndeRodam) {
  const std::set<std::string_view> agora{
      "esconder",   "copiar",       "abrir_chaves",     "abrir",          "cancelar",
      "precisa_ia", "definir_modo", "cancelar_entrada", "cancelar_chave", "estado_app"};
  const std::set<std::string_view> reserva{"conectar", "desconectar", "entrar_site"};
  const std::set<std::string_view> tarefas{"pedir",
                                           "executar",
                                           "escolher",
                                           "manual",
                                           "confirmar",
                                           "abrir_nota",
                                           "carregar_tudo",
                                           "carregar_notas",
                                           "links_da_pasta",
                                           "pacotes",
                                           "pacote",
                                           "arvore",
                                           "pasta_criar",
                                           "pasta_renomear",
                                           "pasta_mover",
                                           "pasta_excluir",
                                           "item_mover",
                                           "item_excluir",
                                           "link_editar",
                                           "pacote_criar",
                                           "pacote_carregar",
                                           "abrir_pdf_nota",
                                           "enviar_pdf_nota",
                                           "atualizacao_verificar",
                                           "atualizacao_instalar"};
  ASSERT_EQ(agora.size() + reserva.size() + tarefas.size(), 38u);
  for (auto nome : agora) EXPECT_EQ(onde_roda(nome), Onde::agora) << nome;
  for (auto nome : reserva) EXPECT_EQ(onde_roda(nome), Onde::reserva) << nome;
  for (auto nome : tarefas) EXPECT_EQ(onde_roda(nome), Onde::tarefa) << nome;
  // Whole, case-sensitive names only.
  for (auto nome : {"Definir_modo", "definir modo", "definir_modo ", "", "shell:x"})
    EXPECT_EQ(onde_roda(nome), std::nullopt) << nome;
  EXPECT_EQ(comando_desconhecido("Definir_modo"), "Command Definir_modo not found");
}

TEST(Despachante, ArgumentosPorTipo) {
  struct Caso {
    const char* nome;
    const char* args;
    std::optional<std::string> erro;  // none: every argument decodes
    bool so_inicio = false;           // the error only begins with `erro`
  };
  const Caso casos[] = {
      // No arguments: other keys are ignored, and so is a body that is not an object.
      {"estado_app", R"({"x": 1})", std::nullopt},
      {"confirmar", "null", std::nullopt},
      // Text.
      {"conectar", R"({"chave": "qv_abc"})", std::nullopt},
      {"pedir", "{}",
       "invalid args `texto` for command `pedir`: command pedir missing required key texto"},
      {"copiar", R"({"texto": 3})",
       "invalid args `texto` for command `copiar`: invalid type: integer `3`, expected a string"},
      {"abrir", R"({"url": null})",
       "invalid args `url` for command `abrir`: invalid type: null, expected a string"},
      // Boolean.
      {"definir_modo", R"({"manual": true})", std::nullopt},
      {"definir_modo", R"({"manual": "sim"})",
       "invalid args `manual` for command `definir_modo`: invalid type: string \"sim\", "
       "expected a boolean"},
      // Whole numbers: no sign, no fraction, no text of digits.
      {"escolher", R"({"indice": 0})", std::nullopt},
      {"escolher", R"({"indice": -1})",
       "invalid args `indice` for command `escolher`: invalid value: integer `-1`, expected u64"},
      {"escolher", R"({"indice": 1.5})",
       "invalid args `indice` for command `escolher`: invalid type: floating point `1.5`, "
       "expected u64"},
      {"abrir_nota", R"({"id": "7"})",
       "invalid args `id` for command `abrir_nota`: invalid type: string \"7\", expected u64"},
      // Optional whole numbers: absent and null both mean none.
      {"links_da_pasta", "{}", std::nullopt},
      {"links_da_pasta", R"({"pasta": null})", std::nullopt},
      {"links_da_pasta", R"({"pasta": 12})", std::nullopt},
      {"links_da_pasta", R"({"pasta": 2.0})",
       "invalid args `pasta` for command `links_da_pasta`: invalid type: floating point `2.0`, "
       "expected u64"},
      // Keys in the table's order: the first bad one is reported.
      {"pacote_criar",
       R"({"nome": "a", "descricao": "", "pasta": null, "codigo": 1, "publico": 2})",
       "invalid args `codigo` for command `pacote_criar`: invalid type: integer `1`, expected a "
       "boolean"},
      {"pacote_criar", R"({"nome": 5})",
       "invalid args `nome` for command `pacote_criar`: invalid type: integer `5`, expected a "
       "string"},
      {"item_mover", R"({"tipo": "link", "id": 3})", std::nullopt},
      // Records: the record's own reader speaks.
      {"executar", R"({"acao": {"acao": "listar_notas"}})", std::nullopt},
      {"executar", R"({"acao": {"acao": "voar"}})",
       "invalid args `acao` for command `executar`: unknown variant `voar`", true},
      {"manual", R"({"op": {"op": "criar_pasta", "nome": "x"}})", std::nullopt},
      {"manual", R"({"op": 3})", "invalid args `op` for command `manual`: ", true},
  };
  for (const auto& caso : casos) {
    const auto erro = erro_argumentos(chamada(caso.nome, caso.args));
    if (!caso.erro) {
      EXPECT_EQ(erro, std::nullopt) << caso.nome << " " << caso.args;
    } else if (caso.so_inicio) {
      ASSERT_TRUE(erro) << caso.nome << " " << caso.args;
      EXPECT_TRUE(erro->starts_with(*caso.erro)) << *erro;
    } else {
      EXPECT_EQ(erro, caso.erro) << caso.nome << " " << caso.args;
    }
  }
}

TEST(Despachante, CorpoBrutoNaoPassaPeloLeitorJson) {
  shell::Comando envio{.nome = "enviar_pdf_nota", .args = nullptr, .corpo = std::string("%PDF-")};
  EXPECT_EQ(erro_argumentos(envio), std::nullopt);
}

// Background work and the shell's reading of large arguments beyond the limit
// wait their turn instead of getting a thread of their own; all of it is done
// by the time the dispatcher goes.
TEST(Trabalhadores, NoMaximoOLimiteDeUmaVezOsOutrosEsperam) {
  std::mutex trava;
  std::condition_variable mudou;
  std::size_t ativos = 0, maximo = 0, feitos = 0;
  bool soltar = false;
  constexpr std::size_t todos = limite_de_trabalhadores + 8;
  {
    Comandos comandos;
    const auto trabalho = [&] {
      std::unique_lock l(trava);
      maximo = std::max(maximo, ++ativos);
      mudou.notify_all();
      mudou.wait(l, [&] { return soltar; });
      --ativos;
      ++feitos;
    };
    for (std::size_t i = 0; i < todos; ++i) {
      if (i % 2)
        comandos.fora_da_gui([&](std::optional<std::string>) { trabalho(); });
      else
        comandos.em_segundo_plano(trabalho);
    }
    std::unique_lock l(trava);
    const bool cheios = mudou.wait_for(l, std::chrono::seconds(30),
                                       [&] { return ativos >= limite_de_trabalhadores; });
    // Time for a thread beyond the limit to show itself, were there one.
    mudou.wait_for(l, std::chrono::milliseconds(300),
                   [&] { return ativos > limite_de_trabalhadores; });
    EXPECT_TRUE(cheios);
    EXPECT_EQ(maximo, limite_de_trabalhadores);
    // Released whatever was seen: the dispatcher's end waits for every one of them.
    soltar = true;
    mudou.notify_all();
  }
  EXPECT_EQ(feitos, todos);
}

// Two jobs handed in a row to a pool whose one thread is idle run side by
// side: the idle thread is woken for one of them and a new thread started for
// the other, so a quick command never waits behind a slow one while a thread
// can be had. Here the first job waits for the second. Each round starts a
// fresh pool and lets its first thread go idle; a round where it had not yet
// gone back to waiting starts two threads and proves nothing, but never fails.
TEST(Trabalhadores, DoisSeguidosComUmLivreRodamJuntos) {
  for (int rodada = 0; rodada < 40; ++rodada) {
    SCOPED_TRACE(rodada);
    std::promise<void> aquecido, segundo;
    auto chegou = segundo.get_future();
    bool juntos = false;
    {
      Trabalhadores trabalhadores(4);
      trabalhadores.iniciar([&](std::optional<std::string>) { aquecido.set_value(); });
      aquecido.get_future().wait();
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
      trabalhadores.iniciar([&](std::optional<std::string>) {
        juntos = chegou.wait_for(std::chrono::seconds(10)) == std::future_status::ready;
      });
      trabalhadores.iniciar([&](std::optional<std::string>) { segundo.set_value(); });
    }
    ASSERT_TRUE(juntos) << "o primeiro trabalho esperou em vão pelo segundo";
  }
}

// Leaves this process no room for another thread's stack: new threads ask for
// a stack larger than any that an ended thread left for reuse, and the address
// space has barely a megabyte to spare.
void sem_espaco_para_fios() {
  pthread_attr_t atributos;
  pthread_attr_init(&atributos);
  pthread_attr_setstacksize(&atributos, std::size_t{256} << 20);
  pthread_setattr_default_np(&atributos);
  pthread_attr_destroy(&atributos);
  std::size_t paginas = 0;
  std::ifstream("/proc/self/statm") >> paginas;
  const rlim_t atual = paginas * static_cast<rlim_t>(::sysconf(_SC_PAGESIZE));
  const rlimit limite{atual + (1u << 20), atual + (1u << 20)};
  ::setrlimit(RLIMIT_AS, &limite);
}

// When no thread can be started, the work hears the system's text at once (a
// command answers the page with it) and the background task is dropped: the
// program goes on in both cases.
TEST(TrabalhadoresDeathTest, SemFioAlgumNadaTerminaOPrograma) {
  EXPECT_EXIT(
      {
        sem_espaco_para_fios();
        std::optional<std::string> falha;
        {
          Trabalhadores trabalhadores(4);
          trabalhadores.iniciar([&](std::optional<std::string> f) { falha = std::move(f); });
        }
        std::_Exit(falha && !falha->empty() ? 0 : 1);
      },
      testing::ExitedWithCode(0), "");
  // The shell's reading of large arguments, on the program's threads and on a
  // thread of its own, as a program that keeps none does.
  struct SemFiosProprios : shell::Despachante {
    void despachar(shell::Comando, shell::Retorno) override {}
  };
  EXPECT_EXIT(
      {
        sem_espaco_para_fios();
        std::optional<std::string> do_programa;
        std::optional<std::string> da_shell;
        {
          Comandos comandos;
          comandos.fora_da_gui([&](std::optional<std::string> f) { do_programa = std::move(f); });
        }
        SemFiosProprios().fora_da_gui(
            [&](std::optional<std::string> f) { da_shell = std::move(f); });
        std::_Exit(do_programa && !do_programa->empty() && da_shell && !da_shell->empty() ? 0 : 1);
      },
      testing::ExitedWithCode(0), "");
  EXPECT_EXIT(
      {
        sem_espaco_para_fios();
        Tarefas tarefas;
        std::_Exit(tarefas.lancar([](std::stop_token) {}) ? 1 : 0);
      },
      testing::ExitedWithCode(0), "");
}

// Behind commands that a slow service holds up (the first holds the
// assistant's lock at the stand-in, the others wait for that lock or for a
// thread), the state's read answers before its dispatch returns, and each
// pool keeps its threads to itself: a key change still gets a thread at once
// behind more of them than the ordinary threads (here the refusal of a key
// without the service's prefix, which reaches neither the service nor the
// lock), and so does an ordinary command that takes no lock (the update
// check) behind as many of them as the threads kept for the connection.
using Fila = ComServico;
TEST_F(Fila, LeiturasEConexaoNaoEsperamOsComandosLentos) {
  struct Caso {
    const char* nome;
    std::size_t lentos;
    shell::Comando comando;
    shell::Resultado resposta;
  };
  const Caso casos[] = {
      {"a troca de chave atrás de todos os trabalhadores", limite_de_trabalhadores + 8,
       chamada("conectar", R"({"chave": "sem-prefixo"})"),
       std::unexpected("A chave começa com qvk_. Copie de novo em Perfil → Chaves de API.")},
      {"um comando comum atrás de tantos quanto a reserva", limite_da_reserva,
       chamada("atualizacao_verificar"),
       atualizar::para_json({.atual = ambiente->shell().manifesto().versao})},
  };
  for (const auto& caso : casos) {
    SCOPED_TRACE(caso.nome);
    std::atomic<std::size_t> respondidos = 0;
    std::optional<shell::Resultado> estado_lido;
    // The command's answer, with how many of the slow commands had answered by then.
    std::promise<std::pair<shell::Resultado, std::size_t>> resposta;
    Comandos comandos;
    comandos.ligar(app());
    // Opened, at the latest, before the dispatcher waits for its commands.
    teste::Portao portao;
    auto lento = teste::falhas::sem_meta(json::Valor::array());
    lento.antes = [&] { portao.esperar(); };
    servico.roteirizar("GET", "/pacotes", lento);
    for (std::size_t i = 0; i < caso.lentos; ++i)
      comandos.despachar(chamada("pacotes"),
                         shell::Retorno([&](shell::Resultado) { ++respondidos; }));
    ASSERT_TRUE(portao.chegaram());

    comandos.despachar(chamada("estado_app"),
                       shell::Retorno([&](shell::Resultado r) { estado_lido = std::move(r); }));
    ASSERT_TRUE(estado_lido) << "estado_app esperou por um trabalhador";
    EXPECT_TRUE(estado_lido->has_value());

    comandos.despachar(caso.comando, shell::Retorno([&](shell::Resultado r) {
                         resposta.set_value({std::move(r), respondidos.load()});
                       }));
    auto respondida = resposta.get_future();
    ASSERT_EQ(respondida.wait_for(std::chrono::seconds(30)), std::future_status::ready);
    const auto [r, antes] = respondida.get();
    EXPECT_EQ(antes, 0u) << caso.comando.nome << " esperou na fila dos comandos lentos";
    EXPECT_EQ(r, caso.resposta);
    portao.abrir();
  }
}

}  // namespace
}  // namespace quorvel::desktop
