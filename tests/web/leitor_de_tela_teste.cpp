// What a screen reader hears of the page in the real web engine: the window
// on the accessibility bus (which barramento_acessivel.sh starts for this
// test alone), read by a separate process as a screen reader reads it. The
// tree view is heard as a tree whose rows are named by their names, each at
// its depth, folders open or folded as shown; the arrow's focus and a row's
// options button are heard; a block and an item's row are named by their
// parts, heard apart as the eye reads them; a question is heard with what it
// asks; a form's fields are heard by their labels alone; a move in the
// assistant's list is heard on the row it selects, and a list that arrives on
// its first row; after the window shows again, the control that holds the
// keys is heard, last.
#include "desktop/context/manifesto.hpp"
#include "shell/glib.hpp"
#include "shell/shell.hpp"
#include "shell/tarefa.hpp"
#include "tabela_ativos.hpp"
#include "tests/apoio/pagina_real.hpp"

#include <gdk/gdkkeysyms.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <unistd.h>
#include <webkit2/webkit2.h>

#include <algorithm>
#include <functional>
#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace quorvel::web {
namespace {

using json::Valor;
using teste::esperar;
using teste::esperar_carga;
using testing::Contains;

const auto* const ambiente = testing::AddGlobalTestEnvironment(
    new teste::AmbienteDeJanela("leitor-de-tela", "QUORVEL_LEITOR_RAIZ"));

// Folders open, folded and empty; a link whose address is long and unlike its
// name; a PDF and a link outside any folder, listed as rows beside the blocks;
// a note in the folded folder.
constexpr const char* ARVORE = R"({
  "pastas": [
    {"id": 1, "pai": null, "nome": "Casa"}, {"id": 2, "pai": 1, "nome": "Jardinagem"},
    {"id": 3, "pai": 1, "nome": "Reforma"}, {"id": 4, "nome": "Vazia"}, {"id": 5, "nome": "Viagens"}],
  "itens": [
    {"id": "l1", "t": "link", "nome": "Adubação orgânica em 10 minutos",
     "url": "https://blog.horta.exemplo/adubacao-organica-117"},
    {"id": "p2", "t": "pdf", "nome": "Comprovante de matrícula.pdf", "tam": 1572864, "d": "2024-01-02"},
    {"id": "l3", "t": "link", "nome": "Poda de inverno", "url": "https://blog.horta.exemplo/poda", "pasta": 2},
    {"id": "p4", "t": "pdf", "nome": "Orçamento.pdf", "tam": 204800, "d": "2024-02-11", "pasta": 3},
    {"id": "i5", "t": "img", "nome": "fachada.png", "tam": 204800, "d": "2024-02-12", "pasta": 3},
    {"id": "i6", "t": "img", "nome": "planta.png", "tam": 204800, "d": "2024-02-13", "pasta": 3},
    {"id": "l7", "t": "link", "nome": "Passagens", "url": "https://www.voos.exemplo/", "pasta": 5},
    {"id": "n8", "t": "nota", "nome": "Ideias", "pasta": 5}],
  "max_niveis": 3})";

// How many links the folder "Xadrez" holds: enough that the rows after it
// lie out of view, where the engine does not lay a tree row out.
constexpr int LINKS_LONGE = 30;

// ARVORE, with two folders after the others: "Xadrez" with its links, and
// "Zona" with one link, out of view below them.
Valor arvore() {
  auto a = Valor::parse(ARVORE);
  a["pastas"].push_back({{"id", 6}, {"pai", nullptr}, {"nome", "Xadrez"}});
  a["pastas"].push_back({{"id", 7}, {"pai", nullptr}, {"nome", "Zona"}});
  for (int k = 1; k <= LINKS_LONGE; ++k)
    a["itens"].push_back({{"id", "x" + std::to_string(k)},
                          {"t", "link"},
                          {"nome", "Abertura " + std::to_string(k)},
                          {"url", "https://xadrez.exemplo/" + std::to_string(k)},
                          {"pasta", 6}});
  a["itens"].push_back({{"id", "z1"},
                        {"t", "link"},
                        {"nome", "Última parada"},
                        {"url", "https://zona.exemplo/ultima"},
                        {"pasta", 7}});
  return a;
}

// The note, as the service gives it to be read or edited: long enough that
// heard whole it would drown its field's label.
Valor nota() {
  return {{"saida",
           {{"titulo", "Ideias"},
            {"conteudo",
             "# Ideias\n\n- Painel com métricas de uso\n- Exportar as pastas\n- Atalho para "
             "notas"},
            {"pasta", {{"id", 5}, {"nome", "Viagens"}}},
            {"link", nullptr}}}};
}

