// A stateful stand-in of the service's REST API over a ServidorLocal: links,
// folders (one tree that also holds notes and files), notes, note files and
// packages, kept in memory and changed by the requests, with the envelope,
// paging, rights and error bodies of the real service. It starts with a seed
// data set built the same way every time: a few hundred links with Portuguese
// names in nested folders, notes in note folders and without, a small PDF and
// PNG, and packages of the account, of the service and of other accounts.
//
// Scripted answers of the underlying server (`roteirizar`, `servidor().fixar`)
// come before the fake's own, so a test can make any request fail once.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/base/json.hpp"
#include "tests/apoio/servidor_local.hpp"

namespace quorvel::teste {

// Answers that the service gives when something goes wrong, for `roteirizar`.
namespace falhas {
Roteiro chave_recusada();                                                        // 401
Roteiro sem_permissao(std::string mensagem, std::optional<std::string> escopo);  // 403
Roteiro invalido(std::string mensagem, json::Valor erros = nullptr);             // 422
Roteiro limite(std::uint64_t segundos);  // 429 with Retry-After
Roteiro html(int status = 500);          // an HTML error page
Roteiro sem_meta(json::Valor data);      // 200, "data" only
Roteiro sem_conteudo();                  // 204, empty body
}  // namespace falhas

class ServicoFalso {
 public:
  struct Opcoes {
    std::string chave = "chave-de-teste";
    std::vector<std::string> permissoes{"*"};
    std::string apelido = "marina_souza";
    std::string nome_chave = "Notebook de casa";
    bool semente = true;      // false: an account with nothing in it
    std::uint16_t porta = 0;  // 0: chosen by the kernel
  };

  struct Contagem {
    std::size_t pastas = 0, links = 0, notas = 0, arquivos = 0, pacotes = 0;
    bool operator==(const Contagem&) const = default;
  };

  ServicoFalso();
  explicit ServicoFalso(Opcoes opcoes);
  ~ServicoFalso();
  ServicoFalso(const ServicoFalso&) = delete;
  ServicoFalso& operator=(const ServicoFalso&) = delete;

  ServidorLocal& servidor() { return servidor_; }
  // The requests received for one method and API path ("/favoritos"); a path
  // ending in "/" takes every path below it.
  std::vector<PedidoRecebido> pedidos(std::string_view metodo, std::string_view caminho) const;
  // "http://127.0.0.1:PORT/api/v1", the base address for ApiQuorvel.
  std::string base() const;

  // ---- Credential and rights ----
  // Requests with any other bearer credential get 401 (an expired token).
  void definir_chave(std::string chave);
  // The scopes that /eu reports and that every operation checks.
  void definir_permissoes(std::vector<std::string> permissoes);

  // ---- Scripted behaviour ----
  // One answer for the next request of that method and API path ("/favoritos").
  void roteirizar(std::string metodo, std::string caminho, Roteiro roteiro);
  // Every answer of the fake waits this long first.
  void atrasar(std::chrono::milliseconds atraso);
  // List replies leave out "meta".
  void omitir_meta(bool omitir);
  // Downloads are sent in chunks without Content-Length.
  void baixar_sem_comprimento(bool sem);
  // What the published API description lists.
  void descrever(bool excluir_pacote, bool pasta_no_pacote);
  // The account's limit of links (package loads stop there).
  void limitar_links(std::size_t maximo);

  // ---- Direct access to the data, for tests ----
  // A note file stored as given, unchecked (any bytes, any size); its id.
  std::uint64_t guardar_arquivo(std::string nome, std::string tipo, std::string bytes,
                                std::optional<std::uint64_t> pasta = std::nullopt);
  // Adds `n` links to a folder (or none), named "Link {k}"; their ids in order.
  std::vector<std::uint64_t> gerar_links(std::size_t n,
                                         std::optional<std::uint64_t> pasta = std::nullopt);
  // The first folder with exactly that name.
  std::optional<std::uint64_t> id_da_pasta(std::string_view nome) const;
  Contagem contagem() const;
  // The "data" of GET /arvore.
  json::Valor arvore() const;

 private:
  struct Estado;

  void registrar_rotas();

  std::unique_ptr<Estado> estado_;
  ServidorLocal servidor_;
};

}  // namespace quorvel::teste
