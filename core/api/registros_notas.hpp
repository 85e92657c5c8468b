// The service's records of notes, note folders, note files and packages. They follow the
// JSON rules of registros.hpp, and items in a note folder name it with a `PastaRef`.
#pragma once

#include "core/api/arquivos.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/api/registros.hpp"
#include "core/base/json.hpp"

namespace quorvel::api {

// The summary of a note, as the note lists carry it.
struct NotaResumo {
  std::uint64_t id = 0;
  std::string titulo;
  std::string trecho;
  std::uint64_t palavras = 0;
  std::optional<std::string> atualizada_em;
  std::optional<PastaRef> pasta;  // none: the note is in no folder
  bool operator==(const NotaResumo&) const = default;
};

struct Nota {
  std::uint64_t id = 0;
  std::string titulo;
  std::string conteudo;
  std::uint64_t palavras = 0;
  std::optional<std::string> atualizada_em;
  std::optional<std::string> link;
  std::optional<PastaRef> pasta;
  bool operator==(const Nota&) const = default;
};

struct PastaNota {
  std::uint64_t id = 0;
  std::string nome;
  std::uint64_t notas = 0;
  std::uint64_t arquivos = 0;
  bool operator==(const PastaNota&) const = default;
};

// The reply to a note folder's deletion; it carries no id.
struct PastaNotaExcluida {
  std::string nome;
  std::uint64_t notas_excluidas = 0;
  std::uint64_t arquivos_excluidos = 0;
  bool operator==(const PastaNotaExcluida&) const = default;
};

struct ArquivoNota {
  std::uint64_t id = 0;
  std::string nome;
  // A file record without a media type counts as a PDF document.
  std::string tipo = tipo_pdf();
  std::uint64_t tamanho = 0;
  std::optional<PastaRef> pasta;
  std::optional<std::string> criado_em;
  bool operator==(const ArquivoNota&) const = default;
};

// The bytes the note files use and may use, from the note-file list's paging metadata.
struct UsoArquivos {
  std::uint64_t usado = 0;
  std::uint64_t cota = 0;
  bool operator==(const UsoArquivos&) const = default;
};

struct PacoteResumo {
  std::string identificador;  // owner's nickname and package name joined by a dot
  std::optional<std::string> descricao;
  std::uint64_t links = 0;
  bool sistema = false;  // the service's own package, never the account's to delete
  bool com_pastas = false;
  std::uint64_t notas = 0;
  std::uint64_t arquivos = 0;
  bool operator==(const PacoteResumo&) const = default;
};

// A link inside a package: its folder is a plain name, and it has no id.
struct FavoritoPacote {
  std::string titulo;
  std::string url;
  std::optional<std::string> pasta;
  bool operator==(const FavoritoPacote&) const = default;
};

// The same counters as PacoteResumo, with `links` after `notas` and `arquivos`.
struct Pacote {
  std::string identificador;
  std::optional<std::string> descricao;
  bool sistema = false;
  bool com_pastas = false;
  std::uint64_t notas = 0;
  std::uint64_t arquivos = 0;
  std::uint64_t links = 0;
  std::vector<FavoritoPacote> favoritos;
  bool operator==(const Pacote&) const = default;
};

// A package made whole from the tree: its identifier, its access code when it
// has one, and the count of what it holds.
using PacoteCriado = Repasse<struct MarcaPacoteCriado>;
// The reply to loading a whole package: the new folder that holds it.
using CargaCompleta = Repasse<struct MarcaCargaCompleta>;

// The reply to loading a package into the account.
struct CargaPacote {
  std::string pacote;
  std::uint64_t adicionados = 0;
  std::uint64_t no_pacote = 0;
  bool limite_atingido = false;
  bool operator==(const CargaPacote&) const = default;
};

}  // namespace quorvel::api

