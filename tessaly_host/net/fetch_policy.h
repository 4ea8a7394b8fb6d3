// What a failed fetch means and what is done about it, whichever fetcher
// made it: a fetch that may pass when tried again later (no connection, a
// name not found, a timeout, HTTP 408, 429 or 5xx) against one that will not,
// and the waits between the tries of --retry.
#ifndef TESSALY_TESSALY_HOST_NET_FETCH_POLICY_H
#define TESSALY_TESSALY_HOST_NET_FETCH_POLICY_H

#include "tessaly_host/net/fetch.h"

namespace hostcli {

// The most --retry takes.
inline constexpr int kMaxRetries = 100;
// The longest wait between two tries: of the doubling waits, and of what a
// server's Retry-After asks for.
inline constexpr long kMaxRetryWaitSeconds = 60;
inline constexpr long kMaxRetryAfterSeconds = 120;

// True when a fetch that ended in `failure` with HTTP `status` (0: none came)
// may give the page when tried again later.
bool MayPass(FetchFailure failure, long status);

// The seconds to wait before try `retry` (1 for the first retry): 1, 2, 4, ...
// up to kMaxRetryWaitSeconds, or what `retry_after_seconds` asks for (-1:
// nothing) up to kMaxRetryAfterSeconds.
long RetryWaitSeconds(int retry, long retry_after_seconds);

// A word on a failure kind, for --json: "connection", "name", "timeout",
// "certificate", "too-large", "other"; "" for kNone.
const char* FailureName(FetchFailure failure);

}  // namespace hostcli

#endif  // TESSALY_TESSALY_HOST_NET_FETCH_POLICY_H
