// The self-updater against signatures made by Debian's minisign and images
// served from loopback, and the desktop entry checked by desktop-file-validate.
#include "desktop/atualizar.hpp"
#include "desktop/atualizar_menu.hpp"
#include "desktop/comandos.hpp"
#include "desktop/context/manifesto.hpp"
#include "desktop/imediatos.hpp"
#include "shell/glib.hpp"
#include "tests/apoio/pagina_real.hpp"
#include "tests/apoio/servidor_local.hpp"
#include "tests/desktop/programa_real.hpp"

#include <fcntl.h>
#include <gio/gdesktopappinfo.h>
#include <glib.h>
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <sys/stat.h>
#include <unistd.h>
#include <webkit2/webkit2.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <future>
#include <span>
#include <sstream>
#include <thread>

namespace quorvel::desktop::atualizar {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// The test process's temporary folder, where HOME and XDG_* point.
fs::path raiz() { return ambiente->raiz(); }

std::string ler(const fs::path& p) {
  std::ifstream f(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
}
void gravar(const fs::path& p, std::string_view conteudo) {
  std::ofstream(p, std::ios::binary | std::ios::trunc) << conteudo;
}

// Runs a command line; its exit status.
int rodar(const std::string& linha) { return std::system(linha.c_str()); }

std::string base64(std::string_view bytes) {
  gchar* b = g_base64_encode(reinterpret_cast<const guchar*>(bytes.data()), bytes.size());
  std::string s(b);
  g_free(b);
  return s;
}

// A minisign key pair in a folder of its own.
struct Chave {
  fs::path pasta;
  explicit Chave(const std::string& nome) : pasta(raiz() / ("chave-" + nome)) {
    fs::create_directories(pasta);
    EXPECT_EQ(rodar("minisign -G -f -W -p " + (pasta / "pub").string() + " -s " +
                    (pasta / "sec").string() + " >/dev/null"),
              0);
  }
  std::string publica() const { return base64(ler(pasta / "pub")); }
  // The signature file of `dados` with that trusted comment.
  std::string assinar(std::string_view dados, const std::string& comentario,
                      bool legado = false) const {
    gravar(pasta / "dados", dados);
    EXPECT_EQ(rodar("minisign -S -s " + (pasta / "sec").string() + (legado ? " -l" : "") + " -m " +
                    (pasta / "dados").string() + " -x " + (pasta / "sig").string() + " -t '" +
                    comentario + "' >/dev/null"),
              0);
    return ler(pasta / "sig");
  }
};

// ---- Signatures and versions --------------------------------------------------------

// The edition and platform that the tests' images are signed for.
constexpr std::string_view para_esta = " edition:quorvel-desktop platform:linux-x86_64";

TEST(Assinatura, SoPassaOQueAChaveAssinouParaAVersaoEdicaoEPlataforma) {
  const Chave chave("a"), outra("b");
  const auto publica = ler_chave_publica(chave.publica());
  ASSERT_TRUE(publica) << publica.error();
  const std::string dados = "imagem nova\n";
  const std::string versao =
      "version:0.2.2 file:quorvel-desktop-x86_64.AppImage" + std::string(para_esta);
  auto adulterar_comentario = [](std::string sig) {
    const auto p = sig.find("version:0.2.2");
    sig.replace(p, 13, "version:0.2.3");
    return sig;
  };
  struct Caso {
    std::string nome, assinatura, dados, versao;
    std::string erro;  // empty: valid
  };
  const Caso casos[] = {
      {"prehash", chave.assinar(dados, versao), dados, "0.2.2", ""},
      {"legado", chave.assinar(dados, versao, true), dados, "0.2.2", ""},
      {"outros bytes", chave.assinar(dados, versao), dados + "x", "0.2.2",
       "a assinatura não confere"},
      {"legado, outros bytes", chave.assinar(dados, versao, true), "imagem velha\n", "0.2.2",
       "a assinatura não confere"},
      {"outra chave", outra.assinar(dados, versao), dados, "0.2.2",
       "a assinatura é de outra chave"},
      {"comentário trocado", adulterar_comentario(chave.assinar(dados, versao)), dados, "0.2.3",
       "o comentário confiável da assinatura não confere"},
      // An older image, properly signed, offered as the newer version.
      {"versão velha", chave.assinar(dados, "version:0.2.0" + std::string(para_esta)), dados,
       "0.2.2", "a assinatura é da versão 0.2.0, não da 0.2.2"},
      {"separada por tabulação",
       chave.assinar(
           dados,
           "timestamp:1\tversion:0.2.2\tfile:x\tplatform:linux-x86_64\tedition:quorvel-desktop"),
       dados, "0.2.2", ""},
      {"sem versão", chave.assinar(dados, "timestamp:1 file:x" + std::string(para_esta)), dados,
       "0.2.2", "a assinatura não diz a versão"},
      {"versão como prefixo", chave.assinar(dados, "version:0.2.22" + std::string(para_esta)),
       dados, "0.2.2", "a assinatura é da versão 0.2.22, não da 0.2.2"},
      // Both editions share the key: the other one's image of the same version.
      {"sem edição", chave.assinar(dados, "version:0.2.2 platform:linux-x86_64"), dados, "0.2.2",
       "a assinatura não diz a edição"},
      {"outra edição",
       chave.assinar(dados, "version:0.2.2 edition:quorvel-zeri platform:linux-x86_64"), dados,
       "0.2.2", "a assinatura é da edição quorvel-zeri, não da quorvel-desktop"},
      {"sem plataforma", chave.assinar(dados, "version:0.2.2 edition:quorvel-desktop"), dados,
       "0.2.2", "a assinatura não diz a plataforma"},
      {"outra plataforma",
       chave.assinar(dados, "version:0.2.2 edition:quorvel-desktop platform:linux-aarch64"), dados,
       "0.2.2", "a assinatura é da plataforma linux-aarch64, não da linux-x86_64"},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nome);
    const auto a = ler_assinatura(c.assinatura);
    ASSERT_TRUE(a) << a.error();
    const auto r =
        verificar(*publica, *a, c.dados,
                  {.versao = c.versao, .edicao = "quorvel-desktop", .plataforma = plataforma});
    if (c.erro.empty()) {
      EXPECT_TRUE(r) << r.error();
    } else {
      EXPECT_EQ(r ? "" : r.error(), c.erro);
    }
  }
}

TEST(Assinatura, MalformadaRecusada) {
  const Chave chave("c");
  const auto boa = chave.assinar("x", "version:1.0.0");
  auto linhas = [&] {
    std::vector<std::string> l;
    std::istringstream in(boa);
    for (std::string s; std::getline(in, s);) l.push_back(s);
    return l;
  }();
  auto juntar = [](const std::vector<std::string>& l) {
    std::string s;
    for (const auto& x : l) s += x + "\n";
    return s;
  };
  auto com = [&](std::size_t i, std::string valor) {
    auto l = linhas;
    l[i] = std::move(valor);
    return juntar(l);
  };
  const std::string algoritmo_estranho = [&] {
    gsize n = 0;
    guchar* b = g_base64_decode(linhas[1].c_str(), &n);
    std::string bytes(reinterpret_cast<char*>(b), n);
    g_free(b);
    bytes[1] = 'X';
    return base64(bytes);
  }();
  for (const auto& texto :
       {std::string(), juntar({linhas[0], linhas[1], linhas[2]}), com(1, linhas[1].substr(4)),
        com(1, linhas[1] + "="), com(3, linhas[3] + " "), com(2, "comment: " + linhas[2]),
        com(1, algoritmo_estranho), boa + "mais\n"}) {
    EXPECT_FALSE(ler_assinatura(texto)) << texto;
  }
  EXPECT_TRUE(ler_assinatura(boa));
  for (const auto& chave_ruim : {std::string(), std::string("abc"), base64("só uma linha"),
                                 base64("untrusted comment: x\nRWQ=\n")})
    EXPECT_FALSE(ler_chave_publica(chave_ruim)) << chave_ruim;
  // The key of the application context reads.
  EXPECT_TRUE(ler_chave_publica(contexto::chave_publica_atualizacao));
}

TEST(Versao, OrdemDeNumerosNaoDeTexto) {
  const std::pair<const char*, const char*> menor_maior[] = {
      {"0.2.9", "0.2.10"},
      {"0.2.1", "0.3.0"},
      {"0.9.9", "1.0.0"},
      {"1.2", "1.2.1"},
      {"1.0.0-alpha", "1.0.0"},
      {"1.0.0-alpha", "1.0.0-alpha.1"},
      {"1.0.0-alpha.1", "1.0.0-beta"},
      {"1.0.0-beta.2", "1.0.0-beta.11"},
      {"1.0.0-2", "1.0.0-a"},
  };
  for (auto [a, b] : menor_maior) {
    const auto va = Versao::ler(a), vb = Versao::ler(b);
    ASSERT_TRUE(va && vb) << a << " " << b;
    EXPECT_LT(*va, *vb) << a << " < " << b;
  }
  EXPECT_EQ(*Versao::ler("1.2.0"), *Versao::ler("1.2.0+build.5"));
  for (const char* ruim : {"", "1..2", "v1.2", "1.2.x", "01.2", "1.2-", "1.2+", "1.2-a..b", " 1.2"})
    EXPECT_FALSE(Versao::ler(ruim)) << ruim;
}

// ---- The check and the install, through the commands -------------------------------

// The program's state, dispatcher and shell, whose updater reads a loopback
// manifest signed with a key of the test's own.
class Atualizar : public ProgramaReal {
 protected:
  static void SetUpTestSuite() {
    ProgramaReal::SetUpTestSuite();
    chave_ = std::make_unique<Chave>("app");
    servidor_ = std::make_unique<teste::ServidorLocal>();
    // The shell reads the manifest where it lies.
    manifesto_->shell.versao = "0.2.1";
    manifesto_->shell.atualizador = {.enderecos = {servidor_->endereco("/atualizacao.json")},
                                     .chave_publica = chave_->publica()};
  }
  static void TearDownTestSuite() {
    ProgramaReal::TearDownTestSuite();
    servidor_.reset();
  }

