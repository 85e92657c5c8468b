// The local engine on demand, against the model-server stand-in started as a
// real child process, with the status events read by a real page.
#include "tests/desktop/com_programa.hpp"

#include "core/assistente/assistente.hpp"
#include "desktop/motor.hpp"
#include "quorvel/configuracao.hpp"

#include <signal.h>

#include <gtest/gtest.h>

#include <fstream>
#include <future>
#include <thread>

namespace quorvel::desktop {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using teste::ComPrograma;

class MotorTeste : public ComPrograma {};

// The start, its events and the client handed to the assistant; a second call
// finds the running engine.
TEST_F(MotorTeste, PartidaAnunciaEEntregaOClienteAoAssistente) {
  if (!configuracao::com_ia) GTEST_SKIP();
  conectar();
  auto cliente = fundo([&] { return garantir_ia(*app_); });
  ASSERT_TRUE(cliente) << cliente.error();
  EXPECT_EQ(status(2), (std::vector<std::string>{"carregando:", "pronta:"}));
  {
    auto a = estado_->assistente.travar();
    ASSERT_TRUE((*a)->ia);
    EXPECT_EQ((*a)->ia->chave(), cliente->chave());
  }
  // The warm-up went through the assistant's client, with "oi" and the folder names.
  const auto aquecimento = modelo_.ler("pedido-1.json");
  ASSERT_TRUE(aquecimento.is_object());
  const auto corpo = json::Valor::parse(aquecimento["corpo"].get<std::string>());
  EXPECT_EQ(corpo["messages"][1]["content"], "oi");
  EXPECT_NE(corpo["messages"][0]["content"].get<std::string>().find("Dev"), std::string::npos);

  auto de_novo = fundo([&] { return garantir_ia(*app_); });
  ASSERT_TRUE(de_novo);
  EXPECT_EQ(de_novo->chave(), cliente->chave());
  EXPECT_EQ(estado_->motor.cliente()->chave(), cliente->chave());
  EXPECT_EQ(status(0), (std::vector<std::string>{}));
  EXPECT_FALSE(modelo_.ler("pedido-2.json").is_object());
}

// Callers that come while the first start runs wait for it and share its engine.
TEST_F(MotorTeste, ChamadasDuranteAPartidaEsperamPelaMesma) {
  if (!configuracao::com_ia) GTEST_SKIP();
  escrever_modelo({{"carregando", 8}});
  std::vector<std::future<std::expected<llm::ClienteIa, std::string>>> chamadas;
  for (int i = 0; i < 3; ++i)
    chamadas.push_back(std::async(std::launch::async, [&] { return garantir_ia(*app_); }));
  // A connection meanwhile reads the slot without waiting for the start.
  EXPECT_FALSE(estado_->motor.cliente());
  std::vector<std::string> chaves;
  for (auto& c : chamadas) {
    auto r = esperar_futuro(c);
    ASSERT_TRUE(r) << r.error();
    chaves.push_back(*r->chave());
  }
  EXPECT_EQ(chaves[0], chaves[1]);
  EXPECT_EQ(chaves[1], chaves[2]);
  EXPECT_EQ(status(2), (std::vector<std::string>{"carregando:", "pronta:"}));
}

// Each way a start fails: "carregando", then "erro" with the text also returned;
// the next call tries again.
TEST_F(MotorTeste, FalhasDaPartida) {
  if (!configuracao::com_ia) GTEST_SKIP();
  const auto sem_llama = raiz() / "sem-recursos";
  const auto modelo = dados() / "models" / std::string(arquivo_modelo);
  struct Caso {
    std::string nome;
    std::function<void()> preparar;
    std::string texto;
  };
  const Caso casos[] = {
      {"sem servidor",
       [&] {
         auto a = estado_->motor.ajustes();
         a.recursos = sem_llama;
         estado_->motor.ajustar(a);
       },
       "não achei o llama-server em " + (sem_llama / "llama" / "llama-server").string()},
      {"sem modelo", [&] { fs::remove(modelo); }, "não achei o modelo em " + modelo.string()},
      {"QUORVEL_MODELO vale mesmo sem arquivo",
       [&] { setenv(variavel_modelo, "/nada/modelo.gguf", 1); },
       "não achei o modelo em /nada/modelo.gguf"},
      {"saiu cedo",
       [&] {
         escrever_modelo({{"sair", 7}});
       },
       "o motor da IA não iniciou: o processo saiu (código 7)"},
      {"nunca pronto",
       [&] {
         escrever_modelo({{"nunca_pronto", true}});
         auto a = estado_->motor.ajustes();
         a.limite_pronto = 600ms;
         estado_->motor.ajustar(a);
       },
       "o motor da IA não iniciou: demorou demais para carregar o modelo"},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nome);
    reiniciar();
    c.preparar();
    for (int tentativa = 0; tentativa < 2; ++tentativa) {
      auto r = fundo([&] { return garantir_ia(*app_); });
      ASSERT_FALSE(r);
      EXPECT_EQ(r.error(), c.texto);
      EXPECT_EQ(status(2), (std::vector<std::string>{"carregando:", "erro:" + c.texto}));
      EXPECT_EQ(estado_->ia.ler().second, c.texto);
      EXPECT_FALSE(estado_->motor.cliente());
    }
  }
}

