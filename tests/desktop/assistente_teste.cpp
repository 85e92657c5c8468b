// The assistant commands, called as the dispatcher calls them, against the
// service stand-in and, where the model is needed, the model-server stand-in.
#include "tests/desktop/com_programa.hpp"

#include "core/api/favoritos.hpp"
#include "core/api/notas.hpp"
#include "desktop/arquivos_notas.hpp"
#include "desktop/assistente.hpp"
#include "desktop/comandos.hpp"
#include "desktop/conexao.hpp"
#include "desktop/pastas.hpp"
#include "desktop/pendente.hpp"
#include "quorvel/configuracao.hpp"

#include <gtest/gtest.h>

#include <future>
#include <set>

namespace quorvel::desktop {
namespace {

using namespace std::chrono_literals;
using json::Valor;

class Assistente : public teste::ComPrograma {
 protected:
  // The reply, or the refusal's text as {"erro": text}.
  static Valor resultado(const shell::Resultado& r) {
    if (!r) return Valor{{"erro", r.error()}};
    return *r;
  }
  static std::string erro(const shell::Resultado& r) { return r ? "(aceito)" : r.error(); }

  static assistente::Manual op(const std::string& texto) {
    auto lido = assistente::Manual::ler(Valor::parse(texto));
    if (!lido) throw std::runtime_error(lido.error());
    return std::move(*lido);
  }

  api::ApiQuorvel api() { return (*estado_->assistente.travar())->api; }

  // Sets the clipboard's text on this thread, the GUI thread.
  static void copiar_texto(const std::string& texto) {
    gtk_clipboard_set_text(gtk_clipboard_get(GDK_SELECTION_CLIPBOARD), texto.data(),
                           static_cast<gint>(texto.size()));
  }