  void SetUp() override {
    pasta_ = raiz() / testing::UnitTest::GetInstance()->current_test_info()->name();
    fs::create_directories(pasta_);
    imagem_ = pasta_ / "quorvel-desktop.AppImage";
    gravar(imagem_, imagem_velha);
    fs::permissions(imagem_, fs::perms(0755));
    estado_.imagem = imagem_.string();
    servidor_->limpar_roteiros();
    servidor_->limpar_pedidos();
  }
  void TearDown() override {
    ProgramaReal::TearDown();
    estado_.imagem.reset();
  }

  // The manifest offering `versao`, its download at `caminho` signed as
  // `assinada`; its text.
  static std::string anunciar(const std::string& versao, std::optional<std::string> notas,
                              const std::string& caminho, std::string_view imagem,
                              const std::string& assinada, const Chave* por = nullptr) {
    json::Valor item = {
        {"versao", versao},
        {"url", servidor_->endereco(caminho)},
        {"assinatura",
         base64((por ? *por : *chave_).assinar(imagem, "version:" + assinada + assinada_para_))}};
    if (notas) item["notas"] = *notas;
    const auto manifesto = json::Valor{{"plataformas", {{"linux-x86_64", item}}}}.dump();
    servidor_->fixar("GET", "/atualizacao.json", {.corpo = manifesto});
    return manifesto;
  }
  // The same with `imagem` served whole at /imagem.
  static std::string oferecer(const std::string& versao, std::optional<std::string> notas,
                              const std::string& imagem, const std::string& assinada,
                              const Chave* por = nullptr) {
    servidor_->fixar("GET", "/imagem", {.corpo = imagem, .tipo = "application/octet-stream"});
    return anunciar(versao, std::move(notas), "/imagem", imagem, assinada, por);
  }