// An engine whose process died is not running: the next call starts another,
// and the assistant gets the new client.
TEST_F(MotorTeste, ServidorMortoEReiniciadoPeloProximoPedido) {
  if (!configuracao::com_ia) GTEST_SKIP();
  conectar();
  auto primeiro = fundo([&] { return garantir_ia(*app_); });
  ASSERT_TRUE(primeiro);
  status(2);
  const pid_t pid = modelo_.ler("inicio.json")["pid"].get<pid_t>();
  ASSERT_EQ(::kill(pid, SIGKILL), 0);
  ASSERT_TRUE(esperar_ate([&] { return !processo_vivo(pid); }));

  auto segundo = fundo([&] { return garantir_ia(*app_); });
  ASSERT_TRUE(segundo) << segundo.error();
  EXPECT_NE(segundo->chave(), primeiro->chave());
  EXPECT_EQ(status(2), (std::vector<std::string>{"carregando:", "pronta:"}));
  EXPECT_NE(modelo_.ler("inicio.json")["pid"].get<pid_t>(), pid);
  EXPECT_FALSE(fs::exists("/proc/" + std::to_string(pid)));  // the dead one was reaped
  auto a = estado_->assistente.travar();
  EXPECT_EQ((*a)->ia->chave(), segundo->chave());
}

// The idle stop: nothing while no engine runs; then the engine stopped, the
// assistant's client of that engine removed, "desligada" sent. A client that a
// later start handed the assistant stays.
TEST_F(MotorTeste, ParadaPorOciosidade) {
  if (!configuracao::com_ia) GTEST_SKIP();
  conectar();
  auto a = estado_->motor.ajustes();
  a.periodo_ocioso = 20ms;
  a.limite_ocioso = 1min;
  estado_->motor.ajustar(a);
  estado_->ultimo_uso.gravar(std::chrono::steady_clock::now() - 2h);
  vigiar_ociosidade(*app_);
  teste::girar(200ms);
  EXPECT_EQ(status(0), (std::vector<std::string>{}));

  // Used two hours ago, within a limit of three: the engine keeps running.
  a.limite_ocioso = 3h;
  estado_->motor.ajustar(a);
  auto cliente = fundo([&] { return garantir_ia(*app_); });
  ASSERT_TRUE(cliente);
  EXPECT_EQ(status(2), (std::vector<std::string>{"carregando:", "pronta:"}));
  const pid_t pid = modelo_.ler("inicio.json")["pid"].get<pid_t>();
  teste::girar(200ms);
  EXPECT_TRUE(estado_->motor.cliente());

  a.limite_ocioso = 1min;
  estado_->motor.ajustar(a);
  EXPECT_EQ(status(1), (std::vector<std::string>{"desligada:"}));
  EXPECT_FALSE(estado_->motor.cliente());
  EXPECT_FALSE(fs::exists("/proc/" + std::to_string(pid)));
  EXPECT_FALSE((*estado_->assistente.travar())->ia);

  // Another engine's client in the assistant (as a start racing the stop would
  // leave it) is not the stopped engine's: it stays.
  a.limite_ocioso = 3h;
  estado_->motor.ajustar(a);
  ASSERT_TRUE(fundo([&] { return garantir_ia(*app_); }));
  status(2);
  const auto outro = llm::ClienteIa::novo("http://127.0.0.1:9", "outra-chave");
  (*estado_->assistente.travar())->ia = outro;
  a.limite_ocioso = 1min;
  estado_->motor.ajustar(a);
  EXPECT_EQ(status(1), (std::vector<std::string>{"desligada:"}));
  EXPECT_EQ((*estado_->assistente.travar())->ia->chave(), "outra-chave");
}

