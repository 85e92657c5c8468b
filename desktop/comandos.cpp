#include "desktop/comandos.hpp"

#include <unordered_map>

namespace quorvel::desktop {

namespace {

using Tratador = void (*)(const Aplicacao&, shell::Comando, shell::Retorno);

// Every command of the page, by its exact name.
const std::unordered_map<std::string_view, Tratador>& tabela() {
  static const std::unordered_map<std::string_view, Tratador> comandos{};
  return comandos;
}

}  // namespace

std::string comando_desconhecido(std::string_view nome) {
  return "Command " + std::string(nome) + " not found";
}

void Comandos::despachar(shell::Comando comando, shell::Retorno retorno) {
  const auto achado = tabela().find(comando.nome);
  if (achado == tabela().end() || !app_)
    return std::move(retorno).responder(std::unexpected(comando_desconhecido(comando.nome)));
  achado->second(*app_, std::move(comando), std::move(retorno));
}

}  // namespace quorvel::desktop