  // What lies in the image's folder besides the image: nothing but the lock.
  std::vector<std::string> sobras() const {
    std::vector<std::string> nomes;
    for (const auto& e : fs::directory_iterator(pasta_))
      if (e.path() != imagem_ && e.path().filename() != ".quorvel-desktop.AppImage.trava")
        nomes.push_back(e.path().filename());
    return nomes;
  }

  static constexpr std::string_view imagem_velha = "#!/bin/sh\nexit 0\n";
  // The rest of each signature's trusted comment: this build's edition and platform.
  static inline std::string assinada_para_{para_esta};
  static inline std::unique_ptr<Chave> chave_;
  static inline std::unique_ptr<teste::ServidorLocal> servidor_;
  fs::path pasta_, imagem_;
};

TEST_F(Atualizar, ForaDeUmaImagemNadaSeProcuraNemInstala) {
  estado_.imagem.reset();
  const auto v = atualizacao_verificar(*app_);
  ASSERT_TRUE(v) << v.error();
  EXPECT_EQ(json::texto(*v), R"({"pode":false,"atual":"0.2.1","nova":null,"notas":null})");
  EXPECT_EQ(atualizacao_instalar(*app_).error(),
            "Esta cópia não se atualiza sozinha. Baixe a nova em " +
                contexto::site_do_servico(estado_.api_base) + "/app.");
  EXPECT_EQ(vigiar(*app_), nullptr);
  EXPECT_TRUE(servidor_->pedidos().empty());
}

TEST_F(Atualizar, ProcuraConformeOManifesto) {
  struct Caso {
    const char* nome;
    const char* apenas;  // the image's path, when not `imagem_`
    std::string versao;
    std::optional<std::string> notas;
    std::string esperado;
  };
  const Caso casos[] = {
      {"vazio conta como imagem", "", "0.2.1", std::nullopt,
       R"({"pode":true,"atual":"0.2.1","nova":null,"notas":null})"},
      {"a mesma versão", nullptr, "0.2.1", "notas",
       R"({"pode":true,"atual":"0.2.1","nova":null,"notas":null})"},
      {"mais velha", nullptr, "0.2.0", std::nullopt,
       R"({"pode":true,"atual":"0.2.1","nova":null,"notas":null})"},
      {"nova com notas", nullptr, "0.2.10", "<b>Novidades</b>",
       R"({"pode":true,"atual":"0.2.1","nova":"0.2.10","notas":"<b>Novidades</b>"})"},
      {"nova sem notas", nullptr, "0.3.0", std::nullopt,
       R"({"pode":true,"atual":"0.2.1","nova":"0.3.0","notas":null})"},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nome);
    if (c.apenas) estado_.imagem = c.apenas;
    oferecer(c.versao, c.notas, "x", c.versao);
    const auto v = atualizacao_verificar(*app_);
    ASSERT_TRUE(v) << v.error();
    EXPECT_EQ(json::texto(*v), c.esperado);
    estado_.imagem = imagem_.string();
  }
  oferecer("0.2.1", std::nullopt, "x", "0.2.1");
  EXPECT_EQ(atualizacao_instalar(*app_).error(), "Você já tem a versão mais nova.");

  // A manifest that cannot be had or read.
  servidor_->limpar_roteiros();
  EXPECT_EQ(atualizacao_verificar(*app_).error(),
            "Não deu para procurar atualização: o servidor respondeu 404");
  servidor_->fixar("GET", "/atualizacao.json", {.corpo = R"({"plataformas": {"windows": {}}})"});
  EXPECT_EQ(atualizacao_verificar(*app_).error(),
            "Não deu para procurar atualização: o manifesto não oferece nada para linux-x86_64");
  EXPECT_EQ(atualizacao_instalar(*app_).error(),
            "Não deu para procurar atualização: o manifesto não oferece nada para linux-x86_64");
}

// A check asked for while another runs waits for it and shares its answer: one
// manifest request for both. Once answered, the next check asks anew.
TEST_F(Atualizar, UmaProcuraPorVez) {
  teste::Portao manifesto;
  const auto corpo = oferecer("0.3.0", std::nullopt, "x", "0.3.0");
  servidor_->roteirizar("GET", "/atualizacao.json",
                        {.corpo = corpo, .antes = [&] { manifesto.esperar(); }});
  auto primeira = std::async(std::launch::async, [&] { return atualizacao_verificar(*app_); });
  ASSERT_TRUE(manifesto.chegaram());
  auto segunda = std::async(std::launch::async, [&] { return atualizacao_verificar(*app_); });
  EXPECT_EQ(segunda.wait_for(300ms), std::future_status::timeout);
  manifesto.abrir();
  const auto resposta = primeira.get();
  ASSERT_TRUE(resposta) << resposta.error();
  EXPECT_EQ((*resposta)["nova"], "0.3.0");
  EXPECT_EQ(segunda.get(), resposta);
  EXPECT_EQ(servidor_->pedidos().size(), 1u);
  EXPECT_TRUE(atualizacao_verificar(*app_));
  EXPECT_EQ(servidor_->pedidos().size(), 2u);
}

