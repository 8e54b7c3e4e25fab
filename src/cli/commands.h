// The verbs of zendril-cli. Each takes the arguments after the verb and
// returns the exit status: 0 success, 1 finished with errors, 2 nothing done.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace zendril {
struct SplitReport;
enum class RecoveryUse : uint8_t;
namespace par2 {
struct SetReport;
}
}  // namespace zendril

namespace zendril::cli {

int RunSplit(const std::vector<std::string>& args);
int RunMerge(const std::vector<std::string>& args);
int RunInfo(const std::vector<std::string>& args);
int RunVerify(const std::vector<std::string>& args);
int RunRepair(const std::vector<std::string>& args);

// The pattern of the set a named part belongs to (relative names from the
// current folder).
std::string SetPatternOf(const std::string& part);
class CliHost;
// One line on the set's damage as its recovery files see it, when it has any.
// The check reads the whole set: its progress goes to host's progress line
// (when given), and host's interrupt stops it. False when it was stopped.
bool PrintRecoveryState(const std::string& pattern, CliHost* host = nullptr);
// The same line from a check already made.
void PrintRecoveryState(const par2::SetReport& checked);
// The line from what a run found: why the recovery files were not used, or
// what their check said.
void PrintRecoveryState(RecoveryUse use, const std::optional<par2::SetReport>& checked);

struct SplitArguments;
// split of standard input ("-") or a source named with --stream.
int RunSplitStream(const SplitArguments& parsed);

// The exit status a split ends with: 0 every part and what was asked beside
// them written, 2 nothing done, else 1.
int SplitExitStatus(const SplitReport& report);

}  // namespace zendril::cli
