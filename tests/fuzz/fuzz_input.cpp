/*
 * Reports a failed check on stderr, then ends the process.
 */
#include "tests/fuzz/fuzz_input.h"

#include <cstdio>
#include <cstdlib>

namespace fuzz {

void Finding(const std::string& what) {
  std::fprintf(stderr, "finding: %s\n", what.c_str());
  std::abort();
}

}  // namespace fuzz