// The assistant's answer to any request: three links, as the rules find them.
constexpr const char* ACHADOS = R"({
  "saida": {"tipo": "favoritos", "titulo": "Achei 3", "itens": [
    {"id": 1, "titulo": "Loteria oficial", "url": "https://www.loterias.exemplo/megasena",
     "pasta": {"id": 3, "nome": "Jogos"}},
    {"id": 2, "titulo": "Docs", "url": "http://docs.exemplo.org/a", "pasta": null},
    {"id": 3, "titulo": "Passagens", "url": "https://www.voos.exemplo/", "pasta": null}]},
  "caminho": "direto", "ms": 3})";

// The answer to a request for "viagens": two other links.
constexpr const char* VIAGENS = R"({
  "saida": {"tipo": "favoritos", "titulo": "Achei 2", "itens": [
    {"id": 4, "titulo": "Hotel na praia", "url": "https://hoteis.exemplo/praia", "pasta": null},
    {"id": 5, "titulo": "Mapa da trilha", "url": "https://mapas.exemplo/trilha", "pasta": null}]},
  "caminho": "direto", "ms": 2})";

// The assistant's answer to "guarda": a link saved already, asked again.
constexpr const char* REPETIDO = R"({
  "saida": {"tipo": "confirmar", "pergunta": "Atenção: você já tem esse link. Adicionar Docs?",
            "perigo": false, "forte": false, "aviso": true, "sim": null, "pendente": 7},
  "caminho": "direto", "ms": 3})";

class NativoFalso : public shell::Despachante {
 public:
  void despachar(shell::Comando c, shell::Retorno r) override {
    if (c.nome == "arvore") return std::move(r).responder(arvore());
    if (c.nome == "abrir_nota") return std::move(r).responder(nota());
    if (c.nome == "precisa_ia") return std::move(r).responder(false);
    if (c.nome == "pedir") {
      const auto texto = c.args.value("texto", "");
      return std::move(r).responder(Valor::parse(texto == "viagens"  ? VIAGENS
                                                 : texto == "guarda" ? REPETIDO
                                                                     : ACHADOS));
    }
    if (c.nome != "estado_app") return std::move(r).responder(nullptr);
    std::move(r).responder(teste::estado_app_falso(true));
  }
};

// What the reader hears of this program now; null when it could not read it.
Valor ouvir() {
  struct Estado {
    bool pronto = false;
    std::string saida, erros;
  };
  // Shared with the completion, which may come after a wait that gave up.
  auto estado = std::make_shared<Estado>();
  const auto pid = std::to_string(getpid());
  GError* bruto = nullptr;
  const shell::Objeto<GSubprocess> leitor(
      g_subprocess_new(static_cast<GSubprocessFlags>(G_SUBPROCESS_FLAGS_STDOUT_PIPE |
                                                     G_SUBPROCESS_FLAGS_STDERR_PIPE),
                       &bruto, QUORVEL_LEITOR_ACESSIVEL, pid.c_str(), nullptr));
  const shell::Erro erro(bruto);
  if (erro) {
    ADD_FAILURE() << erro->message;
    return nullptr;
  }
  // The reader asks this process's own objects too: the main loop turns
  // while it reads, to answer.
  auto concluir = [estado](GObject* fonte, GAsyncResult* r) {
    char *saida = nullptr, *erros = nullptr;
    g_subprocess_communicate_utf8_finish(G_SUBPROCESS(fonte), r, &saida, &erros, nullptr);
    const shell::Texto s(saida), e(erros);
    estado->saida = s ? s.get() : "";
    estado->erros = e ? e.get() : "";
    estado->pronto = true;
  };
  g_subprocess_communicate_utf8_async(leitor.get(), nullptr, nullptr, shell::ao_concluir,
                                      shell::conclusao(std::move(concluir)));
  if (!esperar([&] { return estado->pronto; }, std::chrono::seconds(30))) {
    g_subprocess_force_exit(leitor.get());
    ADD_FAILURE() << "o leitor não terminou";
    return nullptr;
  }
  if (g_subprocess_get_exit_status(leitor.get()) != 0) {
    ADD_FAILURE() << "o leitor falhou: " << estado->erros;
    return nullptr;
  }
  return Valor::parse(estado->saida);
}

