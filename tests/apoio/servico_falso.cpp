/*
 * Runs an in-memory imitation of the service's HTTP API for tests. ServicoFalso owns an Estado
 * that holds folders, links, notes, files and packages, and registers one handler per route on
 * servidor_. Each handler waits out any delay that has been set, checks the Bearer key and the
 * route's scope, then runs its operation under Estado's mutex. It sends the result either as a
 * {"data", "meta"} envelope or as an error body with message, errors and permissao_necessaria.
 * Tests steer the fake through the setters, which take the same mutex, and through roteirizar,
 * which hands a Roteiro built by the falhas helpers to servidor_. Seeding fills a fixed tree when
 * Opcoes::semente is set, and every record of every kind takes its id from one shared counter.
 */
#include "tests/apoio/servico_falso.hpp"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <expected>
#include <functional>
#include <map>
#include <mutex>
#include <regex>
#include <set>
#include <thread>

#include "core/api/arquivos.hpp"
#include "core/texto/texto.hpp"

namespace quorvel::teste {

using json::Valor;

// ---- Scripted failures ----

namespace falhas {

// A 401 with only a message, the same body the route handler sends when the Authorization header
// does not match the key.
Roteiro chave_recusada() {
  return {.status = 401, .corpo = R"({"message":"Chave inválida ou expirada."})"};
}

// A 403 shaped like the handler's own scope refusal; permissao_necessaria is added only when an
// escopo is given, so sem_permissao("x", std::nullopt) carries the message alone.
Roteiro sem_permissao(std::string mensagem, std::optional<std::string> escopo) {
  Valor corpo{{"message", std::move(mensagem)}};
  if (escopo) corpo["permissao_necessaria"] = *escopo;
  return {.status = 403, .corpo = corpo.dump()};
}

// A 422 whose errors object is attached only when erros is not null, so invalido("x", nullptr)
// sends just the message, like a Falha with no field errors.
Roteiro invalido(std::string mensagem, Valor erros) {
  Valor corpo{{"message", std::move(mensagem)}};
  if (!erros.is_null()) corpo["errors"] = std::move(erros);
  return {.status = 422, .corpo = corpo.dump()};
}

// A 429 whose Retry-After header carries the seconds as decimal text: limite(30) sends
// "Retry-After: 30" beside the JSON message.
Roteiro limite(std::uint64_t segundos) {
  return {.status = 429,
          .corpo = R"({"message":"Muitas requisições."})",
          .cabecalhos = {{"Retry-After", std::to_string(segundos)}}};
}

// An HTML page instead of JSON, with a content type that matches it, under whatever status the
// test picks, to see how a client copes with a body that is not JSON.
Roteiro html(int status) {
  return {.status = status,
          .corpo = "<!doctype html><html><body><h1>Erro interno</h1></body></html>",
          .tipo = "text/html; charset=utf-8"};
}

// A 200 envelope with data and no meta key, the same shape the routes produce while omitir_meta is
// on.
Roteiro sem_meta(Valor data) {
  return {.status = 200, .corpo = Valor{{"data", std::move(data)}}.dump()};
}

// A 204 with an empty body and an empty content type, so the reply has nothing to parse at all.
Roteiro sem_conteudo() { return {.status = 204, .corpo = "", .tipo = ""}; }

}  // namespace falhas

namespace {

// Put in front of every route pattern, every scripted path, the path filter of pedidos and the
// address that base() reports.
constexpr std::string_view prefixo = "/api/v1";
// The top folder is level 1 by nivel, so folders nest at most three deep; the tree reply reports
// this limit as max_niveis.
constexpr std::size_t max_niveis = 3;
// Largest single upload POST /arquivos-notas accepts: 10 MiB, that is 10485760 bytes.
constexpr std::size_t max_arquivo = 10 * 1024 * 1024;
// Ceiling on the sum of all stored files (usado) before uploads are refused: 50 MiB, 52428800
// bytes; it is also reported as limite in the tree and as cota in the file list.
constexpr std::uint64_t cota_arquivos = 50ull * 1024 * 1024;

// A refusal, in the service's error body.
struct Falha {
  // HTTP status of the error reply.
  int status;
  // Sent as the body's message.
  std::string mensagem;
  // Sent as errors only when not null; it maps each field to a list of messages, as em_branco
  // builds it.
  Valor erros = nullptr;
  // When set, sent as permissao_necessaria to name the missing scope.
  std::optional<std::string> permissao = std::nullopt;
};

// What a successful operation returns; the route handler wraps data, and meta when there is one,
// into the envelope.
struct Resposta {
  Valor data;
  // Left out of the envelope when nullopt, and also when sem_meta is on.
  std::optional<Valor> meta = std::nullopt;
  // 201 for creations, 200 otherwise.
  int status = 200;
  // A reply that is not an envelope (a download) writes itself.
  std::function<void(httplib::Response&)> bruta = nullptr;
};

using Resultado = std::expected<Resposta, Falha>;

// nao_encontrado("Pasta") gives a 404 with the message "Pasta não encontrado.".
Falha nao_encontrado(std::string_view o_que) {
  return {404, std::string(o_que) + " não encontrado."};
}
// A 422 with errors {campo: ["não pode ficar em branco"]}, the shape every route uses for a
// required field left empty.
Falha em_branco(std::string campo) {
  return {422, "Dados inválidos.",
          Valor{{std::move(campo), Valor::array({"não pode ficar em branco"})}}};
}

// Dates as the service writes them, from a day count after 2023-01-01 and minutes.
std::string data_hora(int dias, int minutos) {
  using namespace std::chrono;
  // Whole days in minutos are carried into dias first: minutos 1500 adds one day and leaves 60,
  // written as 01:00.
  dias += minutos / 1440;
  minutos %= 1440;
  // Adding the days through sys_days lets chrono handle month lengths and leap years.
  year_month_day d{sys_days{year{2023} / January / 1} + days{dias}};
  // The format yields 20 characters (four-digit year, six two-digit fields, separators and the
  // trailing Z), so 32 bytes hold it with its terminator.
  char texto[32];
  std::snprintf(texto, sizeof texto, "%04d-%02u-%02uT%02d:%02d:00Z", int(d.year()),
                unsigned(d.month()), unsigned(d.day()), minutos / 60, minutos % 60);
  return texto;
}

// Builds the path segment of seeded link addresses from normalizar's output. ASCII letters and
// digits are kept, each run of other ASCII bytes becomes one '-', bytes at or above 0x80 are
// dropped without adding a hyphen, leading separators never get in because saida is empty, and
// trailing ones are trimmed; a normalized "a & b" gives "a-b".
std::string slug(std::string_view nome) {
  std::string saida;
  for (unsigned char c : texto::normalizar(nome)) {
    if (std::isalnum(c) && c < 0x80) {
      saida += static_cast<char>(c);
    } else if (c < 0x80 && !saida.empty() && saida.back() != '-') {
      saida += '-';
    }
  }
  while (!saida.empty() && saida.back() == '-') saida.pop_back();
  return saida;
}

// At most 19 digits, so the std::stoull calls that follow cannot overflow: the largest 19-digit
// number is below 2^64, about 1.8e19. A 20-digit string is refused even when it would fit.
bool so_digitos(std::string_view t) {
  return !t.empty() && t.size() <= 19 &&
         std::ranges::all_of(t, [](unsigned char c) { return c >= '0' && c <= '9'; });
}

// Every word of the search, folded, inside the folded text.
bool contem_palavras(std::string_view texto_alvo, std::string_view busca) {
  // Both sides go through the same normalizar, so matching ignores whatever it folds; a search
  // with no words leaves the loop empty and matches every item.
  auto alvo = texto::normalizar(texto_alvo);
  auto procurada = texto::normalizar(busca);
  for (auto palavra : texto::palavras(procurada))
    if (alvo.find(palavra) == std::string::npos) return false;
  return true;
}

// A small PDF that viewers open: one page, with its cross-reference table.
std::string pdf_pequeno(std::string_view titulo) {
  // Objects are numbered by position plus one: catalog 1, pages 2, page 3, content 4, font 5. The
  // "N 0 R" references inside them depend on this order.
  std::vector<std::string> objetos = {
      "<< /Type /Catalog /Pages 2 0 R >>",
      "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 144] /Contents 4 0 R "
      "/Resources << /Font << /F1 5 0 R >> >> >>",
      "",
      "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
  };
  // The content stream writes the title in the font F1 at 14 points; the title is placed between
  // the parentheses as given.
  std::string fluxo = "BT /F1 14 Tf 24 72 Td (" + std::string(titulo) + ") Tj ET";
  // The stream is filled in only once fluxo exists, so /Length equals its byte count.
  objetos[3] =
      "<< /Length " + std::to_string(fluxo.size()) + " >>\nstream\n" + fluxo + "\nendstream";
  std::string pdf = "%PDF-1.4\n";
  std::vector<std::size_t> posicoes;
  for (std::size_t i = 0; i < objetos.size(); ++i) {
    // Byte offset of each "N 0 obj" header, which the cross-reference table needs.
    posicoes.push_back(pdf.size());
    pdf += std::to_string(i + 1) + " 0 obj\n" + objetos[i] + "\nendobj\n";
  }
  const auto xref = pdf.size();
  // One free entry for object 0 plus one per object, so the five objects give a count of 6.
  pdf += "xref\n0 " + std::to_string(objetos.size() + 1) + "\n0000000000 65535 f \n";
  for (auto p : posicoes) {
    char linha[24];
    // Each entry is exactly 20 bytes: a 10-digit offset, the generation, 'n', a space and a
    // newline, as the fixed-width table requires; 24 bytes hold it with its terminator.
    std::snprintf(linha, sizeof linha, "%010zu 00000 n \n", p);
    pdf += linha;
  }
  // startxref points at the byte where "xref" begins, which was recorded before the table was
  // appended.
  pdf += "trailer\n<< /Size " + std::to_string(objetos.size() + 1) +
         " /Root 1 0 R >>\nstartxref\n" + std::to_string(xref) + "\n%%EOF\n";
  return pdf;
}

// A 1x1 PNG.
const std::string png_pequeno(
    "\x89\x50\x4e\x47\x0d\x0a\x1a\x0a\x00\x00\x00\x0d\x49\x48\x44\x52\x00\x00\x00\x01\x00\x00\x00"
    "\x01\x08\x04"
    "\x00\x00\x00\xb5\x1c\x0c\x02\x00\x00\x00\x0b\x49\x44\x41\x54\x78\xda\x63\x64\x60\x00\x00\x00"
    "\x06\x00\x02"
    "\x30\x81\xd0\x2f\x00\x00\x00\x00\x49\x45\x4e\x44\xae\x42\x60\x82",
    68);

}  // namespace

// ---- The data ----

struct ServicoFalso::Estado {
  // A single folder tree serves links, notes and files alike.
  struct Pasta {
    std::uint64_t id;
    // nullopt for a top-level folder.
    std::optional<std::uint64_t> pai;
    std::string nome;
    bool de_notas = false;  // listed among the note folders even when empty
  };
  // A saved link.
  struct Link {
    std::uint64_t id;
    std::string titulo, url;
    // nullopt when the link sits in no folder.
    std::optional<std::uint64_t> pasta;
    std::string criado_em, atualizado_em;
  };
  struct Nota {
    std::uint64_t id;
    std::string titulo, conteudo;
    // An address attached to the note; only the seed data sets it, and no route here changes it.
    std::optional<std::string> link;
    std::optional<std::uint64_t> pasta;
    std::string atualizada_em;
  };
  // An uploaded or seeded file.
  struct Arquivo {
    std::uint64_t id;
    std::string nome, tipo;
    // Shared, so a package's copy, the files loaded from it and a running download all point at
    // the same bytes.
    std::shared_ptr<const std::string> bytes;
    std::optional<std::uint64_t> pasta;
    std::string criado_em;
  };
  // A package keeps a copy of what it was made of, folders by name.
  struct Pacote {
    // identificador is "<apelido>.<slug>" for packages made here; dono is compared with
    // opcoes.apelido when listing, asking for the code and deleting.
    std::string identificador, dono;
    std::optional<std::string> descricao;
    // sistema packages are listed for every account and cannot be deleted; com_pastas marks
    // complete packages, or ones whose links carry folder names.
    bool sistema = false, com_pastas = false;
    // Access code that accounts other than the owner must send to load the package.
    std::optional<std::string> codigo;
    struct Item {
      std::string titulo, texto;  // link: title and address; note: title and content
      // Name of the item's folder relative to the package root; nullopt when the item sat in the
      // root itself or in no folder.
      std::optional<std::string> pasta;
    };
    std::vector<Item> links, notas;
    // Whole file records, each with its folder name as above.
    std::vector<std::pair<Arquivo, std::optional<std::string>>> arquivos;
    // The folders a complete package took: the chosen one with those below it, or all.
    std::size_t pastas = 0;
  };