// Every failure after the check leaves the image as it was, with no temporary file beside it.
TEST_F(Atualizar, FalhaDeixaAImagemIntacta) {
  const Chave outra("outra");
  const std::string nova = "#!/bin/sh\necho nova\n";
  struct Caso {
    const char* nome;
    std::function<void()> preparar;
    std::string erro;
  };
  const Caso casos[] = {
      {"assinatura errada",
       [&] {
         oferecer("0.2.2", std::nullopt, nova, "0.2.2");
         servidor_->fixar("GET", "/imagem",
                          {.corpo = nova + "#", .tipo = "application/octet-stream"});
       },
       "a assinatura não confere"},
      {"outra chave", [&] { oferecer("0.2.2", std::nullopt, nova, "0.2.2", &outra); },
       "a assinatura é de outra chave"},
      {"imagem velha oferecida como nova", [&] { oferecer("0.2.2", std::nullopt, nova, "0.2.0"); },
       "a assinatura é da versão 0.2.0, não da 0.2.2"},
      // The editions share the key: a changed manifest offers the other one's image.
      {"imagem da outra edição",
       [&] {
         assinada_para_ = " edition:quorvel-zeri platform:linux-x86_64";
         oferecer("0.2.2", std::nullopt, nova, "0.2.2");
       },
       "a assinatura é da edição quorvel-zeri, não da quorvel-desktop"},
      {"imagem de outra plataforma",
       [&] {
         assinada_para_ = " edition:quorvel-desktop platform:linux-aarch64";
         oferecer("0.2.2", std::nullopt, nova, "0.2.2");
       },
       "a assinatura é da plataforma linux-aarch64, não da linux-x86_64"},
      {"404",
       [&] {
         oferecer("0.2.2", std::nullopt, nova, "0.2.2");
         servidor_->fixar("GET", "/imagem", {.status = 404, .corpo = "{}"});
       },
       "Download request failed with status: 404"},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nome);
    servidor_->limpar_roteiros();
    c.preparar();
    assinada_para_ = para_esta;
    const auto r = atualizacao_instalar(*app_);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), "A atualização falhou (nada foi trocado): " + c.erro);
    EXPECT_EQ(ler(imagem_), imagem_velha);
    EXPECT_EQ(sobras(), std::vector<std::string>{});
  }
}

// A transfer that ends before the length it announced fails.
TEST_F(Atualizar, DownloadCortadoFalha) {
  servidor_->tratar("GET", "/imagem", [](const teste::PedidoRecebido&, httplib::Response& res) {
    res.set_content_provider(5000, "application/octet-stream",
                             [](std::size_t desde, std::size_t, httplib::DataSink& destino) {
                               if (desde >= 1000) return false;  // the connection drops
                               const std::string parte(1000, 'x');
                               return destino.write(parte.data(), parte.size());
                             });
  });
  anunciar("0.2.2", std::nullopt, "/imagem", std::string(5000, 'x'), "0.2.2");
  const auto r = atualizacao_instalar(*app_);
  ASSERT_FALSE(r);
  EXPECT_TRUE(r.error().starts_with("A atualização falhou (nada foi trocado): ")) << r.error();
  EXPECT_EQ(ler(imagem_), imagem_velha);
  EXPECT_EQ(sobras(), std::vector<std::string>{});
}

// The pieces as the server sends them, with and without an announced length.
TEST_F(Atualizar, ProgressoPorPedaco) {
  const std::string nova(2500, 'n');
  for (const bool anunciado : {true, false}) {
    SCOPED_TRACE(anunciado);
    // Handlers stay with the server: one path each.
    const std::string caminho = anunciado ? "/em-pedacos" : "/em-pedacos-sem-tamanho";
    anunciar("0.2.2", std::nullopt, caminho, nova, "0.2.2");
    servidor_->tratar(
        "GET", caminho, [anunciado](const teste::PedidoRecebido&, httplib::Response& res) {
          auto pedaco = [](std::size_t desde, httplib::DataSink& destino) {
            // A pause between pieces keeps each piece one read of the client.
            if (desde > 0) std::this_thread::sleep_for(300ms);
            const std::string parte(desde < 2000 ? 1000 : 500, 'n');
            return destino.write(parte.data(), parte.size());
          };
          if (anunciado) {
            res.set_content_provider(2500, "application/octet-stream",
                                     [pedaco](std::size_t desde, std::size_t,
                                              httplib::DataSink& d) { return pedaco(desde, d); });
          } else {
            res.set_chunked_content_provider("application/octet-stream",
                                             [pedaco](std::size_t desde, httplib::DataSink& d) {
                                               if (desde >= 2500) {
                                                 d.done();
                                                 return true;
                                               }
                                               return pedaco(desde, d);
                                             });
          }
        });
    const auto atualizador =
        Atualizador::criar(manifesto_->shell.atualizador, "0.2.1", "quorvel-desktop");
    ASSERT_TRUE(atualizador);
    const auto oferta = atualizador->procurar();
    ASSERT_TRUE(oferta && *oferta);
    std::vector<std::pair<std::uint64_t, std::optional<std::uint64_t>>> vistos;
    const auto r = atualizador->instalar(**oferta, imagem_,
                                         [&](auto n, auto t) { vistos.emplace_back(n, t); });
    ASSERT_TRUE(r) << r.error();
    const std::optional<std::uint64_t> total =
        anunciado ? std::optional<std::uint64_t>(2500) : std::nullopt;
    EXPECT_EQ(vistos, (decltype(vistos){{1000, total}, {2000, total}, {2500, total}}));
    EXPECT_EQ(ler(imagem_), nova);
    gravar(imagem_, imagem_velha);
  }
}