// What a screen reader is told as it happens, from the moment this is made
// until it goes: the reader's event lines (see leitor_acessivel.cpp), each
// {"foco": object} or {"descendente": object, "de": object}.
class Eventos {
 public:
  Eventos() {
    const auto pid = std::to_string(getpid());
    GError* bruto = nullptr;
    leitor_.reset(g_subprocess_new(static_cast<GSubprocessFlags>(G_SUBPROCESS_FLAGS_STDIN_PIPE |
                                                                 G_SUBPROCESS_FLAGS_STDOUT_PIPE),
                                   &bruto, QUORVEL_LEITOR_ACESSIVEL, "--eventos", pid.c_str(),
                                   nullptr));
    const shell::Erro erro(bruto);
    if (erro) {
      ADD_FAILURE() << erro->message;
      return;
    }
    linhas_.reset(g_data_input_stream_new(g_subprocess_get_stdout_pipe(leitor_.get())));
    ler(linhas_.get(), estado_);
    // The main loop turns meanwhile: the reader asks this process's objects.
    EXPECT_TRUE(
        esperar([&] { return estado_->pronto || estado_->fim; }, std::chrono::seconds(30)) &&
        estado_->pronto)
        << "o leitor não começou a ouvir";
  }
  ~Eventos() {
    if (!leitor_) return;
    g_output_stream_close(g_subprocess_get_stdin_pipe(leitor_.get()), nullptr, nullptr);
    if (!esperar([&] { return estado_->fim; }, std::chrono::seconds(10)))
      g_subprocess_force_exit(leitor_.get());
  }
  Eventos(const Eventos&) = delete;
  Eventos& operator=(const Eventos&) = delete;

  // What was heard once `ok` holds of it, or after a while all that was.
  std::vector<Valor> ate(const std::function<bool(const std::vector<Valor>&)>& ok) const {
    esperar([&] { return ok(estado_->lidos); }, std::chrono::seconds(15));
    return estado_->lidos;
  }

 private:
  struct Estado {
    bool pronto = false, fim = false;
    std::vector<Valor> lidos;
  };
  // Line after line, until the reader ends; shared with the reads still pending.
  static void ler(GDataInputStream* linhas, std::shared_ptr<Estado> estado) {
    g_data_input_stream_read_line_async(
        linhas, G_PRIORITY_DEFAULT, nullptr, shell::ao_concluir,
        shell::conclusao([estado](GObject* fonte, GAsyncResult* r) {
          auto* linhas = G_DATA_INPUT_STREAM(fonte);
          const shell::Texto linha(
              g_data_input_stream_read_line_finish(linhas, r, nullptr, nullptr));
          if (!linha) {
            estado->fim = true;
            return;
          }
          if (std::string_view(linha.get()) == "pronto")
            estado->pronto = true;
          else
            estado->lidos.push_back(Valor::parse(linha.get()));
          ler(linhas, estado);
        }));
  }

  shell::Objeto<GSubprocess> leitor_;
  shell::Objeto<GDataInputStream> linhas_;
  std::shared_ptr<Estado> estado_ = std::make_shared<Estado>();
};

// What the live regions said, in order, as "politeness: text".
std::vector<std::string> anuncios(const std::vector<Valor>& lidos) {
  std::vector<std::string> ditos;
  for (const auto& e : lidos)
    if (e.contains("anuncio")) ditos.push_back(e.value("vivo", "") + ": " + e.value("anuncio", ""));
  return ditos;
}

// An object of an event as "role: name", or "(defunto)" for one that was gone.
std::string lido(const Valor& objeto) {
  if (objeto.value("defunto", false)) return "(defunto)";
  return objeto.value("papel", "") + ": " + objeto.value("nome", "");
}

using Condicao = std::function<bool(const Valor&)>;

// The first object under `no` (itself included), depth first, that meets `ok`.
const Valor* achar(const Valor& no, const Condicao& ok) {
  if (ok(no)) return &no;
  if (no.contains("filhos"))
    for (const auto& filho : no["filhos"])
      if (const auto* achado = achar(filho, ok)) return achado;
  return nullptr;
}

// Every object under `no` that meets `ok`, in reading order.
void juntar(const Valor& no, const Condicao& ok, std::vector<const Valor*>& achados) {
  if (ok(no)) achados.push_back(&no);
  if (no.contains("filhos"))
    for (const auto& filho : no["filhos"]) juntar(filho, ok, achados);
}

Condicao de_papel(std::string papel) {
  return [papel = std::move(papel)](const Valor& no) { return no.value("papel", "") == papel; };
}