  // Guards every field below; route handlers and setters all take it, and it is mutable so const
  // ServicoFalso methods can lock it too.
  mutable std::mutex trava;
  Opcoes opcoes;
  // Wait before each routed request; it is read under the lock but slept outside it.
  std::chrono::milliseconds atraso{0};
  // Set by omitir_meta: envelopes go out without meta.
  bool sem_meta = false;
  // Set by baixar_sem_comprimento: downloads are sent without announcing their length.
  bool sem_comprimento = false;
  // These two shape the openapi.json document: the delete operation on one package, and the pasta
  // property of a new package.
  bool descreve_exclusao = true;
  bool descreve_pasta = true;
  // POST /favoritos refuses, and loading a package stops, once this many links exist.
  std::size_t max_links = 5000;
  // One counter for folders, links, notes and files; it is incremented before use, so the first id
  // is 1001.
  std::uint64_t proximo_id = 1000;
  // Step index into the cycle of novo_codigo.
  std::uint64_t proximo_codigo = 0;
  int relogio = 0;  // minutes since the fake started, for the dates it writes

  // std::map keeps ids in order, so lists and "first match" lookups follow creation order.
  std::map<std::uint64_t, Pasta> pastas;
  std::map<std::uint64_t, Link> links;
  std::map<std::uint64_t, Nota> notas;
  std::map<std::uint64_t, Arquivo> arquivos;
  std::map<std::string, Pacote> pacotes;

  // Day 730 at 09:00 plus one minute per call, so successive records get distinct, rising
  // timestamps; after 900 calls the minutes pass 1440 and data_hora carries into the next day.
  std::string agora() { return data_hora(730, 9 * 60 + relogio++); }

  // Granted when the key's list holds the exact scope or the wildcard "*".
  bool pode(std::string_view escopo) const {
    return std::ranges::any_of(opcoes.permissoes,
                               [&](const std::string& p) { return p == escopo || p == "*"; });
  }

  // ---- Folders ----

  std::size_t nivel(std::uint64_t id) const {
    // Counts the folder and each ancestor up to the top: a top folder is 1, its child 2. pastas.at
    // needs every pai in the chain to exist.
    std::size_t n = 0;
    for (std::optional<std::uint64_t> p = id; p; p = pastas.at(*p).pai) ++n;
    return n;
  }

  // Also true when id equals ancestral, so a folder counts as inside itself; PATCH /pastas relies
  // on that to refuse a move into itself.
  bool dentro_de(std::uint64_t id, std::uint64_t ancestral) const {
    for (std::optional<std::uint64_t> p = id; p; p = pastas.at(*p).pai)
      if (*p == ancestral) return true;
    return false;
  }

  // The root plus every descendant at any depth, found by testing each folder's chain.
  std::set<std::uint64_t> subarvore(std::uint64_t raiz) const {
    std::set<std::uint64_t> ids;
    for (const auto& [id, _] : pastas)
      if (dentro_de(id, raiz)) ids.insert(id);
    return ids;
  }

  // Levels from the root down to its deepest descendant, the root counting as 1: a leaf gives 1, a
  // root with grandchildren gives 3.
  std::size_t altura(std::uint64_t raiz) const {
    std::size_t maior = 0;
    for (auto id : subarvore(raiz)) maior = std::max(maior, nivel(id) - nivel(raiz) + 1);
    return maior;
  }

  // First folder in id order whose name texto::mesmo_nome matches; with qualquer_pai the parent is
  // ignored, otherwise it must be exactly pai, where nullopt means the top.
  std::optional<std::uint64_t> por_nome(std::string_view nome, std::optional<std::uint64_t> pai,
                                        bool qualquer_pai) const {
    for (const auto& [id, p] : pastas)
      if ((qualquer_pai || p.pai == pai) && texto::mesmo_nome(p.nome, nome)) return id;
    return std::nullopt;
  }

  // Takes its id from the shared counter; callers check beforehand that pai exists.
  std::uint64_t nova_pasta(std::string nome, std::optional<std::uint64_t> pai,
                           bool de_notas = false) {
    auto id = ++proximo_id;
    pastas[id] = {id, pai, std::move(nome), de_notas};
    return id;
  }

  // {id, nome} of the folder, or null for no folder.
  Valor ref(std::optional<std::uint64_t> pasta) const {
    if (!pasta) return nullptr;
    return Valor{{"id", *pasta}, {"nome", pastas.at(*pasta).nome}};
  }

  // Counts only items placed directly in the folder, not those in its subfolders.
  template <class Mapa>
  std::size_t quantos_em(const Mapa& itens, std::uint64_t pasta) const {
    return static_cast<std::size_t>(
        std::ranges::count_if(itens, [&](const auto& par) { return par.second.pasta == pasta; }));
  }

  // A folder reference of a body: an id, "sem-pasta", or a name, which is
  // looked up anywhere in the tree and made at the top when `criar`.
  std::expected<std::optional<std::uint64_t>, Falha> resolver(const Valor& v, bool criar,
                                                              bool de_notas) {
    // A JSON unsigned integer must name an existing folder; this branch never creates one.
    if (v.is_number_unsigned()) {
      auto id = v.get<std::uint64_t>();
      if (!pastas.contains(id)) return std::unexpected(nao_encontrado("Pasta"));
      return id;
    }
    // Negative numbers, booleans, null, arrays and objects all end here with 422.
    if (!v.is_string())
      return std::unexpected(Falha{422, "A pasta precisa ser um id, \"sem-pasta\" ou um nome."});
    auto t = std::string(texto::aparar(v.get<std::string>()));
    // Compared after trimming, so " sem-pasta " also means no folder.
    if (t == "sem-pasta") return std::nullopt;
    // A digit string is taken as an id, and the recursive call passes criar=false, so "42" must
    // already exist and never becomes a folder named "42".
    if (so_digitos(t)) return resolver(Valor(std::stoull(t)), false, de_notas);
    if (t.empty()) return std::unexpected(em_branco("pasta"));
    // A name is found anywhere in the tree, the first in id order, whatever its parent.
    if (auto achada = por_nome(t, std::nullopt, true)) return achada;
    if (!criar) return std::unexpected(nao_encontrado("Pasta"));
    // Only with criar: a new top folder, marked de_notas as the caller asks.
    return nova_pasta(t, std::nullopt, de_notas);
  }

  // ---- Records as the service writes them ----

  Valor link_json(const Link& l) const {
    // A link as the routes send it, its folder given as {id, nome} or null.
    return {{"id", l.id},
            {"titulo", l.titulo},
            {"url", l.url},
            {"pasta", ref(l.pasta)},
            {"criado_em", l.criado_em},
            {"atualizado_em", l.atualizado_em}};
  }
  // The links count covers only links placed directly in the folder; pai is the parent's id or
  // null.
  Valor pasta_json(const Pasta& p) const {
    return {{"id", p.id},
            {"nome", p.nome},
            {"links", quantos_em(links, p.id)},
            {"pai", p.pai ? Valor(*p.pai) : Valor()}};
  }
  // A folder as the note-folder routes show it: counts of the notes and files placed directly in
  // it.
  Valor pasta_nota_json(const Pasta& p) const {
    return {{"id", p.id},
            {"nome", p.nome},
            {"notas", quantos_em(notas, p.id)},
            {"arquivos", quantos_em(arquivos, p.id)}};
  }
  // Word count as texto::palavras splits the text.
  static std::size_t palavras(std::string_view t) { return texto::palavras(t).size(); }
  Valor resumo_json(const Nota& n) const {
    // The excerpt is the content cut to 120 by texto::cortar, with recolher_espacos applied after
    // the cut.
    auto trecho = texto::recolher_espacos(texto::cortar(n.conteudo, 120));
    return {{"id", n.id},
            {"titulo", n.titulo},
            {"trecho", trecho},
            {"palavras", palavras(n.conteudo)},
            {"atualizada_em", n.atualizada_em},
            {"pasta", ref(n.pasta)}};
  }
  // The full note, with its content and its link address or null.
  Valor nota_json(const Nota& n) const {
    return {{"id", n.id},
            {"titulo", n.titulo},
            {"conteudo", n.conteudo},
            {"palavras", palavras(n.conteudo)},
            {"atualizada_em", n.atualizada_em},
            {"link", n.link ? Valor(*n.link) : Valor()},
            {"pasta", ref(n.pasta)}};
  }
  // tamanho is the byte count of the stored bytes.
  Valor arquivo_json(const Arquivo& a) const {
    return {{"id", a.id},
            {"nome", a.nome},
            {"tipo", a.tipo},
            {"tamanho", a.bytes->size()},
            {"pasta", ref(a.pasta)},
            {"criado_em", a.criado_em}};
  }
  // A code no other package holds: the steps of 7919 (prime to 9000) go round
  // every four-digit number before one comes again.
  std::string novo_codigo() {
    // Codes cycle as 1000 + (k*7919) % 9000: k 0 gives QV-1000, k 1 gives QV-8919, k 2 gives 15838
    // % 9000 = 6838, so QV-7838; any code some package already holds is skipped.
    for (;;) {
      auto codigo = "QV-" + std::to_string(1000 + (proximo_codigo++ * 7919) % 9000);
      if (std::ranges::none_of(pacotes,
                               [&](const auto& par) { return par.second.codigo == codigo; }))
        return codigo;
    }
  }
  // null when the package has no description.
  static Valor descricao_json(const Pacote& p) {
    return p.descricao ? Valor(*p.descricao) : Valor();
  }
  // The list form of a package: counts only, no items.
  Valor pacote_resumo_json(const Pacote& p) const {
    return {{"identificador", p.identificador}, {"descricao", descricao_json(p)},
            {"links", p.links.size()},          {"sistema", p.sistema},
            {"com_pastas", p.com_pastas},       {"notas", p.notas.size()},
            {"arquivos", p.arquivos.size()}};
  }
  // The full form lists the links under favoritos, each with its folder name or null; notes and
  // files appear only as counts.
  Valor pacote_json(const Pacote& p) const {
    Valor favoritos = Valor::array();
    for (const auto& l : p.links)
      favoritos.push_back(
          {{"titulo", l.titulo}, {"url", l.texto}, {"pasta", l.pasta ? Valor(*l.pasta) : Valor()}});
    return {{"identificador", p.identificador},
            {"descricao", descricao_json(p)},
            {"sistema", p.sistema},
            {"com_pastas", p.com_pastas},
            {"notas", p.notas.size()},
            {"arquivos", p.arquivos.size()},
            {"links", p.links.size()},
            {"favoritos", std::move(favoritos)}};
  }

