/*
 * Reads the person's data for the page. Each public function hands a reader to `com_assistente`,
 * which marks activity, takes the assistant's lock and runs the reader with the connected
 * assistant. It then writes the reader's result as JSON. Every service failure is turned into text
 * by `em_texto` or `texto_erro`, so a reader returns either its record or an error string.
 */
#include "desktop/dados.hpp"
#include "core/api/favoritos.hpp"
#include "core/api/notas.hpp"
#include "core/api/pacotes.hpp"

#include "core/api/arquivos.hpp"
#include "core/texto/texto.hpp"
#include "desktop/pastas.hpp"

#include <utility>

namespace quorvel::desktop {

namespace {

// A read's outcome: the value, or the error already put into words for the page.
template <class T>
using Lido = std::expected<T, std::string>;

template <class T>
Lido<T> em_texto(api::Resultado<T> r) {
  if (!r) return std::unexpected(texto_erro(r.error()));
  return std::move(*r);
}

// Marks activity and runs `ler` with the connected assistant, holding its lock
// across all of `ler`'s requests; the reply is written after the lock is released.
template <class Ler>
shell::Resultado com_assistente(const Aplicacao& app, Ler&& ler) {
  app.estado.usou();
  // The lambda runs at once and returns, so the `Acesso` and its lock end with it, before
  // `json::escrever` serialises the reply.
  auto lido = [&]() -> std::invoke_result_t<Ler, assistente::Assistente&> {
    auto assistente = app.estado.assistente.travar();
    // No assistant is held when none is connected, or when a sign-out counted after its connection
    // made `travar` drop it.
    if (!*assistente) return std::unexpected(std::string(sem_conexao));
    return ler(**assistente);
  }();
  if (!lido) return std::unexpected(std::move(lido.error()));
  return json::escrever(*lido);
}

}  // namespace

shell::Resultado carregar_tudo(const Aplicacao& app) {
  return com_assistente(app, [](assistente::Assistente& a) -> Lido<Tudo> {
    // The refreshed list stays with the assistant even when the links fail.
    auto atualizadas = a.atualizar_pastas();
    if (!atualizadas) return std::unexpected(texto_erro(atualizadas.error()));
    Tudo tudo{.pastas = {atualizadas->begin(), atualizadas->end()}, .favoritos = {}};
    auto favoritos =
        em_texto(api::favoritos_ate(a.api, {.ordem = api::Ordem::nome}, paginas_de_tudo));
    if (!favoritos) return std::unexpected(std::move(favoritos.error()));
    tudo.favoritos = std::move(*favoritos);
    return tudo;
  });
}

shell::Resultado carregar_notas(const Aplicacao& app) {
  return com_assistente(app, [](assistente::Assistente& a) -> Lido<Notas> {
    // Note folders and notes are both required and read in this order; the first that fails ends
    // the read before the files are asked for.
    auto de_notas = em_texto(api::pastas_notas(a.api));
    if (!de_notas) return std::unexpected(std::move(de_notas.error()));
    auto notas = em_texto(api::todas_notas(a.api));
    if (!notas) return std::unexpected(std::move(notas.error()));
    Notas lidas{
        .pastas = std::move(*de_notas), .notas = std::move(*notas), .arquivos = {}, .uso = {}};
    auto arquivos = api::arquivos_notas(a.api);
    if (arquivos) {
      lidas.arquivos = std::move(arquivos->first);
      lidas.uso = arquivos->second;
    } else if (arquivos.error().eh<api::ErroApi::ChaveInvalida>()) {
      return std::unexpected(texto_erro(arquivos.error()));
    }
    return lidas;
  });
}

shell::Resultado links_da_pasta(const Aplicacao& app, std::optional<std::uint64_t> pasta) {
  return com_assistente(app, [&](assistente::Assistente& a) {
    return em_texto(api::favoritos_da_pasta(
        a.api, {.pasta = pasta ? std::to_string(*pasta) : "sem-pasta", .ordem = api::Ordem::nome}));
  });
}

shell::Resultado pacotes(const Aplicacao& app) {
  return com_assistente(app,
                        [](assistente::Assistente& a) { return em_texto(api::pacotes(a.api)); });
}

shell::Resultado pacote(const Aplicacao& app, std::string identificador) {
  // Checked before anything else: no activity, no lock, no request.
  const auto aparado = texto::aparar(identificador);
  // The trimmed text is both what is checked and what is sent; a refused one gets the fixed
  // refusal text from `pastas`.
  if (!api::identificador_valido(aparado))
    return std::unexpected(std::string(pastas::identificador_recusado));
  return com_assistente(
      app, [&](assistente::Assistente& a) { return em_texto(api::pacote(a.api, aparado)); });
}

}  // namespace quorvel::desktop