  // The number that the question of `p` carries.
  std::uint64_t pendente(Pendente p) { return estado_->pendente.gravar(std::move(p)); }
};

// A request the rules answer goes straight to the assistant and never starts
// the engine; without a connection, nothing else happens.
TEST_F(Assistente, PedidoRoteadoSemMotor) {
  EXPECT_EQ(erro(fundo([&] { return pedir(*app_, "https://example.org/a"); })),
            "Conecte sua chave primeiro.");
  conectar();
  const auto r = resultado(fundo([&] { return pedir(*app_, "Lista as Pastas"); }));
  ASSERT_FALSE(r.contains("erro")) << r.dump();
  EXPECT_EQ(r["saida"]["tipo"], "pastas");
  EXPECT_EQ(r["caminho"], "direto");
  EXPECT_TRUE(r["ms"].is_number_unsigned());
  EXPECT_EQ(json::texto(r).rfind(R"({"saida":{"tipo":"pastas","itens":[)", 0), 0u);
  teste::girar(200ms);
  EXPECT_EQ(status(0), (std::vector<std::string>{}));
  EXPECT_FALSE(estado_->motor.cliente());
}

// A request no rule knows starts the engine, goes to the model, and "ms" counts
// the engine's start too. A confirmed write then warms the engine up.
TEST_F(Assistente, PedidoPeloModelo) {
  if (!configuracao::com_ia) GTEST_SKIP();
  conectar();
  // Four refused health checks: the start takes a second at least.
  escrever_modelo(
      {{"carregando", 4},
       {"respostas", {{{"corpo", resposta_chat(R"({"acao":"criar_pasta","pasta":"Bolos"})")}}}}});
  const auto r = resultado(fundo([&] { return pedir(*app_, "receitas de bolo"); }));
  ASSERT_FALSE(r.contains("erro")) << r.dump();
  EXPECT_EQ(r["caminho"], "ia");
  EXPECT_GE(r["ms"].get<std::uint64_t>(), 1000u);
  EXPECT_EQ(r["saida"]["tipo"], "confirmar");
  EXPECT_EQ(status(2), (std::vector<std::string>{"carregando:", "pronta:"}));
  // The warm-up, then the request with the typed text.
  const auto pedido = Valor::parse(modelo_.ler("pedido-2.json")["corpo"].get<std::string>());
  EXPECT_EQ(pedido["messages"][1]["content"], "receitas de bolo");

  const auto feito = fundo([&] { return confirmar(*app_); });
  ASSERT_TRUE(feito) << feito.error();
  EXPECT_EQ(*feito, "Pasta criada: Bolos");
  ASSERT_TRUE(esperar_ate([&] { return modelo_.ler("pedido-3.json").is_object(); }));
  const auto aquecimento = Valor::parse(modelo_.ler("pedido-3.json")["corpo"].get<std::string>());
  EXPECT_EQ(aquecimento["messages"][1]["content"], "oi");
}

// A connection whose account request is still out while the engine becomes
// ready: the new assistant holds the engine's client all the same, and a
// request that needs the model reaches it (the path: "Trocar chave" shows the
// window, the show starts the engine, a key is pasted while it loads).
TEST_F(Assistente, ConexaoDuranteAPartidaRecebeOCliente) {
  if (!configuracao::com_ia) GTEST_SKIP();
  servico_ = std::make_unique<teste::ServicoFalso>();
  teste::Portao conta;
  servico_->roteirizar("GET", "/eu",
                       {.corpo = R"({"data":{"apelido":"ana","permissoes":["*"]}})",
                        .antes = [&] { conta.esperar(); }});
  auto conexao = std::async(std::launch::async, [&] {
    return conectar_api(*app_, api::ApiQuorvel::com_base(servico_->base(), "chave-de-teste"));
  });
  ASSERT_TRUE(conta.chegaram());
  ASSERT_TRUE(fundo([&] { return garantir_ia(*app_); }));
  EXPECT_EQ(status(2), (std::vector<std::string>{"carregando:", "pronta:"}));
  conta.abrir();
  const auto conectado = esperar_futuro(conexao);
  ASSERT_TRUE(conectado) << conectado.error();

  const auto r = resultado(fundo([&] { return pedir(*app_, "receitas de bolo"); }));
  ASSERT_FALSE(r.contains("erro")) << r.dump();
  EXPECT_EQ(r["caminho"], "ia");
  EXPECT_TRUE(modelo_.ler("pedido-1.json").is_object());
}

// Without the assistant edition the model is never reached: the refusal comes
// before the assistant is touched, and no status is sent.
TEST_F(Assistente, PedidoSemIaNaEdicaoSemIa) {
  if (configuracao::com_ia) GTEST_SKIP();
  EXPECT_EQ(erro(fundo([&] { return pedir(*app_, "receitas de bolo"); })), texto_sem_ia);
  teste::girar(300ms);
  EXPECT_EQ(status(0), (std::vector<std::string>{}));
}

TEST_F(Assistente, ExecutarSoLe) {
  conectar();
  pendente(CasosPendente::Escolher{acao::Acao::nova(acao::TipoAcao::excluir), {}});
  for (const char* tipo : {"adicionar", "mover", "renomear_favorito", "criar_pasta",
                           "renomear_pasta", "excluir", "excluir_pasta", "criar_nota",
                           "acrescentar_nota", "editar_nota", "renomear_nota", "excluir_nota"}) {
    auto acao = acao::Acao::ler(Valor{{"acao", tipo}});
    ASSERT_TRUE(acao);
    EXPECT_EQ(erro(executar(*app_, *acao)), "Ação não permitida.") << tipo;
  }
  EXPECT_TRUE(estado_->pendente.ler());  // left as it was

  const auto r = resultado(fundo([&] {
    return executar(*app_, *acao::Acao::ler(Valor{{"acao", "listar_notas"}}));
  }));
  EXPECT_EQ(r["saida"]["tipo"], "notas") << r.dump();
  EXPECT_EQ(r["caminho"], "direto");
  EXPECT_FALSE(estado_->pendente.ler());  // replaced by a reply with nothing to answer
}

// Staged writes of each kind the page asks about with care, carried out by
// `confirmar`; the pending write is gone after a confirmation, a cancel or a
// refusal of the service.
TEST_F(Assistente, ManualEConfirmar) {
  conectar();
  const auto link = api::favoritos(api(), {}, 1, 1)->first.at(0);
  const auto reunioes = *servico_->id_da_pasta("Reuniões");
  const auto ferramentas = *servico_->id_da_pasta("Ferramentas Dev");
  struct Caso {
    std::string op;
    std::string cuidado;  // perigo, forte, aviso, sim
    std::string mensagem;
  };
  const Caso casos[] = {
      {R"({"op":"criar_pasta","nome":"Bolos"})", "false,false,false,null", "Pasta criada: Bolos"},
      {R"({"op":"excluir_link","favorito":)" + json::texto(json::escrever(link)) + "}",
       "true,false,false,null", "Excluído: " + link.titulo},
      {R"({"op":"excluir_pasta_nota","pasta":)" + std::to_string(reunioes) + "}",
       "true,true,false,null", "Pasta de notas excluída: Reuniões (com "},
      {R"({"op":"criar_pacote","nome":"minhas-ferramentas","pasta":)" +
           std::to_string(ferramentas) + "}",
       R"(false,false,true,"Criar pacote")", "Pacote criado: marina_souza.minhas-ferramentas ("},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.op);
    const auto r = resultado(fundo([&] { return manual(*app_, op(c.op)); }));
    ASSERT_EQ(r["saida"]["tipo"], "confirmar") << r.dump();
    const auto& s = r["saida"];
    EXPECT_EQ(json::texto(s["perigo"]) + "," + json::texto(s["forte"]) + "," +
                  json::texto(s["aviso"]) + "," + json::texto(s["sim"]),
              c.cuidado);
    const auto feito = fundo([&] { return confirmar(*app_); });
    ASSERT_TRUE(feito) << feito.error();
    EXPECT_EQ(feito->get<std::string>().rfind(c.mensagem, 0), 0u) << feito->dump();
    EXPECT_EQ(erro(fundo([&] { return confirmar(*app_); })), "Nada para confirmar.");
  }

