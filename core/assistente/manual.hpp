// One operation of the manual mode: a filled-in form or a menu choice of the page, sent as
// the argument `op` of the command `manual`. Existing folders are named by id, never by
// name; names are only the new names typed into a form.
#pragma once

#include <array>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "core/api/registros.hpp"
#include "core/api/registros_notas.hpp"
#include "core/base/json.hpp"

namespace quorvel::assistente {

// Holds one form submission as the `operacao` variant. The nested records only carry fields;
// Assistente::manual visits the variant with one handler per record, which trims and cuts the
// typed fields and looks up again any folder named by id.
struct Manual {
  // An optional folder id: none means no folder.
  using PastaId = std::optional<std::uint64_t>;

  // When `pasta` names a folder, the handler ignores `pasta_nova`. With no folder, a non-empty
  // trimmed `pasta_nova` is the destination name, and when both are empty the link goes to no
  // folder.
  struct AdicionarLink {
    std::string url;
    std::string titulo;
    PastaId pasta;           // link folder
    std::string pasta_nova;  // the name typed for a new link folder
    bool operator==(const AdicionarLink&) const = default;
  };
  // Each typed field is compared with `favorito`, so only changed fields go into the edit; when
  // nothing differs, the answer is that nothing changed.
  struct EditarLink {
    api::Favorito favorito;  // the link as shown
    std::string titulo;
    // Passed through titulo::completar_esquema, then it must be one word and pass
    // titulo::endereco_valido, or the form gets a sentence instead of a write.
    std::string url;
    // When this equals the link's current folder (both none counts as equal), the folder is left
    // out of the edit.
    PastaId pasta;
    bool operator==(const EditarLink&) const = default;
  };
  // Gets a sentence rather than a write when `pasta` already matches the link's folder; that check
  // runs before any folder lookup.
  struct MoverLink {
    api::Favorito favorito;
    PastaId pasta;
    bool operator==(const MoverLink&) const = default;
  };
  // Staged only when the key has `favoritos:excluir`; otherwise the answer says how to get such a
  // key.
  struct ExcluirLink {
    api::Favorito favorito;
    bool operator==(const ExcluirLink&) const = default;
  };
  // The trimmed name goes through the assistant's own create-folder path, so that path's checks
  // apply here too.
  struct CriarPasta {
    std::string nome;
    bool operator==(const CriarPasta&) const = default;
  };
  struct RenomearPasta {
    // Looked up in the folder cache after it is loaded. A missing id answers that the folder no
    // longer exists; an empty or unchanged new name answers that nothing changed.
    std::uint64_t pasta = 0;
    std::string nome;
    bool operator==(const RenomearPasta&) const = default;
  };
  struct ExcluirPasta {
    // The folder list is reloaded before the lookup, so the confirmation can count the links that
    // go with the folder.
    std::uint64_t pasta = 0;
    bool operator==(const ExcluirPasta&) const = default;
  };
  // The note itself is prepared first; `pasta` and `pasta_nova` are resolved by
  // Assistente::pasta_para_nota only after that.
  struct CriarNota {
    std::string titulo;
    std::string texto;
    PastaId pasta;           // note folder
    std::string pasta_nova;  // the name typed for a new note folder
    bool operator==(const CriarNota&) const = default;
  };
  struct AcrescentarNota {
    // Used as sent. A blank trimmed text answers that there is nothing to append; otherwise the
    // text is cut to 100000 characters.
    api::NotaResumo nota;
    std::string texto;  // the text to append
    bool operator==(const AcrescentarNota&) const = default;
  };
  struct EditarNota {
    // The note is read again by this id. If its text differs from `original`, the edit fails with
    // Erro::NotaMudou rather than overwriting the newer text.
    std::uint64_t id = 0;
    std::string titulo;
    std::string original;  // the note's text when the editor opened
    // Cut to 100000 characters but not trimmed, and compared with the note's current text to see
    // whether the content changed.
    std::string conteudo;  // the text now in the editor
    PastaId pasta;
    std::string pasta_nova;
    bool operator==(const EditarNota&) const = default;
  };
  struct CriarPastaNota {
    // Refused with a sentence when the trimmed name is empty or already names a note folder.
    std::string nome;
    bool operator==(const CriarPastaNota&) const = default;
  };
  struct RenomearPastaNota {
    // A missing id answers that the note folder no longer exists; an empty or unchanged name
    // answers that nothing changed.
    std::uint64_t pasta = 0;
    std::string nome;
    bool operator==(const RenomearPastaNota&) const = default;
  };
  struct ExcluirPastaNota {
    // Needs `notas:excluir`; the note folder is looked up again so the question can carry the
    // service's counts.
    std::uint64_t pasta = 0;
    bool operator==(const ExcluirPastaNota&) const = default;
  };
  // A new note folder that takes the notes and files that have none.
  struct NomearSemPastaNota {
    // Checked like a new note folder's name. The handler also counts the notes and files with no
    // folder for the question; an unreadable file list counts zero.
    std::string nome;
    bool operator==(const NomearSemPastaNota&) const = default;
  };
  // Shares one handler with MoverArquivoNota: the same-folder check, then a lookup of the target
  // folder; a none `pasta` moves the note out of every folder.
  struct MoverNota {
    api::NotaResumo nota;
    PastaId pasta;
    bool operator==(const MoverNota&) const = default;
  };
  // An empty trimmed title, or one equal to the note's own title, answers that nothing changed.
  struct RenomearNota {
    api::NotaResumo nota;
    std::string titulo;
    bool operator==(const RenomearNota&) const = default;
  };
  struct ExcluirNota {
    api::NotaResumo nota;
    bool operator==(const ExcluirNota&) const = default;
  };
  struct MoverArquivoNota {
    api::ArquivoNota arquivo;
    PastaId pasta;
    bool operator==(const MoverArquivoNota&) const = default;
  };
  struct ExcluirArquivoNota {
    api::ArquivoNota arquivo;
    bool operator==(const ExcluirArquivoNota&) const = default;
  };
  // Handled by manual_comum::criar_pacote, as the two package records below are by their own
  // functions there.
  struct CriarPacote {
    std::string nome;
    std::string descricao;
    PastaId pasta;  // the link folder the package is made from; none: all the links
    bool operator==(const CriarPacote&) const = default;
  };
  struct CarregarPacote {
    std::string identificador;
    bool operator==(const CarregarPacote&) const = default;
  };
  struct ExcluirPacote {
    std::string identificador;
    bool operator==(const ExcluirPacote&) const = default;
  };

