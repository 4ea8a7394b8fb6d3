// Where things are: the program's folder, the plug-in and the add-on
// stand-ins that came with it, the bundled site, the run's work folder.
// Paths from texts through fs::u8path: the tool's texts are UTF-8 on every
// system, which on Windows std::filesystem does not take a narrow string to be.
#ifndef TESSALY_TESSALY_HOST_RUN_PLACES_H
#define TESSALY_TESSALY_HOST_RUN_PLACES_H

#include <filesystem>
#include <string>

#include "tessaly_host/cli/command_line.h"

namespace hostcli {

#if defined(_WIN32)
inline constexpr char kPluginFile[] = "tessaly_com.dll";
#else
inline constexpr char kPluginFile[] = "tessaly_com.so";
#endif

// The folder this program was started from.
std::filesystem::path ProgramDirectory();

// Where the plug-in module and the add-on stand-ins that came with the
// program are: beside it (the build tree; Windows), or in ../lib/tessaly-host
// (an installed copy).
std::filesystem::path RuntimeDirectory(const std::filesystem::path& program_dir);

// The bundled site, in ../share/tessaly-host/site, in the build tree as in
// an installed copy.
std::filesystem::path BundledSite(const std::filesystem::path& program_dir);

// The work folder of the run: --work-dir (made if missing) or a temporary one.
bool MakeWorkFolder(const hostcli::Invocation& in, std::filesystem::path* folder);

struct RunPlaces {
  std::filesystem::path work_dir;
  std::string work_text;  // the work folder as the plug-in gets it, with its separator
};

}  // namespace hostcli

#endif  // TESSALY_TESSALY_HOST_RUN_PLACES_H