// Quitting takes the engine out and stops it without a status event, also while
// a start is waiting for the server: that start is cancelled and publishes nothing.
TEST_F(MotorTeste, DesligarParaOMotorEAPartidaEmCurso) {
  if (!configuracao::com_ia) GTEST_SKIP();
  ASSERT_TRUE(fundo([&] { return garantir_ia(*app_); }));
  status(2);
  pid_t pid = modelo_.ler("inicio.json")["pid"].get<pid_t>();
  desligar_ia(*estado_);
  EXPECT_FALSE(fs::exists("/proc/" + std::to_string(pid)));
  EXPECT_FALSE(estado_->motor.cliente());
  teste::girar(200ms);
  EXPECT_EQ(status(0), (std::vector<std::string>{}));

  fs::remove(modelo_.caminho() / "inicio.json");
  escrever_modelo({{"nunca_pronto", true}});
  auto a = estado_->motor.ajustes();
  a.limite_pronto = 10min;
  estado_->motor.ajustar(a);
  auto partida = std::async(std::launch::async, [&] { return garantir_ia(*app_); });
  EXPECT_EQ(status(1), (std::vector<std::string>{"carregando:"}));
  ASSERT_TRUE(esperar_ate([&] { return modelo_.ler("inicio.json").is_object(); }));
  pid = modelo_.ler("inicio.json")["pid"].get<pid_t>();
  desligar_ia(*estado_);
  auto r = esperar_futuro(partida);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), "o motor da IA não iniciou: a partida foi cancelada");
  EXPECT_TRUE(esperar_ate([&] { return !fs::exists("/proc/" + std::to_string(pid)); }));
  EXPECT_FALSE(estado_->motor.cliente());
  teste::girar(200ms);
  EXPECT_EQ(status(0), (std::vector<std::string>{}));
}

// The show task starts the engine only for a connected account in the AI mode.
TEST_F(MotorTeste, TarefaDaMostra) {
  estado_->manual.gravar(false);
  tarefa_mostrar(*app_);  // nothing connected
  estado_->eu.gravar(api::Eu{.apelido = "marina_souza"});
  estado_->manual.gravar(true);
  tarefa_mostrar(*app_);  // manual mode
  teste::girar(300ms);
  EXPECT_EQ(status(0), (std::vector<std::string>{}));
  EXPECT_FALSE(estado_->motor.cliente());

  estado_->manual.gravar(false);
  tarefa_mostrar(*app_);
  if (!configuracao::com_ia) {
    teste::girar(300ms);
    EXPECT_EQ(status(0), (std::vector<std::string>{}));
    return;
  }
  EXPECT_EQ(status(2), (std::vector<std::string>{"carregando:", "pronta:"}));
  EXPECT_TRUE(estado_->motor.cliente());
}

