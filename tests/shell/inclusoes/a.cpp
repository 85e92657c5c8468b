// Not built: a shell file as the include check must refuse it.
#include "shell/glib.hpp"
#include "core/base/json.hpp"

#include <nlohmann/json.hpp>