  // Sums the bytes of every file record; files loaded from a package count again even though they
  // share bytes with it.
  std::uint64_t usado() const {
    std::uint64_t total = 0;
    for (const auto& [_, a] : arquivos) total += a.bytes->size();
    return total;
  }

  // One page of a list, with the paging metadata; the page size is held to 1..100.
  std::expected<Resposta, Falha> pagina(std::vector<Valor> itens, const PedidoRecebido& p) const {
    // Defaults: 20 items per page, page 1.
    std::uint64_t limite = 20, numero = 1;
    for (auto [nome, alvo] : {std::pair{"limite", &limite}, std::pair{"pagina", &numero}})
      if (auto v = p.parametro(nome)) {
        // A value that is not digits, or is 0, is refused with a 422 keyed by the parameter's
        // name; this check runs before the cap below.
        if (!so_digitos(*v) || std::stoull(*v) == 0)
          return std::unexpected(
              Falha{422, "Dados inválidos.",
                    Valor{{nome, Valor::array({"precisa ser um número a partir de 1"})}}});
        *alvo = std::stoull(*v);
      }
    // The cap comes after validation: limite=250 serves pages of 100, and meta reports 100.
    limite = std::min<std::uint64_t>(limite, 100);
    const std::uint64_t total = itens.size();
    // Ceiling division with at least one page: 45 items at limit 20 give 3 pages; 0 items give 1.
    const std::uint64_t paginas = std::max<std::uint64_t>(1, (total + limite - 1) / limite);
    Valor data = Valor::array();
    // Page 3 of 45 items at 20 takes indices 40 to 44; a page past the end yields an empty array
    // and still succeeds.
    for (auto i = (numero - 1) * limite; i < std::min(total, numero * limite); ++i)
      data.push_back(std::move(itens[i]));
    return Resposta{
        std::move(data),
        Valor{{"total", total}, {"pagina", numero}, {"paginas", paginas}, {"limite", limite}}};
  }

  // ---- Seed data ----

  // The tree with every item, as GET /arvore answers.
  Valor arvore() const;

