#include "shell/interno/argumentos.hpp"

#include <sodium.h>

#include <array>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace quorvel::shell {

namespace {

// An object's keys are looked up one by one while it is small; past this size
// an index of its keys is built, so each key costs the same however many came
// before it.
constexpr std::size_t chaves_sem_indice = 16;

// The index's hash, keyed with a key drawn once per process. The standard
// library's string hash has no key and each step of its mixing can be undone,
// so a page could send any number of keys with one hash, and each key read
// would then walk past all those before it.
struct HashChave {
  std::size_t operator()(std::string_view chave) const {
    static const auto segredo = [] {
      std::array<unsigned char, crypto_shorthash_KEYBYTES> sorteado;
      if (sodium_init() < 0) std::abort();
      randombytes_buf(sorteado.data(), sorteado.size());
      return sorteado;
    }();
    std::array<unsigned char, crypto_shorthash_BYTES> hash;
    crypto_shorthash(hash.data(), reinterpret_cast<const unsigned char*>(chave.data()),
                     chave.size(), segredo.data());
    std::size_t valor;
    std::memcpy(&valor, hash.data(), sizeof valor);
    return valor;
  }
};

// Builds the value for nlohmann's SAX parser, which itself never recurses.
class Construtor {
 public:
  Json raiz;

  bool null() { return colocar(nullptr); }
  bool boolean(bool sim) { return colocar(sim); }
  bool number_integer(Json::number_integer_t n) { return colocar(n); }
  bool number_unsigned(Json::number_unsigned_t n) { return colocar(n); }
  bool number_float(Json::number_float_t n, const Json::string_t&) { return colocar(n); }
  bool string(Json::string_t& s) { return colocar(std::move(s)); }
  bool binary(Json::binary_t& b) { return colocar(Json::binary(std::move(b))); }
  bool start_object(std::size_t) { return abrir(Json::value_t::object); }
  bool start_array(std::size_t) { return abrir(Json::value_t::array); }
  bool end_object() { return fechar(); }
  bool end_array() { return fechar(); }
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) {
    return false;
  }

  bool key(Json::string_t& chave) {
    auto& aberto = pilha_.back();
    auto& membros = aberto.valor->get_ref<Json::object_t&>();
    if (membros.size() < chaves_sem_indice) {
      for (auto& [k, v] : membros)
        if (k == chave) return vaga_ = &v, true;
    } else {
      if (aberto.indice.empty())
        for (std::size_t i = 0; i < membros.size(); ++i)
          aberto.indice.emplace(membros.begin()[i].first, i);
      if (auto achada = aberto.indice.find(chave); achada != aberto.indice.end())
        return vaga_ = &membros.begin()[achada->second].second, true;
      aberto.indice.emplace(chave, membros.size());
    }
    membros.emplace_back(std::move(chave), nullptr);
    vaga_ = &membros.back().second;
    return true;
  }

 private:
  struct Aberto {
    Json* valor;
    std::unordered_map<std::string, std::size_t, HashChave> indice;  // past chaves_sem_indice
  };
  std::vector<Aberto> pilha_;
  Json* vaga_ = nullptr;  // the member whose key was read last

  template <class V>
  Json* colocar_valor(V&& v) {
    if (pilha_.empty()) return &(raiz = Json(std::forward<V>(v)));
    Json& topo = *pilha_.back().valor;
    if (topo.is_array()) {
      auto& elementos = topo.get_ref<Json::array_t&>();
      elementos.emplace_back(std::forward<V>(v));
      return &elementos.back();
    }
    return &(*vaga_ = Json(std::forward<V>(v)));
  }

  template <class V>
  bool colocar(V&& v) {
    colocar_valor(std::forward<V>(v));
    return true;
  }

  bool abrir(Json::value_t tipo) {
    if (pilha_.size() >= profundidade_argumentos) return false;
    pilha_.push_back({colocar_valor(tipo), {}});
    return true;
  }

  bool fechar() {
    pilha_.pop_back();
    return true;
  }
};

}  // namespace

std::optional<Json> ler_argumentos(std::string_view texto) {
  Construtor construtor;
  if (!Json::sax_parse(texto.begin(), texto.end(), &construtor)) return std::nullopt;
  return std::move(construtor.raiz);
}

}  // namespace quorvel::shell
