// A browser's capture as a fixture site: an HTTP Archive (the JSON that a
// browser's developer tools save from their network panel) read into the
// pages the host serves, so that a capture a user sends replays for
// resolve, diagnose and --record as the live site did.
//
// Each entry's request address is a page. A redirect entry (a 3xx status
// with a redirectURL, or else a Location header) serves the page it leads
// to, with that page's address as the final location. Bodies are taken as
// the capture stores them: text as text, "encoding": "base64" decoded;
// browsers store bodies already decoded, so a Content-Encoding header stays
// a header and nothing is decompressed. Entries without a response (status
// 0: aborted, blocked) are left out, and of several entries for one address
// the first with a response counts. The response headers become the page's
// header lines in the capture's order, redacted as every header the tool
// shows; the cookies arrays and the request are never read.
#ifndef TESSALY_TESSALY_HOST_PAGES_HAR_SITE_H
#define TESSALY_TESSALY_HOST_PAGES_HAR_SITE_H

#include <map>
#include <string>
#include <string_view>

#include "reference_host/reference_host.h"

namespace hostcli {

// True when `content` is meant as an HTTP Archive rather than a site
// manifest, and is read as one: its first byte other than a blank or a UTF-8
// byte order mark is "{" or "[", which no manifest line begins with, or it
// is JSON as a whole (a text, a number), which no manifest is.
bool IsHttpArchive(std::string_view content);

// The pages of the HTTP Archive `content`, by address. False, with `error`
// saying where and what, when it is no HTTP Archive or an entry does not
// read.
bool ReadHttpArchive(std::string_view content, std::map<std::string, refhost::Page>* pages,
                     std::string* error);

// Reads the site at `path` into refhost::Host().pages: an HTTP Archive, or
// else a manifest (refhost::LoadSite). False, with `error` set, when it
// cannot be read.
bool LoadSiteFile(const std::string& path, std::string* error);

// Standard base64, the padding optional, no other bytes allowed. False for
// anything else.
bool DecodeBase64(std::string_view text, std::string* bytes);

}  // namespace hostcli

#endif  // TESSALY_TESSALY_HOST_PAGES_HAR_SITE_H