  ASSERT_TRUE(fundo([&] { return manual(*app_, op(R"({"op":"criar_pasta","nome":"X"})")); }));
  EXPECT_EQ(cancelar(*app_), Valor(nullptr));
  EXPECT_EQ(erro(fundo([&] { return confirmar(*app_); })), "Nada para confirmar.");

  // A pending choice is not a write: it is dropped too.
  pendente(CasosPendente::Escolher{acao::Acao::nova(acao::TipoAcao::excluir), {link}});
  EXPECT_EQ(erro(fundo([&] { return confirmar(*app_); })), "Nada para confirmar.");
  EXPECT_FALSE(estado_->pendente.ler());

  ASSERT_TRUE(fundo([&] { return manual(*app_, op(R"({"op":"criar_pasta","nome":"Y"})")); }));
  servico_->roteirizar("POST", "/pastas", teste::falhas::invalido("Já existe uma pasta assim."));
  EXPECT_NE(erro(fundo([&] { return confirmar(*app_); })).find("Já existe uma pasta assim."),
            std::string::npos);
  EXPECT_EQ(erro(fundo([&] { return confirmar(*app_); })), "Nada para confirmar.");
}

// An answer that names its question's number acts on that question's change
// only: a yes, a choice or a no to a question that another reply replaced
// meanwhile does nothing and leaves the change that replaced it, and the yes
// and the choice say so. An answer without a number takes what waits.
TEST_F(Assistente, RespostaSoDaSuaPergunta) {
  conectar();
  const auto numero = [](const Valor& r) { return r["saida"]["pendente"].get<std::uint64_t>(); };
  const auto perguntar = [&](const char* nome) {
    return resultado(fundo([&] {
      return manual(*app_, op(std::string(R"({"op":"criar_pasta","nome":")") + nome + "\"}"));
    }));
  };
  const auto a = numero(perguntar("Antiga"));
  const auto b = numero(perguntar("Nova"));
  EXPECT_NE(a, b);
  EXPECT_EQ(erro(fundo([&] { return confirmar(*app_, a); })), confirmacao_substituida);
  EXPECT_EQ(cancelar(*app_, a), Valor(nullptr));
  EXPECT_EQ(erro(fundo([&] { return escolher(*app_, 0, a); })), escolha_substituida);
  EXPECT_EQ(estado_->pendente.numero(), b);  // all three left the newer question's change
  EXPECT_EQ(fundo([&] { return confirmar(*app_, b); }), Valor("Pasta criada: Nova"));
  EXPECT_FALSE(servico_->id_da_pasta("Antiga"));
  // Its change carried out, a second yes to the same question finds nothing.
  EXPECT_EQ(erro(fundo([&] { return confirmar(*app_, b); })), confirmacao_substituida);

  // A choice replaced by a write; then the write's own no drops it.
  const auto links = api::favoritos(api(), {}, 2, 1)->first;
  const auto lista =
      pendente(CasosPendente::Escolher{acao::Acao::nova(acao::TipoAcao::excluir), links});
  const auto escrita = numero(perguntar("Outra"));
  EXPECT_EQ(erro(fundo([&] { return escolher(*app_, 0, lista); })), escolha_substituida);
  EXPECT_EQ(cancelar(*app_, escrita), Valor(nullptr));
  EXPECT_FALSE(estado_->pendente.ler());

  // The choice's own number goes on; a bare yes takes whatever waits.
  const auto escolha =
      pendente(CasosPendente::Escolher{acao::Acao::nova(acao::TipoAcao::excluir), links});
  const auto r = resultado(fundo([&] { return escolher(*app_, 1, escolha); }));
  ASSERT_EQ(r["saida"]["tipo"], "confirmar") << r.dump();
  EXPECT_NE(numero(r), escolha);
  EXPECT_EQ(fundo([&] { return confirmar(*app_); }), Valor("Excluído: " + links[1].titulo));
}

// The answers as the page sends them: by name, with their keys, through the
// program's dispatcher. A choice's row, the question's number and the
// connection are all whole numbers, so keys bound to one another's parameters
// would still decode; with a value of its own in each key, such a binding
// answers another row, or no question at all.
TEST_F(Assistente, RespostasPeloDespachante) {
  conectar();
  Comandos comandos;
  comandos.ligar(*app_);
  const auto pela_ponte = [&](const char* nome, Valor args) {
    std::promise<shell::Resultado> resposta;
    auto futuro = resposta.get_future();
    comandos.despachar(
        {.nome = nome, .args = std::move(args)},
        shell::Retorno([&](shell::Resultado r) { resposta.set_value(std::move(r)); }));
    return esperar_futuro(futuro);
  };
  const auto conexao = ler_estado_app(*estado_).conexao;
  ASSERT_TRUE(conexao);
  const auto links = api::favoritos(api(), {}, 2, 1)->first;
  ASSERT_EQ(links.size(), 2u);
  const auto criar = [&](const std::string& nome) {
    auto r = resultado(
        fundo([&] { return manual(*app_, op(R"({"op":"criar_pasta","nome":")" + nome + "\"}")); }));
    return r["saida"]["pendente"].get<std::uint64_t>();
  };
  struct Caso {
    const char* nome;
    Valor args;                                // besides "pendente" and "conexao"
    std::function<std::uint64_t()> perguntar;  // the number of the question it stages
    std::function<void(shell::Resultado)> conferir;
  };
  const Caso casos[] = {
      {"confirmar", Valor::object(), [&] { return criar("PelaPonte"); },
       [](shell::Resultado r) { EXPECT_EQ(resultado(r), Valor("Pasta criada: PelaPonte")); }},
      {"cancelar", Valor::object(), [&] { return criar("Cancelada"); },
       [&](shell::Resultado r) {
         EXPECT_EQ(resultado(r), Valor(nullptr));
         EXPECT_FALSE(estado_->pendente.ler());
       }},
      {"escolher",
       {{"indice", 1}},
       [&] {
         return pendente(CasosPendente::Escolher{acao::Acao::nova(acao::TipoAcao::excluir), links});
       },
       [&](shell::Resultado r) {
         ASSERT_TRUE(r) << r.error();
         const auto& saida = (*r)["saida"];
         ASSERT_EQ(saida["tipo"], "confirmar") << saida.dump();
         EXPECT_NE(saida["pergunta"].get<std::string>().find(links[1].titulo), std::string::npos)
             << saida.dump();
       }},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nome);
    auto args = c.args;
    args["pendente"] = c.perguntar();
    args["conexao"] = *conexao;
    std::set<std::uint64_t> valores;
    for (const auto& valor : args) valores.insert(valor.get<std::uint64_t>());
    ASSERT_EQ(valores.size(), args.size()) << "chaves com o mesmo valor: " << args.dump();
    c.conferir(pela_ponte(c.nome, args));
  }
}