// The command's events reach the page; the new image replaces the old one,
// executable, and is started with the marker to wait for this process's end.
TEST_F(Atualizar, InstalaEReiniciaPelaNovaImagem) {
  // Beside the image's folder, not in it: the restart may write it before the
  // folder is checked for leftovers.
  const fs::path marcador = pasta_.string() + ".reiniciou";
  fs::remove(marcador);
  const std::string nova =
      "#!/bin/sh\necho \"$QUORVEL_FIM_ANTERIOR $# $(test -p /dev/fd/3 && echo fd)\" > '" +
      marcador.string() + "'\n";
  oferecer("0.2.2", "notas", nova, "0.2.2");
  ouvir("progresso", {"atualizacao-progresso"}, "e.payload");
  const auto r = atualizacao_instalar(*app_);
  ASSERT_TRUE(r) << r.error();
  EXPECT_EQ(ler(imagem_), nova);
  EXPECT_EQ(fs::status(imagem_).permissions() & fs::perms::all, fs::perms(0755));
  EXPECT_EQ(sobras(), std::vector<std::string>{});
  ASSERT_TRUE(teste::esperar([&] { return ler(marcador).ends_with('\n'); }));
  EXPECT_EQ(ler(marcador), "3 0 fd\n");
  // The last event counts every byte, against the announced length.
  const std::string ultimo =
      "[" + std::to_string(nova.size()) + "," + std::to_string(nova.size()) + "]";
  EXPECT_TRUE(teste::esperar([&] {
    return json::texto(teste::js(shell_->vista(), "return window.progresso.at(-1) ?? null")) ==
           ultimo;
  }));
}

// Two installs at once: one proceeds, the other stops at the lock and changes nothing.
TEST_F(Atualizar, DuasInstalacoesNaoSeMisturam) {
  const std::string nova(4000, 'n');
  anunciar("0.2.2", std::nullopt, "/lenta", nova, "0.2.2");
  std::atomic<bool> liberar = false;
  servidor_->tratar("GET", "/lenta", [&](const teste::PedidoRecebido&, httplib::Response& res) {
    res.set_content_provider(4000, "application/octet-stream",
                             [&](std::size_t desde, std::size_t, httplib::DataSink& d) {
                               while (desde >= 2000 && !liberar) std::this_thread::sleep_for(20ms);
                               const std::string parte(2000, 'n');
                               return d.write(parte.data(), parte.size());
                             });
  });
  const auto atualizador =
      Atualizador::criar(manifesto_->shell.atualizador, "0.2.1", "quorvel-desktop");
  const auto oferta = atualizador->procurar();
  ASSERT_TRUE(oferta && *oferta);
  std::atomic<bool> comecou = false;
  std::expected<void, std::string> primeira;
  std::thread fio([&] {
    primeira = atualizador->instalar(**oferta, imagem_, [&](auto, auto) { comecou = true; });
  });
  while (!comecou) std::this_thread::sleep_for(10ms);
  const auto segunda = atualizador->instalar(**oferta, imagem_, [](auto, auto) {});
  liberar = true;
  fio.join();
  EXPECT_EQ(segunda ? "" : segunda.error(), "outra atualização já está em andamento");
  EXPECT_TRUE(primeira) << primeira.error();
  EXPECT_EQ(ler(imagem_), nova);
  EXPECT_EQ(sobras(), std::vector<std::string>{});
}

// The watcher checks after its first period and again one interval after each
// check, telling the page each time a newer version is offered.
TEST_F(Atualizar, VigiaAvisaACadaProcura) {
  oferecer("0.3.0", "mais rápido", "x", "0.3.0");
  ouvir("avisos", {"atualizacao"}, "e.payload");
  {
    const auto vigia = vigiar(*app_, {.primeira = 100ms, .intervalo = 300ms});
    ASSERT_NE(vigia, nullptr);
    ASSERT_TRUE(teste::esperar(
        [] { return teste::js(shell_->vista(), "return window.avisos.length").get<int>() >= 3; }));
  }
  EXPECT_EQ(json::texto(teste::js(shell_->vista(), "return window.avisos[0]")),
            R"({"pode":true,"atual":"0.2.1","nova":"0.3.0","notas":"mais rápido"})");
  // Nothing newer: the watcher checks on and says nothing.
  const auto antes = servidor_->pedidos().size();
  oferecer("0.2.1", std::nullopt, "x", "0.2.1");
  teste::js(shell_->vista(), "window.avisos = []; return null;");
  {
    const auto vigia = vigiar(*app_, {.primeira = 10ms, .intervalo = 50ms});
    ASSERT_TRUE(teste::esperar([&] { return servidor_->pedidos().size() >= antes + 3; }));
  }
  teste::girar(200ms);
  EXPECT_EQ(teste::js(shell_->vista(), "return window.avisos.length").get<int>(), 0);
}

// The restarted copy waits for the old one's end before it takes the name.
TEST(Reinicio, EsperaOFimDoAnterior) {
  int fim[2];
  ASSERT_EQ(pipe(fim), 0);
  g_setenv("QUORVEL_FIM_ANTERIOR", std::to_string(fim[0]).c_str(), TRUE);
  std::atomic<bool> fechado = false;
  std::thread anterior([&] {
    std::this_thread::sleep_for(300ms);
    fechado = true;
    close(fim[1]);
  });
  esperar_antecessor();
  EXPECT_TRUE(fechado);
  anterior.join();
  EXPECT_EQ(g_getenv("QUORVEL_FIM_ANTERIOR"), nullptr);
  EXPECT_EQ(fcntl(fim[0], F_GETFD), -1);  // closed
  // Any other value is no marker.
  for (const char* v : {"", "1", "x", "999"}) {
    g_setenv("QUORVEL_FIM_ANTERIOR", v, TRUE);
    esperar_antecessor();
    EXPECT_EQ(g_getenv("QUORVEL_FIM_ANTERIOR"), nullptr);
  }
}

