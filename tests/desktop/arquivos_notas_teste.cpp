// Note files: the download into the private cache and its opening, the
// clean-up, the upload's checks and request, and the name helpers. The opener
// is a recording stand-in, or the real GIO road to a recording desktop entry,
// so no viewer starts.
#include "desktop/arquivos_notas.hpp"

#include "tests/apoio/pagina_real.hpp"
#include "tests/desktop/com_servico.hpp"

#include <webkit2/webkit2.h>

#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

namespace quorvel::desktop {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;
namespace falhas = teste::falhas;

// 10 MiB, 10,485,760 bytes: the largest file both the download and the upload accept. The tests
// use exactly this size and one byte more.
constexpr std::size_t limite = 10 * 1024 * 1024;

// Starts with the %PDF-1.4 header and pads with x up to tamanho; a size below 9 would cut the
// header.
std::string pdf(std::size_t tamanho) {
  std::string bytes = "%PDF-1.4\n";
  bytes.resize(tamanho, 'x');
  return bytes;
}

// The eight PNG signature bytes, then zero bytes up to tamanho.
std::string png(std::size_t tamanho) {
  std::string bytes("\x89PNG\r\n\x1a\n", 8);
  bytes.resize(tamanho, '\0');
  return bytes;
}

// Reads the whole file as bytes; a file that cannot be opened reads as empty.
std::string ler(const fs::path& caminho) {
  std::ifstream f(caminho, std::ios::binary);
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
}

// lstat reports a symbolic link itself rather than its target. The mask keeps the permission bits
// plus setuid, setgid and sticky. A failed lstat records a test failure and yields 0.
unsigned modo(const fs::path& caminho) {
  struct stat info {};
  EXPECT_EQ(lstat(caminho.c_str(), &info), 0) << caminho;
  return info.st_mode & 07777;
}

// Sorted names of the folder's direct entries, so a test can compare whole listings; a missing
// folder gives an empty list.
std::vector<std::string> conteudo(const fs::path& pasta) {
  std::vector<std::string> nomes;
  if (fs::exists(pasta))
    for (const auto& e : fs::directory_iterator(pasta)) nomes.push_back(e.path().filename());
  std::ranges::sort(nomes);
  return nomes;
}

// Well-formed %XX escapes decode, while a stray %, bad hex or a short escape stays literal. + is
// not a space, and a decoded NUL stays a byte. Decoded bytes that are not UTF-8 become U+FFFD: a
// lone %C3 gives one, and a three-byte sequence cut after two bytes gives one after the euro sign.
TEST(ArquivosNotas, DecodificarUrl) {
  const std::pair<std::string, std::string> casos[] = {
      {"Relat%C3%B3rio%20final.pdf", "Relatório final.pdf"},
      {"50%", "50%"},
      {"%zz", "%zz"},
      {"%4", "%4"},
      {"a+b", "a+b"},
      {"%C3", "\uFFFD"},
      {"%e2%82%ac%E2%82", "€\uFFFD"},
      {"%2F%00", std::string("/\0", 2)},
      {"", ""},
  };
  for (const auto& [entrada, saida] : casos) EXPECT_EQ(decodificar_url(entrada), saida) << entrada;
}

// The extension is added unless the name already ends in it, case aside, with .JPEG counting as
// jpg; a .jpeg asked for as png still gets .png. Separators, colons and control characters turn
// into underscores, ../a:b gives _a_b, and a name of only dots and spaces becomes arquivo.
// Non-ASCII letters stay. Names are cut at 80 characters, not bytes, before the extension, so 79
// a's plus ção keep only the ç.
TEST(ArquivosNotas, NomeDeArquivo) {
  const std::tuple<std::string, std::string, std::string> casos[] = {
      {"Relatório final", "pdf", "Relatório final.pdf"},
      {"scan.PDF", "pdf", "scan.PDF"},
      {"foto.JPEG", "jpg", "foto.JPEG"},
      {"foto.jpeg", "png", "foto.jpeg.png"},
      {"../a:b", "png", "_a_b.png"},
      {"x/y.pdf", "pdf", "x_y.pdf"},
      {". . ..", "gif", "arquivo.gif"},
      {"", "webp", "arquivo.webp"},
      {"a\nb\x7f\tc", "pdf", "a_b__c.pdf"},
      {"日本語 ファイル", "png", "日本語 ファイル.png"},
      {"½ x²", "pdf", "½ x².pdf"},
      {std::string(100, 'a'), "pdf", std::string(80, 'a') + ".pdf"},
      {std::string(79, 'a') + "ção", "pdf", std::string(79, 'a') + "ç.pdf"},
  };
  for (const auto& [nome, extensao, saida] : casos)
    EXPECT_EQ(nome_de_arquivo(nome, extensao), saida) << nome;

  // Eighty letters of three bytes each would not fit a file name with the id.
  std::string longo;
  for (int i = 0; i < 80; ++i) longo += "語";
  // Here the cut is by bytes as well: of 80 three-byte letters, 76 (228 bytes) are kept.
  EXPECT_EQ(nome_de_arquivo(longo, "webp"), longo.substr(0, 76 * 3) + ".webp");
}

class ArquivosComServico : public ComServico {
 protected:
  // Each test gets its own numbered root under the environment's, so no test meets another's
  // leftovers. The pdfs folder is not created here; creating it is up to the code under test.
  void SetUp() override {
    ComServico::SetUp();
    raiz = ambiente->raiz() / ("arquivos-" + std::to_string(++contador));
    fs::create_directories(raiz);
    pasta = raiz / "cache" / "pdfs";
  }
  // Removes the whole root, links included, after every test.
  void TearDown() override { fs::remove_all(raiz); }