  // Fills the fixed demo account: the folder tree, links, notes, files, then the packages that
  // copy from them.
  void semear();
  void semear_pacotes();
  // Copies what a package made from raiz would hold; the result is not stored here.
  Pacote empacotar(std::string identificador, std::optional<std::uint64_t> raiz,
                   bool completo) const;
};

// The seed is deterministic: no randomness, with dates derived from each item's position.
void ServicoFalso::Estado::semear() {
  // (name, parent's position in this table or -1, note folder)
  struct Semente {
    const char* nome;
    int pai;
    bool de_notas;
  };
  // Each parent index must point to an earlier entry, since ids[s.pai] is read while the table is
  // walked; the table has 25 folders.
  const Semente arvore[] = {
      {"Trabalho", -1, false},
      {"Projetos 2024", 0, false},
      {"Relatório Anual", 1, false},
      {"Cliente Açaí Ltda", 1, false},
      {"Reuniões", 0, true},
      {"Estudos", -1, false},
      {"Programação", 5, false},
      {"C++ Moderno", 6, false},
      {"Python 3.12", 6, false},
      {"Inglês", 5, false},
      {"Receitas", -1, false},
      {"Sobremesas", 10, false},
      {"Pães & Massas", 10, false},
      {"Viagens", -1, false},
      {"Portugal 2023", 13, false},
      {"Japão", 13, false},
      {"Finanças", -1, false},
      {"Impostos 2024", 16, false},
      {"Música & Podcasts", -1, false},
      {"Leituras", -1, false},
      {"Ficção Científica", 19, false},
      {"Casa e Reformas", -1, false},
      {"Ferramentas Dev", -1, false},
      {"Diário", -1, true},
      {"Ideias", -1, true},
  };
  // ids[i] is the id given to the folder at position i of the table, which the link, note and file
  // tables below refer to.
  std::vector<std::uint64_t> ids;
  for (const auto& s : arvore)
    ids.push_back(
        nova_pasta(s.nome, s.pai < 0 ? std::nullopt : std::optional(ids[s.pai]), s.de_notas));

  // Titles and sites by folder position; the rest go to links in no folder.
  struct Tema {
    // Index into ids, or -1 for links in no folder.
    int pasta;
    std::vector<const char*> titulos;
    std::vector<const char*> sites;
    // How many links to make; titles and sites are reused in cycles.
    int quantos;
  };
  // The theme counts add up to 318 links.
  const std::vector<Tema> temas = {
      {1,
       {"Cronograma do projeto Ágil", "Quadro Kanban da equipe", "Planilha de horas — março",
        "Documentação da API interna", "Painel de métricas", "Repositório do front-end"},
       {"trello.com", "docs.google.com", "gitlab.com"},
       18},
      {2,
       {"Modelo de relatório anual", "Gráficos de receita 2024", "Apresentação para a diretoria",
        "Indicadores de satisfação", "Resumo executivo", "Anexos do relatório"},
       {"docs.google.com", "canva.com"},
       14},
      {3,
       {"Proposta comercial Açaí", "Contrato assinado", "Briefing da campanha de verão",
        "Catálogo de produtos", "Site do cliente", "Cronograma de entregas"},
       {"acailtda.com.br", "drive.google.com"},
       12},
      {6,
       {"Estruturas de dados em 10 minutos", "Algoritmos de ordenação explicados",
        "Git para iniciantes", "Expressões regulares na prática", "Introdução a SQL",
        "Padrões de projeto"},
       {"dev.to", "medium.com", "youtube.com"},
       24},
      {7,
       {"Referência da linguagem C++23", "std::expected na prática", "Ranges e views",
        "Move semantics sem mistério", "Conceitos (concepts) em C++20", "CMake moderno"},
       {"en.cppreference.com", "isocpp.org", "learncpp.com"},
       22},
      {8,
       {"Novidades do Python 3.12", "Tipagem gradual com mypy", "Pandas: guia rápido",
        "Ambientes virtuais", "FastAPI passo a passo", "Testes com pytest"},
       {"docs.python.org", "realpython.com"},
       20},
      {9,
       {"Phrasal verbs mais usados", "Podcast de inglês intermediário", "Pronúncia do TH",
        "Dicionário Cambridge", "Simulado TOEFL", "Séries para treinar listening"},
       {"dictionary.cambridge.org", "bbc.co.uk"},
       14},
      {11,
       {"Pudim de leite condensado", "Brigadeiro gourmet", "Torta de limão", "Mousse de maracujá",
        "Bolo de cenoura com cobertura", "Quindim da vovó"},
       {"tudogostoso.com.br", "panelinha.com.br"},
       18},
      {12,
       {"Pão de fermentação natural", "Massa fresca caseira", "Focaccia de alecrim",
        "Pão de queijo mineiro", "Nhoque de batata", "Lasanha à bolonhesa"},
       {"panelinha.com.br", "receitas.globo.com"},
       16},
      {14,
       {"Roteiro de 7 dias em Lisboa", "Pastéis de Belém — horários", "Trem para Sintra",
        "Hospedagem no Porto", "Vinícolas do Douro", "Mapa do metrô de Lisboa"},
       {"visitportugal.com", "booking.com", "cp.pt"},
       18},
      {15,
       {"JR Pass vale a pena?", "Templos de Quioto", "Guia de Tóquio para brasileiros",
        "Onsen: etiqueta", "Cerejeiras: quando ir", "Frases úteis em japonês"},
       {"japan-guide.com", "jnto.go.jp"},
       16},
      {16,
       {"Planilha de orçamento doméstico", "Tesouro Direto explicado", "Reserva de emergência",
        "Comparador de CDB", "Controle de gastos no cartão", "Previdência privada: PGBL ou VGBL"},
       {"tesourodireto.com.br", "infomoney.com.br"},
       16},
      {17,
       {"Declaração do IR 2024", "Tabela progressiva do IRPF", "Deduções com saúde",
        "Informe de rendimentos", "Carnê-leão", "Restituição: calendário"},
       {"gov.br", "receita.fazenda.gov.br"},
       12},
      {18,
       {"Playlist para concentração", "Podcast Café da Manhã", "Chorinho clássico",
        "Bossa nova essencial", "Episódio sobre história do samba", "Trilha sonora de estudo"},
       {"open.spotify.com", "youtube.com"},
       18},
      {20,
       {"Duna — resenha", "Fundação de Asimov", "A mão esquerda da escuridão",
        "Neuromancer em português", "Contos de Ted Chiang", "Ficção científica brasileira"},
       {"skoob.com.br", "goodreads.com"},
       14},
      {21,
       {"Orçamento da reforma da cozinha", "Tinta lavável: comparativo", "Como trocar o sifão",
        "Iluminação de LED", "Marceneiro recomendado", "Piso vinílico ou porcelanato?"},
       {"leroymerlin.com.br", "casa.com.br"},
       14},
      {22,
       {"Regex101", "JSON Formatter", "Excalidraw", "Can I use", "Compiler Explorer",
        "crontab.guru"},
       {"regex101.com", "jsonformatter.org", "excalidraw.com", "caniuse.com", "godbolt.org",
        "crontab.guru"},
       12},
      {-1,
       {"Notícias do dia", "Previsão do tempo — São Paulo", "Promoção de fones",
        "Vídeo engraçado de gato", "Artigo sobre sono", "Ingressos do show", "Horário da farmácia",
        "Cupom de desconto"},
       {"g1.globo.com", "climatempo.com.br", "youtube.com", "nexojornal.com.br"},
       40},
  };
  // The suffix depends on how many full cycles of titles came before.
  const char* sufixos[] = {"", " — parte 2", " (atualizado)", " · vídeo", " #5"};
  int n = 0;
  for (const auto& tema : temas)
    for (int i = 0; i < tema.quantos; ++i, ++n) {
      // With 6 titles and 18 links, i 0 to 5 get no suffix, 6 to 11 get " — parte 2", and 12 to 17
      // get " (atualizado)".
      std::string titulo = tema.titulos[i % tema.titulos.size()];
      titulo += sufixos[(i / tema.titulos.size()) % std::size(sufixos)];
      // n runs across every theme, so dates keep varying from theme to theme.
      auto id = ++proximo_id;
      // Creation day (n*37) % 700 and minute (n*53) % 1440 scatter the links over about two years.
      auto criado = data_hora((n * 37) % 700, (n * 53) % 1440);
      // The site cycles with i, and the "-<i+1>" tail keeps addresses distinct within a theme;
      // every fourth link (i % 4 == 0) is marked updated three days after creation at minute 600,
      // and the rest have equal dates.
      links[id] = {id,
                   titulo,
                   "https://" + std::string(tema.sites[i % tema.sites.size()]) + "/" +
                       slug(titulo) + "-" + std::to_string(i + 1),
                   tema.pasta < 0 ? std::nullopt : std::optional(ids[tema.pasta]),
                   criado,
                   i % 4 == 0 ? data_hora((n * 37) % 700 + 3, 600) : criado};
    }

  // Notes: (folder position or -1, title, content, link)
  struct SementeNota {
    int pasta;
    const char* titulo;
    const char* conteudo;
    const char* link;
  };
  // 22 notes: four folders' worth plus eight in no folder.
  const SementeNota sementes[] = {
      {23, "Diário — 02/01", "Comecei o ano arrumando a estante.\nMeta: ler 24 livros.", nullptr},
      {23, "Diário — 15/01", "Dia produtivo. Terminei o relatório e fui à academia.", nullptr},
      {23, "Diário — 03/02", "Choveu o dia todo; fiz pão de fermentação natural pela primeira vez.",
       nullptr},
      {23, "Diário — 20/02", "Reunião longa. Preciso delegar mais.\n- [ ] conversar com a Ana",
       nullptr},
      {23, "Diário — 11/03", "Viagem a Sintra planejada. Comprar passagens até sexta.",
       "https://cp.pt"},
      {23, "Diário — 28/03", "Semana tranquila. Maratona de ficção científica no sábado.", nullptr},
      {24, "Ideia: app de receitas",
       "Um app que sugere receitas com o que há na geladeira.\nUsar fotos?", nullptr},
      {24, "Ideia: podcast",
       "Podcast quinzenal sobre tecnologia e café. Nome provisório: Café & Código.", nullptr},
      {24, "Presentes de aniversário",
       "Mãe: livro de receitas\nPai: fones\nJúlia: quebra-cabeça 1000 peças", nullptr},
      {24, "Nomes para o gato", "Paçoca, Tapioca, Biscoito, Sushi", nullptr},
      {4, "Reunião de planejamento Q2",
       "Pauta:\n1. Metas do trimestre\n2. Contratações\n3. Orçamento", nullptr},
      {4, "Retrospectiva da sprint 14",
       "O que foi bem: deploy sem incidentes.\nMelhorar: estimativas.", nullptr},
      {4, "1:1 com o Rafael",
       "Feedback positivo sobre a apresentação. Próximo passo: liderar o projeto Açaí.", nullptr},
      {4, "Kickoff cliente Açaí", "Participantes: Joana, Pedro, eu.\nPrazo: 30 de junho.",
       "https://acailtda.com.br"},
      {-1, "Lista de compras", "- [ ] arroz\n- [ ] feijão\n- [x] café\n- [ ] pão de queijo",
       nullptr},
      {-1, "Senha do wi-fi da casa da praia", "Perguntar ao Tio Zé (não guardar aqui).", nullptr},
      {-1, "Livros para 2024", "Duna, Fundação, O Nome do Vento, Torto Arado", nullptr},
      {-1, "Rascunho de e-mail", "Olá, equipe!\nSegue o cronograma atualizado. Abraços.", nullptr},
      {-1, "Medidas da sala", "Parede maior: 4,20 m\nJanela: 1,50 m × 1,20 m", nullptr},
      {-1, "Citações favoritas", "\"A vida é o que acontece enquanto você faz outros planos.\"",
       nullptr},
      {-1, "Treino de corrida", "Seg: 5 km leve\nQua: intervalado 6×400 m\nSáb: 10 km", nullptr},
      {-1, "Códigos úteis", "git log --oneline --graph\nctest -j8 --output-on-failure", nullptr},
  };
  // k spaces the notes' dates: day 600 + 5k, minute 480 + 17k.
  int k = 0;
  for (const auto& s : sementes) {
    auto id = ++proximo_id;
    notas[id] = {id,
                 s.titulo,
                 s.conteudo,
                 s.link ? std::optional<std::string>(s.link) : std::nullopt,
                 s.pasta < 0 ? std::nullopt : std::optional(ids[s.pasta]),
                 data_hora(600 + k * 5, 480 + k * 17)};
    ++k;
  }

  // The type comes from api::tipo_arquivo on the bytes, with application/octet-stream when it
  // finds none; each file is dated minute 720 of the given day.
  auto guardar = [&](std::string nome, std::string bytes, std::optional<std::uint64_t> pasta,
                     int dia) {
    auto id = ++proximo_id;
    auto tipo = api::tipo_arquivo(bytes);
    arquivos[id] = {id,
                    std::move(nome),
                    std::string(tipo ? tipo->tipo : "application/octet-stream"),
                    std::make_shared<const std::string>(std::move(bytes)),
                    pasta,
                    data_hora(dia, 720)};
  };
  guardar("Boleto condomínio março.pdf", pdf_pequeno("Boleto do condominio - marco"), ids[21], 640);
  guardar("Recibo médico 2024.pdf", pdf_pequeno("Recibo medico 2024"), std::nullopt, 655);
  guardar("Mapa do metrô de Lisboa.png", png_pequeno, ids[14], 300);
  guardar("captura de tela 01.png", png_pequeno, std::nullopt, 690);
  guardar("Ata da reunião.pdf", pdf_pequeno("Ata da reuniao"), ids[4], 700);

  // Runs last because the packages copy links, notes and files from the tree just made.
  semear_pacotes();
}

ServicoFalso::Estado::Pacote ServicoFalso::Estado::empacotar(std::string identificador,
                                                             std::optional<std::uint64_t> raiz,
                                                             bool completo) const {
  // The package belongs to this account, under opcoes.apelido.
  Pacote p;
  p.identificador = std::move(identificador);
  p.dono = opcoes.apelido;
  p.com_pastas = completo;
  // A complete package takes the folder with its subfolders; a list of links
  // made from a folder takes that folder's own links, as many as its count.
  auto entra = [&](std::optional<std::uint64_t> pasta) {
    // With no root, every item goes in, including items in no folder.
    if (!raiz) return true;
    // With a root, an item in no folder never goes in; a complete package takes the whole subtree,
    // a list only the root's own items.
    return pasta && (completo ? dentro_de(*pasta, *raiz) : *pasta == *raiz);
  };
  // Only the immediate folder's name is kept, so deeper nesting is lost and loading gathers items
  // by that name alone.
  auto nome_de = [&](std::optional<std::uint64_t> pasta) -> std::optional<std::string> {
    if (!pasta || pasta == raiz) return std::nullopt;
    return pastas.at(*pasta).nome;
  };
  // Links are always taken; only a complete package adds notes, files and a folder count.
  for (const auto& [_, l] : links)
    if (entra(l.pasta)) p.links.push_back({l.titulo, l.url, nome_de(l.pasta)});
  if (completo) {
    // The subtree count includes the root itself; with no root, every folder counts.
    p.pastas = raiz ? subarvore(*raiz).size() : pastas.size();
    for (const auto& [_, n] : notas)
      if (entra(n.pasta)) p.notas.push_back({n.titulo, n.conteudo, nome_de(n.pasta)});
    for (const auto& [_, a] : arquivos)
      if (entra(a.pasta)) p.arquivos.emplace_back(a, nome_de(a.pasta));
  }
  return p;
}

void ServicoFalso::Estado::semear_pacotes() {
  // A links-only package of the top folder "Ferramentas Dev".
  auto proprio = empacotar(opcoes.apelido + ".ferramentas_dev",
                           por_nome("Ferramentas Dev", std::nullopt, false), false);
  proprio.descricao = "Ferramentas que uso no dia a dia";
  pacotes[proprio.identificador] = proprio;

  // A complete package of "Receitas" with its subfolders and a fixed code.
  auto receitas = empacotar(opcoes.apelido + ".receitas_da_vo",
                            por_nome("Receitas", std::nullopt, false), true);
  receitas.descricao = "Receitas de família";
  receitas.codigo = "RV-4821";
  pacotes[receitas.identificador] = receitas;

  // Packages of other owners or the system: links only, made from the item lists given here.
  auto de_fora = [&](std::string identificador, std::string dono,
                     std::optional<std::string> descricao, bool sistema,
                     std::vector<Pacote::Item> itens, std::optional<std::string> codigo) {
    // Aggregate order: identificador, dono, descricao, sistema, com_pastas, codigo, links, notas,
    // arquivos.
    Pacote p{std::move(identificador),
             std::move(dono),
             std::move(descricao),
             sistema,
             false,
             std::move(codigo),
             std::move(itens),
             {},
             {}};
    // Marked com_pastas when any link carries a folder name.
    p.com_pastas =
        std::ranges::any_of(p.links, [](const Pacote::Item& i) { return i.pasta.has_value(); });
    pacotes[p.identificador] = std::move(p);
  };
  // The two system packages are listed for every account and refused on delete.
  de_fora("quorvel.boas_vindas", "quorvel", "Primeiros passos no Quorvel", true,
          {{"Como organizar seus links", "https://quorvel.example/ajuda/links", std::nullopt},
           {"Atalhos de teclado", "https://quorvel.example/ajuda/atalhos", std::nullopt},
           {"Notas e arquivos", "https://quorvel.example/ajuda/notas", std::nullopt},
           {"Pacotes: compartilhe coleções", "https://quorvel.example/ajuda/pacotes", std::nullopt},
           {"Chaves de API", "https://quorvel.example/ajuda/chaves", std::nullopt}},
          std::nullopt);
  de_fora("quorvel.atalhos_uteis", "quorvel", std::nullopt, true,
          {{"Tradutor", "https://translate.google.com", std::nullopt},
           {"Mapas", "https://www.openstreetmap.org", std::nullopt},
           {"Calculadora de datas", "https://www.timeanddate.com/date/", std::nullopt},
           {"Conversor de unidades", "https://www.unitconverters.net", std::nullopt}},
          std::nullopt);
  // Packages of other owners are never in this account's list but load by identifier; the second
  // one asks for its code.
  de_fora("joao_pereira.viagem_lisboa", "joao_pereira", "Dicas de Lisboa e arredores", false,
          {{"Hostel no Bairro Alto", "https://www.hostelworld.com/lisboa", "Hospedagem"},
           {"Apartamento em Alfama", "https://www.airbnb.com/lisboa-alfama", "Hospedagem"},
           {"Torre de Belém", "https://www.torrebelem.gov.pt", "Passeios"},
           {"Oceanário", "https://www.oceanario.pt", "Passeios"},
           {"Tram 28", "https://www.carris.pt", "Passeios"},
           {"Time Out Market", "https://www.timeoutmarket.com/lisboa", std::nullopt}},
          std::nullopt);
  de_fora("ana_lima.segredos_de_familia", "ana_lima", "Só para a família", false,
          {{"Álbum de fotos 2019", "https://photos.example/album-2019", std::nullopt}}, "AL-7730");
}

// Flat lists rather than nesting: folders with their parent ids, and items pointing at their
// folder id.
Valor ServicoFalso::Estado::arvore() const {
  const auto& e = *this;
  Valor pastas = Valor::array(), itens = Valor::array();
  for (const auto& [id, p] : e.pastas)
    pastas.push_back({{"id", id}, {"pai", p.pai ? Valor(*p.pai) : Valor()}, {"nome", p.nome}});
  // Folder id or null.
  auto pasta = [](std::optional<std::uint64_t> p) { return p ? Valor(*p) : Valor(); };
  // Item ids carry a kind letter ("l", "n", "a") before the number, so the kind reads off the id.
  for (const auto& [id, lk] : e.links)
    itens.push_back({{"id", "l" + std::to_string(id)},
                     {"t", "link"},
                     {"nome", lk.titulo},
                     {"url", lk.url},
                     {"pasta", pasta(lk.pasta)},
                     {"d", lk.criado_em}});
  for (const auto& [id, n] : e.notas)
    itens.push_back({{"id", "n" + std::to_string(id)},
                     {"t", "nota"},
                     {"nome", n.titulo},
                     {"pasta", pasta(n.pasta)},
                     {"d", n.atualizada_em}});
  // A file whose tipo equals api::tipo_pdf() is "pdf"; any other type is reported as "img".
  for (const auto& [id, a] : e.arquivos)
    itens.push_back({{"id", "a" + std::to_string(id)},
                     {"t", a.tipo == api::tipo_pdf() ? "pdf" : "img"},
                     {"nome", a.nome},
                     {"pasta", pasta(a.pasta)},
                     {"tam", a.bytes->size()},
                     {"d", a.criado_em}});
  // Also reports bytes used, the quota and the level limit.
  return {{"pastas", std::move(pastas)},
          {"itens", std::move(itens)},
          {"uso", e.usado()},
          {"limite", cota_arquivos},
          {"max_niveis", max_niveis}};
}

// ---- The fake ----

ServicoFalso::ServicoFalso() : ServicoFalso(Opcoes{}) {}

// servidor_ is built from opcoes.porta before the body moves opcoes into Estado; seeding happens
// before the routes are registered.
ServicoFalso::ServicoFalso(Opcoes opcoes)
    : estado_(std::make_unique<Estado>()), servidor_(opcoes.porta) {
  estado_->opcoes = std::move(opcoes);
  if (estado_->opcoes.semente) estado_->semear();
  registrar_rotas();
}

// Defined here, where Estado is complete, as unique_ptr's deleter requires.
ServicoFalso::~ServicoFalso() = default;

// The server's address with the API prefix.
std::string ServicoFalso::base() const { return servidor_.endereco(prefixo); }

// Requests the server recorded, filtered by method and path relative to the prefix.
std::vector<PedidoRecebido> ServicoFalso::pedidos(std::string_view metodo,
                                                  std::string_view caminho) const {
  // A caminho ending in '/' matches as a prefix, so "/favoritos/" catches
  // "/api/v1/favoritos/1001"; any other must match exactly.
  const std::string completo = std::string(prefixo) + std::string(caminho);
  std::vector<PedidoRecebido> achados;
  for (auto& p : servidor_.pedidos())
    if (p.metodo == metodo &&
        (caminho.ends_with('/') ? p.caminho.starts_with(completo) : p.caminho == completo))
      achados.push_back(std::move(p));
  return achados;
}

// Each setter takes the lock, so the change lands between requests and never in the middle of one.
void ServicoFalso::definir_chave(std::string chave) {
  std::lock_guard l(estado_->trava);
  estado_->opcoes.chave = std::move(chave);
}

// Scopes that pode checks; "*" grants all of them.
void ServicoFalso::definir_permissoes(std::vector<std::string> permissoes) {
  std::lock_guard l(estado_->trava);
  estado_->opcoes.permissoes = std::move(permissoes);
}

// The prefix is added here, so tests pass paths relative to it; this goes straight to servidor_
// without Estado's lock.
void ServicoFalso::roteirizar(std::string metodo, std::string caminho, Roteiro roteiro) {
  servidor_.roteirizar(std::move(metodo), std::string(prefixo) + caminho, std::move(roteiro));
}

// Applies to every routed request, but not to openapi.json.
void ServicoFalso::atrasar(std::chrono::milliseconds atraso) {
  std::lock_guard l(estado_->trava);
  estado_->atraso = atraso;
}

// Applies to every envelope until it is turned off.
void ServicoFalso::omitir_meta(bool omitir) {
  std::lock_guard l(estado_->trava);
  estado_->sem_meta = omitir;
}

// Read when each download request is handled.
void ServicoFalso::baixar_sem_comprimento(bool sem) {
  std::lock_guard l(estado_->trava);
  estado_->sem_comprimento = sem;
}

// Changes what openapi.json describes, not what the routes do.
void ServicoFalso::descrever(bool excluir_pacote, bool pasta_no_pacote) {
  std::lock_guard l(estado_->trava);
  estado_->descreve_exclusao = excluir_pacote;
  estado_->descreve_pasta = pasta_no_pacote;
}

// Also stops package loads partway.
void ServicoFalso::limitar_links(std::size_t maximo) {
  std::lock_guard l(estado_->trava);
  estado_->max_links = maximo;
}

// Stores the file as given, without the upload route's checks on size, type, quota or folder
// existence, and dates it with agora().
std::uint64_t ServicoFalso::guardar_arquivo(std::string nome, std::string tipo, std::string bytes,
                                            std::optional<std::uint64_t> pasta) {
  std::lock_guard l(estado_->trava);
  auto id = ++estado_->proximo_id;
  estado_->arquivos[id] = {id,
                           std::move(nome),
                           std::move(tipo),
                           std::make_shared<const std::string>(std::move(bytes)),
                           pasta,
                           estado_->agora()};
  return id;
}

// Makes n links titled "Link 1" to "Link n", each address ending in its id, with one timestamp for
// both created and updated; max_links is not consulted.
std::vector<std::uint64_t> ServicoFalso::gerar_links(std::size_t n,
                                                     std::optional<std::uint64_t> pasta) {
  std::lock_guard l(estado_->trava);
  std::vector<std::uint64_t> ids;
  for (std::size_t k = 1; k <= n; ++k) {
    auto id = ++estado_->proximo_id;
    auto agora = estado_->agora();
    estado_->links[id] = {id,
                          "Link " + std::to_string(k),
                          "https://exemplo.com.br/" + std::to_string(id),
                          pasta,
                          agora,
                          agora};
    ids.push_back(id);
  }
  return ids;
}

// Exact byte comparison, unlike por_nome's mesmo_nome; the first match in id order wins, at any
// level.
std::optional<std::uint64_t> ServicoFalso::id_da_pasta(std::string_view nome) const {
  std::lock_guard l(estado_->trava);
  for (const auto& [id, p] : estado_->pastas)
    if (p.nome == nome) return id;
  return std::nullopt;
}

// Counts in the order pastas, links, notas, arquivos, pacotes.
ServicoFalso::Contagem ServicoFalso::contagem() const {
  std::lock_guard l(estado_->trava);
  const auto& e = *estado_;
  return {e.pastas.size(), e.links.size(), e.notas.size(), e.arquivos.size(), e.pacotes.size()};
}

// The same payload GET /arvore sends, taken under the lock.
json::Valor ServicoFalso::arvore() const {
  std::lock_guard l(estado_->trava);
  return estado_->arvore();
}

// ---- Routes ----

namespace {

// The JSON object of a request body; anything else is refused.
std::expected<Valor, Falha> objeto(const PedidoRecebido& p) {
  // Parsed without exceptions: malformed text comes back discarded, and valid non-objects such as
  // arrays are refused too.
  auto v = Valor::parse(p.corpo, nullptr, false);
  if (v.is_discarded() || !v.is_object())
    return std::unexpected(Falha{422, "O corpo precisa ser um objeto JSON."});
  return v;
}

// nullopt when the key is missing or its value is not a string, so a numeric titulo is ignored as
// if absent.
std::optional<std::string> texto_de(const Valor& corpo, const char* chave) {
  auto it = corpo.find(chave);
  if (it == corpo.end() || !it->is_string()) return std::nullopt;
  return it->get<std::string>();
}

// An id of the path; one too large for 64 bits is 0, which no item has.
std::uint64_t numero(const std::smatch& m, std::size_t i = 1) {
  // A path id with 25 digits makes from_chars report out-of-range, and the result is 0.
  std::uint64_t n = 0;
  auto t = m[i].str();
  if (std::from_chars(t.data(), t.data() + t.size(), n).ec != std::errc{}) return 0;
  return n;
}

}  // namespace

// Registers every route; the lambdas shared by several routes are built once and copied into each
// operation.
void ServicoFalso::registrar_rotas() {
  using Operacao = std::function<Resultado(Estado&, const PedidoRecebido&, const std::smatch&)>;
  // Every operation: the wait, the credential, the scope, then the work under the lock.
  auto rota = [this](std::string metodo, std::string padrao, std::string escopo,
                     Operacao operacao) {
    // Compiled once and shared by the handler's copies.
    auto regex = std::make_shared<const std::regex>(std::string(prefixo) + padrao);
    servidor_.tratar(
        metodo, std::string(prefixo) + padrao,
        [this, regex, escopo, operacao](const PedidoRecebido& p, httplib::Response& res) {
          // The delay is read under the lock and slept outside it, so other requests and setters
          // are not held up during the wait.
          std::chrono::milliseconds atraso;
          {
            std::lock_guard l(estado_->trava);
            atraso = estado_->atraso;
          }
          if (atraso.count() > 0) std::this_thread::sleep_for(atraso);
          std::lock_guard l(estado_->trava);
          auto& e = *estado_;
          // Starts as the 401, so a key mismatch falls through the empty branch with it.
          Resultado r = std::unexpected(Falha{401, "Chave inválida ou expirada."});
          std::smatch m;
          const std::string caminho = p.caminho_decodificado;
          // Fills m from the decoded path so that operations can read m[1].
          std::regex_match(caminho, m, *regex);
          // The header must be exactly "Bearer " followed by the key; a missing header fails the
          // same way.
          if (p.cabecalho("Authorization") != "Bearer " + e.opcoes.chave) {
          } else if (!escopo.empty() && !e.pode(escopo)) {
            r = std::unexpected(
                Falha{403, "Sua chave não tem permissão para isso.", nullptr, escopo});
          } else {
            r = operacao(e, p, m);
          }
          // Error body: message, errors when not null, and permissao_necessaria when set.
          if (!r) {
            Valor corpo{{"message", r.error().mensagem}};
            if (!r.error().erros.is_null()) corpo["errors"] = r.error().erros;
            if (r.error().permissao) corpo["permissao_necessaria"] = *r.error().permissao;
            res.status = r.error().status;
            res.set_content(corpo.dump(), "application/json");
            return;
          }
          // A download writes its own reply; no envelope is added.
          if (r->bruta) {
            r->bruta(res);
            return;
          }
          // Success envelope; meta is dropped while omitir_meta is on.
          Valor corpo{{"data", std::move(r->data)}};
          if (r->meta && !e.sem_meta) corpo["meta"] = std::move(*r->meta);
          res.status = r->status;
          res.set_content(corpo.dump(), "application/json");
        });
  };

  // ---- Account and tree ----

  rota("GET", "/eu", "", [](Estado& e, const PedidoRecebido&, const std::smatch&) -> Resultado {
    // /eu asks for no scope; expira_em is always null here.
    return Resposta{{{"apelido", e.opcoes.apelido},
                     {"chave", e.opcoes.nome_chave},
                     {"permissoes", e.opcoes.permissoes},
                     {"expira_em", nullptr}}};
  });

  // Needs favoritos:ler even though the tree also lists notes and files.
  rota("GET", "/arvore", "favoritos:ler",
       [](Estado& e, const PedidoRecebido&, const std::smatch&) -> Resultado {
         return Resposta{e.arvore()};
       });

  // Registered directly on servidor_: it checks no key or scope and ignores atrasar.
  servidor_.tratar(
      "GET", std::string(prefixo) + "/openapi.json",
      [this](const PedidoRecebido&, httplib::Response& res) {
        std::lock_guard l(estado_->trava);
        Valor propriedades{{"slug", {{"type", "string"}}}, {"descricao", {{"type", "string"}}}};
        // descrever(…, false) drops the pasta property, for testing a client that reads this
        // schema.
        if (estado_->descreve_pasta) propriedades["pasta"] = {{"type", "integer"}};
        Valor caminhos{
            {"/favoritos", {{"get", Valor::object()}, {"post", Valor::object()}}},
            {"/pacotes",
             {{"get", Valor::object()},
              {"post",
               {{"requestBody",
                 {{"content",
                   {{"application/json",
                     {{"schema", {{"type", "object"}, {"properties", propriedades}}}}}}}}}}}}}};
        Valor um{{"get", Valor::object()}};
        // Only when descreve_exclusao does the one-package path offer delete.
        if (estado_->descreve_exclusao) um["delete"] = Valor::object();
        caminhos["/pacotes/{identificador}"] = um;
        res.set_content(Valor{{"openapi", "3.1.0"},
                              {"info", {{"title", "Quorvel API"}, {"version", "1"}}},
                              {"paths", caminhos}}
                            .dump(),
                        "application/json");
      });

  // ---- Link folders ----

  rota("GET", "/pastas", "favoritos:ler",
       [](Estado& e, const PedidoRecebido&, const std::smatch&) -> Resultado {
         // Lists every folder of the tree, notes' folders included, as link folders.
         std::vector<const Estado::Pasta*> ordem;
         for (const auto& [_, p] : e.pastas) ordem.push_back(&p);
         // A stable sort by normalized name, so equal names keep their id order.
         std::ranges::stable_sort(
             ordem, {}, [](const Estado::Pasta* p) { return texto::normalizar(p->nome); });
         Valor data = Valor::array();
         for (auto* p : ordem) data.push_back(e.pasta_json(*p));
         return Resposta{std::move(data)};
       });

  // The new folder must have a non-blank name, an existing parent and a name not already used
  // among its siblings.
  rota("POST", "/pastas", "favoritos:escrever",
       [](Estado& e, const PedidoRecebido& p, const std::smatch&) -> Resultado {
         auto corpo = objeto(p);
         if (!corpo) return std::unexpected(corpo.error());
         auto nome = std::string(texto::aparar(texto_de(*corpo, "nome").value_or("")));
         if (nome.empty()) return std::unexpected(em_branco("nome"));
         std::optional<std::uint64_t> pai;
         // An absent or null pai makes a top-level folder.
         if (auto it = corpo->find("pai"); it != corpo->end() && !it->is_null()) {
           if (!it->is_number_unsigned() || !e.pastas.contains(it->get<std::uint64_t>()))
             return std::unexpected(nao_encontrado("Pasta"));
           pai = it->get<std::uint64_t>();
           // A parent at level 3 is refused, so the new folder lands at level 3 or above.
           if (e.nivel(*pai) >= max_niveis)
             return std::unexpected(
                 Falha{422, "As pastas vão até " + std::to_string(max_niveis) + " níveis."});
         }
         // Duplicates are checked only among siblings under the same parent, using mesmo_nome.
         if (e.por_nome(nome, pai, false))
           return std::unexpected(Falha{422, "Já existe uma pasta com esse nome aqui."});
         auto id = e.nova_pasta(nome, pai);
         // Replies 201 with the new folder.
         return Resposta{e.pasta_json(e.pastas.at(id)), std::nullopt, 201};
       });

  // Renames and moves a link folder; either key may be sent alone.
  rota("PATCH", R"(/pastas/(\d+))", "favoritos:escrever",
       [](Estado& e, const PedidoRecebido& p, const std::smatch& m) -> Resultado {
         auto corpo = objeto(p);
         if (!corpo) return std::unexpected(corpo.error());
         auto id = numero(m);
         if (!e.pastas.contains(id)) return std::unexpected(nao_encontrado("Pasta"));
         auto& pasta = e.pastas.at(id);
         // The rename is checked against the siblings under the current parent, before any move
         // below.
         if (corpo->contains("nome")) {
           auto nome = std::string(texto::aparar(texto_de(*corpo, "nome").value_or("")));
           if (nome.empty()) return std::unexpected(em_branco("nome"));
           // Keeping its own name is allowed.
           if (auto outra = e.por_nome(nome, pasta.pai, false); outra && *outra != id)
             return std::unexpected(Falha{422, "Já existe uma pasta com esse nome aqui."});
           pasta.nome = nome;
         }
         // "pai": null moves the folder to the top; leaving the key out keeps it where it is.
         if (auto it = corpo->find("pai"); it != corpo->end()) {
           std::optional<std::uint64_t> pai;
           if (!it->is_null()) {
             if (!it->is_number_unsigned() || !e.pastas.contains(it->get<std::uint64_t>()))
               return std::unexpected(nao_encontrado("Pasta"));
             pai = it->get<std::uint64_t>();
             // Refused when the new parent is the folder itself or one of its descendants.
             if (e.dentro_de(*pai, id))
               return std::unexpected(Falha{422, "Uma pasta não pode ir para dentro de si mesma."});
             // A folder of height 2 under a level-2 parent gives 2 + 2 = 4 > 3 and is refused;
             // under a level-1 parent it gives 3 and is allowed.
             if (e.nivel(*pai) + e.altura(id) > max_niveis)
               return std::unexpected(
                   Falha{422, "As pastas vão até " + std::to_string(max_niveis) + " níveis."});
           }
           pasta.pai = pai;
         }
         return Resposta{e.pasta_json(pasta)};
       });

  // Deleting a folder takes its subfolders and everything in them; when there
  // is anything, only with confirmar=true.
  auto excluir_subarvore = [](Estado& e, std::uint64_t id) {
    // Returns the counts erased as [links, notes, files]; items go first, then every folder of the
    // subtree.
    auto ids = e.subarvore(id);
    std::array<std::size_t, 3> contados{};
    // std::erase_if both removes the items and reports how many went.
    auto apagar = [&](auto& itens, std::size_t& n) {
      n = std::erase_if(itens, [&](const auto& par) {
        return par.second.pasta && ids.contains(*par.second.pasta);
      });
    };
    apagar(e.links, contados[0]);
    apagar(e.notas, contados[1]);
    apagar(e.arquivos, contados[2]);
    for (auto p : ids) e.pastas.erase(p);
    return contados;
  };
  // Counts [subfolders without the root, links, notes, files] in the whole subtree.
  auto conteudo_da = [](const Estado& e, std::uint64_t id) {
    auto ids = e.subarvore(id);
    auto em = [&](const auto& itens) {
      return std::ranges::count_if(itens, [&](const auto& par) {
        return par.second.pasta && ids.contains(*par.second.pasta);
      });
    };
    return std::array<std::size_t, 4>{ids.size() - 1, static_cast<std::size_t>(em(e.links)),
                                      static_cast<std::size_t>(em(e.notas)),
                                      static_cast<std::size_t>(em(e.arquivos))};
  };

  // Deletes a link folder and everything under it.
  rota(
      "DELETE", R"(/pastas/(\d+))", "favoritos:excluir",
      [=](Estado& e, const PedidoRecebido& p, const std::smatch& m) -> Resultado {
        auto id = numero(m);
        if (!e.pastas.contains(id)) return std::unexpected(nao_encontrado("Pasta"));
        auto c = conteudo_da(e, id);
        // Any subfolder or item at all requires confirmar to be exactly "true".
        auto itens = c[0] + c[1] + c[2] + c[3];
        if (itens > 0 && p.parametro("confirmar") != "true")
          return std::unexpected(Falha{422, "A pasta tem " + std::to_string(itens) +
                                                " itens. Envie confirmar=true para excluir tudo."});
        // The name is read before erasing, for the reply.
        auto nome = e.pastas.at(id).nome;
        auto contados = excluir_subarvore(e, id);
        // The reply counts only the links removed, although notes and files went too.
        return Resposta{{{"id", id}, {"nome", nome}, {"links_excluidos", contados[0]}}};
      });

  // ---- Links ----

  rota("GET", "/favoritos", "favoritos:ler",
       [](Estado& e, const PedidoRecebido& p, const std::smatch&) -> Resultado {
         // Filters by folder and search, sorts, then pages.
         std::vector<const Estado::Link*> achados;
         auto pasta = p.parametro("pasta");
         std::optional<std::uint64_t> id_pasta;
         // "sem-pasta" leaves id_pasta empty; since the parameter is present, the filter below
         // then keeps only links in no folder.
         if (pasta && *pasta != "sem-pasta") {
           if (!so_digitos(*pasta)) return std::unexpected(Falha{422, "Pasta inválida."});
           id_pasta = std::stoull(*pasta);
           if (!e.pastas.contains(*id_pasta)) return std::unexpected(nao_encontrado("Pasta"));
         }
         auto busca = p.parametro("busca");
         for (const auto& [_, l] : e.links) {
           // Exact folder only; links in its subfolders are left out.
           if (pasta && l.pasta != id_pasta) continue;
           // The search covers the title and the address.
           if (busca && !contem_palavras(l.titulo + " " + l.url, *busca)) continue;
           achados.push_back(&l);
         }
         // The default order is newest first.
         auto ordem = p.parametro("ordem").value_or("recentes");
         auto por_titulo = [](const Estado::Link* l) {
           return std::pair(texto::normalizar(l->titulo), l->id);
         };
         if (ordem == "nome") {
           std::ranges::sort(achados, {}, por_titulo);
         } else if (ordem == "recentes" || ordem == "antigos") {
           // Timestamps have a fixed width, so string order is time order; the id breaks ties.
           std::ranges::sort(achados, {},
                             [](const Estado::Link* l) { return std::pair(l->criado_em, l->id); });
           // Reversing the ascending order gives newest first, with the higher id first among
           // equal dates.
           if (ordem == "recentes") std::ranges::reverse(achados);
         } else if (ordem == "pasta") {
           // Links in a folder come first (false sorts before true), then by folder name, title
           // and id.
           std::ranges::sort(achados, {}, [&](const Estado::Link* l) {
             return std::tuple(!l->pasta,
                               l->pasta ? texto::normalizar(e.pastas.at(*l->pasta).nome) : "",
                               por_titulo(l));
           });
         } else {
           return std::unexpected(
               Falha{422, "Ordem inválida.",
                     Valor{{"ordem", Valor::array({"use nome, recentes, antigos ou pasta"})}}});
         }
         std::vector<Valor> itens;
         for (auto* l : achados) itens.push_back(e.link_json(*l));
         // Paging comes last, after filtering and sorting.
         return e.pagina(std::move(itens), p);
       });

  // Title, address and folder of a link's body; `novo` requires the address.
  auto aplicar_link = [](Estado& e, const Valor& corpo, Estado::Link& l,
                         bool novo) -> std::optional<Falha> {
    // The address is replaced only when the body has it as a string; on PATCH the old one is kept
    // and validated again.
    if (auto url = texto_de(corpo, "url")) l.url = std::string(texto::aparar(*url));
    if (l.url.empty()) return em_branco("url");
    if (!l.url.starts_with("http://") && !l.url.starts_with("https://"))
      return Falha{422, "Dados inválidos.",
                   Valor{{"url", Valor::array({"precisa começar com http:// ou https://"})}}};
    if (auto titulo = texto_de(corpo, "titulo")) l.titulo = std::string(texto::aparar(*titulo));
    // A new link with no title takes its address as the title; on PATCH an empty title is kept.
    if (l.titulo.empty() && novo) l.titulo = l.url;
    // The folder is resolved with criar, so an unknown name makes a new top folder.
    if (auto it = corpo.find("pasta"); it != corpo.end()) {
      auto pasta = e.resolver(*it, true, false);
      if (!pasta) return pasta.error();
      l.pasta = *pasta;
    }
    // Stamped on every successful apply, creation included.
    l.atualizado_em = e.agora();
    return std::nullopt;
  };

  // The links limit is checked before the body's fields.
  rota("POST", "/favoritos", "favoritos:escrever",
       [=](Estado& e, const PedidoRecebido& p, const std::smatch&) -> Resultado {
         auto corpo = objeto(p);
         if (!corpo) return std::unexpected(corpo.error());
         if (e.links.size() >= e.max_links)
           return std::unexpected(Falha{422, "Você chegou ao limite de links da conta."});
         // Provisional id only; the real one is taken after validation.
         Estado::Link l{e.proximo_id + 1, "", "", std::nullopt, "", ""};
         if (auto falha = aplicar_link(e, *corpo, l, true)) return std::unexpected(*falha);
         // Taken after aplicar_link because resolver may have made a folder and moved the counter
         // forward.
         l.id = ++e.proximo_id;
         // A new link's created and updated times are the same.
         l.criado_em = l.atualizado_em;
         e.links[l.id] = l;
         return Resposta{e.link_json(l), std::nullopt, 201};
       });

  // Works on a copy that is written back only when aplicar_link succeeds, so a refused body leaves
  // the link unchanged.
  rota("PATCH", R"(/favoritos/(\d+))", "favoritos:escrever",
       [=](Estado& e, const PedidoRecebido& p, const std::smatch& m) -> Resultado {
         auto corpo = objeto(p);
         if (!corpo) return std::unexpected(corpo.error());
         auto it = e.links.find(numero(m));
         if (it == e.links.end()) return std::unexpected(nao_encontrado("Link"));
         auto l = it->second;
         if (auto falha = aplicar_link(e, *corpo, l, false)) return std::unexpected(*falha);
         it->second = l;
         return Resposta{e.link_json(l)};
       });

  // Replies with the link as it was before deletion.
  rota("DELETE", R"(/favoritos/(\d+))", "favoritos:excluir",
       [](Estado& e, const PedidoRecebido&, const std::smatch& m) -> Resultado {
         auto it = e.links.find(numero(m));
         if (it == e.links.end()) return std::unexpected(nao_encontrado("Link"));
         auto data = e.link_json(it->second);
         e.links.erase(it);
         return Resposta{std::move(data)};
       });

  // ---- Notes ----

  rota("GET", "/notas", "notas:ler",
       [](Estado& e, const PedidoRecebido& p, const std::smatch&) -> Resultado {
         // Search covers title and content; every note goes in when there is no search.
         std::vector<const Estado::Nota*> achadas;
         auto busca = p.parametro("busca");
         for (const auto& [_, n] : e.notas)
           if (!busca || contem_palavras(n.titulo + " " + n.conteudo, *busca))
             achadas.push_back(&n);
         // Newest first; among equal dates the higher id comes first.
         std::ranges::sort(achadas, std::greater{}, [](const Estado::Nota* n) {
           return std::pair(n->atualizada_em, n->id);
         });
         std::vector<Valor> itens;
         for (auto* n : achadas) itens.push_back(e.resumo_json(*n));
         return e.pagina(std::move(itens), p);
       });

  // One note in full, content included.
  rota("GET", R"(/notas/(\d+))", "notas:ler",
       [](Estado& e, const PedidoRecebido&, const std::smatch& m) -> Resultado {
         auto it = e.notas.find(numero(m));
         if (it == e.notas.end()) return std::unexpected(nao_encontrado("Nota"));
         return Resposta{e.nota_json(it->second)};
       });

  // Title, folder and content of a note's body.
  auto aplicar_nota = [](Estado& e, const Valor& corpo, Estado::Nota& n) -> std::optional<Falha> {
    // A title is required on PATCH too; a blank string sent as the title is refused.
    if (auto titulo = texto_de(corpo, "titulo")) n.titulo = std::string(texto::aparar(*titulo));
    if (n.titulo.empty()) return em_branco("titulo");
    if (auto it = corpo.find("pasta"); it != corpo.end()) {
      // An unknown folder name makes a new top folder marked de_notas.
      auto pasta = e.resolver(*it, true, true);
      if (!pasta) return pasta.error();
      n.pasta = *pasta;
    }
    if (auto conteudo = texto_de(corpo, "conteudo")) {
      // modo is read only when conteudo is a string; it defaults to replacing.
      auto modo = texto_de(corpo, "modo").value_or("substituir");
      if (modo == "acrescentar") {
        // Appending "b" to "a" gives "a\nb"; empty content gets no leading newline.
        if (!n.conteudo.empty() && !n.conteudo.ends_with('\n')) n.conteudo += '\n';
        n.conteudo += *conteudo;
      } else if (modo == "substituir") {
        n.conteudo = *conteudo;
      } else {
        return Falha{422, "Dados inválidos.",
                     Valor{{"modo", Valor::array({"use acrescentar ou substituir"})}}};
      }
    }
    // Also stamped when only the title or folder changed.
    n.atualizada_em = e.agora();
    return std::nullopt;
  };

  // The id stays 0 until validation passes, then comes from the shared counter.
  rota("POST", "/notas", "notas:escrever",
       [=](Estado& e, const PedidoRecebido& p, const std::smatch&) -> Resultado {
         auto corpo = objeto(p);
         if (!corpo) return std::unexpected(corpo.error());
         Estado::Nota n{0, "", "", std::nullopt, std::nullopt, ""};
         if (auto falha = aplicar_nota(e, *corpo, n)) return std::unexpected(*falha);
         n.id = ++e.proximo_id;
         e.notas[n.id] = n;
         return Resposta{e.nota_json(n), std::nullopt, 201};
       });

  // Works on a copy that is written back only on success.
  rota("PATCH", R"(/notas/(\d+))", "notas:escrever",
       [=](Estado& e, const PedidoRecebido& p, const std::smatch& m) -> Resultado {
         auto corpo = objeto(p);
         if (!corpo) return std::unexpected(corpo.error());
         auto it = e.notas.find(numero(m));
         if (it == e.notas.end()) return std::unexpected(nao_encontrado("Nota"));
         auto n = it->second;
         if (auto falha = aplicar_nota(e, *corpo, n)) return std::unexpected(*falha);
         it->second = n;
         return Resposta{e.nota_json(n)};
       });

  // Replies with the path's id once something was erased.
  rota("DELETE", R"(/notas/(\d+))", "notas:excluir",
       [](Estado& e, const PedidoRecebido&, const std::smatch& m) -> Resultado {
         if (!e.notas.erase(numero(m))) return std::unexpected(nao_encontrado("Nota"));
         return Resposta{{{"id", numero(m)}}};
       });

  // ---- Note folders ----

  rota("GET", "/pastas-notas", "notas:ler",
       [](Estado& e, const PedidoRecebido&, const std::smatch&) -> Resultado {
         // Lists folders of any level that are marked de_notas or hold a note or file directly; a
         // folder with only links is left out.
         std::vector<const Estado::Pasta*> lista;
         for (const auto& [id, p] : e.pastas)
           if (p.de_notas || e.quantos_em(e.notas, id) + e.quantos_em(e.arquivos, id) > 0)
             lista.push_back(&p);
         std::ranges::stable_sort(
             lista, {}, [](const Estado::Pasta* p) { return texto::normalizar(p->nome); });
         Valor data = Valor::array();
         for (auto* p : lista) data.push_back(e.pasta_nota_json(*p));
         return Resposta{std::move(data)};
       });

  // Note folders are always made at the top, marked de_notas; duplicates are checked among top
  // folders only.
  rota("POST", "/pastas-notas", "notas:escrever",
       [](Estado& e, const PedidoRecebido& p, const std::smatch&) -> Resultado {
         auto corpo = objeto(p);
         if (!corpo) return std::unexpected(corpo.error());
         auto nome = std::string(texto::aparar(texto_de(*corpo, "nome").value_or("")));
         if (nome.empty()) return std::unexpected(em_branco("nome"));
         if (e.por_nome(nome, std::nullopt, false))
           return std::unexpected(Falha{422, "Já existe uma pasta com esse nome aqui."});
         auto id = e.nova_pasta(nome, std::nullopt, true);
         // With mover_sem_pasta, every note and file in no folder moves into the new one.
         if (corpo->value("mover_sem_pasta", false)) {
           for (auto& [_, n] : e.notas)
             if (!n.pasta) n.pasta = id;
           for (auto& [_, a] : e.arquivos)
             if (!a.pasta) a.pasta = id;
         }
         return Resposta{e.pasta_nota_json(e.pastas.at(id)), std::nullopt, 201};
       });

  // Only renames, with no sibling duplicate check; it accepts any folder, link folders included.
  rota("PATCH", R"(/pastas-notas/(\d+))", "notas:escrever",
       [](Estado& e, const PedidoRecebido& p, const std::smatch& m) -> Resultado {
         auto corpo = objeto(p);
         if (!corpo) return std::unexpected(corpo.error());
         auto it = e.pastas.find(numero(m));
         if (it == e.pastas.end()) return std::unexpected(nao_encontrado("Pasta"));
         auto nome = std::string(texto::aparar(texto_de(*corpo, "nome").value_or("")));
         if (nome.empty()) return std::unexpected(em_branco("nome"));
         it->second.nome = nome;
         return Resposta{e.pasta_nota_json(it->second)};
       });

  // Confirmation is needed only when the subtree holds notes or files; links and subfolders go
  // without it.
  rota("DELETE", R"(/pastas-notas/(\d+))", "notas:excluir",
       [=](Estado& e, const PedidoRecebido& p, const std::smatch& m) -> Resultado {
         auto id = numero(m);
         if (!e.pastas.contains(id)) return std::unexpected(nao_encontrado("Pasta"));
         auto c = conteudo_da(e, id);
         if (c[2] + c[3] > 0 && p.parametro("confirmar") != "true")
           return std::unexpected(
               Falha{422, "A pasta tem notas ou arquivos. Envie confirmar=true para excluir."});
         auto nome = e.pastas.at(id).nome;
         auto contados = excluir_subarvore(e, id);
         // The reply counts notes and files, not links.
         return Resposta{{{"nome", nome},
                          {"notas_excluidas", contados[1]},
                          {"arquivos_excluidos", contados[2]}}};
       });

  // ---- Note files ----

  rota("GET", "/arquivos-notas", "notas:ler",
       [](Estado& e, const PedidoRecebido&, const std::smatch&) -> Resultado {
         // Every file on one page, newest first; the limit equals the total.
         std::vector<const Estado::Arquivo*> lista;
         for (const auto& [_, a] : e.arquivos) lista.push_back(&a);
         std::ranges::sort(lista, std::greater{},
                           [](const Estado::Arquivo* a) { return std::pair(a->criado_em, a->id); });
         Valor data = Valor::array();
         for (auto* a : lista) data.push_back(e.arquivo_json(*a));
         auto total = lista.size();
         // Meta also reports usado and cota.
         return Resposta{std::move(data), Valor{{"total", total},
                                                {"pagina", 1},
                                                {"paginas", 1},
                                                {"limite", total},
                                                {"usado", e.usado()},
                                                {"cota", cota_arquivos}}};
       });

  // Takes a multipart upload with parts named "arquivo" and "pasta".
  rota("POST", "/arquivos-notas", "notas:escrever",
       [](Estado& e, const PedidoRecebido& p, const std::smatch&) -> Resultado {
         const ParteRecebida* arquivo = nullptr;
         Valor pasta = "sem-pasta";
         // When a part name repeats, the last one wins.
         for (const auto& parte : p.partes) {
           if (parte.nome == "arquivo") arquivo = &parte;
           if (parte.nome == "pasta") pasta = parte.conteudo;
         }
         // Checked in this order: part missing, size, type, quota, folder.
         if (!arquivo) return std::unexpected(em_branco("arquivo"));
         if (arquivo->conteudo.size() > max_arquivo)
           return std::unexpected(Falha{422, "O arquivo passa de 10 MB."});
         // The type is judged from the content, not from the file name.
         auto tipo = api::tipo_arquivo(arquivo->conteudo);
         if (!tipo)
           return std::unexpected(
               Falha{422, "Envie um PDF ou uma imagem (JPEG, PNG, WebP ou GIF)."});
         // Counts the quota against every file already stored.
         if (e.usado() + arquivo->conteudo.size() > cota_arquivos)
           return std::unexpected(Falha{422, "Sem espaço: a cota de arquivos acabou."});
         // A pasta part holding an unknown name is a 404 here; no folder is created.
         auto destino = e.resolver(pasta, false, true);
         if (!destino) return std::unexpected(destino.error());
         auto id = ++e.proximo_id;
         // With no file name in the part, the name becomes "arquivo." plus the detected extension.
         e.arquivos[id] = {
             id,
             arquivo->arquivo.empty() ? "arquivo." + std::string(tipo->extensao) : arquivo->arquivo,
             std::string(tipo->tipo),
             std::make_shared<const std::string>(arquivo->conteudo),
             *destino,
             e.agora()};
         return Resposta{e.arquivo_json(e.arquivos.at(id)), std::nullopt, 201};
       });

  // The download is the file's bytes, not an envelope.
  rota("GET", R"(/arquivos-notas/(\d+))", "notas:ler",
       [](Estado& e, const PedidoRecebido&, const std::smatch& m) -> Resultado {
         // The file's raw bytes with its own content type.
         auto it = e.arquivos.find(numero(m));
         if (it == e.arquivos.end()) return std::unexpected(nao_encontrado("Arquivo"));
         return Resposta{nullptr, std::nullopt, 200,
                         [bytes = it->second.bytes, tipo = it->second.tipo,
                          anunciado = !e.sem_comprimento](httplib::Response& res) {
                           responder_em_pedacos(
                               res, bytes->size(), tipo, anunciado,
                               [bytes](std::size_t desde, httplib::DataSink& destino) {
                                 // Each call writes at most 64 KiB from desde: at desde 131072 of
                                 // a 153600-byte file it writes 22528.
                                 constexpr std::size_t pedaco = 64 * 1024;
                                 return destino.write(bytes->data() + desde,
                                                      std::min(pedaco, bytes->size() - desde));
                               });
                         }};
       });

  // Only moves the file; a body without pasta passes null to resolver, which refuses it with 422.
  rota("PATCH", R"(/arquivos-notas/(\d+))", "notas:escrever",
       [](Estado& e, const PedidoRecebido& p, const std::smatch& m) -> Resultado {
         auto corpo = objeto(p);
         if (!corpo) return std::unexpected(corpo.error());
         auto it = e.arquivos.find(numero(m));
         if (it == e.arquivos.end()) return std::unexpected(nao_encontrado("Arquivo"));
         auto pasta = e.resolver(corpo->value("pasta", Valor()), false, true);
         if (!pasta) return std::unexpected(pasta.error());
         it->second.pasta = *pasta;
         return Resposta{e.arquivo_json(it->second)};
       });

  // Replies with the path's id once something was erased.
  rota("DELETE", R"(/arquivos-notas/(\d+))", "notas:excluir",
       [](Estado& e, const PedidoRecebido&, const std::smatch& m) -> Resultado {
         if (!e.arquivos.erase(numero(m))) return std::unexpected(nao_encontrado("Arquivo"));
         return Resposta{{{"id", numero(m)}}};
       });

  // ---- Packages ----

  rota("GET", "/pacotes", "pacotes:ler",
       [](Estado& e, const PedidoRecebido&, const std::smatch&) -> Resultado {
         // This account's own packages first, then the system ones; other owners' packages are not
         // listed.
         Valor data = Valor::array();
         for (bool sistema : {false, true})
           for (const auto& [_, p] : e.pacotes)
             if (p.sistema == sistema && (sistema || p.dono == e.opcoes.apelido))
               data.push_back(e.pacote_resumo_json(p));
         return Resposta{std::move(data)};
       });

  // Any package by identifier, with no owner or code check.
  rota("GET", R"(/pacotes/([^/]+))", "pacotes:ler",
       [](Estado& e, const PedidoRecebido&, const std::smatch& m) -> Resultado {
         auto it = e.pacotes.find(m[1].str());
         if (it == e.pacotes.end()) return std::unexpected(nao_encontrado("Pacote"));
         return Resposta{e.pacote_json(it->second)};
       });

  // Builds a package from the account's data and stores it under "<apelido>.<slug>".
  rota("POST", "/pacotes", "pacotes:escrever",
       [](Estado& e, const PedidoRecebido& p, const std::smatch&) -> Resultado {
         auto corpo = objeto(p);
         if (!corpo) return std::unexpected(corpo.error());
         // A missing slug becomes "" and is refused by api::nome_pacote_valido.
         auto nome = texto_de(*corpo, "slug").value_or("");
         if (!api::nome_pacote_valido(nome))
           return std::unexpected(Falha{
               422, "Dados inválidos.",
               Valor{{"slug", Valor::array({"use letras sem acento, números, - e _ (até 50)"})}}});
         auto identificador = e.opcoes.apelido + "." + nome;
         if (e.pacotes.contains(identificador))
           return std::unexpected(Falha{422, "Você já tem um pacote com esse nome."});
         std::optional<std::uint64_t> raiz;
         // Here pasta must be a numeric id; names are not accepted.
         if (auto it = corpo->find("pasta"); it != corpo->end() && !it->is_null()) {
           if (!it->is_number_unsigned() || !e.pastas.contains(it->get<std::uint64_t>()))
             return std::unexpected(nao_encontrado("Pasta"));
           raiz = it->get<std::uint64_t>();
         }
         // completo defaults to false, giving links only.
         auto pacote = e.empacotar(identificador, raiz, corpo->value("completo", false));
         // A blank description is ignored.
         if (auto d = texto_de(*corpo, "descricao"); d && !texto::aparar(*d).empty())
           pacote.descricao = std::string(texto::aparar(*d));
         // A package with no links, notes or files is refused, even when a folder was named.
         if (pacote.links.empty() && pacote.notas.empty() && pacote.arquivos.empty())
           return std::unexpected(Falha{422, "O pacote ficaria vazio."});
         // publico is read only for this check and is not stored.
         const bool com_codigo = corpo->value("codigo", false);
         if (!com_codigo && !(pacote.notas.empty() && pacote.arquivos.empty()) &&
             !corpo->value("publico", false))
           return std::unexpected(Falha{422,
                                        "Um pacote sem código que leva notas ou arquivos precisa "
                                        "ser público (publico: true)."});
         // The code comes from the novo_codigo cycle.
         if (com_codigo) pacote.codigo = e.novo_codigo();
         auto data = e.pacote_resumo_json(pacote);
         if (pacote.codigo) data["codigo"] = *pacote.codigo;
         // A complete package's reply says what went into it, and a missing code as null.
         if (pacote.com_pastas) {
           // A complete package's reply always has a codigo key.
           if (!pacote.codigo) data["codigo"] = nullptr;
           data["resumo"] = {{"pastas", pacote.pastas},
                             {"links", pacote.links.size()},
                             {"notas", pacote.notas.size()},
                             {"arquivos", pacote.arquivos.size()}};
         }
         // Stored only after every check has passed.
         e.pacotes[identificador] = std::move(pacote);
         return Resposta{std::move(data), std::nullopt, 201};
       });

  // A load never touches what the account had. In the "adicionar" way each
  // link goes to the account's folder of the name it carries in the package
  // (made at the top when missing), and a link without one stays in no folder.
  // Otherwise everything goes into a new top folder named after the package,
  // with the package's folders inside it.
  rota("POST", R"(/pacotes/([^/]+)/carregar)", "favoritos:escrever",
       [](Estado& e, const PedidoRecebido& p, const std::smatch& m) -> Resultado {
         // Copies a package's items into the account; the route needs favoritos:escrever, and
         // pacotes:ler is checked below.
         auto corpo = objeto(p);
         if (!corpo) return std::unexpected(corpo.error());
         // Checked after the body is parsed, so a malformed body gets 422 before this 403.
         if (!e.pode("pacotes:ler"))
           return std::unexpected(
               Falha{403, "Sua chave não tem permissão para isso.", nullptr, "pacotes:ler"});
         auto it = e.pacotes.find(m[1].str());
         if (it == e.pacotes.end()) return std::unexpected(nao_encontrado("Pacote"));
         const auto pacote = it->second;
         // The owner loads without the code; other accounts must send it whenever the package has
         // one.
         if (pacote.codigo && pacote.dono != e.opcoes.apelido &&
             texto_de(*corpo, "codigo") != pacote.codigo)
           return std::unexpected(Falha{403, "Este pacote pede o código de acesso correto."});
         // Any modo other than "adicionar", or none, takes the new-top-folder way.
         const bool adicionar = texto_de(*corpo, "modo") == "adicionar";
         std::optional<std::uint64_t> topo;
         if (!adicionar) {
           std::string nome = pacote.identificador;
           // Name clashes with top folders add a counter: "x", then "x (2)", "x (3)".
           for (int n = 2; e.por_nome(nome, std::nullopt, false); ++n)
             nome = pacote.identificador + " (" + std::to_string(n) + ")";
           topo = e.nova_pasta(nome, std::nullopt);
         }
         // No folder name goes to topo, which is nullopt when adding.
         auto pasta_de = [&](const std::optional<std::string>& sub) -> decltype(topo) {
           if (!sub) return topo;
           // When adding, a name is looked up anywhere in the tree; otherwise only among topo's
           // direct children, so package folders become children of topo.
           if (auto achada = e.por_nome(*sub, topo, adicionar)) return achada;
           return e.nova_pasta(*sub, topo);
         };
         std::size_t adicionados = 0;
         bool limite = false;
         // Stops at max_links, reporting limite_atingido; links added before the stop stay.
         for (const auto& l : pacote.links) {
           if (e.links.size() >= e.max_links) {
             limite = true;
             break;
           }
           auto id = ++e.proximo_id;
           auto agora = e.agora();
           e.links[id] = {id, l.titulo, l.texto, pasta_de(l.pasta), agora, agora};
           ++adicionados;
         }
         // Notes and files load only in the new-folder way, from a complete package, and when the
         // body asks with completo.
         if (!adicionar && pacote.com_pastas && corpo->value("completo", false)) {
           for (const auto& n : pacote.notas) {
             auto id = ++e.proximo_id;
             e.notas[id] = {id, n.titulo, n.texto, std::nullopt, pasta_de(n.pasta), e.agora()};
           }
           for (const auto& [a, sub] : pacote.arquivos) {
             auto id = ++e.proximo_id;
             // The new file shares the package's bytes rather than copying them.
             e.arquivos[id] = {id, a.nome, a.tipo, a.bytes, pasta_de(sub), e.agora()};
           }
         }
         // adicionados can be below no_pacote when the limit cut the load short.
         Valor data{{"pacote", pacote.identificador},
                    {"adicionados", adicionados},
                    {"no_pacote", pacote.links.size()},
                    {"limite_atingido", limite}};
         // pasta_id and pasta appear only when a top folder was made.
         if (topo) {
           data["pasta_id"] = *topo;
           data["pasta"] = e.pastas.at(*topo).nome;
         }
         return Resposta{std::move(data)};
       });

  // System packages and other owners' packages are refused with 403.
  rota("DELETE", R"(/pacotes/([^/]+))", "pacotes:escrever",
       [](Estado& e, const PedidoRecebido&, const std::smatch& m) -> Resultado {
         auto it = e.pacotes.find(m[1].str());
         if (it == e.pacotes.end()) return std::unexpected(nao_encontrado("Pacote"));
         if (it->second.sistema)
           return std::unexpected(Falha{403, "Pacotes do sistema não podem ser excluídos."});
         if (it->second.dono != e.opcoes.apelido)
           return std::unexpected(Falha{403, "Só quem criou o pacote pode excluí-lo."});
         auto identificador = it->first;
         e.pacotes.erase(it);
         return Resposta{{{"identificador", identificador}}};
       });
}

}  // namespace quorvel::teste