// ---- Whether the program runs from an image -----------------------------------------

struct CasoImagem {
  const char* nome;
  std::optional<std::string> appimage, appdir, imagem;
};

// What `tomar_imagem` takes for each case, with the runtime's other two
// variables set beside; afterwards none of the four is left, whatever they held.
void conferir_imagem(std::span<const CasoImagem> casos) {
  const auto definir = [](const char* nome, const std::optional<std::string>& valor) {
    if (valor)
      g_setenv(nome, valor->c_str(), TRUE);
    else
      g_unsetenv(nome);
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nome);
    definir("APPIMAGE", c.appimage);
    definir("APPDIR", c.appdir);
    definir("ARGV0", "outra");
    definir("OWD", "/tmp");
    EXPECT_EQ(tomar_imagem(), c.imagem);
    for (const char* nome : {"APPIMAGE", "APPDIR", "ARGV0", "OWD"})
      EXPECT_EQ(g_getenv(nome), nullptr) << nome;
  }
}

// Outside a mount of its own the program is no image, whatever `APPDIR` names:
// `APPIMAGE` may be handed on by another image that started it, and a folder
// that merely lies above the executable is nobody's image.
TEST(Imagem, SemMontagemPropriaNaoHaImagem) {
  const fs::path pasta = fs::read_symlink("/proc/self/exe").parent_path();
  const std::string outra = (raiz() / "outra.AppImage").string();
  const CasoImagem casos[] = {
      {"só APPIMAGE", outra, {}, {}},
      {"a pasta do programa", outra, pasta.string(), {}},
      {"uma pasta acima", outra, pasta.parent_path().string(), {}},
      {"a pasta pessoal", outra, g_getenv("HOME"), {}},
      {"a raiz", outra, "/", {}},
      {"relativa", outra, ".", {}},
      {"vazia", outra, "", {}},
  };
  conferir_imagem(casos);
}

// The mount table as the kernel writes it: fields one blank apart, and inside
// a field only a blank, a tab, a line feed and a backslash escaped, in octal.
// Any other byte of a mount point stands as it is, and is part of the point.
TEST(Imagem, MontagemPelosCamposDaTabela) {
  struct Caso {
    const char* nome;
    std::string escrito, lido;  // in the table, and in the folder's name
  };
  const Caso casos[] = {
      {"tabulação vertical", "\v", "\v"}, {"avanço de página", "\f", "\f"},
      {"retorno de carro", "\r", "\r"},   {"tabulação, escapada", "\\011", "\t"},
      {"espaço, escapado", "\\040", " "},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nome);
    const std::string tabela =
        "22 1 8:1 / / rw,relatime shared:1 - ext4 /dev/sda1 rw\n"
        "35 22 0:30 / /home rw,nosuid shared:2 - tmpfs tmpfs rw\n"
        "40 35 0:51 / /home/ana/Quorvel" +
        c.escrito + "2 ro,nosuid,nodev,relatime shared:3 - fuse.quorvel quorvel ro\n";
    const fs::path montada = "/home/ana/Quorvel" + c.lido + "2";
    EXPECT_EQ(montagem_de(tabela, montada / "quorvel-desktop"), montada);
    // A folder whose name is only the first letters of the mount's lies on the one above.
    EXPECT_EQ(montagem_de(tabela, "/home/ana/Quorvel/quorvel-desktop"), fs::path("/home"));
  }
}

// Runs only inside the mounts that the next test makes (QUORVEL_IMAGEM_FASE
// names the folder that holds them), started from the program's folder bound
// on "Quorvel montada-2", in a home folder that is a mount of its own.
TEST(Imagem, NaMontagem) {
  const char* fase = g_getenv("QUORVEL_IMAGEM_FASE");
  if (!fase) GTEST_SKIP() << "só dentro das montagens do teste seguinte";
  const fs::path montagens = fase, casa = montagens / "casa", aplicativos = casa / "Aplicativos",
                 montada = aplicativos / "Quorvel montada-2";
  ASSERT_EQ(fs::read_symlink("/proc/self/exe").parent_path(), montada);
  const std::string outra = (montagens / "outra.AppImage").string();
  const CasoImagem casos[] = {
      {"a montagem do programa", outra, montada.string(), outra},
      {"com barra no fim", outra, montada.string() + "/", outra},
      {"por um atalho", outra, (montagens / "atalho").string(), outra},
      {"APPIMAGE vazio conta", "", montada.string(), ""},
      {"sem APPIMAGE", {}, montada.string(), {}},
      {"só APPIMAGE", outra, {}, {}},
      {"a montagem de outra imagem", outra, (montagens / "outra.montada").string(), {}},
      // The program's folder bound there too, mounted last: its path is the
      // first letters of the program's, but it does not hold the program.
      {"outra montagem cujo nome começa igual",
       outra,
       (aplicativos / "Quorvel montada").string(),
       {}},
      {"a pasta acima da montagem", outra, aplicativos.string(), {}},
      {"a pasta pessoal, montada à parte", outra, casa.string(), {}},
      {"a raiz", outra, "/", {}},
  };
  conferir_imagem(casos);
}