// A flood of shows while the engine starts (any peer on the session bus can
// click the tray): one show task works for all of them, not a thread each, and
// the engine is made ready once.
TEST_F(MotorTeste, MostrasEmRajadaUmaTarefaSo) {
  if (!configuracao::com_ia) GTEST_SKIP();
  conectar();
  estado_->manual.gravar(false);
  escrever_modelo({{"carregando", 6}});
  const auto fios = [] {
    return std::distance(fs::directory_iterator("/proc/self/task"), fs::directory_iterator());
  };
  const auto antes = fios();
  for (int i = 0; i < 50; ++i) tarefa_mostrar(*app_);
  EXPECT_LE(fios() - antes, 3);
  EXPECT_EQ(status(2), (std::vector<std::string>{"carregando:", "pronta:"}));
}

// The edition without the assistant refuses at once and tells the page nothing.
TEST_F(MotorTeste, EdicaoSemIa) {
  if (configuracao::com_ia) GTEST_SKIP();
  auto r = garantir_ia(*app_);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), texto_sem_ia);
  teste::girar(300ms);
  EXPECT_EQ(status(0), (std::vector<std::string>{}));
  EXPECT_EQ(estado_->ia.ler().first, StatusIa::desligada);
}

// The warm-up sends nothing without an assistant or without a chat client.
TEST_F(MotorTeste, AquecerSemAssistenteOuSemCliente) {
  aquecer(*app_);
  conectar();
  aquecer(*app_);
  // A client on a server that records every request it gets.
  teste::ServidorLocal servidor;
  (*estado_->assistente.travar())->ia = llm::ClienteIa::novo(servidor.endereco(), std::nullopt);
  aquecer(*app_);
  EXPECT_EQ(servidor.pedidos().size(), 1u);
  // The client's kept connection would hold the server's end.
  (*estado_->assistente.travar())->ia.reset();
}

// Where a release build names the missing candidate, a development build falls
// back on its own source tree.
fs::path ou_fonte(const fs::path& candidato, [[maybe_unused]] const fs::path& na_fonte) {
#ifdef QUORVEL_PASTA_FONTE
  return fs::path(QUORVEL_PASTA_FONTE) / na_fonte;
#else
  return candidato;
#endif
}

TEST_F(MotorTeste, CaminhosDoServidorEDoModelo) {
  const fs::path llama_fonte = fs::path("..") / "sidecars" / "linux-x64" / "llama-server";
  const fs::path modelo_fonte = fs::path("..") / "models" / std::string(arquivo_modelo);
  auto a = estado_->motor.ajustes();
  const auto llama = *a.recursos / "llama" / "llama-server";
  EXPECT_EQ(caminho_llama(*app_), llama);
  const auto modelo = dados() / "models" / std::string(arquivo_modelo);
  EXPECT_EQ(caminho_modelo(*app_), modelo);

  // Missing files: the candidates, named in the start's error.
  a.recursos = raiz() / "r";
  a.dados = raiz() / "d";
  estado_->motor.ajustar(a);
  EXPECT_EQ(caminho_llama(*app_), ou_fonte(raiz() / "r" / "llama" / "llama-server", llama_fonte));
  EXPECT_EQ(caminho_modelo(*app_),
            ou_fonte(raiz() / "d" / "models" / std::string(arquivo_modelo), modelo_fonte));

  // The variable wins, unchecked; empty gives an empty path; bytes that are not
  // UTF-8 make it count as unset.
  setenv(variavel_modelo, "/x/y.gguf", 1);
  EXPECT_EQ(caminho_modelo(*app_), fs::path("/x/y.gguf"));
  setenv(variavel_modelo, "", 1);
  EXPECT_EQ(caminho_modelo(*app_), fs::path());
  setenv(variavel_modelo, "/x/\xff.gguf", 1);
  EXPECT_EQ(caminho_modelo(*app_),
            ou_fonte(raiz() / "d" / "models" / std::string(arquivo_modelo), modelo_fonte));

  // Folders that are not known: no candidate.
  unsetenv(variavel_modelo);
  estado_->motor.ajustar({});
  EXPECT_EQ(caminho_llama(*app_), ou_fonte(fs::path(), llama_fonte));
  EXPECT_EQ(caminho_modelo(*app_), ou_fonte(fs::path(), modelo_fonte));
}

}  // namespace
}  // namespace quorvel::desktop
