// Not built: a relative path into the program is refused too.
#pragma once
  #  include "../../desktop/aplicacao.hpp"
#include <quorvel/configuracao.hpp>
