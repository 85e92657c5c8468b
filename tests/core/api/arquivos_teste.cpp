/*
 * Tests the upload helpers: the validators for package identifiers and names, file-type detection
 * by leading bytes, and the byte-exact multipart/form-data body with its boundary and filename
 * escaping.
 */
#include "core/api/arquivos.hpp"

#include <gtest/gtest.h>

#include <regex>

using namespace std::string_literals;

namespace quorvel::api {
namespace {

// A valid identifier is exactly two non-empty, dot-separated parts of ASCII letters, digits, "-"
// and "_", at most 120 bytes in all: "a." plus 118 bytes passes, 119 fails.
TEST(Validadores, IdentificadorDePacote) {
  struct Caso {
    std::string texto;
    bool valido;
  } casos[] = {
      {"perfil1.ferramentas", true},
      {"a-b_c.D9", true},
      {"a." + std::string(118, 'b'), true},  // 120 bytes
      {"a." + std::string(119, 'b'), false},
      {"perfil1", false},
      {"perfil1.", false},
      {".ferramentas", false},
      {"a.b.c", false},
      {"perfil1..x", false},
      {"perfil1.ferra mentas", false},
      {"perfil1.ferramentas!", false},
      {"perfil1.ferramentas/../x", false},
      {"perfil1.ação", false},
      {"", false},
  };
  for (const auto& c : casos) EXPECT_EQ(identificador_valido(c.texto), c.valido) << c.texto;
}

// A valid name has 1 to 50 bytes from the same ASCII set, with no dot or space.
TEST(Validadores, NomeDePacote) {
  struct Caso {
    std::string texto;
    bool valido;
  } casos[] = {
      {"ferramentas_2", true},
      {std::string(50, 'a'), true},
      {"A-z_9", true},
      {"", false},
      {std::string(51, 'a'), false},
      {"ação", false},
      {"meu pacote", false},
      {"a.b", false},
  };
  for (const auto& c : casos) EXPECT_EQ(nome_pacote_valido(c.texto), c.valido) << c.texto;
}

// Image signatures must sit complete at the start. "%PDF-" may appear anywhere, provided it ends
// within the first 1024 bytes: 1019 spaces plus the marker end at byte 1024 and pass, while 1020
// spaces push it to 1025 and fail.
TEST(TipoArquivo, PelosPrimeirosBytes) {
  const std::string png = "\x89PNG\r\n\x1A\n";
  struct Caso {
    std::string nome;
    std::string bytes;
    std::optional<TipoArquivo> tipo;
  } casos[] = {
      {"jpeg mínimo", "\xFF\xD8\xFF", TipoArquivo{"image/jpeg", "jpg"}},
      {"png", png + "resto", TipoArquivo{"image/png", "png"}},
      {"png curto", png.substr(0, 7), std::nullopt},
      {"webp", "RIFF\x01\x02\x03\x04WEBP", TipoArquivo{"image/webp", "webp"}},
      {"webp sem o P", "RIFF\x01\x02\x03\x04WEB", std::nullopt},
      {"gif87a", "GIF87a", TipoArquivo{"image/gif", "gif"}},
      {"gif89a", "GIF89a", TipoArquivo{"image/gif", "gif"}},
      {"pdf exato", "%PDF-", TipoArquivo{"application/pdf", "pdf"}},
      {"pdf no byte 500", std::string(500, ' ') + "%PDF-1.7",
       TipoArquivo{"application/pdf", "pdf"}},
      {"pdf terminando no byte 1024", std::string(1019, ' ') + "%PDF-",
       TipoArquivo{"application/pdf", "pdf"}},
      {"pdf no byte 1020", std::string(1020, ' ') + "%PDF-1.7", std::nullopt},
      {"pdf cortado no fim", "abc%PDF", std::nullopt},
      {"dois bytes", "\xFF\xD8", std::nullopt},
      {"vazio", "", std::nullopt},
      {"texto", "olá, mundo", std::nullopt},
  };
  for (const auto& c : casos) EXPECT_EQ(tipo_arquivo(c.bytes), c.tipo) << c.nome;
  // tipo_pdf gives the same media type that detection reports for a PDF.
  EXPECT_EQ(tipo_pdf(), "application/pdf");
}

// Pulls the boundary out of the content type; a wrong prefix fails the test but still returns the
// tail.
std::string fronteira_de(const CorpoMultipart& corpo) {
  const std::string prefixo = "multipart/form-data; boundary=";
  EXPECT_TRUE(corpo.tipo_conteudo.starts_with(prefixo)) << corpo.tipo_conteudo;
  return corpo.tipo_conteudo.substr(prefixo.size());
}

TEST(Multipart, CamposAntesDoArquivoComONomeEscapado) {
  // The s suffix keeps the embedded NUL, so the body must carry binary content whole.
  const std::string pdf = "%PDF-1.4\n\0\xFF binário"s;
  // Fields come first, in the order given, then the file part named "arquivo". Quote, slash and
  // newline in the filename become "_", and the PDF bytes set the file's Content-Type.
  auto corpo =
      multipart("rel/at\"ório\n.pdf", pdf, {{"pasta", "12"}, {"título", "Relatório anual"}});
  const auto f = fronteira_de(corpo);
  const std::string esperado =
      "--" + f +
      "\r\nContent-Disposition: form-data; name=\"pasta\"\r\n\r\n12\r\n"
      "--" +
      f +
      "\r\nContent-Disposition: form-data; name=\"título\"\r\n\r\nRelatório anual\r\n"
      "--" +
      f +
      "\r\nContent-Disposition: form-data; name=\"arquivo\"; filename=\"rel_at_ório_.pdf\"\r\n"
      "Content-Type: application/pdf\r\n\r\n" +
      pdf + "\r\n--" + f + "--\r\n";
  EXPECT_EQ(corpo.bytes, esperado);
}

TEST(Multipart, SemCamposComecaPeloArquivoEDesconhecidoVaiComoOctetStream) {
  // An empty name stays empty, and bytes of no known type are sent as application/octet-stream.
  auto corpo = multipart("", "dados quaisquer", {});
  const auto f = fronteira_de(corpo);
  EXPECT_EQ(corpo.bytes,
            "--" + f +
                "\r\nContent-Disposition: form-data; name=\"arquivo\"; filename=\"\"\r\n"
                "Content-Type: application/octet-stream\r\n\r\ndados quaisquer\r\n--" +
                f + "--\r\n");
}

// Only controls (ASCII, DEL and the C1 range), quotes and backslashes become "_"; spaces and other
// non-ASCII characters pass through. The CR LF case shows a name cannot start a new header line.
TEST(Multipart, NomeSoPerdeControlesAspasEBarras) {
  struct Caso {
    std::string nome, escrito;
  } casos[] = {
      {"a\tb\x7F"
       "c\\d",
       "a_b_c_d"},
      {"x\xC2\x85y\xC2\x9Fz", "x_y_z"},                        // U+0085 and U+009F are controls
      {"nbsp\xC2\xA0ok ação.png", "nbsp\xC2\xA0ok ação.png"},  // U+00A0 is not
      {"\r\nContent-Type: x", "__Content-Type: x"},
  };
  for (const auto& c : casos) {
    auto bytes = multipart(c.nome, "x", {}).bytes;
    // Only the filename line is checked, so each case is independent of the rest of the body.
    EXPECT_NE(bytes.find("filename=\"" + c.escrito + "\"\r\n"), std::string::npos) << c.escrito;
  }
}

// The boundary is four dashes, "quorvel" and 32 hex digits, 43 characters in all, and it differs
// between two calls with the same input.
TEST(Multipart, FronteiraNovaACadaChamada) {
  auto a = fronteira_de(multipart("a.pdf", "x", {}));
  auto b = fronteira_de(multipart("a.pdf", "x", {}));
  EXPECT_EQ(a.size(), 43u);
  EXPECT_TRUE(std::regex_match(a, std::regex("----quorvel[0-9a-f]{32}"))) << a;
  EXPECT_NE(a, b);
}

}  // namespace
}  // namespace quorvel::api