// A call that names the connection it was asked on is carried out on that one
// only: once another connection is in place (the same key connected again
// counts as another), neither a staging nor an answer nor a direct write of
// the connection before stages, takes, drops or sends anything, and the
// change that the connection in place has waiting stays; on its own
// connection the same call goes through. Every direct write is among them, on
// the stand-in's own folders, link, note and package, so that on the other
// connection only the check of the connection keeps it from the service.
TEST_F(Assistente, ChamadaSoNaConexaoQueNomeia) {
  conectar();
  const auto conectar_de_novo = [&] {
    const auto r = fundo([&] {
      return conectar_api(*app_, api::ApiQuorvel::com_base(servico_->base(), "chave-de-teste"));
    });
    EXPECT_TRUE(r) << r.error();
    return ler_estado_app(*estado_).conexao;
  };
  const auto antes = conectar_de_novo();
  const auto criar = [&](const char* nome, ConexaoPedida conexao) {
    return fundo([&] {
      return manual(*app_, op(std::string(R"({"op":"criar_pasta","nome":")") + nome + "\"}"),
                    conexao);
    });
  };
  const auto da_antes = resultado(criar("DaAnterior", antes))["saida"]["pendente"];
  ASSERT_TRUE(da_antes.is_number_unsigned()) << da_antes.dump();
  const auto agora = conectar_de_novo();
  ASSERT_TRUE(antes && agora && *antes != *agora);
  const auto daqui = resultado(criar("DaAtual", agora))["saida"]["pendente"].get<std::uint64_t>();
  const auto nota = api::todas_notas(api())->at(0).id;
  const auto link = api::favoritos(api(), {}, 1, 1)->first.at(0).id;
  const auto viagens = *servico_->id_da_pasta("Viagens");
  const auto relatorio = *servico_->id_da_pasta("Relatório Anual");
  const auto receitas = *servico_->id_da_pasta("Receitas");
  const auto ferramentas = *servico_->id_da_pasta("Ferramentas Dev");
  servico_->servidor().limpar_pedidos();

  const CorpoBruto pdf{.bytes = "%PDF-1.4\n%%EOF\n",
                       .cabecalhos = {{"x-nome", "a.pdf"}, {"x-conexao", std::to_string(*antes)}}};
  const std::pair<const char*, std::function<shell::Resultado()>> chamadas[] = {
      {"manual", [&] { return criar("DaAnterior", antes); }},
      {"confirmar da pergunta anterior",
       [&] { return confirmar(*app_, da_antes.get<std::uint64_t>(), antes); }},
      {"confirmar com o número de agora", [&] { return confirmar(*app_, daqui, antes); }},
      {"escolher", [&] { return escolher(*app_, 0, daqui, antes); }},
      {"pedir", [&] { return pedir(*app_, "https://anterior.example/", antes); }},
      {"executar",
       [&] { return executar(*app_, acao::Acao::nova(acao::TipoAcao::listar_notas), antes); }},
      {"abrir_nota", [&] { return abrir_nota(*app_, nota, antes); }},
      {"enviar_pdf_nota", [&] { return enviar_pdf_nota(*app_, pdf); }},
  };
  using Escrita = std::function<shell::Resultado(ConexaoPedida)>;
  const std::pair<const char*, Escrita> escritas[] = {
      {"pasta_criar", [&](auto c) { return pasta_criar(*app_, "Direta", std::nullopt, c); }},
      {"pasta_renomear", [&](auto c) { return pasta_renomear(*app_, viagens, "Passeios", c); }},
      {"pasta_mover", [&](auto c) { return pasta_mover(*app_, relatorio, std::nullopt, c); }},
      {"pasta_excluir", [&](auto c) { return pasta_excluir(*app_, receitas, true, c); }},
      {"item_mover", [&](auto c) { return item_mover(*app_, "link", link, ferramentas, c); }},
      {"item_excluir", [&](auto c) { return item_excluir(*app_, "nota", nota, c); }},
      {"link_editar",
       [&](auto c) { return link_editar(*app_, link, "Editado", "https://exemplo.org/", c); }},
      {"pacote_criar",
       [&](auto c) { return pacote_criar(*app_, "da_conexao", "", ferramentas, false, false, c); }},
      {"pacote_carregar",
       [&](auto c) { return pacote_carregar(*app_, "quorvel.boas_vindas", "", c); }},
  };
  const auto recusada = [&](const char* nome, const std::function<shell::Resultado()>& chamar) {
    SCOPED_TRACE(nome);
    EXPECT_EQ(erro(fundo(chamar)), conexao_trocada);
    EXPECT_EQ(estado_->pendente.numero(), daqui);
    EXPECT_TRUE(servico_->servidor().pedidos().empty());
    servico_->servidor().limpar_pedidos();  // a call that sent is named alone
  };
  for (const auto& [nome, chamar] : chamadas) recusada(nome, chamar);
  for (const auto& escrita : escritas)
    recusada(escrita.first, [&] { return escrita.second(antes); });
  EXPECT_EQ(cancelar(*app_, daqui, antes), Valor(nullptr));
  EXPECT_EQ(estado_->pendente.numero(), daqui);
  EXPECT_TRUE(servico_->servidor().pedidos().empty());

  EXPECT_EQ(fundo([&] { return confirmar(*app_, daqui, agora); }), Valor("Pasta criada: DaAtual"));
  EXPECT_FALSE(servico_->id_da_pasta("DaAnterior"));
  for (const auto& escrita : escritas) {
    const auto feita = fundo([&] { return escrita.second(agora); });
    EXPECT_TRUE(feita) << escrita.first << ": " << feita.error();
  }
}

