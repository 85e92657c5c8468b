// The one shared state of the running program. The program object owns it for
// the life of the process and hands it, inside the application handle, to every
// command, task and callback.
//
// Locks. Each ordinary lock guards one slot and is held only to copy a value
// out or store one in: never across a wait, a service request or an emit, and
// never two of them at once but for one nesting: a change of the connection
// writes the account and the pending slot within its hold of the connection
// count, a command stores its pending change within a hold of the count, and
// nothing takes the count while it holds another. The assistant is
// behind a mutex that a worker thread holds across its service requests; the
// engine's slot has a lock of its own, held only to look at or change the slot
// (motor.hpp). A task that needs both releases the slot's before it takes the
// assistant's; the one exception goes the other way and only looks: a
// connection reads the running engine's client through the slot's brief lock
// while it holds the assistant's. Nothing waits for an engine's start while it
// holds the assistant. The pending change joins it behind an ordinary lock. The
// writes of the stored credentials take turns behind `cofre`, which comes last:
// a sign-in's renewal takes it while a command holds the assistant, and the
// renewal holds its sign-in's holder (site.hpp), so nothing waits for either of
// them while it holds `cofre`.
#pragma once

#include "core/api/registros.hpp"
#include "core/assistente/assistente.hpp"
#include "core/base/json.hpp"
#include "core/oauth/espera.hpp"
#include "desktop/motor.hpp"
#include "desktop/pendente.hpp"
#include "quorvel/configuracao.hpp"
#include "shell/comando.hpp"

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace quorvel::desktop {

struct Aplicacao;
class TitularSessao;

enum class StatusIa { desligada, carregando, pronta, erro };

// A value behind its own ordinary lock.
template <class T>
class Guardado {
 public:
  explicit Guardado(T valor = T{}) : valor_(std::move(valor)) {}
  T ler() const {
    std::lock_guard trava(trava_);
    return valor_;
  }
  void gravar(T valor) {
    std::lock_guard trava(trava_);
    valor_ = std::move(valor);
  }
  // Reads and replaces in one hold of the lock; gives the value it found.
  T trocar(T valor) {
    std::lock_guard trava(trava_);
    return std::exchange(valor_, std::move(valor));
  }
  // Changes the value in place in one hold of the lock; gives what `mudanca` gives.
  template <class F>
  auto mudar(F&& mudanca) {
    std::lock_guard trava(trava_);
    return std::forward<F>(mudanca)(valor_);
  }

 private:
  mutable std::mutex trava_;
  T valor_;
};

// A value behind a mutex that a worker thread may hold across its waits (service
// requests, an engine start). Only what holds the `Acesso` reaches the value.
template <class T>
class Exclusivo {
 public:
  class Acesso {
   public:
    T& operator*() const { return *valor_; }
    T* operator->() const { return valor_; }

   private:
    friend class Exclusivo;
    Acesso(std::mutex& trava, T& valor) : trava_(trava), valor_(&valor) {}
    std::unique_lock<std::mutex> trava_;
    T* valor_;
  };

  explicit Exclusivo(T valor = T{}) : valor_(std::move(valor)) {}
  Acesso travar() { return Acesso(trava_, valor_); }

 private:
  std::mutex trava_;
  T valor_;
};

// The connected account's assistant, behind a lock that a command holds
// across its service requests and the model's answer, which can take a
// minute. A sign-out does not wait for that command: it marks the count of its
// change (`sair`), and the first hold after it drops an assistant that was
// connected before it.
class AssistenteConectado {
 public:
  using Acesso = Exclusivo<std::optional<assistente::Assistente>>::Acesso;

  Acesso travar() {
    auto a = slot_.travar();
    if (conectado_em_ < saida_.load()) a->reset();
    return a;
  }
  // Within a hold (`a`): the assistant of the connection counted `geracao`.
  void conectar(const Acesso& a, assistente::Assistente novo, std::uint64_t geracao) {
    *a = std::move(novo);
    conectado_em_ = geracao;
  }
  // Within a hold (`a`): the count of the connection whose assistant it holds,
  // which a command's pending change belongs to.
  std::uint64_t geracao(const Acesso&) const { return conectado_em_; }
  // In the same hold of the connection count as the sign-out's change, so a
  // connection counted after it is never dropped for it.
  void sair(std::uint64_t geracao) { saida_.store(geracao); }

 private:
  Exclusivo<std::optional<assistente::Assistente>> slot_;
  // Read and written only within a hold of `slot_`.
  std::uint64_t conectado_em_ = 0;
  std::atomic<std::uint64_t> saida_{0};
};

// The count of the connection's changes, with the counts of the last change
// of two kinds, and the count of the page's cancels of a key test; all of them
// change in one hold, so a connection is either in place before a cancel or
// refused by it.
struct Geracoes {
  // Every change: each new connection and each disconnection.
  std::uint64_t atual = 0;
  // The last change that the person asked for: a disconnection, or a
  // connection other than the start-up restore's.
  std::uint64_t da_pessoa = 0;
  // The last disconnection.
  std::uint64_t saida = 0;
  // Every cancel of a key test (`cancelar_chave`).
  std::uint64_t chaves_canceladas = 0;
};

// A connection attempt's claim on the count: the count it read before it
// began, and whether it is the start-up restore's. The restore, a background
// act, yields to every change counted since. The person's attempt yields only
// to a sign-out or another connection of the person counted since: the
// restore's, landed meanwhile, is replaced. A key test also yields to a cancel
// of a key test counted since.
struct Desde {
  std::uint64_t geracao;
  bool restauracao = false;
  // A key test's: the key tests' cancels counted when the page asked for it.
  std::optional<std::uint64_t> chaves_canceladas = std::nullopt;

  bool recusada(const Geracoes& g) const { return (restauracao ? g.atual : g.da_pessoa) > geracao; }
  bool cancelada(const Geracoes& g) const {
    return chaves_canceladas && g.chaves_canceladas > *chaves_canceladas;
  }
};

struct Estado {
  using Instante = std::chrono::steady_clock::time_point;

  // The service's API base address: the build's constant. Set before any
  // command or task runs and only read afterwards; tests point it at a stand-in.
  std::string api_base{configuracao::api_base};
  // The application image this program runs from (atualizar::tomar_imagem),
  // none outside one. Set once at start-up, before any command or task runs,
  // and only read afterwards.
  std::optional<std::string> imagem;

  Guardado<std::optional<api::Eu>> eu;
  // The connected account's assistant, which owns the service client.
  AssistenteConectado assistente;
  // Counts the changes of the connection (each new one and each
  // disconnection), and the page's cancels of a key test, each counted in one
  // hold (`mudar`), so a connection attempt can tell what happened while it
  // waited (`Desde`). A new connection counts itself while it holds the
  // assistant's lock; each change writes the account and empties the pending
  // slot in the same hold of the count, so the later change's account is the
  // one that stays. A command's pending change is stored only within a hold in
  // which the count is still that of the connection it ran under
  // (`para_saida`), so one that ends after a change never lands in the slot
  // that change emptied.
  Guardado<Geracoes> geracao_conexao;
  // Held across each write of the stored credentials for a connection and
  // across a sign-out's deletion, up to its count of the change: a write for
  // a connection that is no longer the current one never lands after the
  // change that replaced it (conexao.hpp, `guardar_da_conexao`).
  std::mutex cofre;
  // The one write or choice that waits for the person's answer.
  SlotPendente pendente;
  // The engine status with the text of its last error, under one lock.
  Guardado<std::pair<StatusIa, std::optional<std::string>>> ia{{StatusIa::desligada, std::nullopt}};
  // Counts the cancels of a browser sign-in: each sign-in is ended by those
  // counted after the page asked for it, never by one from before (site.hpp).
  // Its lock is held only to count, read or join a wait, never with another.
  oauth::Cancelamento cancelar_site;
  Guardado<Instante> ultimo_uso{std::chrono::steady_clock::now()};
  Guardado<bool> atalho_ok{false};
  Guardado<bool> manual{false};
  // `entrar_site` tests and sets it in one hold (`trocar(true)`).
  Guardado<bool> entrando_site{false};
  // The holder of the connected browser sign-in (desktop/site.hpp), revoked
  // when that connection is dropped or replaced.
  Guardado<std::weak_ptr<TitularSessao>> sessao_conectada;
  // The shows that wait for the compositor's monitor query. A hide, or a later
  // show, makes an earlier one drop itself, so show, hide and toggle keep the
  // order they were asked in. Read and written on the GUI thread only.
  struct Mostras {
    std::uint64_t geracao = 0;
    bool pendente = false;
  };
  Guardado<Mostras> mostras;

  // The page's update check at work, whose answer a check asked for meanwhile
  // shares (atualizar.hpp); held only to look at or change it.
  Exclusivo<std::shared_future<shell::Resultado>> procura_atualizacao;

  // The local engine, with the background tasks that read the fields above:
  // last, so that it is the first to go and its tasks end before them.
  MotorLocal motor;

  // Marks that a command read or changed the person's data.
  void usou() { ultimo_uso.gravar(std::chrono::steady_clock::now()); }

  // Whether `conexao`, the connection a page's call names (`ConexaoPedida`),
  // is the one in place now; a call that names none is for whichever is.
  bool na_conexao(const std::optional<std::uint64_t>& conexao) const {
    return !conexao || geracao_conexao.ler().atual == *conexao;
  }
};

// The connection a call of the page is meant for: the count that `estado_app`
// reported with the account on the page's screen ("conexao"). A staging, an
// answer to a question or a write that names it is carried out on that
// connection only, and refused on any other (`conexao_trocada`): what the
// person asked of one account is never staged or sent on the next, whatever
// changed between her asking and the command's turn. None: whichever
// connection is in place, as a caller that names nothing always had it.
using ConexaoPedida = std::optional<std::uint64_t>;

// What a command of the page takes from the state when its message arrives,
// on the thread that delivers it, before the command can wait in line for a
// worker: a cancel or a sign-out that the page sends after the command counts
// for it, however long it waited. The dispatcher hands it to a command whose
// function asks for it (comandos.hpp).
struct Chegada {
  // The connection's counts, the key tests' cancels among them.
  Geracoes geracoes;
  // The browser sign-in's cancels counted from here on.
  oauth::Cancelamento::Escuta site;
};

Chegada ao_chegar(Estado& estado);

// Stores the status and its error, then tells the page with "ia-status".
void mudar_status(const Aplicacao& app, StatusIa status, std::optional<std::string> erro);

// The payload of "ia-status": {"status", "erro"}.
json::Valor payload_status(StatusIa status, const std::optional<std::string>& erro);

// The page's choice of mode. Without the assistant the program is always manual.
void definir_modo(Estado& estado, bool manual);

}  // namespace quorvel::desktop

namespace quorvel::json {
template <>
struct Registro<desktop::StatusIa> {
  static constexpr std::array<std::string_view, 4> variantes{"desligada", "carregando", "pronta",
                                                             "erro"};
};
}  // namespace quorvel::json
