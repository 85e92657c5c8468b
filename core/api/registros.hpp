// The service's records of the account, links, link folders, list order and the folder
// tree, with their JSON form. Every record reads by key or by position and writes compactly
// in the order of its fields (core/base/json.hpp); note and package records are in
// registros_notas.hpp.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/base/json.hpp"

namespace quorvel::api {

// A folder named inside an item: a link folder in `Favorito`, a note folder in the note records.
struct PastaRef {
  std::uint64_t id = 0;
  std::string nome;
  bool operator==(const PastaRef&) const = default;
};

struct Favorito {
  std::uint64_t id = 0;
  std::string titulo;
  std::string url;
  std::optional<PastaRef> pasta;  // none: the link is in no folder
  std::optional<std::string> criado_em;
  std::optional<std::string> atualizado_em;
  bool operator==(const Favorito&) const = default;
};

struct Pasta {
  std::uint64_t id = 0;
  std::string nome;
  std::uint64_t links = 0;
  bool operator==(const Pasta&) const = default;
};

// The reply to a link folder's deletion.
struct PastaExcluida {
  std::uint64_t id = 0;
  std::string nome;
  std::uint64_t links_excluidos = 0;
  bool operator==(const PastaExcluida&) const = default;
};

// The account behind the credential in use.
struct Eu {
  std::string apelido;
  std::string chave;  // an API key's name, or "oauth:..." for a browser sign-in
  std::vector<std::string> permissoes;
  std::optional<std::string> expira_em;

  // Whether `permissoes` grant `escopo`: an equal entry, byte for byte, or "*".
  bool pode(std::string_view escopo) const;
  bool operator==(const Eu&) const = default;
};

// The body that creates or changes a link: only the fields that are set are sent.
struct DadosFavorito {
  std::optional<std::string> titulo;
  std::optional<std::string> url;
  std::optional<std::string> pasta;  // a folder reference: id, "sem-pasta" or a new folder's name
  bool operator==(const DadosFavorito&) const = default;
};

// The order of a link list; its text form is also the list's `ordem` query value.
enum class Ordem { nome, recentes, antigos, pasta };

// A reply that this client carries without reading it: the reply's "data" whole,
// null when the reply has none. The folder tree and the replies to its writes
// are such replies: the service fixes their members and the page reads them.
// `Marca` only keeps each operation's reply a type of its own.
template <class Marca>
struct Repasse {
  json::Valor dados;
  bool operator==(const Repasse&) const = default;
};

// The folder tree: every folder of every kind of item, with its parent, and every item.
using Arvore = Repasse<struct MarcaArvore>;
// A folder of the tree once it is made, renamed or moved.
using PastaArvore = Repasse<struct MarcaPastaArvore>;
// The reply to a tree folder's deletion.
using PastaArvoreExcluida = Repasse<struct MarcaPastaArvoreExcluida>;
// An item of the tree once it is moved or edited; the deleted item.
using ItemArvore = Repasse<struct MarcaItemArvore>;

// The kind of an item of the tree; its text form is the kind's name.
enum class TipoItem { link, nota, arquivo };

}  // namespace quorvel::api

namespace quorvel::json {

template <>
struct Registro<api::PastaRef> {
  using R = api::PastaRef;
  static constexpr std::string_view nome = "PastaRef";
  static constexpr std::tuple campos{obrigatorio("id", &R::id), obrigatorio("nome", &R::nome)};
};

template <>
struct Registro<api::Favorito> {
  using R = api::Favorito;
  static constexpr std::string_view nome = "Favorito";
  static constexpr std::tuple campos{obrigatorio("id", &R::id),
                                     obrigatorio("titulo", &R::titulo),
                                     obrigatorio("url", &R::url),
                                     opcional("pasta", &R::pasta),
                                     opcional("criado_em", &R::criado_em),
                                     opcional("atualizado_em", &R::atualizado_em)};
};

template <>
struct Registro<api::Pasta> {
  using R = api::Pasta;
  static constexpr std::string_view nome = "Pasta";
  static constexpr std::tuple campos{obrigatorio("id", &R::id), obrigatorio("nome", &R::nome),
                                     obrigatorio("links", &R::links)};
};

template <>
struct Registro<api::PastaExcluida> {
  using R = api::PastaExcluida;
  static constexpr std::string_view nome = "PastaExcluida";
  static constexpr std::tuple campos{obrigatorio("id", &R::id), obrigatorio("nome", &R::nome),
                                     obrigatorio("links_excluidos", &R::links_excluidos)};
};

template <>
struct Registro<api::Eu> {
  using R = api::Eu;
  static constexpr std::string_view nome = "Eu";
  static constexpr std::tuple campos{
      obrigatorio("apelido", &R::apelido), padrao("chave", &R::chave),
      obrigatorio("permissoes", &R::permissoes), opcional("expira_em", &R::expira_em)};
};

template <>
struct Registro<api::DadosFavorito> {
  using R = api::DadosFavorito;
  static constexpr std::string_view nome = "DadosFavorito";
  static constexpr std::tuple campos{omitivel("titulo", &R::titulo), omitivel("url", &R::url),
                                     omitivel("pasta", &R::pasta)};
};

template <>
struct Registro<api::Ordem> {
  static constexpr std::array<std::string_view, 4> variantes{"nome", "recentes", "antigos",
                                                             "pasta"};
};

template <>
struct Registro<api::TipoItem> {
  static constexpr std::array<std::string_view, 3> variantes{"link", "nota", "arquivo"};
};

}  // namespace quorvel::json
