// The fixed words of the request router. Every entry is folded (lower case, no
// accents) and is compared with folded words of the request for exact equality.
#pragma once

#include <array>
#include <optional>
#include <string_view>

#include "core/acao/acao.hpp"
#include "core/api/registros.hpp"

namespace quorvel::roteador {

// A whole folded request that is a listing on its own.
struct FraseDeLista {
  // The whole folded request, compared for equality, so a request with any further word matches no
  // entry.
  std::string_view frase;
  // One of listar, listar_pastas or listar_notas in the entries below.
  acao::TipoAcao tipo;
  // The order of a link listing: by name, most recent first or oldest first. It is empty for the
  // folder and note entries, which carry no order.
  std::optional<api::Ordem> ordem;
};

// Built by an immediately invoked lambda so the using-declarations and the listar shorthand stay
// out of the namespace. "mais antigos", for example, lists links oldest first.
inline constexpr auto FRASES_DE_LISTA = [] {
  using acao::TipoAcao;
  using api::Ordem;
  // Shorthand for the most common kind; the folder and note entries name their kind in full.
  constexpr auto listar = TipoAcao::listar;
  // to_array deduces the element count from the list, and the static_assert below pins it at 32.
  return std::to_array<FraseDeLista>({
      {"tudo", listar, Ordem::nome},
      {"list", listar, Ordem::nome},
      {"lista", listar, Ordem::nome},
      {"todos", listar, Ordem::nome},
      {"listar", listar, Ordem::nome},
      {"list all", listar, Ordem::nome},
      {"favoritos", listar, Ordem::nome},
      {"lista tudo", listar, Ordem::nome},
      {"listar tudo", listar, Ordem::nome},
      {"lista todos", listar, Ordem::nome},
      {"listar todos", listar, Ordem::nome},
      {"meus favoritos", listar, Ordem::nome},
      {"novos", listar, Ordem::recentes},
      {"recent", listar, Ordem::recentes},
      {"ultimos", listar, Ordem::recentes},
      {"recentes", listar, Ordem::recentes},
      {"mais recentes", listar, Ordem::recentes},
      {"antigos", listar, Ordem::antigos},
      {"mais antigos", listar, Ordem::antigos},
      {"pastas", TipoAcao::listar_pastas, std::nullopt},
      {"folders", TipoAcao::listar_pastas, std::nullopt},
      {"lista pastas", TipoAcao::listar_pastas, std::nullopt},
      {"minhas pastas", TipoAcao::listar_pastas, std::nullopt},
      {"listar pastas", TipoAcao::listar_pastas, std::nullopt},
      {"lista as pastas", TipoAcao::listar_pastas, std::nullopt},
      {"nota", TipoAcao::listar_notas, std::nullopt},
      {"notas", TipoAcao::listar_notas, std::nullopt},
      {"notes", TipoAcao::listar_notas, std::nullopt},
      {"lista notas", TipoAcao::listar_notas, std::nullopt},
      {"minhas notas", TipoAcao::listar_notas, std::nullopt},
      {"listar notas", TipoAcao::listar_notas, std::nullopt},
      {"lista as notas", TipoAcao::listar_notas, std::nullopt},
  });
}();

// A request holding any of these asks for something the rules cannot do. Three
// words stand twice ("anota", "move", "remove"); the repeats change nothing.
inline constexpr auto PALAVRAS_DE_COMANDO = std::to_array<std::string_view>({
    "guarda",      "guardar",  "guardo",   "salva",     "salvar",   "salve",     "bota",
    "botar",       "boto",     "coloca",   "colocar",   "poe",      "por",       "adiciona",
    "adicionar",   "adicione", "add",      "anota",     "favorita", "move",      "mover",
    "mova",        "joga",     "jogar",    "muda",      "mudar",    "passa",     "passar",
    "manda",       "mandar",   "tira",     "tirar",     "organiza", "organizar", "cria",
    "criar",       "crie",     "faz",      "fazer",     "nova",     "novo",      "renomeia",
    "renomear",    "troca",    "trocar",   "chama",     "chamar",   "apaga",     "apagar",
    "apague",      "exclui",   "excluir",  "deleta",    "deletar",  "remove",    "remover",
    "anota",       "anotar",   "anote",    "anotei",    "nota",     "notas",     "lembra",
    "lembrar",     "lembrete", "marca",    "marcar",    "risca",    "riscar",    "acrescenta",
    "acrescentar", "escreve",  "escrever", "acha",      "achar",    "busca",     "buscar",
    "procura",     "procurar", "encontra", "encontrar", "mostra",   "mostrar",   "abre",
    "abrir",       "ve",       "ver",      "lista",     "listar",   "cade",      "qual",
    "quais",       "onde",     "como",     "que",       "quantos",  "quantas",   "save",
    "find",        "search",   "show",     "list",      "move",     "create",    "rename",
    "delete",      "remove",   "open",     "where",     "what",     "my",        "note",
    "notes",
});

// Words that carry no subject: a short request holding one reads as a sentence, not a search.
inline constexpr auto PALAVRAS_VAZIAS = std::to_array<std::string_view>({
    "o",   "a",   "os",    "as",   "um",     "uma",  "de",   "da",   "do",    "das",
    "dos", "meu", "minha", "meus", "minhas", "pra",  "para", "pro",  "em",    "no",
    "na",  "nos", "nas",   "esse", "essa",   "isso", "site", "link", "pasta", "aqui",
    "ai",  "me",  "eu",    "the",  "to",     "in",   "of",
});

// Words that ask to find something.
inline constexpr auto PALAVRAS_DE_BUSCA = std::to_array<std::string_view>({
    "acha",    "ache",     "cade",     "onde",     "find",      "achar",  "busca",
    "where",   "buscar",   "busque",   "search",   "aquele",    "aquela", "procura",
    "procure", "procurar", "encontra", "encontre", "encontrar",
});

// Words that ask to keep a link.
inline constexpr auto PALAVRAS_DE_GUARDAR = std::to_array<std::string_view>({
    "poe",
    "add",
    "bota",
    "save",
    "salva",
    "salve",
    "botar",
    "guarda",
    "guarde",
    "salvar",
    "coloca",
    "guardar",
    "colocar",
    "adiciona",
    "adicione",
    "favorita",
    "adicionar",
});

// These counts pin each table's size, so adding or removing an entry fails to compile until its
// count is changed too. They count entries as written, duplicates included.
static_assert(FRASES_DE_LISTA.size() == 32);
// 113 includes the three repeated words.
static_assert(PALAVRAS_DE_COMANDO.size() == 113);
static_assert(PALAVRAS_VAZIAS.size() == 37);
static_assert(PALAVRAS_DE_BUSCA.size() == 19);
static_assert(PALAVRAS_DE_GUARDAR.size() == 17);

}  // namespace quorvel::roteador
