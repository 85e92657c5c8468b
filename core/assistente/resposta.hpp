// What every operation of the assistant ends in: a `Resposta` (something to
// show, a choice to make, or a write to confirm) or an `Erro`.
#pragma once

#include <expected>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "core/acao/acao.hpp"
#include "core/api/cliente.hpp"
#include "core/api/registros.hpp"
#include "core/api/registros_notas.hpp"
#include "core/assistente/escrita.hpp"
#include "core/base/uniao.hpp"
#include "core/llm/erro.hpp"

namespace quorvel::assistente {

struct CasosResposta {
  struct Favoritos {
    std::string titulo;
    std::vector<api::Favorito> itens;
  };
  struct Pastas {
    std::vector<api::Pasta> itens;
  };
  struct Mensagem {
    std::string texto;
  };
  // Nothing is written before the person confirms.
  struct Confirmar {
    Escrita escrita;
  };
  // Several links fit: `acao` goes on with the one the person picks.
  struct Escolher {
    std::string pergunta;
    std::vector<api::Favorito> itens;
    acao::Acao acao;
  };
  struct Notas {
    std::string titulo;
    std::vector<api::NotaResumo> itens;
  };
  struct Nota {
    api::Nota nota;
  };
  struct EscolherNota {
    std::string pergunta;
    std::vector<api::NotaResumo> itens;
    acao::Acao acao;
  };

  using Variante =
      std::variant<Favoritos, Pastas, Mensagem, Confirmar, Escolher, Notas, Nota, EscolherNota>;
};

class Resposta : public Uniao<CasosResposta> {
 public:
  using Uniao::Uniao;
  Resposta(Escrita escrita) : Uniao(Confirmar{std::move(escrita)}) {}
};

// A `Resposta::Mensagem`.
inline Resposta mensagem(std::string texto) { return Resposta::Mensagem{std::move(texto)}; }

struct CasosErro {
  struct Api {
    api::ErroApi erro;
  };
  struct Ia {
    llm::ErroIa erro;
  };
  // The request needs the local model and no chat client is there.
  struct SemIa {};
  // The note's text on the service is no longer the one the edit was made against.
  struct NotaMudou {};

  using Variante = std::variant<Api, Ia, SemIa, NotaMudou>;
};

class Erro : public Uniao<CasosErro> {
 public:
  using Uniao::Uniao;
  Erro(api::ErroApi erro) : Uniao(Api{std::move(erro)}) {}
  Erro(llm::ErroIa erro) : Uniao(Ia{std::move(erro)}) {}

  // The message shown to the person.
  std::string texto() const;
};

template <class T>
using Resultado = std::expected<T, Erro>;

// The failure of an operation with the service's or the engine's error.
inline std::unexpected<Erro> falha(Erro erro) { return std::unexpected(std::move(erro)); }

}  // namespace quorvel::assistente
