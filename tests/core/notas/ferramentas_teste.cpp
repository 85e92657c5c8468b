/*
 * Checks the note helpers: `marcar_tarefa` ticks the one task line an instruction names,
 * `partes_da_troca` splits a "swap X for Y" instruction, `trocar_palavra` replaces whole words
 * while keeping each occurrence's case, `busca_mais_curta` drops filler words from a search, and
 * `titulo_de` derives a note's title. Each table pairs an input with its expected result, and
 * nullopt wherever the helper declines. Matching folds case and accents in several places
 * ("Feijão" against "feijão", "pao" against "Pão"), and the cases pin down where that folding
 * applies.
 */
#include "core/notas/ferramentas.hpp"

#include <gtest/gtest.h>

namespace quorvel::notas {
namespace {

using std::nullopt;

TEST(MarcarTarefa, MarcaAUnicaLinhaNomeada) {
  // Two task lines sharing nothing, so each instruction can name at most one of them.
  const std::string nota = "- [ ] arroz\n- [ ] feijão";
  // From the table, a tick needs exactly one unticked task line holding every key word and a
  // single mark word like "marca", "risca", "comprado" or "feito". Bullets "-", "*" and "+" with
  // leading blanks (a no-break space too) are allowed. Only the first "[ ]" on the line changes,
  // and a hyphen splits words, so "doce" matches "arroz-doce".
  struct Caso {
    std::string nota, instrucao;
    std::optional<std::string> esperado;
  } casos[] = {
      {nota, "marca o arroz como feito", "- [x] arroz\n- [ ] feijão"},
      {nota, "Feijão já COMPRADO", "- [ ] arroz\n- [x] feijão"},
      {nota, "marca arroz e feijão",
       nullopt},  // key words arroz, e, feijao: no line holds all three
      {nota, "desmarca o arroz", nullopt},
      {nota, "marca e desmarca arroz", nullopt},
      {nota, "arroz", nullopt},             // no mark word
      {nota, "marca como feito", nullopt},  // no key word
      {nota, "marca arroz!", nullopt},      // a key word with punctuation never matches
      {"- [ ] arroz branco\n- [ ] arroz integral", "marca arroz", nullopt},
      {"- [ ] arroz branco\n- [ ] arroz integral", "marca arroz integral",
       "- [ ] arroz branco\n- [x] arroz integral"},
      {"- [x] arroz\n- [ ] feijão", "marca arroz", nullopt},
      {"texto\r\n  * [ ] Pão [ ] \r\nfim\n", "risca pao", "texto\r\n  * [x] Pão [ ] \r\nfim\n"},
      {"\u00A0+ [ ] Ovos", "comprado ovos", "\u00A0+ [x] Ovos"},
      {"+ [ ] Ovos", "ovos comprados", nullopt},  // "comprados" is no mark word
      {"-[ ] arroz\n- [] arroz\n- [ ]arroz", "marca arroz", nullopt},  // not task lines
      {"- [ ] arroz-doce", "marca doce", "- [x] arroz-doce"},
  };
  for (const auto& c : casos)
    EXPECT_EQ(marcar_tarefa(c.nota, c.instrucao), c.esperado) << c.instrucao << " / " << c.nota;
}

TEST(PartesDaTroca, SeparaNoPrimeiroConector) {
  using Par = std::pair<std::string, std::string>;
  // The table fixes the splitting rules. Only the first connector splits, and typographic or plain
  // quotes plus trailing punctuation are stripped. No-break and ideographic spaces count as
  // blanks. X equal to Y, or a break inside Y, is refused, though a single final break is allowed.
  // The verb must open the instruction and stand as its own word.
  struct Caso {
    std::string instrucao;
    std::optional<Par> esperado;
  } casos[] = {
      {"troca sal por açúcar por favor", Par{"sal", "açúcar por favor"}},
      {"troca a por b por c", Par{"por b", "c"}},  // its "a" is taken as the article
      {"Substitua a palavra “gato” por «cão».", Par{"gato", "cão"}},
      {"  TROCAR todos os 'x' pelo 'y'  !", Par{"x", "y"}},
      {"replace foo with bar", Par{"foo", "bar"}},
      {"mude\u00A0azul\u3000para verde", Par{"azul", "verde"}},
      {"troca X por X", nullopt},
      {"troca sal por açúcar\ne pimenta", nullopt},
      {"troca sal por açúcar\n", Par{"sal", "açúcar"}},
      {"por favor troca sal por açúcar", nullopt},
      {"trocasal por açúcar", nullopt},
  };
  for (const auto& c : casos) EXPECT_EQ(partes_da_troca(c.instrucao), c.esperado) << c.instrucao;
}

TEST(TrocarPalavra, PreservaOCasoDeCadaOcorrencia) {
  // An occurrence in all capitals gets Y in capitals, with ß becoming "SS". An initial capital
  // capitalizes Y, and a lowercase or exact-as-typed occurrence takes Y as typed. X matches only
  // whole words and literally, so "+", "(" and "." are plain characters. nullopt comes when X
  // never occurs or the instruction is not a swap.
  struct Caso {
    std::string nota, instrucao;
    std::optional<std::string> esperado;
  } casos[] = {
      {"Carvão, carvão e CARVÃO", "troca carvão por lenha", "Lenha, lenha e LENHA"},
      {"carvãozinho", "troca carvão por lenha", nullopt},
      {"Carvão aqui", "troca carvão por lenha seca", "Lenha seca aqui"},
      {"o carvão", "troca Carvão por LENHA", "o lenha"},
      {"O Carvão", "troca Carvão por lenha",
       "O lenha"},  // an occurrence equal to X takes Y as typed
      {"straße", "troca straße por rua", "rua"},
      {"uma rua", "troca rua por straße", "uma straße"},
      {"A RUA", "troca rua por straße", "A STRASSE"},
      {"Rua", "troca rua por ßa", "SSa"},
      {"1+1=2 e 1+1", "troca 1+1 por dois", "dois=2 e dois"},
      {"custa $5 (ou (5))", "troca (5) por cinco", "custa $5 (ou cinco)"},
      {"a.b axb", "troca a.b por c", "c axb"},               // the dot is a plain dot
      {"tira isto aqui", "troca isto por  ", "tira  aqui"},  // an empty Y deletes
      {"carva\u0303 carva", "troca carva por x",
       "carva\u0303 x"},  // a combining mark is part of the word
      {"nada aqui", "troca carvão por lenha", nullopt},
      {"nada aqui", "escreve algo", nullopt},
  };
  for (const auto& c : casos)
    EXPECT_EQ(trocar_palavra(c.nota, c.instrucao), c.esperado) << c.instrucao << " / " << c.nota;
}

TEST(BuscaMaisCurta, TiraPalavrasDeEnchimento) {
  // Filler such as "minhas", "notas" and "sobre" goes and the real subject stays.
  EXPECT_EQ(busca_mais_curta("minhas notas sobre viagem"), "viagem");
  // Blanks, the no-break space included, are trimmed and collapsed, and the kept words keep their
  // case.
  EXPECT_EQ(busca_mais_curta("  Notas  da Viagem\u00A0Ao Japão "), "Viagem Ao Japão");
  // nullopt when nothing would get shorter, or, as with "a nota", when nothing would be left.
  EXPECT_EQ(busca_mais_curta("viagem"), nullopt);
  EXPECT_EQ(busca_mais_curta("  viagem  "), nullopt);
  EXPECT_EQ(busca_mais_curta("a nota"), nullopt);
  EXPECT_EQ(busca_mais_curta(""), nullopt);
  EXPECT_EQ(busca_mais_curta("viagem  japão"),
            "viagem japão");  // shorter only by blanks still counts
}

TEST(TituloDe, PrimeiraLinhaSemMarcas) {
  // From the table, the title is the first non-blank line with heading marks, task boxes and
  // bullets stripped. Its first letter is upper-cased ("ß" becomes "SS"), and "Nota" is the
  // fallback when nothing remains. Marks stuck together are all stripped, but a blank after one
  // stops the stripping, so "- [ ] - [ ] item" keeps its second box.
  struct Caso {
    std::string nota, esperado;
  } casos[] = {
      {"## ideias de presente", "Ideias de presente"},
      {"- [ ] comprar pão", "Comprar pão"},
      {"", "Nota"},
      {" \n\t\r\n\u00A0", "Nota"},
      {"\n\n  # \n", "Nota"},
      {"\r\n  ### título   \r\nresto", "Título"},
      {"- [ ]- [ ]- [x]- [x]*+-item", "Item"},
      {"- [ ] - [ ] item", "- [ ] item"},
      {"- [x] - [ ] feito", "- [ ] feito"},
      {"ßom", "SSom"},
      {"123 abc", "123 abc"},
  };
  for (const auto& c : casos) EXPECT_EQ(titulo_de(c.nota), c.esperado) << c.nota;

  const std::string oitenta = "a" + std::string(79, 'b');
  // 80 characters are cut to 60, and only the first is upper-cased.
  EXPECT_EQ(titulo_de(oitenta), "A" + std::string(59, 'b'));
}

}  // namespace
}  // namespace quorvel::notas
