// The folder tree, which holds every kind of item, and the writes the page makes
// on it at once: folders with their parent, items of the three kinds, and a
// link's title and address. One request each over the service client's
// transport; every reply is carried as the service sent it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "core/api/cliente.hpp"
#include "core/api/registros.hpp"
#include "core/base/uniao.hpp"

namespace quorvel::api {

struct CasosExclusaoPasta {
  struct Excluida {
    PastaArvoreExcluida pasta;
    bool operator==(const Excluida&) const = default;
  };
  // The service keeps a folder that still holds something until its deletion is
  // confirmed; `pergunta` is its refusal's display text.
  struct PedeConfirmacao {
    std::string pergunta;
    bool operator==(const PedeConfirmacao&) const = default;
  };

  using Variante = std::variant<Excluida, PedeConfirmacao>;
};

class ExclusaoPasta : public Uniao<CasosExclusaoPasta> {
 public:
  using Uniao::Uniao;
};

Resultado<Arvore> arvore(const ApiQuorvel& api);
// `pai` none: at the top level.
Resultado<PastaArvore> criar_pasta_arvore(const ApiQuorvel& api, std::string_view nome,
                                          std::optional<std::uint64_t> pai);
Resultado<PastaArvore> renomear_pasta_arvore(const ApiQuorvel& api, std::uint64_t id,
                                             std::string_view nome);
// `pai` none: to the top level.
Resultado<PastaArvore> mover_pasta_arvore(const ApiQuorvel& api, std::uint64_t id,
                                          std::optional<std::uint64_t> pai);
// `confirmar`: what the folder holds goes with it. Without it, a refusal whose
// text names the "confirmar" parameter is `PedeConfirmacao`.
Resultado<ExclusaoPasta> excluir_pasta_arvore(const ApiQuorvel& api, std::uint64_t id,
                                              bool confirmar);
// `pasta` none: out of every folder.
Resultado<ItemArvore> mover_item(const ApiQuorvel& api, TipoItem tipo, std::uint64_t id,
                                 std::optional<std::uint64_t> pasta);
Resultado<ItemArvore> excluir_item(const ApiQuorvel& api, TipoItem tipo, std::uint64_t id);
// Both are sent, the title also when it is empty.
Resultado<ItemArvore> editar_link(const ApiQuorvel& api, std::uint64_t id, std::string_view titulo,
                                  std::string_view url);

}  // namespace quorvel::api