// A form that adds a link without an address takes the clipboard's text; with
// an empty clipboard the assistant asks for one.
TEST_F(Assistente, ManualComAreaDeTransferencia) {
  conectar();
  const auto adicionar = R"({"op":"adicionar_link","url":"  ","titulo":"Página","pasta":null})";
  copiar_texto("http://127.0.0.1:9/pagina");
  const auto r = resultado(fundo([&] { return manual(*app_, op(adicionar)); }));
  ASSERT_EQ(r["saida"]["tipo"], "confirmar") << r.dump();
  EXPECT_EQ(fundo([&] { return confirmar(*app_); }), Valor("Adicionado: Página"));

  copiar_texto("");
  const auto vazio = resultado(fundo([&] { return manual(*app_, op(adicionar)); }));
  EXPECT_EQ(vazio["saida"],
            Valor::parse(R"({"tipo":"mensagem","texto":"Copie um link e peça de novo."})"));
}

// The answer to a choice: a position inside the list goes on; one beyond it,
// or nothing pending, refuses, and the choice is gone either way.
TEST_F(Assistente, Escolher) {
  conectar();
  const auto links = api::favoritos(api(), {}, 2, 1)->first;
  ASSERT_EQ(links.size(), 2u);
  const auto excluir = acao::Acao::nova(acao::TipoAcao::excluir);

  pendente(CasosPendente::Escolher{excluir, links});
  EXPECT_EQ(erro(fundo([&] { return escolher(*app_, 2); })), "Nada para escolher.");
  EXPECT_EQ(erro(fundo([&] { return escolher(*app_, 0); })), "Nada para escolher.");

  pendente(CasosPendente::Escolher{excluir, links});
  const auto r = resultado(fundo([&] { return escolher(*app_, 1); }));
  ASSERT_EQ(r["saida"]["tipo"], "confirmar") << r.dump();
  EXPECT_TRUE(r["saida"]["perigo"].get<bool>());
  EXPECT_NE(r["saida"]["pergunta"].get<std::string>().find(links[1].titulo), std::string::npos);
  // A staged write is not a choice.
  EXPECT_EQ(erro(fundo([&] { return escolher(*app_, 0); })), "Nada para escolher.");

  const auto nota = api::todas_notas(api())->at(0);
  pendente(CasosPendente::EscolherNota{acao::Acao::nova(acao::TipoAcao::ver_nota), {nota}});
  const auto vista = resultado(fundo([&] { return escolher(*app_, 0); }));
  EXPECT_EQ(vista["saida"]["tipo"], "nota") << vista.dump();
  EXPECT_EQ(vista["saida"]["titulo"], nota.titulo);

  estado_->assistente.travar()->reset();
  pendente(CasosPendente::Escolher{excluir, links});
  EXPECT_EQ(erro(fundo([&] { return escolher(*app_, 0); })), "Conecte sua chave primeiro.");
  EXPECT_FALSE(estado_->pendente.ler());
}

