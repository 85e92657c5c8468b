// A write that the assistant has prepared but not sent: everything needed to ask
// the person (`pergunta`, `sinais`), to send the one request once confirmed and
// to word its result. It travels by value: whoever keeps it while the person
// answers hands it back to `Assistente::confirmar`, which consumes it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "core/api/registros.hpp"
#include "core/api/registros_notas.hpp"
#include "core/base/uniao.hpp"

namespace quorvel::assistente {

struct CasosEscrita {
  // Link-folder references (`dados.pasta`) are an existing folder's id in
  // decimal, the name of a folder the service is to create, or "sem-pasta".

  struct AdicionarLink {
    api::DadosFavorito dados;
    std::optional<std::string> pasta_nome;  // none: no folder
    std::optional<std::string> aviso;       // a line shown above the question
    bool pasta_nova = false;                // the service creates the folder
    bool operator==(const AdicionarLink&) const = default;
  };
  struct EditarLink {
    api::Favorito favorito;    // as it was when staged
    api::DadosFavorito dados;  // only what changes
    std::optional<std::string> pasta_nome;
    bool pasta_nova = false;
    bool operator==(const EditarLink&) const = default;
  };
  struct CriarPasta {
    std::string nome;
    bool operator==(const CriarPasta&) const = default;
  };
  struct RenomearPasta {
    api::Pasta pasta;
    std::string novo;
    bool operator==(const RenomearPasta&) const = default;
  };
  struct ExcluirLink {
    api::Favorito favorito;
    bool operator==(const ExcluirLink&) const = default;
  };
  // The staged `pasta.links` alone decides whether the links go with it.
  struct ExcluirPasta {
    api::Pasta pasta;
    bool operator==(const ExcluirPasta&) const = default;
  };
  struct CriarNota {
    std::string titulo;
    std::string conteudo;
    std::optional<std::string> aviso;
    std::optional<std::string> pasta;  // a note-folder reference; none: no folder
    bool operator==(const CriarNota&) const = default;
  };
  struct AcrescentarNota {
    api::NotaResumo nota;
    std::string texto;
    bool operator==(const AcrescentarNota&) const = default;
  };
  // `nota.conteudo` is the text the change was made against: confirming checks
  // that the service still holds exactly that text.
  struct EditarNota {
    api::Nota nota;
    std::string conteudo;
    std::optional<std::string> novo;   // new title
    std::optional<std::string> pasta;  // note-folder reference
    bool operator==(const EditarNota&) const = default;
  };
  struct CriarPastaNota {
    std::string nome;
    bool operator==(const CriarPastaNota&) const = default;
  };
  struct RenomearPastaNota {
    api::PastaNota pasta;
    std::string novo;
    bool operator==(const RenomearPastaNota&) const = default;
  };
  // The staged counts alone decide whether the contents go with it.
  struct ExcluirPastaNota {
    api::PastaNota pasta;
    bool leva_conteudo() const { return pasta.notas != 0 || pasta.arquivos != 0; }
    bool operator==(const ExcluirPastaNota&) const = default;
  };
  // Counts as staged; shown only.
  struct NomearSemPastaNota {
    std::string nome;
    std::uint64_t notas = 0;
    std::uint64_t arquivos = 0;
    bool operator==(const NomearSemPastaNota&) const = default;
  };
  struct MoverNota {
    std::optional<std::uint64_t> destino;  // note folder; none: out of all folders
    api::NotaResumo nota;
    std::string destino_nome;
    bool operator==(const MoverNota&) const = default;
  };
  struct MoverArquivoNota {
    std::optional<std::uint64_t> destino;
    api::ArquivoNota arquivo;
    std::string destino_nome;
    bool operator==(const MoverArquivoNota&) const = default;
  };
  struct ExcluirArquivoNota {
    api::ArquivoNota arquivo;
    bool operator==(const ExcluirArquivoNota&) const = default;
  };
  struct RenomearNota {
    api::NotaResumo nota;
    std::string novo;
    bool operator==(const RenomearNota&) const = default;
  };
  struct ExcluirNota {
    api::NotaResumo nota;
    bool operator==(const ExcluirNota&) const = default;
  };
  struct CriarPacote {
    std::string slug;
    std::string descricao;  // empty: none sent
    std::string identificador;
    std::optional<api::Pasta> pasta;  // none: all the account's links
    std::uint64_t links = 0;
    std::uint64_t proprios = 0;  // own packages before this one
    bool operator==(const CriarPacote&) const = default;
  };
  struct CarregarPacote {
    std::string identificador;
    std::vector<std::string> pastas;  // sorted, each once
    std::uint64_t links = 0;
    bool operator==(const CarregarPacote&) const = default;
  };
  struct ExcluirPacote {
    std::string identificador;
    std::uint64_t links = 0;
    bool operator==(const ExcluirPacote&) const = default;
  };

  using Variante =
      std::variant<AdicionarLink, EditarLink, CriarPasta, RenomearPasta, ExcluirLink, ExcluirPasta,
                   CriarNota, AcrescentarNota, EditarNota, CriarPastaNota, RenomearPastaNota,
                   ExcluirPastaNota, NomearSemPastaNota, MoverNota, MoverArquivoNota,
                   ExcluirArquivoNota, RenomearNota, ExcluirNota, CriarPacote, CarregarPacote,
                   ExcluirPacote>;
};

// How the page asks about a staged write.
struct Sinais {
  bool perigo = false;                  // the write destroys something
  bool forte = false;                   // the page asks twice
  bool aviso = false;                   // there is something to read before answering
  std::optional<std::string_view> sim;  // the yes button's label; none: the usual one
  bool operator==(const Sinais&) const = default;
};

// `tipo()` is the kind's number, 0 to 20.
class Escrita : public Uniao<CasosEscrita> {
 public:
  using Uniao::Uniao;

  // The confirmation question shown to the person.
  std::string pergunta() const;
  // The flags of that question.
  Sinais sinais() const;
  // Whether confirming it may change the account's link folders, so that the
  // folder cache is loaded again afterwards.
  bool muda_pastas() const;

  bool operator==(const Escrita&) const = default;
};

}  // namespace quorvel::assistente