  // In the order of the names in the `op` tag.
  using Operacao =
      std::variant<AdicionarLink, EditarLink, MoverLink, ExcluirLink, CriarPasta, RenomearPasta,
                   ExcluirPasta, CriarNota, AcrescentarNota, EditarNota, CriarPastaNota,
                   RenomearPastaNota, ExcluirPastaNota, NomearSemPastaNota, MoverNota, RenomearNota,
                   ExcluirNota, MoverArquivoNota, ExcluirArquivoNota, CriarPacote, CarregarPacote,
                   ExcluirPacote>;
  // Only one alternative is active. Its index matches the position of its tag name in
  // Registro<Operacao>::variantes, so a new alternative needs its name at the same position.
  Operacao operacao;

  // From the object tagged by "op" (the tag anywhere among the fields), or from the array
  // of the name and the fields by position. The error is the JSON reader's text; from
  // text, a key given twice in one object is refused too.
  static std::expected<Manual, std::string> ler(const json::Valor& valor);
  static std::expected<Manual, std::string> ler_texto(std::string_view texto);

  // Compares the active alternative first, then that alternative's fields, as std::variant's ==
  // does.
  bool operator==(const Manual&) const = default;
};

}  // namespace quorvel::assistente

namespace quorvel::json {

// The fields of each operation. A folder id may be null or left out of the object, but in
// the array form it must be there by position, except for the note forms, whose folder
// may be left off at the end like the texts that default to empty.
template <>
struct Registro<assistente::Manual::AdicionarLink> {
  using R = assistente::Manual::AdicionarLink;
  static constexpr std::string_view nome = "variant Manual::AdicionarLink";
  // Tuple order is the array order: url, titulo, pasta, pasta_nova. In an object, only url must be
  // given.
  static constexpr std::tuple campos{obrigatorio("url", &R::url), padrao("titulo", &R::titulo),
                                     anulavel("pasta", &R::pasta),
                                     padrao("pasta_nova", &R::pasta_nova)};
};

template <>
struct Registro<assistente::Manual::EditarLink> {
  using R = assistente::Manual::EditarLink;
  static constexpr std::string_view nome = "variant Manual::EditarLink";
  // Every field but pasta is required, so the page must send back the shown favorito with the full
  // title and address.
  static constexpr std::tuple campos{obrigatorio("favorito", &R::favorito),
                                     obrigatorio("titulo", &R::titulo), obrigatorio("url", &R::url),
                                     anulavel("pasta", &R::pasta)};
};

template <>
struct Registro<assistente::Manual::MoverLink> {
  using R = assistente::Manual::MoverLink;
  static constexpr std::string_view nome = "variant Manual::MoverLink";
  // A null pasta means a move out of every folder, not a missing field.
  static constexpr std::tuple campos{obrigatorio("favorito", &R::favorito),
                                     anulavel("pasta", &R::pasta)};
};

template <>
struct Registro<assistente::Manual::ExcluirLink> {
  using R = assistente::Manual::ExcluirLink;
  static constexpr std::string_view nome = "variant Manual::ExcluirLink";
  static constexpr std::tuple campos{obrigatorio("favorito", &R::favorito)};
};

template <>
struct Registro<assistente::Manual::CriarPasta> {
  using R = assistente::Manual::CriarPasta;
  static constexpr std::string_view nome = "variant Manual::CriarPasta";
  // For example ["criar_pasta", "Leituras"] and {"nome": "Leituras", "op": "criar_pasta"} both
  // read as CriarPasta with nome "Leituras".
  static constexpr std::tuple campos{obrigatorio("nome", &R::nome)};
};

template <>
struct Registro<assistente::Manual::RenomearPasta> {
  using R = assistente::Manual::RenomearPasta;
  static constexpr std::string_view nome = "variant Manual::RenomearPasta";
  static constexpr std::tuple campos{obrigatorio("pasta", &R::pasta),
                                     obrigatorio("nome", &R::nome)};
};

template <>
struct Registro<assistente::Manual::ExcluirPasta> {
  using R = assistente::Manual::ExcluirPasta;
  static constexpr std::string_view nome = "variant Manual::ExcluirPasta";
  static constexpr std::tuple campos{obrigatorio("pasta", &R::pasta)};
};

template <>
struct Registro<assistente::Manual::CriarNota> {
  using R = assistente::Manual::CriarNota;
  static constexpr std::string_view nome = "variant Manual::CriarNota";
  // titulo comes first though it may be empty, so in the array form a note without a title still
  // takes an empty string in that first position.
  static constexpr std::tuple campos{padrao("titulo", &R::titulo), obrigatorio("texto", &R::texto),
                                     opcional("pasta", &R::pasta),
                                     padrao("pasta_nova", &R::pasta_nova)};
};

template <>
struct Registro<assistente::Manual::AcrescentarNota> {
  using R = assistente::Manual::AcrescentarNota;
  static constexpr std::string_view nome = "variant Manual::AcrescentarNota";
  static constexpr std::tuple campos{obrigatorio("nota", &R::nota),
                                     obrigatorio("texto", &R::texto)};
};

template <>
struct Registro<assistente::Manual::EditarNota> {
  using R = assistente::Manual::EditarNota;
  static constexpr std::string_view nome = "variant Manual::EditarNota";
  // The four texts are required, so a form cannot leave out `original` and avoid the check for a
  // changed text.
  static constexpr std::tuple campos{obrigatorio("id", &R::id),
                                     obrigatorio("titulo", &R::titulo),
                                     obrigatorio("original", &R::original),
                                     obrigatorio("conteudo", &R::conteudo),
                                     opcional("pasta", &R::pasta),
                                     padrao("pasta_nova", &R::pasta_nova)};
};

template <>
struct Registro<assistente::Manual::CriarPastaNota> {
  using R = assistente::Manual::CriarPastaNota;
  static constexpr std::string_view nome = "variant Manual::CriarPastaNota";
  static constexpr std::tuple campos{obrigatorio("nome", &R::nome)};
};

template <>
struct Registro<assistente::Manual::RenomearPastaNota> {
  using R = assistente::Manual::RenomearPastaNota;
  static constexpr std::string_view nome = "variant Manual::RenomearPastaNota";
  static constexpr std::tuple campos{obrigatorio("pasta", &R::pasta),
                                     obrigatorio("nome", &R::nome)};
};

template <>
struct Registro<assistente::Manual::ExcluirPastaNota> {
  using R = assistente::Manual::ExcluirPastaNota;
  static constexpr std::string_view nome = "variant Manual::ExcluirPastaNota";
  static constexpr std::tuple campos{obrigatorio("pasta", &R::pasta)};
};

template <>
struct Registro<assistente::Manual::NomearSemPastaNota> {
  using R = assistente::Manual::NomearSemPastaNota;
  static constexpr std::string_view nome = "variant Manual::NomearSemPastaNota";
  static constexpr std::tuple campos{obrigatorio("nome", &R::nome)};
};

template <>
struct Registro<assistente::Manual::MoverNota> {
  using R = assistente::Manual::MoverNota;
  static constexpr std::string_view nome = "variant Manual::MoverNota";
  // Unlike the note-creation forms, pasta here uses anulavel and keeps its position in the array
  // form.
  static constexpr std::tuple campos{obrigatorio("nota", &R::nota), anulavel("pasta", &R::pasta)};
};

template <>
struct Registro<assistente::Manual::RenomearNota> {
  using R = assistente::Manual::RenomearNota;
  static constexpr std::string_view nome = "variant Manual::RenomearNota";
  static constexpr std::tuple campos{obrigatorio("nota", &R::nota),
                                     obrigatorio("titulo", &R::titulo)};
};

template <>
struct Registro<assistente::Manual::ExcluirNota> {
  using R = assistente::Manual::ExcluirNota;
  static constexpr std::string_view nome = "variant Manual::ExcluirNota";
  static constexpr std::tuple campos{obrigatorio("nota", &R::nota)};
};

template <>
struct Registro<assistente::Manual::MoverArquivoNota> {
  using R = assistente::Manual::MoverArquivoNota;
  static constexpr std::string_view nome = "variant Manual::MoverArquivoNota";
  // Same field shape as MoverNota, with the file record in place of the note.
  static constexpr std::tuple campos{obrigatorio("arquivo", &R::arquivo),
                                     anulavel("pasta", &R::pasta)};
};

template <>
struct Registro<assistente::Manual::ExcluirArquivoNota> {
  using R = assistente::Manual::ExcluirArquivoNota;
  static constexpr std::string_view nome = "variant Manual::ExcluirArquivoNota";
  static constexpr std::tuple campos{obrigatorio("arquivo", &R::arquivo)};
};

template <>
struct Registro<assistente::Manual::CriarPacote> {
  using R = assistente::Manual::CriarPacote;
  static constexpr std::string_view nome = "variant Manual::CriarPacote";
  // A null or missing pasta builds the package from all the links.
  static constexpr std::tuple campos{obrigatorio("nome", &R::nome),
                                     padrao("descricao", &R::descricao),
                                     anulavel("pasta", &R::pasta)};
};

template <>
struct Registro<assistente::Manual::CarregarPacote> {
  using R = assistente::Manual::CarregarPacote;
  static constexpr std::string_view nome = "variant Manual::CarregarPacote";
  static constexpr std::tuple campos{obrigatorio("identificador", &R::identificador)};
};

template <>
struct Registro<assistente::Manual::ExcluirPacote> {
  using R = assistente::Manual::ExcluirPacote;
  static constexpr std::string_view nome = "variant Manual::ExcluirPacote";
  static constexpr std::tuple campos{obrigatorio("identificador", &R::identificador)};
};

template <>
struct Registro<assistente::Manual::Operacao> {
  static constexpr std::string_view nome = "Manual";
  // The key whose string value picks the alternative in the object form.
  static constexpr std::string_view etiqueta = "op";
  // The count, 22, equals the number of Operacao alternatives. Position i names alternative i, so
  // editing one string changes the wire name of one form.
  static constexpr std::array<std::string_view, 22> variantes{
      "adicionar_link",     "editar_link",           "mover_link",           "excluir_link",
      "criar_pasta",        "renomear_pasta",        "excluir_pasta",        "criar_nota",
      "acrescentar_nota",   "editar_nota",           "criar_pasta_nota",     "renomear_pasta_nota",
      "excluir_pasta_nota", "nomear_sem_pasta_nota", "mover_nota",           "renomear_nota",
      "excluir_nota",       "mover_arquivo_nota",    "excluir_arquivo_nota", "criar_pacote",
      "carregar_pacote",    "excluir_pacote"};
};

// Reads the Operacao variant and wraps it in a Manual; Manual::ler and ler_texto reach this reader
// through json::ler and json::ler_texto.
template <>
struct Leitor<assistente::Manual> {
  static std::expected<assistente::Manual, std::string> ler(const Valor& valor);
};

}  // namespace quorvel::json