bool tem(const Valor& no, std::string_view estado) {
  const auto& estados = no.value("estados", Valor::array());
  return std::find(estados.begin(), estados.end(), estado) != estados.end();
}

// The names of the push buttons, in reading order.
std::vector<std::string> botoes(const Valor& raiz) {
  std::vector<const Valor*> achados;
  juntar(raiz, de_papel("push button"), achados);
  std::vector<std::string> nomes;
  for (const auto* b : achados) nomes.push_back((*b)["nome"]);
  return nomes;
}

// A tree's rows as heard: indented two spaces for each level below the
// first ("?" for a row heard without its level), role and name, and ▾ or ▸
// for a folder heard as open or folded.
std::vector<std::string> linhas(const Valor& arvore) {
  std::vector<std::string> lidas;
  for (const auto& linha : arvore.value("filhos", Valor::array())) {
    const int nivel = linha.value("nivel", 0);
    std::string lida = nivel > 0 ? std::string(2 * (nivel - 1), ' ') : std::string("? ");
    lida += linha.value("papel", "") + ": " + linha.value("nome", "");
    if (tem(linha, "expandable")) lida += tem(linha, "expanded") ? " ▾" : " ▸";
    lidas.push_back(std::move(lida));
  }
  return lidas;
}

// The objects heard as focused (the document's frames among them), as "role: name".
std::vector<std::string> focados(const Valor& raiz) {
  std::vector<const Valor*> achados;
  juntar(
      raiz, [](const Valor& no) { return tem(no, "focused"); }, achados);
  std::vector<std::string> lidos;
  for (const auto* no : achados)
    lidos.push_back(no->value("papel", "") + ": " + no->value("nome", ""));
  return lidos;
}

Condicao com_foco_em(std::string objeto) {
  return [objeto = std::move(objeto)](const Valor& raiz) {
    const auto lidos = focados(raiz);
    return std::find(lidos.begin(), lidos.end(), objeto) != lidos.end();
  };
}

class LeitorDeTela : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    manifesto_ =
        std::make_unique<contexto::Manifesto>(contexto::manifesto(&contexto::tabela_ativos()));
    nativo_ = std::make_unique<NativoFalso>();
    auto criado = shell::Shell::criar(manifesto_->shell, *nativo_);
    ASSERT_TRUE(criado.has_value()) << criado.error();
    shell_ = std::move(*criado);
    shell_->mostrar();
    EXPECT_TRUE(esperar_carga(shell_->vista(), [] {
      webkit_web_view_load_uri(shell_->vista(), (shell_->origem() + "/").c_str());
    }));
  }
  static void TearDownTestSuite() {
    shell_.reset();
    nativo_.reset();
    manifesto_.reset();
  }

  static Valor pagina(const std::string& corpo) {
    return teste::js(shell_->vista(), std::string(teste::ATE) + corpo);
  }

  // The manual mode in Portuguese with these choices stored, loaded again,
  // its listing drawn and the window holding the keyboard.
  static void abrir_com(
      std::initializer_list<std::pair<std::string_view, std::string_view>> escolhas) {
    std::string corpo =
        "localStorage.clear(); localStorage.setItem('quorvel.idioma', 'pt');"
        "localStorage.setItem('quorvel.modo', 'manual');";
    for (const auto& [chave, valor] : escolhas)
      corpo += "localStorage.setItem('quorvel." + std::string(chave) + "', '" + std::string(valor) +
               "');";
    pagina(corpo + "return null;");
    ASSERT_TRUE(esperar_carga(shell_->vista(), [] { webkit_web_view_reload(shell_->vista()); }));
    pagina(R"(await ate(() => document.querySelector("#mn-corpo .px-acs")); return null;)");
    shell_->mostrar();
    ASSERT_TRUE(esperar([] { return pagina("return document.hasFocus();").get<bool>(); }));
  }

  // What the reader hears once `pronto` holds of it (the engine tells the
  // bus of a change a little after the page makes it), or after a while the
  // last it heard.
  static Valor ouvir_ate(const Condicao& pronto) {
    Valor ouvido;
    esperar(
        [&] {
          ouvido = ouvir();
          return ouvido.is_null() || pronto(ouvido);
        },
        std::chrono::seconds(15));
    return ouvido;
  }

  static inline std::unique_ptr<contexto::Manifesto> manifesto_;
  static inline std::unique_ptr<NativoFalso> nativo_;
  static inline std::unique_ptr<shell::Shell> shell_;
};

