#include <cstdio>

#include "cli/commands.h"

namespace zendril::cli {

namespace {
int NotYet(const char* verb) {
    std::fprintf(stderr, "zendril-cli %s: not available yet\n", verb);
    return 2;
}
}  // namespace

int RunMerge(const std::vector<std::string>&) { return NotYet("merge"); }
int RunInfo(const std::vector<std::string>&) { return NotYet("info"); }
int RunVerify(const std::vector<std::string>&) { return NotYet("verify"); }

}  // namespace zendril::cli
