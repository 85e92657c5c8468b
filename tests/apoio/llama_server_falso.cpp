// Stands in for the model server in the tests: a program named llama-server that
// takes the real one's command line and key, and behaves as the "model file"
// tells it (a JSON script):
//   "pasta":        folder where it writes inicio.json (its pid, arguments, environment
//                   and open descriptors) and pedido-N.json (each chat request, raw)
//   "sair":         exit at once with this status, before serving anything
//   "carregando":   how many /health requests get 503 before the first 200
//   "nunca_pronto": /health always answers 503
//   "respostas":    the chat answers in order ({"status", "corpo"}); the last repeats
//   "impostor":     another process (a child of this one, sharing none of its
//                   descriptors) takes the port first and answers every request
//                   with 200, writing the Authorization headers it was sent to
//                   impostor.json; it gives the port up after "impostor_ms"
//                   milliseconds (never without it), and only then does this one listen
#include <dirent.h>
#include <signal.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <httplib.h>
#include <nlohmann/json.hpp>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

using Json = nlohmann::ordered_json;

std::vector<int> descritores_abertos() {
  std::vector<int> fds;
  DIR* d = opendir("/proc/self/fd");
  if (!d) return fds;
  while (dirent* e = readdir(d)) {
    if (e->d_name[0] == '.') continue;
    int fd = std::atoi(e->d_name);
    if (fd != dirfd(d)) fds.push_back(fd);
  }
  closedir(d);
  return fds;
}

std::string alvo(int fd) {
  std::error_code ec;
  return std::filesystem::read_symlink("/proc/self/fd/" + std::to_string(fd), ec).string();
}

void gravar(const std::string& caminho, const Json& valor) {
  std::ofstream(caminho + ".tmp") << valor.dump();
  std::filesystem::rename(caminho + ".tmp", caminho);
}

bool numero(const std::string& s) {
  return !s.empty() && s.find_first_not_of("0123456789") == std::string::npos;
}

// The real server's command line, in its order; nothing else is accepted.
bool argumentos_validos(const std::vector<std::string>& a) {
  if (a.size() != 14 && a.size() != 16) return false;
  bool base = a[1] == "--model" && a[3] == "--host" && a[4] == "127.0.0.1" && a[5] == "--port" &&
              numero(a[6]) && a[7] == "--ctx-size" && numero(a[8]) && a[9] == "--parallel" &&
              a[10] == "1" && a[11] == "--reasoning" && a[12] == "off" && a[13] == "--no-webui";
  return base && (a.size() == 14 || (a[14] == "--threads" && numero(a[15])));
}

// In the impostor's own process: serves the port until `ms` pass (forever when
// negative), then ends. Returns only in the process that called it, once the
// impostor listens.
bool lancar_impostor(const std::string& host, int porta, const std::string& pasta, int ms) {
  int tubo[2];
  if (::pipe(tubo) != 0) return false;
  pid_t pid = ::fork();
  if (pid < 0) return false;
  if (pid > 0) {
    ::close(tubo[1]);
    char um = 0;
    bool ouvindo = ::read(tubo[0], &um, 1) == 1;
    ::close(tubo[0]);
    return ouvindo;
  }
  ::prctl(PR_SET_PDEATHSIG, SIGKILL);
  ::close(tubo[0]);
  httplib::Server impostor;
  std::mutex trava;
  Json recebidas = Json::array();
  impostor.Get(".*", [&](const httplib::Request& req, httplib::Response& res) {
    std::lock_guard g(trava);
    recebidas.push_back(req.get_header_value("Authorization"));
    if (!pasta.empty()) gravar(pasta + "/impostor.json", recebidas);
    res.set_content(R"({"status":"ok"})", "application/json");
  });
  if (!impostor.bind_to_port(host, porta)) ::_exit(6);
  char um = 1;
  [[maybe_unused]] auto n = ::write(tubo[1], &um, 1);
  ::close(tubo[1]);
  std::thread fim;
  if (ms >= 0)
    fim = std::thread([&] {
      std::this_thread::sleep_for(std::chrono::milliseconds(ms));
      impostor.stop();
    });
  impostor.listen_after_bind();
  if (fim.joinable()) fim.join();
  ::_exit(0);
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args(argv, argv + argc);
  const char* chave_ambiente = std::getenv("LLAMA_API_KEY");
  const char* ld = std::getenv("LD_LIBRARY_PATH");

  Json roteiro = Json::object();
  if (argc > 2) {
    std::ifstream arquivo(args[2]);
    roteiro = Json::parse(arquivo, nullptr, false);
    if (roteiro.is_discarded()) return 4;
  }
  std::string pasta = roteiro.value("pasta", std::string());
  if (!pasta.empty()) {
    Json padroes = Json::array();
    for (int fd = 0; fd < 3; ++fd) padroes.push_back(alvo(fd));
    gravar(pasta + "/inicio.json",
           {{"pid", getpid()},
            {"argumentos", args},
            {"LLAMA_API_KEY", chave_ambiente ? Json(chave_ambiente) : Json()},
            {"LD_LIBRARY_PATH", ld ? Json(ld) : Json()},
            {"descritores", descritores_abertos()},
            {"padroes", padroes}});
  }
  if (roteiro.contains("sair")) return roteiro["sair"].get<int>();
  if (!argumentos_validos(args)) return 2;
  if (!chave_ambiente) return 3;
  const std::string autorizacao = std::string("Bearer ") + chave_ambiente;

  const int carregando = roteiro.value("carregando", 0);
  const bool nunca_pronto = roteiro.value("nunca_pronto", false);
  const Json respostas = roteiro.value("respostas", Json::array());
  std::atomic<int> saudes{0};
  std::mutex trava;
  int pedidos = 0;

  httplib::Server servidor;
  servidor.Get("/health", [&](const httplib::Request& req, httplib::Response& res) {
    if (req.get_header_value("Authorization") != autorizacao) {
      res.status = 401;
      return;
    }
    bool pronto = !nunca_pronto && saudes++ >= carregando;
    res.status = pronto ? 200 : 503;
    res.set_content(pronto ? R"({"status":"ok"})" : R"({"error":{"message":"Loading model"}})",
                    "application/json");
  });
  servidor.Post("/v1/chat/completions", [&](const httplib::Request& req, httplib::Response& res) {
    if (req.get_header_value("Authorization") != autorizacao) {
      res.status = 401;
      return;
    }
    std::lock_guard g(trava);
    ++pedidos;
    if (!pasta.empty())
      gravar(pasta + "/pedido-" + std::to_string(pedidos) + ".json",
             {{"tipo", req.get_header_value("Content-Type")}, {"corpo", req.body}});
    if (respostas.empty()) {
      res.status = 500;
      return;
    }
    const Json& r = respostas[std::min<std::size_t>(pedidos - 1, respostas.size() - 1)];
    res.status = r.value("status", 200);
    res.set_content(r.value("corpo", std::string()), "application/json");
  });
  const int porta = std::stoi(args[6]);
  if (roteiro.value("impostor", false)) {
    if (!lancar_impostor(args[4], porta, pasta, roteiro.value("impostor_ms", -1))) return 6;
    while (!servidor.bind_to_port(args[4], porta))
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    return servidor.listen_after_bind() ? 0 : 5;
  }
  return servidor.listen(args[4], porta) ? 0 : 5;
}