TEST_F(LeitorDeTela, AArvoreEOuvidaComoArvoreComCadaLinhaPeloNome) {
  abrir_com({{"modo_pastas", "arvore"}, {"arvore_fechadas", "[5]"}});
  const auto ouvido =
      ouvir_ate([](const Valor& raiz) { return achar(raiz, de_papel("tree")) != nullptr; });
  const auto* arvore = achar(ouvido, de_papel("tree"));
  ASSERT_NE(arvore, nullptr) << "nenhuma árvore; os botões ouvidos: "
                             << testing::PrintToString(botoes(ouvido));
  // Every row a tree item right under the tree, named by its name alone (a
  // link not by its address), folders with something in them open or folded
  // as shown, an empty one neither, each at its depth.
  // Rows out of view too: a folder's name was once heard there as its
  // options button's label.
  std::vector<std::string> esperadas{
      "tree item: Casa ▾",
      "  tree item: Jardinagem ▾",
      "    tree item: Poda de inverno",
      "  tree item: Reforma ▾",
      "    tree item: Orçamento.pdf",
      "    tree item: fachada.png",
      "    tree item: planta.png",
      "tree item: Vazia",
      "tree item: Viagens ▸",
      "tree item: Xadrez ▾",
  };
  for (int k = 1; k <= LINKS_LONGE; ++k)
    esperadas.push_back("  tree item: Abertura " + std::to_string(k));
  esperadas.insert(esperadas.end(), {"tree item: Zona ▾", "  tree item: Última parada",
                                     "tree item: Adubação orgânica em 10 minutos",
                                     "tree item: Comprovante de matrícula.pdf"});
  EXPECT_EQ(linhas(*arvore), esperadas);
  EXPECT_EQ(pagina(R"(
    const zona = document.querySelector('[data-chave="pa:7"]').getBoundingClientRect();
    return zona.top > document.querySelector("#mn-corpo").getBoundingClientRect().bottom;)"),
            true)
      << "a pasta Zona está à vista: a árvore não passa da vista";

  // ↓ from the search field focuses the first row, which shows its options
  // button, heard by its label; Tab focuses the button.
  pagina(R"(document.querySelector("#pedido").focus(); return null;)");
  teste::tecla_real(GDK_KEY_Down);
  const auto ouvido_na_linha = ouvir_ate(com_foco_em("tree item: Casa"));
  EXPECT_THAT(focados(ouvido_na_linha), Contains("tree item: Casa"));
  const auto* casa = achar(ouvido_na_linha, [](const Valor& no) {
    return no.value("papel", "") == "tree item" && tem(no, "focused");
  });
  ASSERT_NE(casa, nullptr);
  const auto* mais = achar(*casa, de_papel("push button"));
  ASSERT_NE(mais, nullptr) << casa->dump();
  EXPECT_EQ(mais->value("nome", ""), "Opções de Casa");

  teste::tecla_real(GDK_KEY_Tab);
  EXPECT_THAT(focados(ouvir_ate(com_foco_em("push button: Opções de Casa"))),
              Contains("push button: Opções de Casa"));
}

// A block's name, its count, its subfolders and its counts by kind; an item
// row's name and its meta line, without its thumbnail's letter or badge:
// each part heard apart, in either language.
TEST_F(LeitorDeTela, OsNomesDosBlocosEDasLinhasSeOuvemComoOOlhoOsLe) {
  abrir_com({{"modo_pastas", "blocos"}});
  struct Caso {
    const char* idioma;
    std::vector<std::string> nomes;
  };
  const Caso casos[] = {
      {"pt",
       {"Casa 4 Jardinagem Reforma 1 link 1 PDF 2 imagens",
        "Adubação orgânica em 10 minutos blog.horta.exemplo",
        "Comprovante de matrícula.pdf 1,5 MB · 02/01/2024"}},
      {"en",
       {"Casa 4 Jardinagem Reforma 1 link 1 PDF 2 images",
        "Adubação orgânica em 10 minutos blog.horta.exemplo",
        "Comprovante de matrícula.pdf 1.5 MB · 01/02/2024"}},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.idioma);
    pagina("definirIdioma('" + std::string(c.idioma) + "'); return null;");
    const auto todos_ouvidos = [&](const Valor& raiz) {
      const auto nomes = botoes(raiz);
      return std::all_of(c.nomes.begin(), c.nomes.end(), [&](const std::string& n) {
        return std::find(nomes.begin(), nomes.end(), n) != nomes.end();
      });
    };
    const auto nomes = botoes(ouvir_ate(todos_ouvidos));
    for (const auto& nome : c.nomes) EXPECT_THAT(nomes, Contains(nome));
  }
}

