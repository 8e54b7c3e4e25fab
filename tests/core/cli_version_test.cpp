// zendril-cli --version: the one line a package manager or a script reads.
#include <gtest/gtest.h>

#include <string>

#include "cli_run.h"

namespace zendril {
namespace {

using testing::CliRun;
using testing::RunCli;
using testing::TempFolder;

TEST(CliVersion, PrintsNameAndVersionOnStandardOutput) {
    TempFolder dir;
    for (const char* flag : {"--version", "-V"}) {
        const CliRun run = RunCli(dir, {flag});
        EXPECT_EQ(run.status, 0) << flag;
        EXPECT_EQ(run.out, "zendril-cli 2.2\n") << flag;
        EXPECT_EQ(run.err, "") << flag;
    }
}

TEST(CliVersion, HelpNamesTheFlag) {
    TempFolder dir;
    const CliRun run = RunCli(dir, {"--help"});
    EXPECT_EQ(run.status, 0);
    EXPECT_NE(run.out.find("--version"), std::string::npos);
}

}  // namespace
}  // namespace zendril
