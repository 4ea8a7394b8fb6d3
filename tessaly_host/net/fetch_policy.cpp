/*
 * Sorts fetch outcomes into those worth another try and those not, works out the wait before a
 * retry, and names failures, all without state, so the caller does the counting and the waiting.
 */
#include "tessaly_host/net/fetch_policy.h"

namespace hostcli {

bool MayPass(FetchFailure failure, long status) {
  switch (failure) {
    case FetchFailure::kNoConnection:
    case FetchFailure::kNameNotFound:
    case FetchFailure::kTimeout:
      return true;
    // A response came, so its status alone decides: 503 may pass, 404 will not.
    case FetchFailure::kNone:
      return status == 408 || status == 429 || (status >= 500 && status <= 599);
    default:
      return false;
  }
}

long RetryWaitSeconds(int retry, long retry_after_seconds) {
  if (retry_after_seconds >= 0) {
    return retry_after_seconds < kMaxRetryAfterSeconds ? retry_after_seconds
                                                       : kMaxRetryAfterSeconds;
  }
  long wait = 1;
  // Retry 4 doubles three times and waits 8 seconds. Retry 7 reaches 64 and is cut to 60; doubling
  // stops there, so a high retry number cannot overflow.
  for (int i = 1; i < retry && wait < kMaxRetryWaitSeconds; ++i) wait *= 2;
  return wait < kMaxRetryWaitSeconds ? wait : kMaxRetryWaitSeconds;
}

const char* FailureName(FetchFailure failure) {
  switch (failure) {
    case FetchFailure::kNone:
      return "";
    case FetchFailure::kNoConnection:
      return "connection";
    case FetchFailure::kNameNotFound:
      return "name";
    case FetchFailure::kTimeout:
      return "timeout";
    case FetchFailure::kCertificate:
      return "certificate";
    case FetchFailure::kTooLarge:
      return "too-large";
    case FetchFailure::kOther:
      return "other";
  }
  return "other";
}

}  // namespace hostcli