namespace quorvel::json {

template <>
struct Registro<api::NotaResumo> {
  using R = api::NotaResumo;
  static constexpr std::string_view nome = "NotaResumo";
  static constexpr std::tuple campos{obrigatorio("id", &R::id),
                                     obrigatorio("titulo", &R::titulo),
                                     padrao("trecho", &R::trecho),
                                     padrao("palavras", &R::palavras),
                                     opcional("atualizada_em", &R::atualizada_em),
                                     opcional("pasta", &R::pasta)};
};

template <>
struct Registro<api::Nota> {
  using R = api::Nota;
  static constexpr std::string_view nome = "Nota";
  static constexpr std::tuple campos{obrigatorio("id", &R::id),
                                     obrigatorio("titulo", &R::titulo),
                                     padrao("conteudo", &R::conteudo),
                                     padrao("palavras", &R::palavras),
                                     opcional("atualizada_em", &R::atualizada_em),
                                     opcional("link", &R::link),
                                     opcional("pasta", &R::pasta)};
};

template <>
struct Registro<api::PastaNota> {
  using R = api::PastaNota;
  static constexpr std::string_view nome = "PastaNota";
  static constexpr std::tuple campos{obrigatorio("id", &R::id), obrigatorio("nome", &R::nome),
                                     padrao("notas", &R::notas), padrao("arquivos", &R::arquivos)};
};

template <>
struct Registro<api::PastaNotaExcluida> {
  using R = api::PastaNotaExcluida;
  static constexpr std::string_view nome = "PastaNotaExcluida";
  static constexpr std::tuple campos{obrigatorio("nome", &R::nome),
                                     padrao("notas_excluidas", &R::notas_excluidas),
                                     padrao("arquivos_excluidos", &R::arquivos_excluidos)};
};

template <>
struct Registro<api::ArquivoNota> {
  using R = api::ArquivoNota;
  static constexpr std::string_view nome = "ArquivoNota";
  static constexpr std::tuple campos{
      obrigatorio("id", &R::id),    obrigatorio("nome", &R::nome),
      padrao("tipo", &R::tipo),     padrao("tamanho", &R::tamanho),
      opcional("pasta", &R::pasta), opcional("criado_em", &R::criado_em)};
};

template <>
struct Registro<api::UsoArquivos> {
  using R = api::UsoArquivos;
  static constexpr std::string_view nome = "UsoArquivos";
  static constexpr std::tuple campos{obrigatorio("usado", &R::usado),
                                     obrigatorio("cota", &R::cota)};
};

template <>
struct Registro<api::PacoteResumo> {
  using R = api::PacoteResumo;
  static constexpr std::string_view nome = "PacoteResumo";
  static constexpr std::tuple campos{obrigatorio("identificador", &R::identificador),
                                     opcional("descricao", &R::descricao),
                                     padrao("links", &R::links),
                                     padrao("sistema", &R::sistema),
                                     padrao("com_pastas", &R::com_pastas),
                                     padrao("notas", &R::notas),
                                     padrao("arquivos", &R::arquivos)};
};

template <>
struct Registro<api::FavoritoPacote> {
  using R = api::FavoritoPacote;
  static constexpr std::string_view nome = "FavoritoPacote";
  static constexpr std::tuple campos{obrigatorio("titulo", &R::titulo), obrigatorio("url", &R::url),
                                     opcional("pasta", &R::pasta)};
};

template <>
struct Registro<api::Pacote> {
  using R = api::Pacote;
  static constexpr std::string_view nome = "Pacote";
  static constexpr std::tuple campos{obrigatorio("identificador", &R::identificador),
                                     opcional("descricao", &R::descricao),
                                     padrao("sistema", &R::sistema),
                                     padrao("com_pastas", &R::com_pastas),
                                     padrao("notas", &R::notas),
                                     padrao("arquivos", &R::arquivos),
                                     padrao("links", &R::links),
                                     padrao("favoritos", &R::favoritos)};
};

template <>
struct Registro<api::CargaPacote> {
  using R = api::CargaPacote;
  static constexpr std::string_view nome = "CargaPacote";
  static constexpr std::tuple campos{
      obrigatorio("pacote", &R::pacote), padrao("adicionados", &R::adicionados),
      padrao("no_pacote", &R::no_pacote), padrao("limite_atingido", &R::limite_atingido)};
};

}  // namespace quorvel::json