// The image runtime mounts its payload on a folder of its own: only that
// mount makes the program an image, not a mount above it. The mounts are made
// in a mount namespace of the test's own, and the program is started anew
// from its folder bound on one of them.
TEST(Imagem, SoAMontagemQueGuardaOPrograma) {
  // Root may mount in a namespace of its own; anyone else needs one of users too.
  const char* opcao = ::geteuid() == 0 ? "-m" : "-rm";
  if (rodar(std::string("unshare ") + opcao + " true 2>/dev/null") != 0)
    GTEST_SKIP() << "sem espaço de montagem próprio neste ambiente";
  const fs::path programa = fs::read_symlink("/proc/self/exe"), montagens = raiz() / "montagens";
  fs::remove_all(montagens);
  for (const auto* pasta : {"casa", "outra.montada"}) fs::create_directories(montagens / pasta);
  fs::create_directory_symlink(montagens / "casa/Aplicativos/Quorvel montada-2",
                               montagens / "atalho");
  // $1 the folder of the mounts, $2 the program's folder, $3 its name.
  const char* roteiro = R"(set -e
    mount -t tmpfs casa "$1/casa"
    mkdir -p "$1/casa/Aplicativos/Quorvel montada-2" "$1/casa/Aplicativos/Quorvel montada"
    mount --bind "$2" "$1/casa/Aplicativos/Quorvel montada-2"
    mount --bind "$2" "$1/casa/Aplicativos/Quorvel montada"
    mount -t tmpfs outra "$1/outra.montada"
    QUORVEL_IMAGEM_FASE="$1" exec "$1/casa/Aplicativos/Quorvel montada-2/$3" \
      --gtest_filter=Imagem.NaMontagem)";
  const std::string pasta = programa.parent_path().string(), nome = programa.filename().string();
  const char* argv[] = {"unshare",         opcao,         "sh",         "-c",   roteiro, "sh",
                        montagens.c_str(), pasta.c_str(), nome.c_str(), nullptr};
  gint status = 0;
  GError* bruto = nullptr;
  const bool rodou = g_spawn_sync(nullptr, const_cast<char**>(argv), nullptr, G_SPAWN_SEARCH_PATH,
                                  nullptr, nullptr, nullptr, nullptr, &status, &bruto);
  const shell::Erro erro(bruto);
  ASSERT_TRUE(rodou) << erro->message;
  EXPECT_TRUE(g_spawn_check_wait_status(status, nullptr));
}

// ---- The desktop entry --------------------------------------------------------------

bool valida(const fs::path& entrada) {
  return rodar("desktop-file-validate '" + entrada.string() + "' >&2") == 0;
}

TEST(EntradaMenu, ExecEscapadoEValidado) {
  struct Caso {
    std::string imagem;
    std::optional<std::string> exec;
  };
  const Caso casos[] = {
      {"/opt/q/app.AppImage", R"("/opt/q/app.AppImage" --toggle)"},
      {"/opt/a b/app$1.AppImage", R"("/opt/a b/app\\$1.AppImage" --toggle)"},
      {"/opt/100%/app", R"("/opt/100%%/app" --toggle)"},
      {R"(/opt/"q"/a`b`\c)", R"("/opt/\\"q\\"/a\\`b\\`\\\\c" --toggle)"},
      {"/opt/ação/app", R"("/opt/ação/app" --toggle)"},
      {"/opt/a\nb/app", std::nullopt},
      {"/opt/a\tb/app", std::nullopt},
      {"/opt/a\rb/app", std::nullopt},
  };
  const auto pasta = raiz() / "entradas";
  fs::create_directories(pasta);
  int n = 0;
  for (const auto& c : casos) {
    SCOPED_TRACE(c.imagem);
    EXPECT_EQ(exec_da_imagem(c.imagem), c.exec);
    const auto texto = texto_entrada(c.imagem, "/d/icons/quorvel-app.png");
    ASSERT_EQ(texto.has_value(), c.exec.has_value());
    if (!texto) continue;
    const auto arquivo = pasta / ("quorvelapp" + std::to_string(n++) + ".desktop");
    gravar(arquivo, *texto);
    EXPECT_TRUE(valida(arquivo)) << *texto;
  }
  EXPECT_EQ(texto_entrada("/x", "/d\n/i.png"), std::nullopt);
}

TEST(EntradaMenu, IconePng128Rgba) {
  const auto png = icone_menu();
  ASSERT_GT(png.size(), 33u);
  const std::string_view b(reinterpret_cast<const char*>(png.data()), png.size());
  EXPECT_EQ(b.substr(0, 8), "\x89PNG\r\n\x1a\n");
  // IHDR: width, height, bit depth 8, colour type 6 (RGBA).
  EXPECT_EQ(b.substr(12, 4), "IHDR");
  EXPECT_EQ(b.substr(16, 8), std::string_view("\0\0\0\x80\0\0\0\x80", 8));
  EXPECT_EQ(b.substr(24, 2), std::string_view("\x08\x06", 2));
}

class Menu : public testing::Test {
 protected:
  static constexpr std::string_view identificador = "exemplo.quorvel.desktop";
  void SetUp() override {
    base_ = raiz() / testing::UnitTest::GetInstance()->current_test_info()->name();
    fs::create_directories(base_);
    g_setenv("XDG_DATA_HOME", (base_ / "xdg").c_str(), TRUE);
    g_setenv("HOME", (base_ / "home").c_str(), TRUE);
  }
  void TearDown() override {
    g_setenv("XDG_DATA_HOME", (raiz() / "dados").c_str(), TRUE);
    g_setenv("HOME", (raiz() / "home").c_str(), TRUE);
  }
  static fs::path icone(const fs::path& d) {
    return d / "icons/hicolor/128x128/apps/quorvel-app.png";
  }
  static fs::path entrada(const fs::path& d) { return d / "applications/quorvelapp.desktop"; }
  fs::path base_;
  std::optional<std::string> imagem_ = "/opt/a b/app$1.AppImage";
};