// A note edit that needs the model waits for the engine with the assistant
// free; a reconnection meanwhile drops the choice instead of editing a note of
// the new account.
TEST_F(Assistente, EscolherAtravesDeUmaReconexao) {
  if (!configuracao::com_ia) GTEST_SKIP();
  conectar();
  const auto nota = api::todas_notas(api())->at(0);
  auto editar = acao::Acao::nova(acao::TipoAcao::editar_nota);
  editar.nota_instrucao = "reescreva tudo em tom formal";
  pendente(CasosPendente::EscolherNota{editar, {nota}});
  // A slow start: twenty refused health checks.
  escrever_modelo({{"carregando", 20}});
  auto escolha = std::async(std::launch::async, [&] { return escolher(*app_, 0); });
  EXPECT_EQ(status(1), (std::vector<std::string>{"carregando:"}));
  servico_->servidor().limpar_pedidos();
  const auto conectado = fundo([&] {
    return conectar_api(*app_, api::ApiQuorvel::com_base(servico_->base(), "chave-de-teste"));
  });
  ASSERT_TRUE(conectado) << conectado.error();
  EXPECT_EQ(erro(esperar_futuro(escolha)), "Nada para escolher.");
  for (const auto& p : servico_->servidor().pedidos()) EXPECT_EQ(p.metodo, "GET") << p.caminho;
}

