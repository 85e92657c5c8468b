#include "core/llm/cliente.hpp"

#include <chrono>
#include <cstdio>
#include <cstdlib>

#include "core/acao/esquema.hpp"
#include "core/llm/prompt.hpp"
#include "core/texto/texto.hpp"

namespace quorvel::llm {
namespace {

constexpr std::chrono::seconds TEMPO_TOTAL{60};

[[noreturn]] void abortar(const char* texto) {
  std::fprintf(stderr, "%s\n", texto);
  std::abort();
}

// A chat request of one system and one user message, answered under the JSON
// schema `esquema` named `nome`. Every request of the program has this shape.
json::Valor pedido(std::string sistema, std::string usuario, int max_tokens, bool cache_prompt,
                   std::string_view nome, json::Valor esquema) {
  json::Valor corpo = json::Valor::object();
  corpo["messages"] = json::Valor::array({
      json::Valor{{"role", "system"}, {"content", std::move(sistema)}},
      json::Valor{{"role", "user"}, {"content", std::move(usuario)}},
  });
  corpo["temperature"] = 0;
  corpo["max_tokens"] = max_tokens;
  if (cache_prompt) corpo["cache_prompt"] = true;
  corpo["response_format"] = {
      {"type", "json_schema"},
      {"json_schema", {{"name", nome}, {"strict", true}, {"schema", std::move(esquema)}}},
  };
  return corpo;
}

// An object with the one required text member `campo` and nothing else.
json::Valor esquema_de_um_texto(const std::string& campo) {
  return {{"type", "object"},
          {"properties", {{campo, {{"type", "string"}}}}},
          {"required", json::Valor::array({campo})},
          {"additionalProperties", false}};
}

// The text member `campo` of the model's JSON answer; empty when it is missing or
// not a text. An answer that is not JSON is out of format.
std::expected<std::string, ErroIa> texto_da_resposta(const std::string& conteudo,
                                                     const std::string& campo) {
  auto valor = json::analisar(conteudo);
  // The parser quotes the bytes it last read, which may end inside a character.
  if (!valor)
    return std::unexpected(ErroIa::ForaDoFormato{texto_utf8(valor.error()) + ": " + conteudo});
  if (!valor->is_object()) return std::string();
  const auto membro = valor->find(campo);
  if (membro == valor->end() || !membro->is_string()) return std::string();
  return membro->get<std::string>();
}

}  // namespace

std::string compacto(const json::Valor& valor) {
  return valor.dump(-1, ' ', false, json::Valor::error_handler_t::replace);
}

namespace {

json::Valor lista_de_nomes(std::span<const std::string> nomes) {
  json::Valor lista = json::Valor::array();
  for (const auto& nome : nomes) lista.push_back(nome);
  return lista;
}

}  // namespace

std::string texto_de_sistema(std::span<const std::string> pastas) {
  std::string texto(PROMPT);
  texto += compacto(lista_de_nomes(pastas));
  return texto;
}

ClienteIa::ClienteIa(http::Cliente http, std::string base, std::optional<std::string> chave,
                     json::Valor esquema)
    : http_(std::move(http)),
      base_(std::move(base)),
      chave_(std::move(chave)),
      esquema_(std::move(esquema)) {}

ClienteIa ClienteIa::novo(std::string_view base, std::optional<std::string> chave) {
  while (base.ends_with('/')) base.remove_suffix(1);
  auto esquema = json::Valor::parse(acao::ESQUEMA_ACAO, nullptr, false);
  // The schema is compiled in; a build where it does not parse is broken.
  if (esquema.is_discarded()) abortar("esquema da ação");
  // The server listens on loopback only; through a proxy its key and the person's
  // texts would leave the machine, and the proxy would reach its own loopback.
  return ClienteIa(http::Cliente({.tempo_total = TEMPO_TOTAL, .sem_proxy = true}),
                   std::string(base), std::move(chave), std::move(esquema));
}

std::expected<std::string, ErroIa> ClienteIa::completar(const json::Valor& corpo) const {
  http::Pedido pedido{.metodo = "POST",
                      .url = base_ + "/v1/chat/completions",
                      .cabecalhos = {{"Content-Type", "application/json"}},
                      .corpo = compacto(corpo),
                      .limite_corpo = LIMITE_RESPOSTA,
                      .recusar_anunciado_maior = true};
  if (chave_) pedido.cabecalhos.push_back({"Authorization", "Bearer " + *chave_});

  auto resposta = http_.enviar(pedido);
  if (!resposta) return std::unexpected(ErroIa::FalhaHttp{resposta.error().texto});
  if (resposta->status < 200 || resposta->status > 299)
    return std::unexpected(
        ErroIa::FalhaHttp{"o servidor respondeu com o status " + std::to_string(resposta->status)});

  // A body cut at the limit is read as nothing, which is no JSON either.
  auto lido = json::analisar_resposta(resposta->corpo_excedido ? std::string_view()
                                                               : std::string_view(resposta->corpo));
  if (!lido) return std::unexpected(ErroIa::FalhaHttp{"a resposta não é JSON"});
  const json::Valor& valor = *lido;

  const json::Valor* conteudo = nullptr;
  if (auto escolhas = valor.find("choices");
      valor.is_object() && escolhas != valor.end() && escolhas->is_array() && !escolhas->empty()) {
    const auto& primeira = escolhas->front();
    if (auto mensagem = primeira.find("message");
        primeira.is_object() && mensagem != primeira.end()) {
      if (auto c = mensagem->find("content"); mensagem->is_object() && c != mensagem->end())
        conteudo = &*c;
    }
  }
  if (!conteudo || !conteudo->is_string())
    return std::unexpected(ErroIa::ForaDoFormato{compacto(valor)});
  return conteudo->get<std::string>();
}

json::Valor ClienteIa::pedido_acao(std::string_view texto,
                                   std::span<const std::string> pastas) const {
  return pedido(texto_de_sistema(pastas), std::string(texto), 400, true, "acao", esquema_);
}

std::expected<std::string, ErroIa> ClienteIa::sugerir_pasta(
    std::string_view titulo, std::string_view dominio, std::span<const std::string> pastas) const {
  const json::Valor dados{{"titulo", std::string(titulo)},
                          {"dominio", std::string(dominio)},
                          {"pastas_existentes", lista_de_nomes(pastas)}};
  auto conteudo = completar(pedido(std::string(PROMPT_PASTA), compacto(dados), 40, true, "pasta",
                                   esquema_de_um_texto("pasta")));
  if (!conteudo) return std::unexpected(std::move(conteudo.error()));
  auto pasta = texto_da_resposta(*conteudo, "pasta");
  if (!pasta) return pasta;
  return std::string(texto::aparar(*pasta));
}

std::expected<std::string, ErroIa> ClienteIa::editar_nota(std::string_view texto,
                                                          std::string_view instrucao) const {
  const json::Valor dados{{"instrucao", std::string(instrucao)}, {"texto", std::string(texto)}};
  auto conteudo = completar(pedido(std::string(PROMPT_NOTA), compacto(dados), 1500, false, "nota",
                                   esquema_de_um_texto("texto")));
  if (!conteudo) return std::unexpected(std::move(conteudo.error()));
  return texto_da_resposta(*conteudo, "texto");
}

std::expected<acao::Acao, ErroIa> ClienteIa::interpretar(
    std::string_view texto, std::span<const std::string> pastas) const {
  auto conteudo = completar(pedido_acao(texto, pastas));
  if (!conteudo) return std::unexpected(std::move(conteudo.error()));
  auto lida = acao::Acao::ler_texto(*conteudo);
  if (!lida) return std::unexpected(ErroIa::ForaDoFormato{lida.error() + ": " + *conteudo});
  return std::move(*lida).limpa();
}

}  // namespace quorvel::llm