// A question is heard with what it asks, not by its title and the focused
// button alone, and its title without the prompt drawn before it: the
// sign-out's question and a question of the manual mode.
TEST_F(LeitorDeTela, UmaPerguntaSeOuveComOQuePergunta) {
  abrir_com({{"modo_pastas", "blocos"}});
  struct Caso {
    const char* qual;
    const char* abrir;
    const char* nome;
    const char* descricao;
    const char* fechar;
  };
  const Caso casos[] = {
      {"a saída", R"(document.querySelector("#sair").click();)", "Sair da conta",
       "Sair da conta ana?", R"(document.querySelector("#sair-nao").click();)"},
      {"excluir uma pasta",
       R"(document.querySelector('[data-chave="lugar:px:4"] .px-mais').click();
          await ate(() => document.querySelector(".px-ctx"));
          [...document.querySelectorAll(".px-ctx button")]
            .find((b) => b.textContent === "Excluir pasta").click();)",
       "Excluir", "Excluir a pasta \"Vazia\"?",
       R"(document.querySelector("#mn-modal .mn-botoes button").click();)"},
  };
  const auto de_dialogo = [](const Valor& no) { return no.value("papel", "") == "dialog"; };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.qual);
    pagina(std::string(c.abrir) + "return null;");
    const auto ouvido = ouvir_ate([&](const Valor& raiz) {
      const auto* d = achar(raiz, de_dialogo);
      return d && d->contains("descricao");
    });
    const auto* dialogo = achar(ouvido, de_dialogo);
    ASSERT_NE(dialogo, nullptr);
    EXPECT_EQ(dialogo->value("nome", ""), c.nome);
    EXPECT_THAT(dialogo->value("descricao", ""), testing::StartsWith(c.descricao));
    pagina(std::string(c.fechar) + "return null;");
  }
}

// The note editor's fields are heard by their labels alone, in either
// language: a label around its field gave the field the label and its whole
// content as its name, and a note was heard twice.
TEST_F(LeitorDeTela, OsCamposDoEditorDeNotaSeOuvemPeloRotulo) {
  abrir_com({{"modo_pastas", "arvore"}});
  struct Caso {
    const char* idioma;
    std::vector<std::string> campos;
  };
  // Named as the labels are drawn, in capitals.
  const Caso casos[] = {
      {"pt",
       {"entry: TÍTULO", "combo box: PASTA", "entry: OU PASTA NOVA",
        "entry: TEXTO · CTRL+ENTER SALVA"}},
      {"en",
       {"entry: TITLE", "combo box: FOLDER", "entry: OR NEW FOLDER",
        "entry: TEXT · CTRL+ENTER SAVES"}},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.idioma);
    pagina("definirIdioma('" + std::string(c.idioma) + R"(');
      document.querySelector('[data-chave="it:n8"]').click();
      await ate(() => document.querySelector("#mn-modal .mn-nota-corpo"));
      document.querySelector("#mn-modal .mn-bt-cheio").click();
      await ate(() => document.querySelector("#mn-modal textarea"));
      return null;)");
    const auto campos = [](const Valor& raiz) {
      std::vector<std::string> lidos;
      const auto* dialogo = achar(raiz, de_papel("dialog"));
      if (!dialogo) return lidos;
      std::vector<const Valor*> achados;
      juntar(
          *dialogo,
          [](const Valor& no) {
            return tem(no, "editable") || no.value("papel", "") == "combo box";
          },
          achados);
      for (const auto* no : achados)
        lidos.push_back(no->value("papel", "") + ": " + no->value("nome", ""));
      return lidos;
    };
    EXPECT_EQ(campos(ouvir_ate([&](const Valor& raiz) { return campos(raiz) == c.campos; })),
              c.campos);
    pagina(R"(document.querySelector("#mn-modal .mn-x").click(); return null;)");
  }
}

