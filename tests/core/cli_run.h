// Runs the built zendril-cli in a test folder and collects its exit status,
// standard output and standard error.
#pragma once

#include <sys/wait.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "core/format/part_name.h"
#include "test_files.h"

namespace zendril::testing {

struct CliRun {
    int status = -1;
    std::string out;
    std::string err;
};

inline std::string ShellQuote(const std::string& text) {
    std::string quoted = "'";
    for (char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

// Runs the shell text command in dir with standard input empty; collects
// its status and what it wrote.
inline CliRun RunInFolder(const TempFolder& dir, const std::string& command) {
    const std::string text = "cd " + ShellQuote(dir.Path()) + " && " + command + " >" +
                             ShellQuote(dir / ".out") + " 2>" + ShellQuote(dir / ".err") +
                             " </dev/null";
    CliRun run;
    const int raw = std::system(text.c_str());
    run.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    const Bytes out = ReadFile(dir / ".out");
    const Bytes err = ReadFile(dir / ".err");
    run.out.assign(out.begin(), out.end());
    run.err.assign(err.begin(), err.end());
    return run;
}

// "timeout" before a command that may not run longer than seconds (none for
// 0): a run that has not ended by then is killed and its status is 124 (or
// 137), so a hang fails the test instead of blocking it.
inline std::string TimeLimit(int seconds) {
    return seconds > 0 ? "timeout -k 5 " + std::to_string(seconds) + " " : "";
}

// args is shell text, already quoted where it needs to be.
inline CliRun RunCliShell(const TempFolder& dir, const std::string& args,
                          int timeLimitSeconds = 0) {
    return RunInFolder(dir, TimeLimit(timeLimitSeconds) + ShellQuote(ZENDRIL_CLI_PATH) + " " + args);
}

inline CliRun RunCli(const TempFolder& dir, const std::vector<std::string>& args) {
    std::string text;
    for (const std::string& arg : args) text += (text.empty() ? "" : " ") + ShellQuote(arg);
    return RunCliShell(dir, text);
}

// The set the command line's recovery cases split: a.bin, 10,000 bytes in
// parts of 2,000 and the rest.
constexpr int kCliSetParts = 6;
inline std::string CliSetPartName(int row) {
    return "a.bin" + PartExtension(row);
}

}  // namespace zendril::testing
