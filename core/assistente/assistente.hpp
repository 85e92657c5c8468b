// The assistant of one connected account: it owns the service client, keeps
// the account's link folders at hand, holds the local model's chat client while
// the engine runs, and knows the scopes of the credential. Every operation ends
// in a `Resposta` or an `Erro` (resposta.hpp); writes are staged as an
// `Escrita` and sent only by `confirmar`.
//
// Everything here is synchronous and unlocked: the desktop program holds its
// own lock on the one assistant for the whole of each call.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/acao/acao.hpp"
#include "core/api/cliente.hpp"
#include "core/api/registros.hpp"
#include "core/api/registros_notas.hpp"
#include "core/assistente/escrita.hpp"
#include "core/assistente/manual.hpp"
#include "core/assistente/resposta.hpp"
#include "core/llm/cliente.hpp"

namespace quorvel::assistente {

// The longest note text the assistant writes; the rest is cut off.
inline constexpr std::size_t MAX_TEXTO_NOTA = 100'000;

struct Entendido {
  acao::Acao acao;
  bool pela_ia = false;  // the local model produced it ("ia"), else the rules ("direto")
};

// What a typed folder name means for a link.
struct PastaResolvida {
  std::optional<std::string> valor;  // the folder reference; none: no folder
  std::optional<std::string> nome;   // the name for the question; none: no folder
  bool nova = false;                 // the service is to create it
  bool operator==(const PastaResolvida&) const = default;
};

struct Assistente {
  api::ApiQuorvel api;
  std::vector<api::Pasta> pastas;  // in the service's order; empty: not loaded
  std::optional<llm::ClienteIa> ia;
  std::optional<std::vector<std::string>> escopos;  // none: everything allowed

  // ---- Connecting and the folder cache (assistente.cpp) ----

  struct Conexao;
  // Reads the account, then loads the folders; `escopos` are the account's.
  // Nothing is built when either fails, so the caller's current assistant
  // stays in place.
  static Resultado<Conexao> conectar(api::ApiQuorvel api, std::optional<llm::ClienteIa> ia);

  // Replaces `pastas` with the service's list; on failure `pastas` stays.
  Resultado<std::span<const api::Pasta>> atualizar_pastas();
  // Loads `pastas` only when it is empty.
  Resultado<void> garantir_pastas();
  // The rule router first, then the model when there is one (its answer checked
  // against the typed text), else `Erro::SemIa`. Reads the folder cache without
  // loading it and never starts the engine.
  Resultado<Entendido> entender(std::string_view texto) const;

  // ---- Executing actions (executar.cpp) ----

  // Carries out one action: reads are answered at once, writes are staged as a
  // `Resposta::Confirmar`, several fitting links or notes give a choice.
  // `copiado` is the clipboard text, used only by "adicionar" without address.
  Resultado<Resposta> executar(const acao::Acao& acao, std::optional<std::string> copiado);

  // ---- Adding a link (adicionar.cpp) ----

  // Stages the addition of the action's address (else the trimmed `copiado`):
  // its title, a warning when the account already has it, and its folder
  // (the action's, a same-site link's, the model's suggestion, or none).
  Resultado<Resposta> adicionar(const acao::Acao& acao, std::optional<std::string> copiado);

  // ---- Note actions (notas.cpp) ----

  // Stages a new note from `nota_texto` (titled `nota_titulo`, else after its
  // text), with no folder and no warning; the caller may fill them in.
  Resposta criar_nota(const acao::Acao& acao) const;
  // The action carried out on one note found by a search: show, append, edit,
  // rename or delete it.
  Resultado<Resposta> continuar_nota(const acao::Acao& acao, const api::NotaResumo& nota) const;
  // The continuation of a choice among notes; the same as `continuar_nota`.
  Resultado<Resposta> escolher_nota(const acao::Acao& acao, const api::NotaResumo& nota) const;
  // The edit of one note: ticking a task, replacing a word, else the model.
  Resultado<Resposta> editar_nota(const acao::Acao& acao, const api::NotaResumo& nota) const;
  // The note folder with that id, else (without id) the first whose name is the
  // same as `nome`; read from the service at every call.
  Resultado<std::optional<api::PastaNota>> pasta_nota(std::optional<std::uint64_t> id,
                                                      std::string_view nome) const;
  // The note-folder reference for a note: an existing folder's id, a new
  // folder's name, or `id` when `nome` is empty. A new name made only of ASCII
  // digits would read as an id, so that folder is created here at once, before
  // the person confirms the note.
  Resultado<std::optional<std::string>> pasta_para_nota(std::optional<std::uint64_t> id,
                                                        std::string_view nome) const;

