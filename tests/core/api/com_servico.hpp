// The fixture of the endpoint tests: the service stand-in with its seed data
// and a client connected to it with the right key.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "core/api/cliente.hpp"
#include "tests/apoio/servico_falso.hpp"

namespace quorvel::api {

class ComServico : public ::testing::Test {
 protected:
  explicit ComServico(teste::ServicoFalso::Opcoes opcoes = {}) : servico(std::move(opcoes)) {}

  std::vector<teste::PedidoRecebido> pedidos(std::string_view metodo, std::string_view caminho) {
    return servico.pedidos(metodo, caminho);
  }

  std::vector<std::string> consultas(std::string_view caminho) {
    std::vector<std::string> saida;
    for (const auto& p : pedidos("GET", caminho)) saida.push_back(p.consulta);
    return saida;
  }

  teste::ServicoFalso servico;
  ApiQuorvel api = ApiQuorvel::com_base(servico.base(), "chave-de-teste");
};

}  // namespace quorvel::api
