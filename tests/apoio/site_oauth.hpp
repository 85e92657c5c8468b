// The service's web site as the browser sign-in sees it, over a ServidorLocal:
// client registration, the person's approval of an authorization address (also
// as an authorization page that approves at once and sends the browser back to
// the program's listener), and a token endpoint that checks the PKCE verifier
// and rotates renewal tokens.
#pragma once

#include <cstddef>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <string>

#include "tests/apoio/servidor_local.hpp"

namespace quorvel::teste {

class SiteOauth {
 public:
  // Installs the handlers of "/oauth/register", "/oauth/authorize" and
  // "/oauth/token" on `servidor`.
  explicit SiteOauth(ServidorLocal& servidor);

  // Called with every access token the token endpoint hands out, before the
  // answer leaves: the service that is to accept it learns it here.
  void ao_emitir(std::function<void(const std::string& acesso)> aviso);

  std::string raiz() const { return servidor_.endereco(); }

  // What the site does when the person approves in the browser: checks the
  // authorization address and returns the target the browser is sent to on
  // the listener ("/callback?code=...&state=...").
  std::string aprovar(const std::string& endereco);

  // Renewal tokens that the token endpoint still accepts.
  std::set<std::string> renovacoes_validas() const;

 private:
  struct Autorizacao {
    std::string client_id;
    std::string redirect_uri;
    std::string desafio;
  };

  void registrar(const PedidoRecebido& pedido, httplib::Response& resposta);
  void token(const PedidoRecebido& pedido, httplib::Response& resposta);
  void autorizar(const PedidoRecebido& pedido, httplib::Response& resposta);
  void emitir(const std::string& client_id, httplib::Response& resposta);

  ServidorLocal& servidor_;
  mutable std::mutex trava_;
  std::size_t contador_ = 0;
  std::set<std::string> clientes_;
  std::map<std::string, Autorizacao> codigos_;
  std::map<std::string, std::string> renovacoes_;  // renewal token -> client id
  std::function<void(const std::string&)> aviso_;
};

}  // namespace quorvel::teste
