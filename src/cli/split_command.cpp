#include <cstdio>

#include "cli/commands.h"

namespace zendril::cli {

int RunSplit(const std::vector<std::string>&) {
    std::fputs("zendril-cli split: not available yet\n", stderr);
    return 2;
}

}  // namespace zendril::cli
