// Plug-in-wide state: the host's functions and what PlgInit learnt. Empty,
// zero, off or unbound until PlgInit; read by every other part.
#ifndef TESSALY_CORE_STATE_H
#define TESSALY_CORE_STATE_H

#include <cstdint>
#include <string>

#include "core/boundary.h"

namespace core {

// The functions handed to PlgInit. fetch_page is bound only when the plug-in
// registered with the host.
struct HostFunctions {
  FetchPageFn fetch_page = nullptr;
  LogLineFn log_line = nullptr;
  GetProcFn get_proc = nullptr;
  WriteTextFileFn write_text_file = nullptr;
  SetResultFn set_result = nullptr;
};

struct PluginState {
  HostFunctions host;
  std::string work_dir;  // ends with its separator; file names go right behind it
  int16_t host_version = 0;
  bool debug_mode = false;  // verbose logging and page dumps
  std::string plugin_name;  // the section of every option
  std::string addon_dir;    // where the add-on libraries are loaded from
};

extern PluginState g_plugin;

}  // namespace core

#endif  // TESSALY_CORE_STATE_H
