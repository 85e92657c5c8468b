/*
 * Keeps the one pending change in `SlotPendente`, where a mutex guards the change together with
 * its number and an atomic counter hands out numbers without the lock. `para_saida` visits each
 * reply case, writes a JSON object tagged by "tipo", and for the three question cases also builds
 * the `Pendente` that is stored through `gravar`. `tirar` later hands it to the answer only when
 * the numbers agree. The `texto_erro` overloads and the `RespostaPedido` writer give the page's
 * error text and reply envelope.
 */
#include "desktop/pendente.hpp"

#include "desktop/estado.hpp"

namespace quorvel::desktop {

namespace {

// "tipo" is written first, and each case adds its own keys after it.
json::Valor saida(std::string_view tipo) {
  json::Valor objeto = json::Valor::object();
  objeto["tipo"] = tipo;
  return objeto;
}

}  // namespace

std::uint64_t SlotPendente::gravar(std::optional<Pendente> pendente) {
  // A number is drawn, outside the lock, only when something is stored; storing nothing leaves 0,
  // which an answer naming 0 then matches, taking out none.
  const auto numero = pendente ? numerar() : 0;
  std::lock_guard trava(trava_);
  pendente_ = std::move(pendente);
  numero_ = numero;
  return numero;
}

std::expected<std::optional<Pendente>, SlotPendente::Substituido> SlotPendente::tirar(
    std::optional<std::uint64_t> numero) {
  std::lock_guard trava(trava_);
  // With number 7 waiting, an answer naming 5 gets `Substituido` and leaves the slot; one naming
  // 7, or none, empties it.
  if (numero && *numero != numero_) return std::unexpected(Substituido{});
  // Reset along with the slot, so a second answer naming 7 is refused.
  numero_ = 0;
  return std::exchange(pendente_, std::nullopt);
}

std::optional<Pendente> SlotPendente::ler() const {
  std::lock_guard trava(trava_);
  return pendente_;
}

std::uint64_t SlotPendente::numero() const {
  std::lock_guard trava(trava_);
  return numero_;
}

json::Valor para_saida(Estado& estado, assistente::Resposta resposta, std::uint64_t geracao) {
  using R = assistente::Resposta;
  std::optional<Pendente> pendente;
  // Holds a reference to the local `pendente`; only the three question cases fill it.
  struct Visitante {
    std::optional<Pendente>& pendente;

    json::Valor operator()(R::Favoritos&& r) const {
      auto s = saida("favoritos");
      s["titulo"] = std::move(r.titulo);
      s["itens"] = json::escrever(r.itens);
      return s;
    }
    json::Valor operator()(R::Pastas&& r) const {
      auto s = saida("pastas");
      s["itens"] = json::escrever(r.itens);
      return s;
    }
    json::Valor operator()(R::Mensagem&& r) const {
      auto s = saida("mensagem");
      s["texto"] = std::move(r.texto);
      return s;
    }
    json::Valor operator()(R::Confirmar&& r) const {
      const auto sinais = r.escrita.sinais();
      auto s = saida("confirmar");
      s["pergunta"] = r.escrita.pergunta();
      s["perigo"] = sinais.perigo;
      s["forte"] = sinais.forte;
      s["aviso"] = sinais.aviso;
      // Written as null rather than left out, so the key is there on every confirmation.
      s["sim"] = sinais.sim ? json::Valor(*sinais.sim) : json::Valor(nullptr);
      pendente.emplace(Pendente::Escrita{std::move(r.escrita)});
      return s;
    }
    json::Valor operator()(R::Escolher&& r) const {
      auto s = saida("escolher");
      s["pergunta"] = std::move(r.pergunta);
      s["itens"] = json::escrever(r.itens);
      pendente.emplace(Pendente::Escolher{std::move(r.acao), std::move(r.itens)});
      return s;
    }
    json::Valor operator()(R::Notas&& r) const {
      auto s = saida("notas");
      s["titulo"] = std::move(r.titulo);
      s["itens"] = json::escrever(r.itens);
      return s;
    }
    json::Valor operator()(R::Nota&& r) const {
      auto s = saida("nota");
      s["titulo"] = std::move(r.nota.titulo);
      s["conteudo"] = std::move(r.nota.conteudo);
      s["link"] = json::escrever(r.nota.link);
      s["pasta"] = json::escrever(r.nota.pasta);
      return s;
    }
    json::Valor operator()(R::EscolherNota&& r) const {
      auto s = saida("escolher_nota");
      s["pergunta"] = std::move(r.pergunta);
      s["itens"] = json::escrever(r.itens);
      pendente.emplace(Pendente::EscolherNota{std::move(r.acao), std::move(r.itens)});
      return s;
    }
  };
  auto s = std::visit(Visitante{pendente}, std::move(resposta).variante());
  // Read before `gravar` moves `pendente` away.
  const bool pergunta = pendente.has_value();
  // One store: whatever was pending goes, also when this reply asks nothing;
  // but only while the reply's connection is the current one, looked at in a
  // hold of the count, as a change of the connection empties the slot in its
  // own. A reply of an earlier connection would otherwise stage its write for
  // the next one, or drop what the next one has pending.
  std::uint64_t numero = 0;
  estado.geracao_conexao.mudar([&](const Geracoes& g) {
    if (g.atual == geracao) numero = estado.pendente.gravar(std::move(pendente));
  });
  // Stored as number 4, the question carries 4. Under a stale generation `numero` stays 0 and a
  // fresh number goes out instead, one the slot never holds, so its answer gets `Substituido`.
  if (pergunta) s["pendente"] = numero ? numero : estado.pendente.numerar();
  return s;
}

std::string texto_erro(const assistente::Erro& erro) {
  // API errors are unwrapped so that a refused key gets `chave_recusada` here too.
  if (const auto* api = erro.como<assistente::Erro::Api>()) return texto_erro(api->erro);
  return erro.texto();
}

std::string texto_erro(const api::ErroApi& erro) {
  if (erro.eh<api::ErroApi::ChaveInvalida>()) return std::string(chave_recusada);
  return erro.texto();
}

}  // namespace quorvel::desktop

namespace quorvel::json {

Valor Escritor<desktop::RespostaPedido>::escrever(const desktop::RespostaPedido& resposta) {
  Valor objeto = Valor::object();
  objeto["saida"] = resposta.saida;
  objeto["caminho"] = resposta.pela_ia ? "ia" : "direto";
  // A negative duration is clamped before the unsigned cast: -3 ms is written as 0 and 120 ms as
  // 120.
  objeto["ms"] = static_cast<std::uint64_t>(std::max<std::int64_t>(resposta.ms.count(), 0));
  return objeto;
}

}  // namespace quorvel::json
