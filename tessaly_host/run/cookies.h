// The cookies of a run with --http: read from --cookies before it, kept in
// --cookie-jar after it.
#ifndef TESSALY_TESSALY_HOST_RUN_COOKIES_H
#define TESSALY_TESSALY_HOST_RUN_COOKIES_H

#include <string>
#include <vector>

#include "tessaly_host/store/cookie_file.h"

namespace hostcli {

// The cookies of --cookies. False, with `error` set, when the file cannot be
// read; a line that is no cookie is skipped, with a warning on standard
// error naming the file and the line.
bool ReadCookies(const std::string& path, std::vector<hostcli::Cookie>* cookies,
                 std::string* error);

// Writes the cookies held at the end into --cookie-jar, readable by its
// owner only; expired ones are left out. False when they cannot be kept.
bool KeepCookies(const std::string& path, const std::vector<hostcli::Cookie>& held);

}  // namespace hostcli

#endif  // TESSALY_TESSALY_HOST_RUN_COOKIES_H
