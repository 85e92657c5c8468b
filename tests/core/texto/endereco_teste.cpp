#include "core/texto/endereco.hpp"

#include <gtest/gtest.h>

namespace quorvel::endereco {
namespace {

TEST(Ler, SerializaComoONavegador) {
  struct Caso {
    std::string entrada, href;
  } casos[] = {
      {"https://example.org", "https://example.org/"},
      {"HTTPS://Example.ORG:443/a/./b/../c?x#y", "https://example.org/a/c?x#y"},
      {"http://example.com/foo/%2e%2E/bar/.", "http://example.com/bar/"},
      {"http://example.com/a/..", "http://example.com/"},
      {"https:example.org", "https://example.org/"},
      {"https:\\\\example.org\\a\\b", "https://example.org/a/b"},
      {"  \t https://a\nb.org/\r ", "https://ab.org/"},
      {"http://0x7f.1/", "http://127.0.0.1/"},
      {"http://192.168.257/", "http://192.168.1.1/"},
      {"http://4294967295/", "http://255.255.255.255/"},
      {"http://[0:0:0:0:0:0:0:1]:8080/", "http://[::1]:8080/"},
      {"http://[::ffff:192.168.0.1]/", "http://[::ffff:c0a8:1]/"},
      {"http://[1:0:0:2::3:0]/", "http://[1::2:0:0:3:0]/"},
      {"http://[1:0:0:0:0:0:0:0]/", "http://[1::]/"},
      {"https://Bücher.example/ü?q=é#é", "https://xn--bcher-kva.example/%C3%BC?q=%C3%A9#%C3%A9"},
      {"https://example.org/?a='b", "https://example.org/?a=%27b"},
      {"foo://example.org/?a='b", "foo://example.org/?a='b"},
      {"https://us er:pa:ss@host:8080/", "https://us%20er:pa%3Ass@host:8080/"},
      {"https://a@b@host/", "https://a%40b@host/"},
      {"http://example.com:80/", "http://example.com/"},
      {"http://example.com:0080/", "http://example.com/"},
      {"mailto:Alguem@Example.org", "mailto:Alguem@Example.org"},
      {"foo://Host/a", "foo://Host/a"},
      {"sc://ñ", "sc://%C3%B1"},
      {"nonspecial:/.//p", "nonspecial:/.//p"},
      {"file:///C|/x", "file:///C:/x"},
      {"file://localhost/etc", "file:///etc"},
      {"file:c:/x", "file:///c:/x"},
  };
  for (const auto& c : casos) {
    const auto lido = ler(c.entrada);
    ASSERT_TRUE(lido) << c.entrada;
    EXPECT_EQ(lido->href, c.href) << c.entrada;
  }
}

TEST(Ler, RecusaOQueONavegadorRecusa) {
  for (const char* entrada : {
           "",
           "example.org",
           "//example.org",
           "1http://x",
           "https://",
           "https://exa mple.org",
           "https://a<b",
           "https://a%25b",
           "https://%zz",
           "https://user@",
           "http://example.com:65536",
           "http://example.com:8o",
           "http://4294967296/",
           "http://1.2.3.4.5",
           "http://foo.09",
           "http://[::1",
           "http://[1:2:3:4:5:6:7:8:9]",
           "http://[::1.2.3.]",
           "http://[1::2::3]",
           "http://[::1.2.3.04]",
           "https://a\xFF.example",
           "foo://a b/",
       })
    EXPECT_FALSE(ler(entrada)) << entrada;
}

TEST(Ler, SeparaAsPartes) {
  const auto u = ler("HTTP://Usuário:s@Exemplo.COM:8080/a%20b/c?x=1&y#frag");
  ASSERT_TRUE(u);
  EXPECT_EQ(u->esquema, "http");
  EXPECT_TRUE(u->especial());
  EXPECT_EQ(u->usuario, "Usu%C3%A1rio");
  EXPECT_EQ(u->senha, "s");
  EXPECT_EQ(u->host, "exemplo.com");
  EXPECT_EQ(u->porta, 8080);
  EXPECT_EQ(u->caminho, "/a%20b/c");
  EXPECT_EQ(u->consulta, "x=1&y");
  EXPECT_EQ(u->fragmento, "frag");

  const auto m = ler("mailto:alguem");
  ASSERT_TRUE(m);
  EXPECT_FALSE(m->host);
  EXPECT_FALSE(m->tem_host());
  EXPECT_EQ(m->caminho, "alguem");

  const auto f = ler("file:///tmp/x");
  ASSERT_TRUE(f);
  EXPECT_EQ(f->host, "");
  EXPECT_FALSE(f->tem_host());

  const auto vazio = ler("https://x?#");
  ASSERT_TRUE(vazio);
  EXPECT_EQ(vazio->consulta, "");
  EXPECT_EQ(vazio->fragmento, "");
  EXPECT_EQ(vazio->href, "https://x/?#");
}

}  // namespace
}  // namespace quorvel::endereco
