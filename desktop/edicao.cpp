// The edition switch: this object is compiled once per edition, with
// QUORVEL_COM_IA 1 or 0, and each program or test binary links one of them.
#include "quorvel/configuracao.hpp"

namespace quorvel::configuracao {

const bool com_ia = QUORVEL_COM_IA;

}  // namespace quorvel::configuracao
