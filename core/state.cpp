#include "core/state.h"

namespace core {

PluginState g_plugin;

}  // namespace core
