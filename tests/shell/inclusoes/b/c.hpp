// Not built: a relative path into the program is refused too, also indented.
// Its includes are spelled as the check must read them, kept out of the layout.
// clang-format off
#pragma once
  #  include "../../desktop/aplicacao.hpp"
#include <quorvel/configuracao.hpp>
