// Small pages shaped like the site's, for the tests that build their own.
#ifndef TESSALY_TESTS_SITE_PAGES_H
#define TESSALY_TESTS_SITE_PAGES_H

#include <string>
#include <vector>

namespace hosttest {

// A confirmation page with one file at `address`.
inline std::string SingleFilePage(const std::string& address) {
  return "<table><tr><td class=\"file-name\"><span class=\"file-name-view1\">f</span></td></tr>"
         "</table>\n<script>var d = {\"file\":{url:\"" +
         address + "\",name:\"f\"}};</script>\n";
}

// A confirmation page listing a file for each link.
inline std::string MultiFilePage(const std::vector<std::string>& links) {
  std::string page = "<table>\n";
  for (const std::string& link : links) {
    page +=
        "<tr><td class=\"file-name\"><span class=\"file-name-view1\">x</span></td>"
        "<td class=\"file-link\"><a href=\"" +
        link + "\">Download</a></td><td class=\"file-size\">1 MB</td></tr>\n";
  }
  return page + "</table>\n";
}

// The site's page for an address it does not know.
inline std::string NotFoundPage() {
  return "<h1>Sorry, the page you requested cannot be found.</h1>";
}

}  // namespace hosttest

#endif  // TESSALY_TESTS_SITE_PAGES_H