// In the assistant's list the arrows move the selection while the focus
// stays in the request field: each move is heard as a screen reader that
// follows the focus hears it, on the row the field points at, which the
// engine then holds as focused in the field's place; the row named as the
// eye reads it.
TEST_F(LeitorDeTela, CadaSetaNaListaDoAssistenteSeOuveNaLinhaEscolhida) {
  abrir_com({{"modo_pastas", "blocos"}});
  pagina(R"(alternarModo();
    document.querySelector("#pedido").value = "loteria";
    return null;)");
  teste::tecla_real(GDK_KEY_Return);
  pagina(R"(await ate(() => document.querySelectorAll("#lista li").length === 3); return null;)");
  const std::pair<unsigned, const char*> passos[] = {
      {0, "Loteria oficial loterias.exemplo · Jogos"},
      {GDK_KEY_Down, "Docs docs.exemplo.org"},
      {GDK_KEY_Down, "Passagens voos.exemplo"},
      {GDK_KEY_Up, "Docs docs.exemplo.org"},
  };
  for (const auto& [tecla, nome] : passos) {
    SCOPED_TRACE(nome);
    if (tecla) teste::tecla_real(tecla);
    const auto esperado = std::string("list item: ") + nome;
    EXPECT_THAT(focados(ouvir_ate(com_foco_em(esperado))), Contains(esperado));
  }
}

// After the window hides and shows again, the control that holds the keys is
// heard, on either screen and with a question open: the engine tells of a
// focus that moves, and a focus kept across the hide was heard only as the
// bare view taking it. A show as the program makes it: the window presented,
// then the page told. The control is the last focus heard of the show, after
// the bare view's, so a screen reader that takes the latest focus for where
// the person is leaves them there. The program's process tells of the view,
// the engine's of the page: shows in a loop, as the order of the two once
// changed from show to show, the bare view last in some of them.
TEST_F(LeitorDeTela, AoMostrarAJanelaOControleComOFocoSeOuve) {
  abrir_com({{"modo_pastas", "blocos"}});
  struct Caso {
    const char* onde;
    const char* preparar;
    const char* ouvido;
    const char* desfazer;
  };
  const Caso casos[] = {
      {"o campo do modo manual", "", "entry: >", ""},
      {"o campo do assistente", "alternarModo();", "combo box: >", "alternarModo();"},
      {"a pergunta de saída", R"(document.querySelector("#sair").click();)",
       "push button: Cancelar", R"(document.querySelector("#sair-nao").click();)"},
      {"a tela da chave", R"(document.querySelector("#trocar-chave").click();)",
       "password text: Chave de API", R"(document.querySelector("#cancelar-chave").click();)"},
  };
  constexpr int VOLTAS = 3;
  // The window's own web view as a screen reader hears it: an object with no name.
  const std::string vista = "filler: ";
  auto* janela = GTK_WIDGET(shell_->janela());
  // As a screen reader has it: the window read once.
  ASSERT_FALSE(ouvir().is_null());
  for (int volta = 1; volta <= VOLTAS; ++volta)
    for (const auto& c : casos) {
      SCOPED_TRACE(std::to_string(volta) + "ª volta, " + c.onde);
      pagina(std::string(c.preparar) + "return null;");
      gtk_widget_hide(janela);
      ASSERT_TRUE(esperar([&] { return !pagina("return document.hasFocus();").get<bool>(); }));
      // As a person's show comes, long after the hide: the toolkit, which
      // tells a screen reader of a focus from idles, done with the hide's.
      bool assentou = false;
      const auto assentar = shell::quando_ocioso(G_PRIORITY_LOW, [&] { assentou = true; });
      ASSERT_TRUE(esperar([&] { return assentou; }));
      // The focus events of this show, as "role: name". Heard only around
      // the show: a reader that listened through the page's switches of mode
      // saw the engine's process end under its questions now and then.
      const auto focos = [&] {
        const Eventos eventos;
        shell_->mostrar();
        shell_->emitir("janela-aberta");
        const auto focos_em = [](const std::vector<Valor>& lidos) {
          std::vector<std::string> focos;
          for (const auto& e : lidos)
            if (e.contains("foco")) focos.push_back(lido(e["foco"]));
          return focos;
        };
        // Once the view's focus is heard, what a screen reader says last is
        // where it leaves the person.
        return focos_em(eventos.ate([&](const std::vector<Valor>& lidos) {
          const auto focos = focos_em(lidos);
          return std::ranges::count(focos, vista) > 0 && focos.back() == c.ouvido;
        }));
      }();
      ASSERT_THAT(focos, Contains(vista));
      // One show heard on an unnamed object is enough to tell: the loop stops there.
      ASSERT_EQ(focos.back(), c.ouvido) << testing::PrintToString(focos);
      pagina(std::string(c.desfazer) + "return null;");
    }
}

// Each list that arrives is heard on its first row, ringed as it comes: a
// new list, one that puts other rows in the same place, and the same list
// again. A row ringed just after it was made was heard as a row already gone,
// and a list whose first row took the place of the last list's was not heard.
TEST_F(LeitorDeTela, CadaListaQueChegaSeOuveNaPrimeiraLinha) {
  abrir_com({{"modo_pastas", "blocos"}});
  pagina("alternarModo(); return null;");
  // As a screen reader has it: the window read once.
  ASSERT_FALSE(ouvir().is_null());
  const Eventos eventos;
  const std::pair<const char*, const char*> passos[] = {
      {"loteria", "list item: Loteria oficial loterias.exemplo · Jogos"},
      {nullptr, "list item: Docs docs.exemplo.org"},
      {"viagens", "list item: Hotel na praia hoteis.exemplo"},
      {"loteria", "list item: Loteria oficial loterias.exemplo · Jogos"},
      {"loteria", "list item: Loteria oficial loterias.exemplo · Jogos"},
  };
  std::size_t vistos = 0;
  std::string anterior;
  for (const auto& [pedido, ouvido] : passos) {
    SCOPED_TRACE(pedido ? pedido : "↓");
    if (pedido) {
      pagina(std::string("document.querySelector('#pedido').value = '") + pedido +
             "'; return null;");
      teste::tecla_real(GDK_KEY_Return);
    } else {
      teste::tecla_real(GDK_KEY_Down);
    }
    // What was heard of the list since the last step: the step's row, and at
    // most the last step's again, told twice.
    const auto desde = [&](const std::vector<Valor>& lidos) {
      std::vector<std::string> novos;
      for (std::size_t k = vistos; k < lidos.size(); ++k)
        if (lidos[k].contains("descendente")) novos.push_back(lido(lidos[k]["descendente"]));
      return novos;
    };
    const auto lidos = eventos.ate([&](const std::vector<Valor>& lidos) {
      return std::ranges::count(desde(lidos), std::string(ouvido)) > 0;
    });
    const auto novos = desde(lidos);
    EXPECT_THAT(novos, Contains(ouvido));
    for (const auto& novo : novos) EXPECT_TRUE(novo == ouvido || novo == anterior) << novo;
    vistos = lidos.size();
    anterior = ouvido;
  }
}

// The assistant's question is heard as it shows, while the focus stays in
// the request field, where she may go on typing, and the field is described
// by it meanwhile. What Enter does is heard again when it changes as she
// types, and only then. Each is said once: the engine tells of a shown
// block as one addition for each of its parts, which a screen reader would
// read out one after the other.
TEST_F(LeitorDeTela, APerguntaDoAssistenteSeOuveAoAparecerComOFocoNoCampo) {
  abrir_com({{"modo_pastas", "blocos"}});
  pagina("alternarModo(); return null;");
  // As a screen reader has it: the window read once.
  ASSERT_FALSE(ouvir().is_null());
  const Eventos eventos;
  const auto quando_diz = [&](const std::string& trecho) {
    return eventos.ate([&](const std::vector<Valor>& lidos) {
      return std::ranges::any_of(anuncios(lidos), [&](const std::string& dito) {
        return dito.find(trecho) != std::string::npos;
      });
    });
  };
  const std::string pergunta = "Atenção: você já tem esse link. Adicionar Docs?";
  pagina("document.querySelector('#pedido').value = 'guarda'; return null;");
  teste::tecla_real(GDK_KEY_Return);
  quando_diz(pergunta);

  const auto campo = [](const Valor& raiz) {
    return achar(raiz, [](const Valor& no) {
      return no.value("papel", "") == "combo box" && tem(no, "focused");
    });
  };
  const auto ouvido = ouvir_ate([&](const Valor& raiz) { return campo(raiz) != nullptr; });
  const auto* focado = campo(ouvido);
  ASSERT_NE(focado, nullptr) << testing::PrintToString(focados(ouvido));
  EXPECT_EQ(focado->value("descricao", ""), pergunta + " Enter Sim · Esc Não");

  // Her first key for her next request changes what Enter does; the next
  // ones change nothing until she empties the field.
  teste::tecla_real(GDK_KEY_p);
  teste::tecla_real(GDK_KEY_a);
  teste::tecla_real(GDK_KEY_a, {GDK_KEY_Control_L});
  teste::tecla_real(GDK_KEY_BackSpace);
  EXPECT_THAT(anuncios(quando_diz("digitar")),
              testing::ElementsAre("assertive: " + pergunta + " Enter Sim · Esc Não",
                                   "assertive: Enter envia o que você digitou · Esc Não",
                                   "assertive: Enter envia o que você digitar · Esc Não"));
  teste::tecla_real(GDK_KEY_Escape);
}
}  // namespace
}  // namespace quorvel::web
