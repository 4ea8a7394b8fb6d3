/*
 * Holds the request under way in one pointer, which each scope saves and puts back, so scopes can
 * nest.
 */
#include "resolve/request.h"

namespace resolve {
namespace {

Request* current_request = nullptr;

}  // namespace

Request* CurrentRequest() { return current_request; }

CurrentRequestScope::CurrentRequestScope(Request* request) : previous_(current_request) {
  current_request = request;
}

CurrentRequestScope::~CurrentRequestScope() { current_request = previous_; }

}  // namespace resolve
