// The page tests' stand-in of the native side speaks the dispatcher's commands:
// the same names, the same argument keys, and each key read as the type that
// the stand-in checks. The stand-in's table is tests/web/apoio/comandos.json.
// The dispatcher's names and keys are read from its table in
// desktop/comandos.cpp, and every one of them is confirmed by the dispatcher
// itself, which decodes a command's arguments without running it.
#include "core/base/json.hpp"
#include "desktop/comandos.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace quorvel::desktop {
namespace {

using Chaves = std::set<std::string>;
using Tabela = std::map<std::string, Chaves>;

std::string ler(const char* caminho) {
  std::ifstream arquivo(caminho);
  std::ostringstream texto;
  texto << arquivo.rdbuf();
  return texto.str();
}

// Each entry of the table, `tarefa<&funcao>("nome", "chave", ...)` or the same
// with `agora`, whatever the line breaks; as many as the table's own
// `static_assert` on its size says.
Tabela do_despachante() {
  const auto fonte = ler(QUORVEL_TABELA_DO_DESPACHANTE);
  const auto inicio = fonte.find("constexpr std::array tabela{");
  const auto fim = fonte.find("\n};", inicio);
  EXPECT_NE(inicio, std::string::npos) << "a tabela não está em " << QUORVEL_TABELA_DO_DESPACHANTE;
  if (inicio == std::string::npos || fim == std::string::npos) return {};
  const auto corpo = fonte.substr(inicio, fim - inicio);

  const std::regex entrada(R"re(>\(\s*"(\w+)"((?:\s*,\s*"\w+")*)\s*\))re");
  const std::regex chave(R"re("(\w+)")re");
  Tabela tabela;
  for (std::sregex_iterator e(corpo.begin(), corpo.end(), entrada), acabou; e != acabou; ++e) {
    const std::string chaves = (*e)[2];
    auto& destas = tabela[(*e)[1]];
    for (std::sregex_iterator c(chaves.begin(), chaves.end(), chave); c != acabou; ++c)
      destas.insert((*c)[1]);
  }
  std::smatch tamanho;
  const auto resto = fonte.substr(fim);
  EXPECT_TRUE(std::regex_search(resto, tamanho,
                                std::regex(R"(static_assert\(tabela\.size\(\) == (\d+)\))")));
  EXPECT_EQ(std::to_string(tabela.size()), tamanho[1].str()) << "entradas da tabela não lidas";
  return tabela;
}

json::Valor da_pagina() { return json::Valor::parse(ler(QUORVEL_COMANDOS_DA_PAGINA)); }

Tabela chaves_da_pagina(const json::Valor& comandos) {
  Tabela tabela;
  for (const auto& [nome, comando] : comandos.items()) {
    auto& chaves = tabela[nome];
    if (comando.contains("args"))
      for (const auto& [chave, _] : comando["args"].items()) chaves.insert(chave);
  }
  return tabela;
}

std::string listar(const Chaves& chaves) {
  std::string texto;
  for (const auto& c : chaves) texto += (texto.empty() ? "" : ", ") + c;
  return "{" + texto + "}";
}

TEST(ComandosDaPagina, OsMesmosNomesEAsMesmasChaves) {
  const auto despachante = do_despachante();
  const auto pagina = chaves_da_pagina(da_pagina());
  ASSERT_FALSE(despachante.empty());
  std::vector<std::string> diferencas;
  for (const auto& [nome, chaves] : despachante) {
    // What was read is the dispatcher's own.
    if (!onde_roda(nome))
      diferencas.push_back(nome + ": lido da tabela, mas o despachante não o conhece");
    const auto achado = pagina.find(nome);
    if (achado == pagina.end())
      diferencas.push_back(nome + ": falta na página");
    else if (achado->second != chaves)
      diferencas.push_back(nome + ": o despachante lê " + listar(chaves) + ", a página manda " +
                           listar(achado->second));
  }
  for (const auto& [nome, _] : pagina) {
    if (!despachante.contains(nome)) diferencas.push_back(nome + ": só na página");
    if (!onde_roda(nome)) diferencas.push_back(nome + ": o despachante não o conhece");
  }
  EXPECT_EQ(diferencas, std::vector<std::string>{});
}

// A value that the page's type accepts, for each type of an argument.
const std::map<std::string, json::Valor> exemplos{
    {"texto", "a"},
    {"booleano", true},
    {"inteiro", 7},
    {"id?", 7},
    {"objeto", {{"acao", "listar_notas"}}},                          // the one action argument
    {"Manual", {{"op", "excluir_pacote"}, {"identificador", "a"}}},  // the page's operations
};

// What the page sends is read: every key of the page's table by the dispatcher
// under that key (a value no type takes is refused by that key's name), its
// example accepted, and null accepted exactly where the page may send none.
TEST(ComandosDaPagina, CadaChaveLidaComoOTipoDaPagina) {
  const auto comandos = da_pagina();
  for (const auto& [nome, comando] : comandos.items()) {
    if (comando.contains("corpo_bruto")) continue;
    const auto& tipos = comando.at("args");
    json::Valor args = json::Valor::object();
    for (const auto& [chave, tipo] : tipos.items()) {
      const auto exemplo = exemplos.find(tipo.get<std::string>());
      ASSERT_NE(exemplo, exemplos.end()) << nome << "." << chave << ": tipo sem exemplo " << tipo;
      args[chave] = exemplo->second;
    }
    const auto erro = [&](const std::string& chave, json::Valor valor) {
      auto com = args;
      com[chave] = std::move(valor);
      return erro_argumentos({.nome = nome, .args = com});
    };
    EXPECT_EQ(erro_argumentos({.nome = nome, .args = args}), std::nullopt)
        << nome << " " << args.dump();
    for (const auto& [chave, tipo] : tipos.items()) {
      const auto recusa = erro(chave, json::Valor::array());
      EXPECT_TRUE(recusa &&
                  recusa->starts_with("invalid args `" + chave + "` for command `" + nome + "`"))
          << nome << "." << chave << " não é lida: " << recusa.value_or("aceita");
      EXPECT_EQ(!erro(chave, nullptr), tipo == "id?") << nome << "." << chave << " com null";
    }
  }
}

}  // namespace
}  // namespace quorvel::desktop
