/*
 * Checks the line-diff preview `diferenca`, the edit script `roteiro` beneath it, the size guard
 * `cabe_na_tabela` and `preservar_linhas`, which carries an old text's exact line bytes into a new
 * one. Expected previews are byte-exact. Removed lines start with "− " and added lines with "+ ".
 * Runs of changes are split by a "…" line, and lines past the cap fold into a trailing count.
 * `roteiro` is checked on random inputs against a brute-force longest common subsequence, so its
 * scripts must be both correct and minimal.
 */
#include "core/notas/diferenca.hpp"

#include <gtest/gtest.h>

#include <random>

namespace quorvel::notas {
namespace {

// Builds one "prefixo i\n" line per i in [de, ate), so numeradas(0, 2) is "linha 0\nlinha 1\n",
// always ending in a break.
std::string numeradas(int de, int ate, std::string_view prefixo = "linha ") {
  std::string s;
  for (int i = de; i < ate; ++i) s.append(prefixo).append(std::to_string(i)).append("\n");
  return s;
}

TEST(Diferenca, MostraAsMudancasSeparadasPorReticencias) {
  EXPECT_EQ(diferenca("a\nb\nc", "a\nx\nc", 12), "− b\n+ x");
  // The kept line "c" sits between the removal of b and the addition of d, so the two runs are
  // split by "…". In the line above, b→x is one run and gets no separator.
  EXPECT_EQ(diferenca("a\nb\nc\n", "a\nc\nd\n", 12), "− b\n…\n+ d");
  // An empty text has no lines, and a final break adds no empty line, so "novo\n" shows only "+
  // novo".
  EXPECT_EQ(diferenca("", "novo\n", 12), "+ novo");
  EXPECT_EQ(diferenca("velho", "", 12), "− velho");
  EXPECT_EQ(diferenca("", "", 12), "");

  const std::string antes = numeradas(0, 30);
  std::string depois = antes;
  depois.replace(0, 7, "primeira");  // "linha 0" → "primeira"
  // rfind finds the last line, and its 8 characters are exactly "linha 29", so the break stays.
  depois.replace(depois.rfind("linha 29"), 8, "última");
  // The 28 untouched middle lines collapse into a single "…" between the two changed runs.
  EXPECT_EQ(diferenca(antes, depois, 12), "− linha 0\n+ primeira\n…\n− linha 29\n+ última");
}

TEST(Diferenca, TextosIguaisOuSoComFinsDeLinhaDiferentes) {
  EXPECT_EQ(diferenca("a\nb\n", "a\nb\n", 12), "");
  EXPECT_EQ(diferenca("a\r\nb\r\nc\r\n", "a\nb\nc", 12), "");
  // a lone final "\r" is part of its line, and goes as trailing white space
  EXPECT_EQ(diferenca("a\r", "a", 12), "− a\n+ a");
}

TEST(Diferenca, CortaAPreviaEContaOResto) {
  const std::string antes = numeradas(0, 20, "velha ");
  const std::string depois = numeradas(0, 20, "nova ");
  const std::string previa = diferenca(antes, depois, 12);
  std::vector<std::string> ls;
  // Splits the preview on '\n', keeping the piece after the last break; at the end f is set to
  // size(), so i becomes size()+1 and the loop stops.
  for (std::size_t i = 0, f; i <= previa.size(); i = f + 1) {
    f = std::min(previa.find('\n', i), previa.size());
    ls.push_back(previa.substr(i, f - i));
  }
  // 12 shown change lines plus the one summary line.
  ASSERT_EQ(ls.size(), 13u);
  EXPECT_EQ(ls[0], "− velha 0");
  EXPECT_EQ(ls[12], "… e mais 28 linhas");  // 40 changed lines, 12 shown

  // separator lines are not counted
  EXPECT_EQ(diferenca("a\nx\nb\nx\nc\nx\nd", "A\nx\nB\nx\nC\nx\nD", 2),
            "− a\n+ A\n… e mais 6 linhas");
  // A cap of zero shows no change and counts both lines.
  EXPECT_EQ(diferenca("a", "b", 0), "… e mais 2 linhas");
  // exactly the cap: nothing left over to count
  EXPECT_EQ(diferenca("a", "b", 2), "− a\n+ b");
}

TEST(Diferenca, LinhaLongaCortadaEm120ComOSinal) {
  const std::string longa(300, 'y');
  const std::string previa = diferenca("curta\n", longa + "  \t\n", 12);
  // The trailing "  \t" goes first, then the line is cut so "+ " plus 118 y's makes 120
  // characters.
  EXPECT_EQ(previa, "− curta\n+ " + std::string(118, 'y'));
  EXPECT_EQ(diferenca("a", "b   ", 12), "− a\n+ b");  // trailing white space goes
}

TEST(Diferenca, AlemDoLimiteMostraSoOMeio) {
  // 2001 × 2001 lines exceed the table's bound.
  std::string antes = numeradas(0, 2001), depois = antes;
  // Overwrites the 10 characters "linha 1000" and keeps its break, so only one line differs.
  depois.replace(depois.find("linha 1000\n"), 10, "mudou");
  // Even with 2001 lines on each side, the common ends are trimmed and only the changed middle
  // line shows.
  EXPECT_EQ(diferenca(antes, depois, 12), "− linha 1000\n+ mudou");
  // a moved line shows the whole region between the common ends
  EXPECT_EQ(diferenca("x\n" + antes, antes + "x\n", 3),
            "− x\n− linha 0\n− linha 1\n… e mais 4001 linhas");
  // 2000 × 2000 fits and one more line on the first side does not.
  EXPECT_FALSE(cabe_na_tabela(2001, 2000));
  EXPECT_TRUE(cabe_na_tabela(2000, 2000));
  // A zero side makes the product zero, so it fits however large the other side is.
  EXPECT_TRUE(cabe_na_tabela(0, SIZE_MAX));
  EXPECT_FALSE(cabe_na_tabela(SIZE_MAX / 2, 4));  // the product overflows: too large
  // With a 64-bit size_t, 2^32 × 2^32 wraps to 0, and it must still be refused.
  EXPECT_FALSE(cabe_na_tabela(std::size_t{1} << 32, std::size_t{1} << 32));
}

TEST(Roteiro, ReconstroiOSegundoTextoComOMaiorNumeroDeLinhasMantidas) {
  // A fixed seed makes all 300 rounds the same on every run.
  std::mt19937 gerador(7);
  for (int rodada = 0; rodada < 300; ++rodada) {
    // Each side has 0 to 11 lines drawn from only 4 values, so repeats and ties between equally
    // short scripts are common.
    std::vector<std::uint32_t> a(gerador() % 12), b(gerador() % 12);
    for (auto& x : a) x = gerador() % 4;
    for (auto& x : b) x = gerador() % 4;
    const auto passos = roteiro(a, b);
    std::vector<std::uint32_t> reconstruido;
    std::size_t i = 0, mantidas = 0;
    // An addition points into b and does not advance i, while keeps and removals must visit a's
    // lines in order.
    for (const Op& op : passos) {
      if (op.tipo == Op::Tipo::adicionar) {
        reconstruido.push_back(b[op.linha]);
        continue;
      }
      ASSERT_EQ(op.linha, i++);  // the first text is walked in order
      if (op.tipo == Op::Tipo::manter) {
        reconstruido.push_back(a[op.linha]);
        ++mantidas;
      }
    }
    // Every line of a is kept or removed exactly once.
    ASSERT_EQ(i, a.size());
    ASSERT_EQ(reconstruido, b);
    // the longest common subsequence, by brute force over subsets of the shorter side
    std::size_t lcs = 0;
    const auto& curta = a.size() <= b.size() ? a : b;
    const auto& longa = a.size() <= b.size() ? b : a;
    // At most 2^11 masks over the shorter side; each chosen subset is matched greedily, earliest
    // first, against the longer side.
    for (std::uint32_t mascara = 0; mascara < (1u << curta.size()); ++mascara) {
      std::size_t k = 0, tamanho = 0;
      bool cabe = true;
      for (std::size_t p = 0; p < curta.size() && cabe; ++p) {
        if (!(mascara >> p & 1)) continue;
        while (k < longa.size() && longa[k] != curta[p]) ++k;
        if (k == longa.size())
          cabe = false;
        else
          ++k, ++tamanho;
      }
      if (cabe) lcs = std::max(lcs, tamanho);
    }
    // The script keeps as many lines as the longest common subsequence, so no shorter edit exists.
    ASSERT_EQ(mantidas, lcs);
  }
}

TEST(Roteiro, NoEmpateRemoveAntesDeAdicionar) {
  const std::vector<std::uint32_t> a{1, 2}, b{1, 3};
  // Both orders cost the same; the removal of a[1]=2 must come before the addition of b[1]=3.
  EXPECT_EQ(
      roteiro(a, b),
      (std::vector<Op>{{Op::Tipo::manter, 0}, {Op::Tipo::remover, 1}, {Op::Tipo::adicionar, 1}}));
}

TEST(PreservarLinhas, MantemAsLinhasAntigasByteAByte) {
  // The unchanged lines come back with their old trailing blanks, while the changed line takes the
  // model's text.
  EXPECT_EQ(preservar_linhas("item   \noutro\t\nfim\n", "item\noutro novo\nfim"),
            "item   \noutro novo\nfim\n");
  // Matched lines keep their no-break space and CRLF; the new line "c" keeps the model's plain
  // "\n".
  EXPECT_EQ(preservar_linhas("a\u00A0\r\nb\r\n", "a\nb\nc\n"), "a\u00A0\r\nb\r\nc\n");
  EXPECT_EQ(preservar_linhas("a\nb", "a\nb\n"), "a\nb\n");  // the model's final break stays
  EXPECT_EQ(preservar_linhas("a\n", "a\n\n"), "a\n\n");
  EXPECT_EQ(preservar_linhas("a\n", ""), "\n");  // the old final break comes back
  EXPECT_EQ(preservar_linhas("", "novo"), "novo");
  // Only one of the swapped lines can be kept, and "x" comes out as the model typed it, without
  // its old trailing blanks.
  EXPECT_EQ(preservar_linhas("x  \ny", "y\nx"), "y\nx");
}

TEST(PreservarLinhas, AlemDoLimiteDevolveOTextoDoModelo) {
  std::string antigo = numeradas(0, 2001), modelo;
  for (int i = 0; i < 2001; ++i) modelo += "linha " + std::to_string(i) + (i % 2 ? "\n" : "   \n");
  // Drops the final break so the model ends without one.
  modelo.pop_back();
  // 2001 lines exceed the bound, so the model comes back untouched, its trailing blanks included.
  EXPECT_EQ(preservar_linhas(antigo, modelo), modelo);
  // within the bound the old lines come back
  const std::string menor_antigo = numeradas(0, 1000);
  std::string menor_modelo;
  for (int i = 0; i < 1000; ++i) menor_modelo += "linha " + std::to_string(i) + "  \n";
  // At 1000 lines, every model line matches an old one once trailing blanks are ignored, so the
  // old bytes come back and the model's "  " goes.
  EXPECT_EQ(preservar_linhas(menor_antigo, menor_modelo), menor_antigo);
}

}  // namespace
}  // namespace quorvel::notas