  // A destination whose opener records what it was asked to open.
  DestinoArquivos destino(std::expected<void, std::string> resposta = {}) {
    // The opener records the path it gets and answers with resposta, so a test can make opening
    // fail. The folder is read from pasta at the time destino is called.
    return {pasta.native(), [this, resposta](const std::string& caminho) {
              abertos.push_back(caminho);
              return resposta;
            }};
  }

  shell::Resultado abrir(std::uint64_t id, std::string nome,
                         std::expected<void, std::string> resposta = {}) {
    return abrir_pdf_nota(app(), id, std::move(nome), destino(std::move(resposta)));
  }

  // Shared by every test of the fixture, so each SetUp picks a root name not used before in the
  // run.
  static inline int contador = 0;
  fs::path raiz, pasta;
  std::vector<std::string> abertos;
};

TEST_F(ArquivosComServico, AbrirGuardaSoParaODonoEAbre) {
  const auto bytes = pdf(4096);
  const auto id = servico.guardar_arquivo("qualquer", "application/pdf", bytes);
  std::optional<shell::Resultado> r;
  EXPECT_TRUE(marca_uso([&] { r = abrir(id, "x/y.pdf"); }));
  ASSERT_TRUE(*r) << r->error();
  // Success carries a JSON null as its value.
  EXPECT_EQ(**r, json::Valor(nullptr));

  // The cache name is the id, a dash, then the result of nome_de_arquivo, so x/y.pdf becomes
  // <id>-x_y.pdf.
  const auto arquivo = pasta / (std::to_string(id) + "-x_y.pdf");
  EXPECT_EQ(conteudo(pasta), std::vector<std::string>{arquivo.filename()});
  EXPECT_EQ(ler(arquivo), bytes);
  // The file is the owner's alone (0600), and so is the folder (0700).
  EXPECT_EQ(modo(arquivo), 0600u);
  EXPECT_EQ(modo(pasta), 0700u);
  // The opener got the exact cached path, and the service saw one GET for the note's file.
  EXPECT_EQ(abertos, std::vector<std::string>{arquivo.native()});
  EXPECT_EQ(pedidos("GET", "/arquivos-notas/" + std::to_string(id)).size(), 1u);

  // An image gets its own extension; the same id and name again overwrite.
  const auto imagem = servico.guardar_arquivo("foto", "image/png", png(100));
  // An image/png body gets .png appended to the given name. Opening it twice leaves one image
  // file, so the folder holds the PDF and the image.
  ASSERT_TRUE(abrir(imagem, "Foto de férias"));
  ASSERT_TRUE(abrir(imagem, "Foto de férias"));
  EXPECT_EQ(conteudo(pasta).size(), 2u);
  EXPECT_TRUE(fs::exists(pasta / (std::to_string(imagem) + "-Foto de férias.png")));
  // Eighty letters of three bytes each still make a name the disk takes.
  std::string longo;
  for (int i = 0; i < 80; ++i) longo += "語";
  auto longo_aberto = abrir(imagem, longo);
  EXPECT_TRUE(longo_aberto) << longo_aberto.error();

  // The program's own place: the application's cache directory.
  const auto padrao = destino_padrao(app()).pasta;
  EXPECT_TRUE(padrao.starts_with(std::string(g_get_user_cache_dir()) + "/")) << padrao;
  EXPECT_TRUE(padrao.ends_with("/pdfs")) << padrao;
}

TEST_F(ArquivosComServico, LimitesEFalhasDoDownload) {
  const std::string nao_e = "O servidor não devolveu um PDF nem uma imagem.";
  struct Caso {
    std::string nome;
    std::string bytes;
    bool sem_comprimento;
    std::optional<std::string> erro;
  };
  // Each case holds the body, whether the download hides its length, and the expected error if
  // any. At exactly limite bytes both ways succeed. One byte more is refused up front when the
  // length is announced, and when it is not, it ends in the same message a non-PDF gets. Text and
  // an empty body are neither PDF nor image.
  const Caso casos[] = {
      {"10 MiB anunciados", pdf(limite), false, std::nullopt},
      {"10 MiB sem comprimento", png(limite), true, std::nullopt},
      {"um byte a mais anunciado", pdf(limite + 1), false, "O arquivo passa de 10 MB."},
      {"um byte a mais sem comprimento", pdf(limite + 1), true, nao_e},
      {"texto", "só texto, nada de PDF", false, nao_e},
      {"vazio", "", false, nao_e},
  };
  for (const auto& c : casos) {
    // The folder is removed before each case, so the emptiness check below sees only this case's
    // leftovers.
    fs::remove_all(pasta);
    servico.baixar_sem_comprimento(c.sem_comprimento);
    const auto id = servico.guardar_arquivo("a.pdf", "application/pdf", c.bytes);
    auto r = abrir(id, "a.pdf");
    if (c.erro) {
      EXPECT_EQ(r, std::unexpected(*c.erro)) << c.nome;
      EXPECT_TRUE(conteudo(pasta).empty()) << c.nome;
    } else {
      ASSERT_TRUE(r) << c.nome << ": " << r.error();
      // A PDF keeps the name a.pdf; the PNG body, asked for under a.pdf, gets .png added.
      EXPECT_EQ(fs::file_size(pasta / (std::to_string(id) + "-a.pdf" +
                                       (c.bytes.starts_with("%PDF") ? "" : ".png"))),
                limite)
          << c.nome;
    }
  }
  // An id the service does not know gives its own message.
  EXPECT_EQ(abrir(999999, "a.pdf"), std::unexpected(std::string("Arquivo não encontrado.")));
  servico.roteirizar("GET", "/arquivos-notas/5", falhas::chave_recusada());
  // A refused key on the download maps to the message asking for a new key.
  EXPECT_EQ(abrir(5, "a.pdf"),
            std::unexpected(std::string(
                "Chave inválida, vencida ou revogada. Conecte de novo com uma chave nova.")));
  desconectar();
  std::optional<shell::Resultado> r;
  // Even with no key connected, marca_uso counts the open before it fails.
  EXPECT_TRUE(marca_uso([&] { r = abrir(5, "a.pdf"); }));
  EXPECT_EQ(*r, std::unexpected(std::string("Conecte sua chave primeiro.")));
  // Only the two successful downloads above reached the opener; every failure stopped before it.
  EXPECT_TRUE(abertos.size() == 2u);
}

// What was at the file's name is replaced, never written through; the folder
// is the owner's alone, and a link in its place is no folder.
TEST_F(ArquivosComServico, LinkPlantadoNaoESeguido) {
  const auto bytes = pdf(2048);
  const auto id = servico.guardar_arquivo("b.pdf", "application/pdf", bytes);
  const auto alvo = raiz / "alvo";
  std::ofstream(alvo) << "não mexa";
  fs::create_directories(pasta);
  // Made 0755, so the check below shows the open tightening the folder to 0700.
  fs::permissions(pasta, fs::perms(0755));
  const auto arquivo = pasta / (std::to_string(id) + "-b.pdf");
  // A link sits at the exact name the download will use and points at a file outside the cache.
  fs::create_symlink(alvo, arquivo);

  ASSERT_TRUE(abrir(id, "b.pdf"));
  EXPECT_EQ(ler(alvo), "não mexa");
  // The link was replaced by a regular file holding the new bytes, and the link's target kept its
  // own text.
  EXPECT_FALSE(fs::is_symlink(arquivo));
  EXPECT_EQ(ler(arquivo), bytes);
  EXPECT_EQ(modo(arquivo), 0600u);
  EXPECT_EQ(modo(pasta), 0700u);

  // An older copy that others could read becomes the owner's alone too.
  fs::permissions(arquivo, fs::perms(0644));
  ASSERT_TRUE(abrir(id, "b.pdf"));
  EXPECT_EQ(modo(arquivo), 0600u);

  // The cache folder replaced by a link to elsewhere.
  fs::remove_all(pasta);
  const auto outra = raiz / "outra";
  fs::create_directories(outra);
  // The pdfs folder is itself now a link to another folder; the open must fail and write nothing
  // there.
  fs::create_symlink(outra, pasta);
  auto r = abrir(id, "b.pdf");
  ASSERT_FALSE(r);
  EXPECT_TRUE(conteudo(outra).empty());
}

TEST_F(ArquivosComServico, FalhasDoDiscoEDoAbridor) {
  const auto id = servico.guardar_arquivo("c.pdf", "application/pdf", pdf(64));
  const auto arquivo = pasta / (std::to_string(id) + "-c.pdf");

  // The file stays in the cache when it cannot be opened.
  EXPECT_EQ(abrir(id, "c.pdf", std::unexpected("sem visualizador")),
            std::unexpected(std::string("Não deu para abrir o arquivo: sem visualizador")));
  EXPECT_TRUE(fs::is_regular_file(arquivo));

  fs::remove(arquivo);
  // A directory at the file's name makes the write fail.
  fs::create_directory(arquivo);
  auto r = abrir(id, "c.pdf");
  ASSERT_FALSE(r);
  // A disk failure is reported under its own prefix.
  EXPECT_TRUE(r.error().starts_with("Não deu para guardar o arquivo: ")) << r.error();
  EXPECT_EQ(conteudo(pasta), std::vector<std::string>{arquivo.filename()});  // no temporary left
}

TEST_F(ArquivosComServico, LimpezaDosAntigos) {
  fs::create_directories(pasta);
  const auto agora = std::chrono::system_clock::now();
  // Sets a path's access and modification times to agora minus idade without following links; a
  // negative age dates the path in the future.
  auto datar = [&](const fs::path& caminho, std::chrono::seconds idade) {
    const auto quando = std::chrono::time_point_cast<std::chrono::microseconds>(agora - idade);
    const auto us = quando.time_since_epoch().count();
    // Two equal timevals, the first for access and the second for modification, each split into
    // seconds and microseconds.
    const timeval tempos[2] = {{us / 1'000'000, us % 1'000'000}, {us / 1'000'000, us % 1'000'000}};
    ASSERT_EQ(lutimes(caminho.c_str(), tempos), 0) << caminho;
  };
  // A file outside the cache, old enough that it would be removed if the clean-up ever followed a
  // link to it.
  const auto fora = raiz / "fora.pdf";
  std::ofstream(fora) << "alvo";
  datar(fora, 90'000s);
  // Ages around the one-day line: exactly 86,400 s stays and 86,401 s goes; future and fresh files
  // stay.
  const std::pair<std::string, std::chrono::seconds> arquivos[] = {
      {"um-dia.pdf", 86'400s},
      {"um-dia-e-um-segundo.pdf", 86'401s},
      {"futuro.pdf", -3'600s},
      {"novo.pdf", 0s},
  };
  for (const auto& [nome, idade] : arquivos) {
    std::ofstream(pasta / nome) << nome;
    datar(pasta / nome, idade);
  }
  // A subfolder is kept even when it is old.
  fs::create_directory(pasta / "sub");
  datar(pasta / "sub", 200'000s);
  // An old link is removed as a link, while its target outside, also old, is left untouched.
  fs::create_symlink(fora, pasta / "link-velho.pdf");
  datar(pasta / "link-velho.pdf", 90'000s);

  // The same agora the ages were measured from is passed in, so the 86,400 s file sits exactly on
  // the limit.
  limpar_pdfs_antigos(pasta.native(), agora);
  EXPECT_EQ(conteudo(pasta),
            (std::vector<std::string>{"futuro.pdf", "novo.pdf", "sub", "um-dia.pdf"}));
  EXPECT_EQ(ler(fora), "alvo");

  // A folder that is not there is no error.
  limpar_pdfs_antigos((raiz / "nada").native(), agora);
}

// A cache path that is not UTF-8 still names the file the opener gets, through
// the real GIO road to the default application of a temporary mimeapps.list.
TEST_F(ArquivosComServico, CaminhoQueNaoEUtf8AbrePeloGio) {
  const fs::path registro = raiz / "registro";
  const fs::path script = raiz / "registrar";
  // The script writes its first argument to a temporary file and then renames it, so registro
  // appears only once it is complete.
  std::ofstream(script) << "#!/bin/sh\nprintf '%s' \"$1\" > " << registro.native() << ".tmp && mv "
                        << registro.native() << ".tmp " << registro.native() << "\n";
  fs::permissions(script, fs::perms(0755));
  const fs::path aplicacoes = fs::path(g_get_user_data_dir()) / "applications";
  fs::create_directories(aplicacoes);
  // A desktop entry in the user data directory claims application/pdf, and mimeapps.list in the
  // user config directory makes that entry GIO's default for PDFs.
  std::ofstream(aplicacoes / "quorvel-registro.desktop")
      << "[Desktop Entry]\nType=Application\nName=Registro\nExec=" << script.native()
      << " %f\nMimeType=application/pdf;\n";
  std::ofstream(fs::path(g_get_user_config_dir()) / "mimeapps.list")
      << "[Default Applications]\napplication/pdf=quorvel-registro.desktop\n";

  // Two bytes that are not UTF-8 in the folder name. pasta is reassigned after SetUp, and the new
  // path is still under raiz for TearDown.
  pasta = raiz / "cache-\xff\xfe" / "pdfs";
  const auto id = servico.guardar_arquivo("d.pdf", "application/pdf", pdf(256));
  // The real opener of destino_padrao, aimed at this folder.
  auto r = abrir_pdf_nota(app(), id, "d.pdf", {pasta.native(), destino_padrao(app()).abrir});
  ASSERT_TRUE(r) << r.error();
  const auto arquivo = pasta / (std::to_string(id) + "-d.pdf");
  // The launch runs apart from the call, so the test waits for the record to appear.
  ASSERT_TRUE(teste::esperar([&] { return fs::exists(registro); }));
  // The script got the path byte for byte, the part that is not UTF-8 included.
  EXPECT_EQ(ler(registro), arquivo.native());
}

TEST_F(ArquivosComServico, EnviarConfereAntesDeTudo) {
  // With the key disconnected, each case below still fails its input check first, with its own
  // message, and marca_uso counts none of them.
  desconectar();
  const std::map<std::string, std::string> sem_cabecalhos;
  const std::string so = "Só dá para enviar PDF ou imagem (JPG, PNG, WebP, GIF).";
  const std::string grande = "O arquivo pode ter até 10 MB.";
  const std::string pasta_invalida = "Pasta inválida.";
  // The cases are: no body, an empty or unknown body, bodies one byte past limite, and x-pasta
  // values that are not plain decimal digits. The plain x body past limite gets the size message,
  // so size is judged before type.
  const std::tuple<std::optional<std::string>, std::map<std::string, std::string>, std::string>
      casos[] = {
          {std::nullopt, sem_cabecalhos, "Envie o arquivo."},
          {"", sem_cabecalhos, so},
          {"\xff\xd8", sem_cabecalhos, so},
          {"texto simples", sem_cabecalhos, so},
          {pdf(limite + 1), sem_cabecalhos, grande},
          {png(limite + 1), sem_cabecalhos, grande},
          {std::string(limite + 1, 'x'), sem_cabecalhos, grande},
          {pdf(10), {{"x-pasta", "12a"}}, pasta_invalida},
          {pdf(10), {{"x-pasta", "%31%32"}}, pasta_invalida},
          {pdf(10), {{"x-pasta", " 12"}}, pasta_invalida},
          {pdf(10), {{"x-pasta", "-1"}}, pasta_invalida},
      };
  for (const auto& [corpo, cabecalhos, texto] : casos) {
    std::optional<shell::Resultado> r;
    EXPECT_FALSE(marca_uso([&] { r = enviar_pdf_nota(app(), {corpo, cabecalhos}); })) << texto;
    EXPECT_EQ(*r, std::unexpected(texto));
  }
  // Past the checks: activity, then the connection.
  std::optional<shell::Resultado> r;
  // A control character as the folder passes the checks, since the next test shows it is sent as
  // no folder; only after that does the missing key answer.
  EXPECT_TRUE(marca_uso([&] { r = enviar_pdf_nota(app(), {pdf(10), {{"x-pasta", "\x01"}}}); }));
  EXPECT_EQ(*r, std::unexpected(std::string("Conecte sua chave primeiro.")));
  // No case sent a request.
  EXPECT_EQ(todos_os_pedidos(), 0u);
}

TEST_F(ArquivosComServico, EnviarMandaOArquivoEOsCampos) {
  // The service knows a folder named Diário, and its id is sent as x-pasta.
  const auto diario = std::to_string(*servico.id_da_pasta("Diário"));
  struct Caso {
    std::string bytes;
    std::map<std::string, std::string> cabecalhos;
    std::string nome_enviado, pasta_enviada, tipo;
  };
  // x-nome is percent-decoded into the sent part's file name. A missing name is sent empty, and a
  // missing or empty folder is sent as the text sem-pasta. The type comes from the body, not from
  // the name. The fourth name literal is split because a hex escape takes every hex digit after
  // it, and b is one.
  const Caso casos[] = {
      {pdf(limite),
       {{"x-nome", "Relat%C3%B3rio%20final.pdf"}, {"x-pasta", diario}},
       "Relatório final.pdf",
       diario,
       "application/pdf"},
      {png(limite), {}, "", "sem-pasta", "image/png"},
      // Decoded separators and controls are cleaned from the part's name.
      {png(20),
       {{"x-nome", "..%2Fa%5Cb%0A%22.png"}, {"x-pasta", ""}},
       ".._a_b__.png",
       "sem-pasta",
       "image/png"},
      // A raw control character: no name, no folder.
      {pdf(20),
       {{"x-nome",
         "a\x01"
         "b.pdf"},
        {"x-pasta", "\x7f"}},
       "",
       "sem-pasta",
       "application/pdf"},
  };
  for (const auto& c : casos) {
    servico.servidor().limpar_pedidos();
    std::optional<shell::Resultado> r;
    EXPECT_TRUE(marca_uso([&] { r = enviar_pdf_nota(app(), {c.bytes, c.cabecalhos}); }));
    ASSERT_TRUE(*r) << r->error();
    const auto& arquivo = **r;
    // The answer must carry exactly these keys in this order, compared as serialized JSON arrays.
    EXPECT_EQ(json::texto(json::Valor(
                  std::vector<std::string>{"id", "nome", "tipo", "tamanho", "pasta", "criado_em"})),
              [&] {
                json::Valor chaves = json::Valor::array();
                for (const auto& [k, _] : arquivo.items()) chaves.push_back(k);
                return json::texto(chaves);
              }());
    // The size and type in the answer follow the bytes that were sent.
    EXPECT_EQ(arquivo["tamanho"], c.bytes.size());
    EXPECT_EQ(arquivo["tipo"], c.tipo);

    const auto enviados = pedidos("POST", "/arquivos-notas");
    ASSERT_EQ(enviados.size(), 1u);
    std::map<std::string, teste::ParteRecebida> partes;
    // Parts are indexed by name, so the checks do not depend on their order.
    for (const auto& p : enviados[0].partes) partes[p.nome] = p;
    // The arquivo part carries the cleaned file name and all the bytes; the pasta part carries the
    // folder id or sem-pasta.
    EXPECT_EQ(partes["arquivo"].arquivo, c.nome_enviado);
    EXPECT_EQ(partes["arquivo"].conteudo.size(), c.bytes.size());
    EXPECT_EQ(partes["pasta"].conteudo, c.pasta_enviada);
  }
}

TEST_F(ArquivosComServico, EnviarSemDireitoOuComChaveRecusada) {
  // A key with only these scopes lacks notas:escrever, so the upload is refused before any
  // request.
  conectar({"notas:ler", "favoritos:escrever"});
  EXPECT_EQ(enviar_pdf_nota(app(), {pdf(10), {}}),
            std::unexpected(std::string("Sua chave não pode criar notas nem enviar arquivos.")));
  EXPECT_EQ(todos_os_pedidos(), 0u);

  conectar({"notas:escrever"});
  // With the right scope, the service's answers are scripted in turn: a refused key, an invalid
  // request whose message is passed through, and a 201 with an unexpected body.
  servico.roteirizar("POST", "/arquivos-notas", falhas::chave_recusada());
  EXPECT_EQ(enviar_pdf_nota(app(), {pdf(10), {}}),
            std::unexpected(std::string(
                "Chave inválida, vencida ou revogada. Conecte de novo com uma chave nova.")));
  servico.roteirizar("POST", "/arquivos-notas", falhas::invalido("Sem espaço."));
  EXPECT_EQ(enviar_pdf_nota(app(), {pdf(10), {}}), std::unexpected(std::string("Sem espaço.")));
  servico.roteirizar("POST", "/arquivos-notas", {.status = 201, .corpo = R"({"data":{"id":"x"}})"});
  auto r = enviar_pdf_nota(app(), {pdf(10), {}});
  ASSERT_FALSE(r);
  // The unexpected body is reported with its status in the prefix.
  EXPECT_TRUE(r.error().starts_with("erro 201 do servidor: resposta inesperada: ")) << r.error();
}

// Through the real bridge: the page's call reaches the dispatcher's table, and
// its answer or plain-text refusal comes back to the page.
class PelaPagina : public ComServico {
 protected:
  void SetUp() override {
    ComServico::SetUp();
    // The command table is bound to the app, and the page must finish loading before any script
    // runs.
    ambiente->comandos().ligar(app());
    ASSERT_TRUE(
        teste::esperar([] { return !webkit_web_view_is_loading(ambiente->shell().vista()); }));
  }
  // Runs corpo as a script in the view and returns its value as JSON.
  static json::Valor pagina(const std::string& corpo) {
    return teste::js(ambiente->shell().vista(), corpo);
  }
};

TEST_F(PelaPagina, ExcluirPastaPedeConfirmacaoEDepoisExclui) {
  const auto receitas = std::to_string(*servico.id_da_pasta("Receitas"));
  // Both calls come back as objects, ok with the value or erro with the refusal text. Without
  // confirmation the refusal starts with CONFIRMAR:, and the second call, with confirmar true,
  // deletes the folder and returns it.
  const auto r = pagina(R"(
    const pedir = c => shell.invoke("pasta_excluir", {id: )" +
                        receitas + R"(, confirmar: c})
                         .then(v => ({ok: v}), e => ({erro: e}));
    return [await pedir(false), await pedir(true)];)");
  ASSERT_TRUE(r[0]["erro"].is_string()) << r;
  EXPECT_TRUE(r[0]["erro"].get<std::string>().starts_with("CONFIRMAR:A pasta tem ")) << r;
  EXPECT_EQ(r[1]["ok"]["nome"], "Receitas") << r;
}

TEST_F(PelaPagina, EnviarUmArquivoComoCorpoBruto) {
  const auto diario = std::to_string(*servico.id_da_pasta("Diário"));
  // The bytes go as a raw ArrayBuffer body, with the name and folder as headers, the same way the
  // upload tests above send them.
  const auto r = pagina(R"(
    const bytes = new TextEncoder().encode("%PDF-1.4\nconteúdo");
    return await shell.invoke("enviar_pdf_nota", bytes.buffer,
                              {headers: {"x-nome": "Relat%C3%B3rio.pdf", "x-pasta": ")" +
                        diario + R"("}});)");
  EXPECT_EQ(r["nome"], "Relatório.pdf") << r;
  // dump() renders the id as JSON, which for a number is its digits.
  EXPECT_EQ(r["pasta"]["id"].dump(), diario) << r;
  const auto enviados = pedidos("POST", "/arquivos-notas");
  ASSERT_EQ(enviados.size(), 1u);
  // The second part of the request carries the bytes exactly as the page encoded them.
  EXPECT_EQ(enviados[0].partes.at(1).conteudo, "%PDF-1.4\nconteúdo");
}

}  // namespace
}  // namespace quorvel::desktop