TEST_F(Menu, EscreveNaPastaDeDados) {
  // XDG_DATA_HOME (nullptr: unset) and where the files go.
  for (const auto& [xdg, sub] : {std::pair<const char*, const char*>{"xdg", "xdg"},
                                 {"", "home/.local/share"},
                                 {nullptr, "home/.local/share"}}) {
    SCOPED_TRACE(sub);
    fs::remove_all(base_);
    if (xdg)
      g_setenv("XDG_DATA_HOME", *xdg ? (base_ / xdg).c_str() : "", TRUE);
    else
      g_unsetenv("XDG_DATA_HOME");
    integrar_menu(imagem_, identificador);
    const auto d = base_ / sub;
    const auto png = icone_menu();
    EXPECT_EQ(ler(icone(d)), std::string(png.begin(), png.end()));
    EXPECT_EQ(ler(entrada(d)), *texto_entrada("/opt/a b/app$1.AppImage", icone(d)));
    EXPECT_TRUE(valida(entrada(d)));
  }
}

TEST_F(Menu, SoReescreveOQueMudou) {
  const auto d = base_ / "xdg";
  integrar_menu(imagem_, identificador);
  // An unchanged installation: neither file is written (their times stay back).
  const auto antigo = fs::file_time_type::clock::now() - 1h;
  fs::last_write_time(icone(d), antigo);
  fs::last_write_time(entrada(d), antigo);
  integrar_menu(imagem_, identificador);
  EXPECT_EQ(fs::last_write_time(icone(d)), antigo);
  EXPECT_EQ(fs::last_write_time(entrada(d)), antigo);
  // A damaged icon and an entry from another place are written again.
  gravar(icone(d), "estragado");
  imagem_ = "/outro/lugar.AppImage";
  integrar_menu(imagem_, identificador);
  const auto png = icone_menu();
  EXPECT_EQ(ler(icone(d)), std::string(png.begin(), png.end()));
  EXPECT_NE(ler(entrada(d)).find("Exec=\"/outro/lugar.AppImage\" --toggle\n"), std::string::npos);
  EXPECT_NE(fs::last_write_time(entrada(d)), antigo);
}

// Whatever the image's path, GIO loads the entry, and starting it runs the
// image (here a script that notes how it was run), itself or through the
// program's link to it, with the one argument --toggle.
TEST_F(Menu, GioCarregaEIniciaAImagemDeQualquerCaminho) {
  const auto d = base_ / "xdg";
  const std::string nomes[] = {"a b", "a$1", "100%", "a%u", "\"q\" 'a'", "a\\b", "a`b`", "ação ✓"};
  for (const auto& nome : nomes) {
    SCOPED_TRACE(nome);
    const auto pasta = base_ / "imagens" / nome;
    fs::create_directories(pasta);
    const auto imagem = pasta / "Quorvel.AppImage", registro = base_ / "registro";
    fs::remove(registro);
    gravar(imagem, "#!/bin/sh\nprintf '%s\\n' \"$(readlink -f \"$0\")\" \"$#\" \"$@\" > '" +
                       registro.string() + ".tmp' && mv '" + registro.string() + ".tmp' '" +
                       registro.string() + "'\n");
    fs::permissions(imagem, fs::perms(0755));
    imagem_ = imagem.string();
    integrar_menu(imagem_, identificador);
    EXPECT_TRUE(valida(entrada(d)));
    shell::Objeto<GDesktopAppInfo> info(g_desktop_app_info_new_from_filename(entrada(d).c_str()));
    ASSERT_TRUE(info) << ler(entrada(d));
    GError* bruto = nullptr;
    const bool iniciada = g_app_info_launch(G_APP_INFO(info.get()), nullptr, nullptr, &bruto);
    const shell::Erro erro(bruto);
    ASSERT_TRUE(iniciada) << erro->message;
    ASSERT_TRUE(teste::esperar([&] { return fs::exists(registro); }));
    EXPECT_EQ(ler(registro), fs::canonical(imagem).string() + "\n1\n--toggle\n");
  }
  // The link points at the last image whose path needed it.
  EXPECT_EQ(fs::read_symlink(elo_da_imagem(d, identificador)),
            base_ / "imagens" / "a%u" / "Quorvel.AppImage");
}

TEST_F(Menu, NadaSemImagemOuPasta) {
  imagem_.reset();
  integrar_menu(imagem_, identificador);
  EXPECT_FALSE(fs::exists(base_ / "xdg"));
  // No data folder at all.
  imagem_ = "/opt/app";
  g_unsetenv("XDG_DATA_HOME");
  g_unsetenv("HOME");
  integrar_menu(imagem_, identificador);
  EXPECT_FALSE(fs::exists(base_ / "home"));
  // A path no entry can carry: the icon only.
  g_setenv("XDG_DATA_HOME", (base_ / "xdg").c_str(), TRUE);
  imagem_ = "/opt/a\nb";
  integrar_menu(imagem_, identificador);
  EXPECT_TRUE(fs::exists(icone(base_ / "xdg")));
  EXPECT_FALSE(fs::exists(entrada(base_ / "xdg")));
  // Not UTF-8: nothing.
  fs::remove_all(base_ / "xdg");
  imagem_ = "/opt/\xff";
  integrar_menu(imagem_, identificador);
  EXPECT_FALSE(fs::exists(base_ / "xdg"));
}

}  // namespace
}  // namespace quorvel::desktop::atualizar
