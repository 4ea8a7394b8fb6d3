/*
 * Builds the benchmark inputs from fixed text and a running number, so one size gives the same
 * bytes in each run. One numbered block, repeated and cut to length, is the filler; the two page
 * builders put it between a fixed beginning and a fixed tail, after subtracting the length of both
 * from the size asked for.
 */
#include "bench/pages.h"

#include <cstdio>

namespace bench {
namespace {

// Three lines, 285 bytes with their numbers: 12 "<" (one per 23.75 bytes)
// and 16 double quotes (one per 17.8 bytes).
void AppendFillerLines(unsigned number, std::string* out) {
  // The remainder keeps the number at five digits, so each block has the same length; block 100000
  // is numbered 00000 again.
  char n[8];
  std::snprintf(n, sizeof(n), "%05u", number % 100000);
  *out += "<li class=\"file-row\" data-id=\"";
  *out += n;
  *out += "\"><a href=\"/en-us/d/";
  *out += n;
  *out += ".htm\">Tessaly toolkit part ";
  *out += n;
  *out += "</a></li>\n<span class=\"note\">Version notes for the ";
  *out += n;
  *out += " build, see the \"Details\" tab below.</span>\n";
  *out += "<div class=\"cell\" title=\"Size\"><b>48.6 MB</b> <i class=\"x\">setup-";
  *out += n;
  *out += ".exe</i> on disk</div>\n";
}

}  // namespace

std::string FillerHtml(size_t size) {
  std::string out;
  out.reserve(size + 512);
  for (unsigned number = 0; out.size() < size; ++number) AppendFillerLines(number, &out);
  // The loop overshoots by less than one block, which the 512 spare bytes hold. For 1000 bytes it
  // makes four blocks, 1140 bytes, and the cut may fall inside a tag.
  out.resize(size);
  return out;
}

std::string FillerWithEvery(size_t size, std::string_view insert, size_t every) {
  const std::string filler = FillerHtml(size);
  std::string out;
  out.reserve(size + (size / every + 1) * insert.size());
  for (size_t at = 0; at < filler.size(); at += every) {
    out.append(filler, at, every);
    // Only a full stretch gets an insert: 5000 bytes with `every` 2048 give two, and the last 904
    // bytes none. `every` must be above zero, or the loop would not advance.
    if (at + every <= filler.size()) out.append(insert);
  }
  return out;
}

std::string DetailsPage(size_t size) {
  // The literal is split after \xE7 because a hex escape takes in all hex digits that follow, and
  // "a" is one.
  std::string page =
      "<!DOCTYPE html>\n<html lang=\"en-us\">\n<head>\n  <meta charset=\"utf-8\">\n"
      "  <title>Download Tessaly Scanner Toolkit 4.2</title>\n</head>\n<body>\n"
      "  <div class=\"language-select\">\n    <select id=\"language-dropdown\" name=\"language\">\n"
      "      <option value=\"en-us\" selected=\"selected\">English</option>\n"
      "      <option value=\"de-de\">Deutsch</option>\n"
      "      <option value=\"fr-fr\">Fran\xE7"
      "ais</option>\n    </select>\n  </div>\n"
      "  <a class=\"download-button\" href=\"/en-us/download/confirmation.aspx?id=1001\">"
      "Download</a>\n  <h2>Details</h2>\n";
  page += kInfoStartMarker;
  page +=
      "\n    <li>Version: 4.2.1187</li>\n    <li>Date published: 3/14/2023</li>\n"
      "    <li>File name: setup file.exe</li>\n  </ul>\n";
  const std::string tail = "<footer>&copy; Tessaly 2023</footer>\n</body>\n</html>\n";
  const size_t used = page.size() + tail.size();
  if (size > used) {
    // The inserts come on top of the size: at 1 MiB, 511 of 42 bytes make the page about 2 percent
    // longer.
    page += FillerWithEvery(
        size - used,
        std::string("<b class=\"pick\"") + std::string(kSelectedAttribute) + ">x</b>\n", 2048);
  }
  page += tail;
  return page;
}

std::string ConfirmationPage(size_t size) {
  std::string page =
      "<!DOCTYPE html>\n<html lang=\"en-us\">\n<head>\n  <meta charset=\"utf-8\">\n"
      "  <title>Thank you for downloading Tessaly Scanner Toolkit 4.2</title>\n</head>\n<body>\n";
  const std::string tail =
      "<table class=\"file-table\">\n<tr>\n"
      "  <td class=\"file-name\"><span class=\"file-name-view1\">setup file.exe</span></td>\n"
      "  <td class=\"file-size\">48.6 MB</td>\n</tr>\n</table>\n"
      "<script type=\"text/javascript\">\n  window.__downloadDetails = {\"downloadFile\":"
      "{url:\"https://download.tessaly.com/download/7/3/A/73A1001E-ENU/setup file.exe\","
      "name:\"setup file.exe\",size:\"48.6 MB\"}};\n</script>\n</body>\n</html>\n";
  const size_t used = page.size() + tail.size();
  // Plain filler brings the page to exactly `size`; a smaller `size` than the fixed text gives the
  // fixed text alone.
  if (size > used) page += FillerHtml(size - used);
  page += tail;
  return page;
}

std::string MixedAddressBytes(size_t size) {
  static const char kChunk[] =
      "https://download.tessaly.com/download/7/3/A/73A1001E-ENU/setup file (x86) "
      "\xE4\xF6\xFC [build 4.2] \"final\" <rc> 100% of {parts}/"
      "part_0001-of-0042.cab?lang=en-us&v=4.2.1187#sha=9f2c";
  std::string out;
  out.reserve(size + sizeof(kChunk));
  while (out.size() < size) out.append(kChunk, sizeof(kChunk) - 1);
  // 200 bytes are one whole chunk of 171 and the first 29 of the next.
  out.resize(size);
  return out;
}

}  // namespace bench
