// The verbs of zendril-cli. Each takes the arguments after the verb and
// returns the exit status: 0 success, 1 finished with errors, 2 nothing done.
#pragma once

#include <string>
#include <vector>

namespace zendril::cli {

int RunSplit(const std::vector<std::string>& args);
int RunMerge(const std::vector<std::string>& args);
int RunInfo(const std::vector<std::string>& args);
int RunVerify(const std::vector<std::string>& args);

struct SplitArguments;
// split of standard input ("-") or a source named with --stream.
int RunSplitStream(const SplitArguments& parsed);

}  // namespace zendril::cli
