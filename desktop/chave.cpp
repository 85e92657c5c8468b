#include "desktop/chave.hpp"

#include "core/base/descritor.hpp"
#include "desktop/context/manifesto.hpp"
#include "quorvel/configuracao.hpp"
#include "shell/glib.hpp"

#include <fcntl.h>
#include <libsecret/secret.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <system_error>

namespace quorvel::desktop::chave {

namespace fs = std::filesystem;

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

constexpr std::string_view contas[] = {conta_chave, conta_sessao};

// How many entries of the account the store holds, locked ones included.
std::expected<unsigned, std::string> contar(std::string_view conta) {
  const std::string nome(conta);
  GError* bruto = nullptr;
  const shell::ListaDeObjetos achadas(
      secret_password_search_sync(esquema_de_busca(), SECRET_SEARCH_ALL, nullptr, &bruto, "service",
                                  servico().c_str(), "account", nome.c_str(), nullptr));
  const shell::Erro erro(bruto);
  if (erro) return std::unexpected(descricao(erro));
  return g_list_length(achadas.get());
}

// Asks the store to unlock the program's locked entries, of both accounts at
// once, so the person is asked at most once. One that stays locked (the
// person or the store refused) is found by the count that follows.
void destrancar() {
  GError* bruto = nullptr;
  const shell::ListaDeObjetos achadas(secret_password_search_sync(
      esquema_de_busca(), static_cast<SecretSearchFlags>(SECRET_SEARCH_ALL | SECRET_SEARCH_UNLOCK),
      nullptr, &bruto, "service", servico().c_str(), nullptr));
  const shell::Erro descartado(bruto);
}

// Deletes every entry of both accounts that the store lets go of, after
// asking it to unlock them when told to; whether some are left (locked),
// or the store's refusal.
std::expected<bool, std::string> apagar_as_duas(bool pedir_que_destranque) {
  if (pedir_que_destranque) destrancar();
  for (auto conta : contas)
    if (auto limpa = limpar(std::string(conta)); !limpa)
      return std::unexpected(std::string(texto_nao_apagou) + limpa.error());
  bool restam = false;
  for (auto conta : contas) {
    auto quantas = contar(conta);
    if (!quantas) return std::unexpected(std::string(texto_nao_apagou) + quantas.error());
    restam = restam || *quantas > 0;
  }
  return restam;
}

// A marker that cannot be looked at counts as there: nothing is read then
// that a sign-out may have meant to delete.
bool marcada() {
  std::error_code erro;
  return fs::exists(marca_de_saida(), erro) || erro;
}

std::string erro_do_sistema() { return std::strerror(errno); }

// Written and on the disk, file and name, before the sign-out deletes
// anything: a deletion that the store could not carry out is finished at the
// next start even after a crash.
std::expected<void, std::string> marcar() {
  const auto marca = marca_de_saida();
  std::error_code erro;
  fs::create_directories(marca.parent_path(), erro);
  if (erro) return std::unexpected(erro.message());
  const Descritor arquivo(::open(marca.c_str(), O_WRONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600));
  if (!arquivo || ::fsync(arquivo.get()) != 0) return std::unexpected(erro_do_sistema());
  const Descritor pasta(::open(marca.parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!pasta || ::fsync(pasta.get()) != 0) return std::unexpected(erro_do_sistema());
  return {};
}

bool desmarcar() {
  std::error_code erro;
  fs::remove(marca_de_saida(), erro);
  return !erro;
}

}  // namespace

fs::path marca_de_saida() { return fs::path(g_get_user_data_dir()) / servico() / "saida-pendente"; }

std::expected<void, std::string> concluir_saida() {
  if (!marcada()) return {};
  if (auto alcancado = alcancar(); !alcancado) return std::unexpected(alcancado.error().texto);
  auto restam = apagar_as_duas(true);
  if (!restam) return std::unexpected(std::move(restam.error()));
  if (*restam) return std::unexpected(std::string(texto_nao_apagou) + std::string(texto_trancado));
  // Gone only now, before any new entry is stored: an entry stored while it
  // is there would be deleted with the old ones.
  if (!desmarcar())
    return std::unexpected(std::string(texto_nao_apagou) + marca_de_saida().string() + ": " +
                           erro_do_sistema());
  return {};
}

std::expected<void, std::string> sair() {
  const bool pendente = marcada();
  std::optional<std::string> sem_marca;
  if (!pendente)
    if (auto marcado = marcar(); !marcado) sem_marca = std::move(marcado.error());
  // A refused sign-out changes nothing later either: its marker goes too.
  const auto recusar = [&](std::string texto) -> std::expected<void, std::string> {
    if (!pendente && !sem_marca) (void)desmarcar();
    return std::unexpected(std::move(texto));
  };
  // Without any store running, nothing is known to be gone.
  bool restam = true;
  if (auto alcancado = alcancar(); !alcancado) {
    if (!alcancado.error().sem_servico) return recusar(std::move(alcancado.error().texto));
  } else {
    auto apagadas = apagar_as_duas(false);
    if (!apagadas) return recusar(std::move(apagadas.error()));
    restam = *apagadas;
  }
  if (!restam) {
    (void)desmarcar();
    return {};
  }
  // Entries may be left, and nothing would delete them later.
  if (sem_marca) return recusar(std::string(texto_nao_apagou) + *sem_marca);
  return {};
}

std::expected<void, std::string> guardar_em(std::string_view conta, std::string_view valor) {
  if (auto alcancado = alcancar(); !alcancado) return std::unexpected(alcancado.error().texto);
  if (auto concluida = concluir_saida(); !concluida) return concluida;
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
  // What a sign-out has not yet deleted counts as deleted.
  if (marcada()) return std::nullopt;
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
