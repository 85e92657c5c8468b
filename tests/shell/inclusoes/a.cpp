// Not built: a shell file as the include check must refuse it.
// Its includes are spelled as the check must read them, kept out of the layout.
// clang-format off
#include "shell/glib.hpp"
#include "core/base/json.hpp"

#include <nlohmann/json.hpp>
