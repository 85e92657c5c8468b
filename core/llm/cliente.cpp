#include "core/llm/cliente.hpp"

#include <chrono>
#include <cstdio>
#include <cstdlib>

#include "core/acao/esquema.hpp"
#include "core/llm/prompt.hpp"

namespace quorvel::llm {
namespace {

constexpr std::chrono::seconds TEMPO_TOTAL{60};

[[noreturn]] void abortar(const char* texto) {
  std::fprintf(stderr, "%s\n", texto);
  std::abort();
}

}  // namespace

std::string compacto(const json::Valor& valor) {
  return valor.dump(-1, ' ', false, json::Valor::error_handler_t::replace);
}

std::string texto_de_sistema(std::span<const std::string> pastas) {
  json::Valor lista = json::Valor::array();
  for (const auto& nome : pastas) lista.push_back(nome);
  std::string texto(PROMPT);
  texto += compacto(lista);
  return texto;
}

ClienteIa::ClienteIa(http::Cliente http, std::string base, std::optional<std::string> chave,
                     json::Valor esquema)
    : http_(std::move(http)), base_(std::move(base)), chave_(std::move(chave)), esquema_(std::move(esquema)) {}

ClienteIa ClienteIa::novo(std::string_view base, std::optional<std::string> chave) {
  while (base.ends_with('/')) base.remove_suffix(1);
  auto esquema = json::Valor::parse(acao::ESQUEMA_ACAO, nullptr, false);
  // The schema is compiled in; a build where it does not parse is broken.
  if (esquema.is_discarded()) abortar("esquema da ação");
  return ClienteIa(http::Cliente({.tempo_total = TEMPO_TOTAL}), std::string(base), std::move(chave),
                   std::move(esquema));
}

std::expected<std::string, ErroIa> ClienteIa::completar(const json::Valor& corpo) const {
  http::Pedido pedido{.metodo = "POST",
                      .url = base_ + "/v1/chat/completions",
                      .cabecalhos = {{"Content-Type", "application/json"}},
                      .corpo = compacto(corpo)};
  if (chave_) pedido.cabecalhos.push_back({"Authorization", "Bearer " + *chave_, true});

  auto resposta = http_.enviar(pedido);
  if (!resposta) return std::unexpected(ErroIa::FalhaHttp{resposta.error().texto});
  if (resposta->status < 200 || resposta->status > 299)
    return std::unexpected(
        ErroIa::FalhaHttp{"o servidor respondeu com o status " + std::to_string(resposta->status)});

  auto valor = json::Valor::parse(resposta->corpo, nullptr, false);
  if (valor.is_discarded()) return std::unexpected(ErroIa::FalhaHttp{"a resposta não é JSON"});

  const json::Valor* conteudo = nullptr;
  if (auto escolhas = valor.find("choices");
      valor.is_object() && escolhas != valor.end() && escolhas->is_array() && !escolhas->empty()) {
    const auto& primeira = escolhas->front();
    if (auto mensagem = primeira.find("message"); primeira.is_object() && mensagem != primeira.end()) {
      if (auto c = mensagem->find("content"); mensagem->is_object() && c != mensagem->end()) conteudo = &*c;
    }
  }
  if (!conteudo || !conteudo->is_string()) return std::unexpected(ErroIa::ForaDoFormato{compacto(valor)});
  return conteudo->get<std::string>();
}

json::Valor ClienteIa::pedido_acao(std::string_view texto, std::span<const std::string> pastas) const {
  json::Valor corpo = json::Valor::object();
  corpo["messages"] = json::Valor::array({
      json::Valor{{"role", "system"}, {"content", texto_de_sistema(pastas)}},
      json::Valor{{"role", "user"}, {"content", std::string(texto)}},
  });
  corpo["temperature"] = 0;
  corpo["max_tokens"] = 400;
  corpo["cache_prompt"] = true;
  corpo["response_format"] = {
      {"type", "json_schema"},
      {"json_schema", {{"name", "acao"}, {"strict", true}, {"schema", esquema_}}},
  };
  return corpo;
}

std::expected<acao::Acao, ErroIa> ClienteIa::interpretar(std::string_view texto,
                                                        std::span<const std::string> pastas) const {
  auto conteudo = completar(pedido_acao(texto, pastas));
  if (!conteudo) return std::unexpected(std::move(conteudo.error()));
  auto lida = acao::Acao::ler_texto(*conteudo);
  if (!lida) return std::unexpected(ErroIa::ForaDoFormato{lida.error() + ": " + *conteudo});
  return std::move(*lida).limpa();
}

}  // namespace quorvel::llm
