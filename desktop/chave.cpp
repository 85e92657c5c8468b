#include "desktop/chave.hpp"

#include "desktop/context/manifesto.hpp"
#include "quorvel/configuracao.hpp"
#include "shell/glib.hpp"

#include <libsecret/secret.h>

namespace quorvel::desktop::chave {
namespace {

// Entries are written under the generic schema, so that the person's own tools
// find them by the two attributes; they are found and deleted by those two
// attributes alone, whatever schema (or none) the tool that wrote one gave it.
// Otherwise a key stored by hand would be invisible to the start, and one that
// the program cannot see could outlive a sign-out.
SecretSchema esquema_com(SecretSchemaFlags sinais) {
  return {.name = "org.freedesktop.Secret.Generic",
          .flags = sinais,
          .attributes = {{"service", SECRET_SCHEMA_ATTRIBUTE_STRING},
                         {"account", SECRET_SCHEMA_ATTRIBUTE_STRING}}};
}

const SecretSchema* esquema_de_escrita() {
  static const SecretSchema esquema = esquema_com(SECRET_SCHEMA_NONE);
  return &esquema;
}

const SecretSchema* esquema_de_busca() {
  static const SecretSchema esquema = esquema_com(SECRET_SCHEMA_DONT_MATCH_NAME);
  return &esquema;
}

const std::string& servico() {
  static const std::string identificador = contexto::identificador_de(configuracao::api_base);
  return identificador;
}

// A secret as the store hands it over, wiped when freed.
using Segredo = shell::Unico<gchar, secret_password_free>;

std::string descricao(const shell::Erro& erro) {
  return erro ? std::string(erro->message) : std::string("erro desconhecido");
}

// Why the store could not be reached.
struct Inalcancavel {
  std::string texto;
  // No Secret Service answers on the session bus at all (none runs, none can
  // be started): nothing can have been stored. Any other failure comes from a
  // store that is there.
  bool sem_servico = false;
};

// The store's session, or why it cannot be reached.
std::expected<void, Inalcancavel> alcancar() {
  GError* bruto = nullptr;
  shell::Objeto<SecretService> sessao(
      secret_service_get_sync(SECRET_SERVICE_OPEN_SESSION, nullptr, &bruto));
  if (sessao) return {};
  const shell::Erro erro(bruto);
  const bool sem_servico =
      erro && (g_error_matches(erro.get(), G_DBUS_ERROR, G_DBUS_ERROR_SERVICE_UNKNOWN) ||
               g_error_matches(erro.get(), G_DBUS_ERROR, G_DBUS_ERROR_NAME_HAS_NO_OWNER));
  return std::unexpected(
      Inalcancavel{std::string(texto_indisponivel) + descricao(erro), sem_servico});
}

// Deletes every entry of the account, or gives the store's description.
std::expected<void, std::string> limpar(const std::string& conta) {
  GError* bruto = nullptr;
  const bool apagou =
      secret_password_clear_sync(esquema_de_busca(), nullptr, &bruto, "service", servico().c_str(),
                                 "account", conta.c_str(), nullptr);
  const shell::Erro erro(bruto);
  // False without an error: there was nothing to delete.
  if (!apagou && erro) return std::unexpected(descricao(erro));
  return {};
}

}  // namespace

std::expected<void, std::string> guardar_em(std::string_view conta, std::string_view valor) {
  if (auto alcancado = alcancar(); !alcancado) return std::unexpected(alcancado.error().texto);
  // The store replaces only an entry of the same schema: one written by another
  // tool would stay beside the new one, and a later read could find either.
  const std::string nome(conta), texto(valor);
  if (auto limpa = limpar(nome); !limpa)
    return std::unexpected(std::string(texto_nao_guardou) + limpa.error());
  const std::string rotulo = "Quorvel Desktop (" + nome + ")";
  GError* bruto = nullptr;
  const bool guardou = secret_password_store_sync(
      esquema_de_escrita(), SECRET_COLLECTION_DEFAULT, rotulo.c_str(), texto.c_str(), nullptr,
      &bruto, "service", servico().c_str(), "account", nome.c_str(), nullptr);
  const shell::Erro erro(bruto);
  if (!guardou) return std::unexpected(std::string(texto_nao_guardou) + descricao(erro));
  return {};
}

std::optional<std::string> ler_de(std::string_view conta) {
  const std::string nome(conta);
  GError* bruto = nullptr;
  const Segredo segredo(secret_password_lookup_sync(esquema_de_busca(), nullptr, &bruto, "service",
                                                    servico().c_str(), "account", nome.c_str(),
                                                    nullptr));
  // A store that cannot be read reads as holding nothing.
  const shell::Erro descartado(bruto);
  if (!segredo || *segredo == '\0') return std::nullopt;
  return std::string(segredo.get());
}

std::expected<void, std::string> apagar_de(std::string_view conta) {
  // Without any store there is nothing to delete; a store that is there but
  // cannot be used may still hold the entry.
  if (auto alcancado = alcancar(); !alcancado) {
    if (alcancado.error().sem_servico) return {};
    return std::unexpected(alcancado.error().texto);
  }
  if (auto limpa = limpar(std::string(conta)); !limpa)
    return std::unexpected(std::string(texto_nao_apagou) + limpa.error());
  return {};
}

std::optional<oauth::Sessao> ler_sessao() {
  const auto texto = ler_de(conta_sessao);
  if (!texto) return std::nullopt;
  auto sessao = oauth::Sessao::ler(*texto);
  if (!sessao) return std::nullopt;
  return std::move(*sessao);
}

std::expected<void, std::string> guardar_sessao(const oauth::Sessao& sessao) {
  if (auto guardada = guardar_em(conta_sessao, sessao.json()); !guardada) return guardada;
  (void)apagar_de(conta_chave);
  return {};
}

}  // namespace quorvel::desktop::chave
