#include "desktop/arquivos_notas.hpp"
