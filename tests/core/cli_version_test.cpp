// zendril-cli's own lines: --version, the one line a package manager or a
// script reads, and the two lines of a command line that cannot be run.
#include <gtest/gtest.h>

#include <string>
#include <vector>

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

// A usage error is one line saying what is wrong and one pointing at the help
// that describes what was mistyped, never the whole help.
TEST(CliVersion, UsageErrorsPointAtTheHelpInOneLine) {
    TempFolder dir;
    struct Case {
        std::vector<std::string> args;
        std::string error;
        std::string program;
    };
    const Case cases[] = {
        {{}, "no command given", "zendril-cli"},
        {{"frobnicate"}, "unknown command 'frobnicate'", "zendril-cli"},
        {{"--bogus"}, "unknown command '--bogus'", "zendril-cli"},
        {{"split", "a.bin", "--bogus"}, "unknown option '--bogus'", "zendril-cli split"},
        {{"split", "a.bin", "-F"}, "unknown option '-F'", "zendril-cli split"},
        {{"split", "a.bin", "--fill"}, "option '--fill' needs a value", "zendril-cli split"},
        {{"split", "a.bin", "--overwrite=yes"},
         "option '--overwrite' takes no value",
         "zendril-cli split"},
        {{"merge", "a.ZDP", "-f", "1"}, "unknown option '-f'", "zendril-cli merge"},
        {{"merge", "a.ZDP", "-Fx"}, "unknown option '-Fx'", "zendril-cli merge"},
        {{"merge", "a.ZDP", "-p"}, "option '-p' needs a value", "zendril-cli merge"},
        {{"info", "a.ZDP", "-p", "x"}, "unknown option '-p'", "zendril-cli info"},
        {{"verify", "a.ZDP", "-o", "x"}, "unknown option '-o'", "zendril-cli verify"},
    };
    for (const Case& c : cases) {
        const CliRun run = RunCli(dir, c.args);
        SCOPED_TRACE(c.error);
        EXPECT_EQ(run.status, 2);
        EXPECT_EQ(run.out, "");
        EXPECT_EQ(run.err, c.program + ": " + c.error + "\nTry '" + c.program +
                               " --help' for more information.\n");
    }
}

}  // namespace
}  // namespace zendril
