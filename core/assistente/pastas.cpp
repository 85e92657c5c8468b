// Folder lookups over the assistant's cache, what a typed folder name means,
// the staging of folder writes and of a single link's move, rename or deletion,
// and the selection rules applied to lists the service returned.
#include <algorithm>
#include <array>

#include "core/assistente/assistente.hpp"
#include "core/texto/texto.hpp"

namespace quorvel::assistente {
namespace {

// Limits handed to texto::cortar for folder names and link titles.
constexpr std::size_t MAX_NOME_PASTA = 100;
constexpr std::size_t MAX_TITULO = 255;

// Strips every trailing slash, so "a.com/x/" and "a.com/x//" both compare as "a.com/x" in the
// repeated-link check below.
std::string_view sem_barras_no_fim(std::string_view url) {
  while (url.ends_with('/')) url.remove_suffix(1);
  return url;
}

}  // namespace

// ---- Scope and folder lookups ----

bool Assistente::pode(std::string_view escopo) const {
  // No scope list means no restriction, so every scope is granted. With a list, a scope needs an
  // exact entry or "*", and an empty list grants nothing.
  if (!escopos) return true;
  return std::ranges::any_of(*escopos,
                             [&](const std::string& e) { return e == escopo || e == "*"; });
}

std::optional<api::Pasta> Assistente::pasta_por_id(std::uint64_t id) const {
  // Searches only the cached folder list, so a folder made on the service since the last reload is
  // missing; criar_pacote reloads before calling this.
  auto it = std::ranges::find(pastas, id, &api::Pasta::id);
  if (it == pastas.end()) return std::nullopt;
  return *it;
}

std::optional<api::Pasta> Assistente::pasta_existente(std::string_view nome) const {
  // Both sides go through texto::normalizar, and the first matching folder in cache order wins.
  auto alvo = texto::normalizar(nome);
  auto it = std::ranges::find_if(
      pastas, [&](const api::Pasta& p) { return texto::normalizar(p.nome) == alvo; });
  if (it == pastas.end()) return std::nullopt;
  return *it;
}

std::vector<std::string> Assistente::nomes_das_pastas() const {
  std::vector<std::string> nomes;
  nomes.reserve(pastas.size());
  for (const auto& p : pastas) nomes.push_back(p.nome);
  return nomes;
}

bool eh_sem_pasta(std::string_view texto) {
  // Words meaning no folder, matched when the normalized typed text equals one of them.
  static constexpr std::array<std::string_view, 6> NENHUMA{
      "raiz", "nenhuma", "sem pasta", "sem-pasta", "fora de pasta", "nenhuma pasta"};
  return std::ranges::find(NENHUMA, texto::normalizar(texto)) != NENHUMA.end();
}

std::string onde(const api::Favorito& favorito) {
  // Suffix for messages: " em <folder>", with its leading space, or empty for a link outside any
  // folder, so it can follow a title directly.
  return favorito.pasta ? " em " + favorito.pasta->nome : std::string();
}

PastaResolvida Assistente::resolver_pasta(std::string_view nome) const {
  auto aparado = texto::aparar(nome);
  // Empty text or a no-folder word gives a default PastaResolvida, which preparar_edicao reads as
  // no folder. An existing folder gives its id as text, its cached name and nova false. Anything
  // else is a folder still to be made: its cut name serves as both value and name, with nova true.
  if (aparado.empty() || eh_sem_pasta(aparado)) return {};
  if (auto pasta = pasta_existente(aparado)) return {std::to_string(pasta->id), pasta->nome, false};
  auto novo = texto::cortar(aparado, MAX_NOME_PASTA);
  return {novo, novo, true};
}

// ---- Staging folder writes ----

Resposta Assistente::criar_pasta(const acao::Acao& acao) const {
  // The name is cut before the duplicate check, so the form compared is the one that would be
  // created.
  auto nome = texto::cortar(acao.pasta, MAX_NOME_PASTA);
  if (nome.empty()) return mensagem("Qual o nome da pasta?");
  if (auto existente = pasta_existente(nome))
    return mensagem("Você já tem a pasta \"" + existente->nome + "\".");
  return Escrita(Escrita::CriarPasta{std::move(nome)});
}

Resposta Assistente::renomear_pasta(const acao::Acao& acao) const {
  auto novo = texto::cortar(acao.pasta_nova_nome, MAX_NOME_PASTA);
  if (acao.pasta.empty() || novo.empty())
    return mensagem("Diga a pasta e o nome novo: \"renomeia a pasta X para Y\".");
  // The old name is matched against the cache, but the new name is not checked against existing
  // folders here.
  auto pasta = pasta_existente(acao.pasta);
  if (!pasta) return mensagem("Você não tem uma pasta chamada \"" + acao.pasta + "\".");
  return Escrita(Escrita::RenomearPasta{std::move(*pasta), std::move(novo)});
}

// ---- Staging a single link's change ----

Resposta Assistente::preparar_edicao(const acao::Acao& acao, api::Favorito favorito) const {
  // Deleting needs only the link, and renaming needs a title. Every other action is treated as a
  // move to a folder.
  if (acao.acao == acao::TipoAcao::excluir)
    return Escrita(Escrita::ExcluirLink{std::move(favorito)});

  if (acao.acao == acao::TipoAcao::renomear_favorito) {
    if (acao.titulo.empty()) return mensagem("Qual o novo título?");
    return Escrita(
        Escrita::EditarLink{.favorito = std::move(favorito),
                            .dados = {.titulo = texto::cortar(acao.titulo, MAX_TITULO)}});
  }

  if (acao.pasta.empty()) return mensagem("Para qual pasta?");
  auto destino = resolver_pasta(acao.pasta);
  // The link stays where it is when its folder and the target match by texto::mesmo_nome, or when
  // it has no folder and the target is no folder; the person then gets a message instead of a
  // write.
  const bool fica = favorito.pasta
                        ? destino.nome && texto::mesmo_nome(favorito.pasta->nome, *destino.nome)
                        : !destino.nome;
  if (fica) {
    std::string onde_esta = favorito.pasta ? "em " + favorito.pasta->nome : "sem pasta";
    return mensagem("\"" + favorito.titulo + "\" já está " + onde_esta + ".");
  }
  // A target with no value moves the link out of every folder and is sent as "sem-pasta". For a
  // folder not yet made, valor holds its name and nova marks it as new.
  return Escrita(Escrita::EditarLink{.favorito = std::move(favorito),
                                     .dados = {.pasta = destino.valor.value_or("sem-pasta")},
                                     .pasta_nome = std::move(destino.nome),
                                     .pasta_nova = destino.nova});
}

Resposta Assistente::escolher(const acao::Acao& acao, api::Favorito favorito) const {
  // Picking one of several candidate links goes through the same staging as a single match.
  return preparar_edicao(acao, std::move(favorito));
}

// ---- Selection rules ----

std::optional<api::PacoteResumo> pacote_proprio(std::span<const api::PacoteResumo> pacotes,
                                                std::string_view identificador) {
  auto it = std::ranges::find_if(pacotes, [&](const api::PacoteResumo& p) {
    // Service packages (sistema) are skipped, so one sharing the identifier is never returned as
    // the account's own.
    return !p.sistema && p.identificador == identificador;
  });
  if (it == pacotes.end()) return std::nullopt;
  return *it;
}

std::vector<api::PacoteResumo> pacotes_proprios(std::span<const api::PacoteResumo> pacotes) {
  std::vector<api::PacoteResumo> proprios;
  std::ranges::copy_if(pacotes, std::back_inserter(proprios),
                       [](const auto& p) { return !p.sistema; });
  return proprios;
}

std::vector<std::string> pastas_do_pacote(std::span<const api::FavoritoPacote> favoritos) {
  std::vector<std::string> nomes;
  // Links without a folder add nothing. Sorting followed by unique-and-erase leaves each folder
  // name once, in order: {b, a, b} gives {a, b}.
  for (const auto& f : favoritos)
    if (f.pasta) nomes.push_back(*f.pasta);
  std::ranges::sort(nomes);
  auto repetidos = std::ranges::unique(nomes);
  nomes.erase(repetidos.begin(), repetidos.end());
  return nomes;
}

std::vector<api::NotaResumo> notas_de_titulo(std::span<const api::NotaResumo> notas,
                                             std::span<const std::string> buscas) {
  std::vector<std::string> alvos;
  // Searches are normalized once, up front. A note matches when its normalized title equals any
  // search, and matches keep their input order.
  for (const auto& b : buscas) alvos.push_back(texto::normalizar(b));
  std::vector<api::NotaResumo> achadas;
  std::ranges::copy_if(notas, std::back_inserter(achadas), [&](const api::NotaResumo& n) {
    return std::ranges::find(alvos, texto::normalizar(n.titulo)) != alvos.end();
  });
  return achadas;
}

std::vector<api::Favorito> links_de_titulo(std::span<const api::Favorito> links,
                                           std::string_view busca) {
  auto alvo = texto::normalizar(busca);
  std::vector<api::Favorito> achados;
  std::ranges::copy_if(links, std::back_inserter(achados),
                       [&](const api::Favorito& f) { return texto::normalizar(f.titulo) == alvo; });
  return achados;
}

std::vector<api::Favorito> mesmo_site(std::span<const api::Favorito> links,
                                      std::string_view dominio) {
  std::vector<api::Favorito> achados;
  std::ranges::copy_if(links, std::back_inserter(achados),
                       [&](const api::Favorito& f) { return texto::dominio(f.url) == dominio; });
  return achados;
}

std::optional<std::string> aviso_de_repetido(std::span<const api::Favorito> mesmo_site,
                                             std::string_view url) {
  auto alvo = sem_barras_no_fim(url);
  auto it = std::ranges::find_if(
      mesmo_site, [&](const api::Favorito& f) { return sem_barras_no_fim(f.url) == alvo; });
  if (it == mesmo_site.end()) return std::nullopt;
  return "Atenção: você já tem esse link (\"" + it->titulo + "\"" + onde(*it) + ").";
}

}  // namespace quorvel::assistente