  // ---- Carrying out a confirmed write (confirmar.cpp) ----

  // Sends the one write that `escrita` describes and returns the sentence for
  // the person, worded from the service's reply.
  Resultado<std::string> confirmar(Escrita escrita);

  // ---- Folder lookups and the writes of folders and single links (pastas.cpp) ----
  // None of these sends a request or fails; names compare by `texto::mesmo_nome`
  // and the first cached folder that matches wins.

  // True when `escopos` is absent, or holds `escopo` byte for byte or "*".
  bool pode(std::string_view escopo) const;
  std::optional<api::Pasta> pasta_por_id(std::uint64_t id) const;
  std::optional<api::Pasta> pasta_existente(std::string_view nome) const;
  std::vector<std::string> nomes_das_pastas() const;
  PastaResolvida resolver_pasta(std::string_view nome) const;

  Resposta criar_pasta(const acao::Acao& acao) const;
  Resposta renomear_pasta(const acao::Acao& acao) const;
  // The link's move (`mover` and any other kind), rename or deletion.
  Resposta preparar_edicao(const acao::Acao& acao, api::Favorito favorito) const;
  // The continuation of a choice among links.
  Resposta escolher(const acao::Acao& acao, api::Favorito favorito) const;

  // ---- The manual mode's forms (manual_operacoes.cpp, manual_pacotes.cpp) ----

  // One form of the page: a staged write, or the sentence that says why there
  // is none. Only deletions and the package operations test the scopes; a
  // folder named by id must still exist. The one write made here is a new
  // note folder whose name is only digits, which a note form asked for.
  // `copiado` (the clipboard text) serves only "adicionar_link".
  Resultado<Resposta> manual(Manual op, std::optional<std::string> copiado);

 private:
  // The steps of `executar` (executar.cpp).
  Resultado<Resposta> buscar(const acao::Acao& acao) const;
  Resultado<Resposta> listar(const acao::Acao& acao);
  Resultado<Resposta> listar_notas(const acao::Acao& acao) const;
  Resultado<Resposta> achar_para_editar(const acao::Acao& acao);
  Resultado<Resposta> achar_nota(const acao::Acao& acao) const;
  Resultado<Resposta> excluir_pasta(const acao::Acao& acao);
};

struct Assistente::Conexao {
  Assistente assistente;
  api::Eu eu;
};

// True when the text, folded, is one of the words for no folder ("raiz",
// "nenhuma", "sem pasta", "sem-pasta", "fora de pasta", "nenhuma pasta").
bool eh_sem_pasta(std::string_view texto);

// " em " and the link's folder, or "" when it is in no folder.
std::string onde(const api::Favorito& favorito);

// ---- Selection rules over lists the service returned; each keeps the list's order ----

// The first package with exactly that identifier that is not the service's own.
std::optional<api::PacoteResumo> pacote_proprio(std::span<const api::PacoteResumo> pacotes,
                                                std::string_view identificador);
// The account's own packages: those that are not the service's.
std::vector<api::PacoteResumo> pacotes_proprios(std::span<const api::PacoteResumo> pacotes);
// The folder names that a package's links carry, in byte order, each once.
std::vector<std::string> pastas_do_pacote(std::span<const api::FavoritoPacote> favoritos);
// The notes whose title matches one of the search texts.
std::vector<api::NotaResumo> notas_de_titulo(std::span<const api::NotaResumo> notas,
                                             std::span<const std::string> buscas);
// The links whose title matches the search text.
std::vector<api::Favorito> links_de_titulo(std::span<const api::Favorito> links,
                                           std::string_view busca);
// The links whose address has the host `dominio` (as `texto::dominio` gives it).
std::vector<api::Favorito> mesmo_site(std::span<const api::Favorito> links,
                                      std::string_view dominio);
// The warning for a new address that one of the same-site links already has
// (equal once trailing "/" are removed from both).
std::optional<std::string> aviso_de_repetido(std::span<const api::Favorito> mesmo_site,
                                             std::string_view url);

}  // namespace quorvel::assistente