// A note opened while a question waits replaces it; a note that is not there
// leaves it.
TEST_F(Assistente, AbrirNota) {
  conectar();
  ASSERT_TRUE(fundo([&] { return manual(*app_, op(R"({"op":"criar_pasta","nome":"Z"})")); }));
  EXPECT_EQ(erro(fundo([&] { return abrir_nota(*app_, 999999); })).empty(), false);
  EXPECT_TRUE(estado_->pendente.ler());

  const auto nota = api::todas_notas(api())->at(0);
  const auto r = resultado(fundo([&] { return abrir_nota(*app_, nota.id); }));
  ASSERT_EQ(r["saida"]["tipo"], "nota") << r.dump();
  EXPECT_EQ(r["saida"]["titulo"], nota.titulo);
  EXPECT_EQ(r["caminho"], "direto");
  EXPECT_EQ(erro(fundo([&] { return confirmar(*app_); })), "Nada para confirmar.");
}

TEST_F(Assistente, PrecisaIa) {
  const std::pair<std::string, bool> casos[] = {
      {"https://example.org/a", false}, {"example.org", false},     {"Lista as Pastas", false},
      {"bolo cenoura", false},          {"receitas de bolo", true}, {"salva example.org", true},
      {"Receitas da Vovó", true},
  };
  for (const auto& [texto, precisa] : casos)
    EXPECT_EQ(precisa_ia(*app_, texto), Valor(precisa)) << texto;
  EXPECT_EQ(status(0), (std::vector<std::string>{}));
}

}  // namespace
}  // namespace quorvel::desktop
