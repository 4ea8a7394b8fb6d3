// Pages from the network for tessaly-host --http: the fetcher. One session
// for the run, so that the cookies a response set are sent with the next
// requests, as a browser would; redirects followed, the final address as the
// page's location, the last response's header lines as its headers, the
// page's text decoded from whatever Content-Encoding the server sent (asked
// for or not), so that the plug-in always sees text.
//
// The fetcher only reports what happened. Whether a failure may pass, and
// retrying, are decided above it (fetch_policy.h); the progress line is drawn
// above it too, from what it reports.
//
// Natively the fetcher is libcurl (fetcher_curl.cpp), in the Windows build
// WinHTTP (fetcher_winhttp.cpp); a build has at most one.
#ifndef TESSALY_TESSALY_HOST_NET_FETCHER_H
#define TESSALY_TESSALY_HOST_NET_FETCHER_H

#include <string>
#include <vector>

#include "reference_host/reference_host.h"
#include "tessaly_host/net/fetch.h"
#include "tessaly_host/store/cookie_file.h"

namespace hostcli {

// Readies the fetcher for the fetches of this run. False, with `error` set,
// when it cannot.
bool StartHttpSource(const HttpSettings& settings, std::string* error);
void StopHttpSource();

// Fetches `url` into `page`. A response of any status is a page (the site
// tells a missing page by its text, and the status is in `outcome`); a
// transfer that fails, or a body larger than refhost::kMaxInputBytes, is
// none, with `outcome` saying why.
bool FetchOverHttp(const std::string& url, refhost::Page* page, HttpOutcome* outcome);

// The cookies the session holds now, those given and those the responses
// set, session cookies included, expired ones not: what --cookie-jar keeps.
// Called after the last fetch, before StopHttpSource. False, with `error`
// set, when they cannot be read.
bool SessionCookies(std::vector<Cookie>* cookies, std::string* error);

// The fetcher's library and its TLS library, e.g. "libcurl 7.88.1 (OpenSSL/3.0.2)".
std::string HttpLibraryVersion();

}  // namespace hostcli

#endif  // TESSALY_TESSALY_HOST_NET_FETCHER_H
