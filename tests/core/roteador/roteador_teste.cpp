#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "core/roteador/roteador.hpp"
#include "core/texto/texto.hpp"

namespace quorvel::acao {

// The kind and the texts that are set, for readable failures.
void PrintTo(const Acao& a, std::ostream* os) {
  *os << json::Registro<TipoAcao>::variantes[static_cast<std::size_t>(a.acao)];
  const std::pair<const char*, const std::string*> textos[] = {
      {"busca", &a.busca},
      {"pasta", &a.pasta},
      {"pasta_nova_nome", &a.pasta_nova_nome},
      {"titulo", &a.titulo},
      {"url", &a.url},
      {"nota_busca", &a.nota_busca},
      {"nota_titulo", &a.nota_titulo},
      {"nota_texto", &a.nota_texto},
      {"nota_instrucao", &a.nota_instrucao},
      {"resposta", &a.resposta}};
  for (const auto& [nome, valor] : textos)
    if (!valor->empty()) *os << ' ' << nome << "=\"" << *valor << '"';
  if (a.ordem) *os << " ordem=" << static_cast<int>(*a.ordem);
}

}  // namespace quorvel::acao

namespace quorvel::roteador {
namespace {

using acao::Acao;
using acao::TipoAcao;

Acao com(TipoAcao tipo, void (*preencher)(Acao&) = nullptr) {
  Acao a = Acao::nova(tipo);
  if (preencher) preencher(a);
  return a;
}

Acao buscar(std::string busca) {
  Acao a = Acao::nova(TipoAcao::buscar);
  a.busca = std::move(busca);
  return a;
}

Acao adicionar(std::string url) {
  Acao a = Acao::nova(TipoAcao::adicionar);
  a.url = std::move(url);
  return a;
}

Acao listar(TipoAcao tipo, std::optional<api::Ordem> ordem = std::nullopt) {
  Acao a = Acao::nova(tipo);
  a.ordem = ordem;
  return a;
}

TEST(Rotear, FrasesDigitadas) {
  struct Caso {
    std::string pedido;
    std::optional<Acao> esperado;
  } casos[] = {
      // Bare addresses, kept as typed (no scheme added, no case changed).
      {"  Example.org/ofertas  ", adicionar("Example.org/ofertas")},
      {"www.example", adicionar("www.example")},
      {"HTTPS://Example.org/a?b=c#d", adicionar("HTTPS://Example.org/a?b=c#d")},
      {"http://x", adicionar("http://x")},
      {"loja.example.com.br:8080/promo/", adicionar("loja.example.com.br:8080/promo/")},
      {"\u00A0example.org\t", adicionar("example.org")},
      {"example", buscar("example")},
      {"1.5", buscar("1.5")},
      {"ftp://example.org", buscar("ftp://example.org")},
      // A blank anywhere keeps a text away from the address rule.
      {"salva example.org", std::nullopt},
      {"example.org\u00A0ofertas", buscar("example.org\u00A0ofertas")},
      // Listing phrases: folded, trailing marks gone.
      {"Últimos!", listar(TipoAcao::listar, api::Ordem::recentes)},
      {"Minhas Notas?", listar(TipoAcao::listar_notas)},
      {"LISTA \t TUDO", listar(TipoAcao::listar, api::Ordem::nome)},
      {"todos.", listar(TipoAcao::listar, api::Ordem::nome)},
      {"mais antigos?!", listar(TipoAcao::listar, api::Ordem::antigos)},
      {"Lista as Pastas", listar(TipoAcao::listar_pastas)},
      {"notes", listar(TipoAcao::listar_notas)},
      {"nota", listar(TipoAcao::listar_notas)},
      // Searches of one to three words; the core keeps its case, accents and inner blanks.
      {"bolo cenoura", buscar("bolo cenoura")},
      {"Pão  Caseiro?!", buscar("Pão  Caseiro")},
      {"react hooks tutorial", buscar("react hooks tutorial")},
      {"bolo ?", buscar("bolo ")},
      {"site", buscar("site")},
      {"?!.", buscar("")},
      {"receitas...", buscar("receitas")},
      {"¿receitas?", buscar("¿receitas")},
      // Too long, a stop word, or a command word: the model's.
      {"bolo cenoura fofo quente", std::nullopt},
      {"receitas de bolo", std::nullopt},
      {"Receitas da Vovó", std::nullopt},
      {"lista receitas", std::nullopt},
      {"Cadê receitas", std::nullopt},
      {"ver", std::nullopt},
      {"Anota comprar pão", std::nullopt},
      {"delete", std::nullopt},
      {"", std::nullopt},
      {" \t\u2003\n", std::nullopt},
  };
  for (const auto& c : casos) EXPECT_EQ(rotear(c.pedido), c.esperado) << '"' << c.pedido << '"';
}

TEST(Rotear, TabelasDobradas) {
  const auto dobrada = [](std::string_view p) { return texto::normalizar(p) == p && !p.empty(); };
  for (const auto& f : FRASES_DE_LISTA) EXPECT_TRUE(dobrada(f.frase)) << f.frase;
  for (auto p : PALAVRAS_DE_COMANDO) EXPECT_TRUE(dobrada(p) && p.find(' ') == p.npos) << p;
  for (auto p : PALAVRAS_VAZIAS) EXPECT_TRUE(dobrada(p) && p.find(' ') == p.npos) << p;
  for (auto p : PALAVRAS_DE_BUSCA) EXPECT_TRUE(dobrada(p) && p.find(' ') == p.npos) << p;
  for (auto p : PALAVRAS_DE_GUARDAR) EXPECT_TRUE(dobrada(p) && p.find(' ') == p.npos) << p;
}

// Written out here rather than read from the router's own table, which a test
// could not find wrong: each phrase lists what it must, in its order.
TEST(Rotear, FrasesDeLista) {
  using api::Ordem;
  const struct Grupo {
    std::vector<std::string_view> frases;
    TipoAcao tipo;
    std::optional<Ordem> ordem;
  } grupos[] = {
      {{"tudo", "list", "lista", "todos", "listar", "list all", "favoritos", "lista tudo",
        "listar tudo", "lista todos", "listar todos", "meus favoritos"},
       TipoAcao::listar,
       Ordem::nome},
      {{"novos", "recent", "ultimos", "recentes", "mais recentes"},
       TipoAcao::listar,
       Ordem::recentes},
      {{"antigos", "mais antigos"}, TipoAcao::listar, Ordem::antigos},
      {{"pastas", "folders", "lista pastas", "minhas pastas", "listar pastas", "lista as pastas"},
       TipoAcao::listar_pastas,
       std::nullopt},
      {{"nota", "notas", "notes", "lista notas", "minhas notas", "listar notas", "lista as notas"},
       TipoAcao::listar_notas,
       std::nullopt},
  };
  std::size_t frases = 0;
  for (const auto& g : grupos)
    for (auto f : g.frases) {
      EXPECT_EQ(rotear(f), listar(g.tipo, g.ordem)) << f;
      ++frases;
    }
  EXPECT_EQ(FRASES_DE_LISTA.size(), frases);  // and no phrase beyond these
}

TEST(EhTudo, FalaDeTudo) {
  struct Caso {
    std::string texto;
    bool tudo;
  } casos[] = {
      {"apaga TODOS os favoritos", true},
      {"delete all", true},
      {"Everything", true},
      {"todas as notas", true},
      {"Meus  Favoritos", true},
      {"links", true},
      {"minhas notas", true},
      {"meus links antigos", false},
      {"todo", false},
      {"tudinho", false},
      {"", false},
      {"favoritos velhos", false},
  };
  for (const auto& c : casos) EXPECT_EQ(eh_tudo(c.texto), c.tudo) << c.texto;
}

TEST(ConferirIa, CorrigeORespostaDoModelo) {
  const Acao recusa =
      com(TipoAcao::nao_entendi, [](Acao& a) { a.resposta = "Eu excluo um item por vez."; });
  struct Caso {
    const char* nome;
    std::string pedido;
    Acao modelo;
    Acao esperado;
  } casos[] = {
      {"nome sem ponto é um link que já existe", "manda o jornalzinho pra noticias",
       com(TipoAcao::adicionar,
           [](Acao& a) { a.url = "jornalzinho", a.busca = "x", a.pasta = "noticias"; }),
       com(TipoAcao::mover, [](Acao& a) { a.busca = "jornalzinho", a.pasta = "noticias"; })},
      {"excluir tudo pelo pedido", "apaga todos os favoritos",
       com(TipoAcao::excluir, [](Acao& a) { a.busca = "favoritos"; }), recusa},
      {"excluir tudo pela busca", "apaga isso",
       com(TipoAcao::excluir, [](Acao& a) { a.busca = "Tudo"; }), recusa},
      {"excluir um", "apaga o link da receita",
       com(TipoAcao::excluir, [](Acao& a) { a.busca = "receita"; }),
       com(TipoAcao::excluir, [](Acao& a) { a.busca = "receita"; })},
      {"pasta chamada tudo", "exclui a pasta tudo",
       com(TipoAcao::excluir_pasta, [](Acao& a) { a.pasta = "tudo"; }),
       com(TipoAcao::excluir_pasta, [](Acao& a) { a.pasta = "tudo"; })},
      {"pasta com nome de tudo, folded", "apaga a pasta Todos os Santos",
       com(TipoAcao::excluir_pasta, [](Acao& a) { a.pasta = "todos  os SANTOS"; }),
       com(TipoAcao::excluir_pasta, [](Acao& a) { a.pasta = "todos  os SANTOS"; })},
      {"todas as pastas", "exclui todas as pastas",
       com(TipoAcao::excluir_pasta, [](Acao& a) { a.pasta = "Receitas"; }), recusa},
      {"pasta vazia não apaga nada do pedido", "apaga tudo",
       com(TipoAcao::excluir_pasta, [](Acao& a) { a.pasta = ""; }), recusa},
      {"todas as notas", "apaga todas as minhas notas",
       com(TipoAcao::excluir_nota, [](Acao& a) { a.nota_busca = "mercado"; }), recusa},
      {"nota por busca de tudo", "apaga a nota",
       com(TipoAcao::excluir_nota, [](Acao& a) { a.nota_busca = "todas"; }), recusa},
      {"acrescentar sem nota cria", "anota: comprar pão",
       com(TipoAcao::acrescentar_nota,
           [](Acao& a) { a.nota_texto = "comprar pão", a.nota_titulo = "Mercado"; }),
       com(TipoAcao::criar_nota,
           [](Acao& a) { a.nota_texto = "comprar pão", a.nota_titulo = "Mercado"; })},
      {"acrescentar com nota fica", "acrescenta pão na lista",
       com(TipoAcao::acrescentar_nota,
           [](Acao& a) { a.nota_texto = "pão", a.nota_busca = "lista"; }),
       com(TipoAcao::acrescentar_nota,
           [](Acao& a) { a.nota_texto = "pão", a.nota_busca = "lista"; })},
      {"endereço digitado fica", "guarda example.org",
       com(TipoAcao::adicionar, [](Acao& a) { a.url = "https://Example.org/"; }),
       com(TipoAcao::adicionar, [](Acao& a) { a.url = "https://Example.org/"; })},
      {"endereço inventado sai, guardar espera a área de transferência",
       "guarda esse site em Receitas",
       com(TipoAcao::adicionar,
           [](Acao& a) { a.url = "https://receitas.example", a.pasta = "Receitas"; }),
       com(TipoAcao::adicionar, [](Acao& a) { a.pasta = "Receitas"; })},
      {"endereço inventado numa busca vira busca", "procura aquele site de receitas",
       com(TipoAcao::adicionar, [](Acao& a) { a.url = "https://receitas.example.com"; }),
       buscar("receitas")},
      {"busca dobrada e sem palavras vazias", "Procure aquele site da Culinária Árabe",
       com(TipoAcao::adicionar, [](Acao& a) { a.titulo = "x"; }), buscar("culinaria arabe")},
      {"busca sem termos fica", "procura aquele site",
       com(TipoAcao::adicionar, [](Acao& a) { a.pasta = "p"; }),
       com(TipoAcao::adicionar, [](Acao& a) { a.pasta = "p"; })},
      {"guardar vence buscar", "acha e salva esse",
       com(TipoAcao::adicionar, [](Acao& a) { a.pasta = "p"; }),
       com(TipoAcao::adicionar, [](Acao& a) { a.pasta = "p"; })},
      {"endereço inventado em outro tipo só some", "muda o título do blog",
       com(TipoAcao::renomear_favorito, [](Acao& a) { a.url = "blog.example", a.busca = "blog"; }),
       com(TipoAcao::renomear_favorito, [](Acao& a) { a.busca = "blog"; })},
      {"chave vazia fica", "busca http",
       com(TipoAcao::buscar, [](Acao& a) { a.url = "HTTPS:///"; }),
       com(TipoAcao::buscar, [](Acao& a) { a.url = "HTTPS:///"; })},
      {"não entendi passa", "??",
       com(TipoAcao::nao_entendi, [](Acao& a) { a.resposta = "Pode repetir?"; }),
       com(TipoAcao::nao_entendi, [](Acao& a) { a.resposta = "Pode repetir?"; })},
  };
  for (const auto& c : casos) EXPECT_EQ(conferir_ia(c.pedido, c.modelo), c.esperado) << c.nome;
}

}  // namespace
}  // namespace quorvel::roteador
