/*
 * Picks the verb by exact comparison of the first argument and passes the rest to that verb's
 * function. The status it returns goes through FinishOutput before it becomes the exit status, as
 * do the help and version texts.
 */
#include <clocale>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "cli/commands.h"
#include "cli/output.h"
#include "core/text/version.h"

namespace {

const char kUsage[] =
    "Usage: zendril-cli COMMAND [OPTION]...\n"
    "Split a file into numbered part files and merge such a set back.\n"
    "\n"
    "Commands:\n"
    "  split SOURCE [options]   write the parts of SOURCE (\"-\": standard input)\n"
    "  merge PART [options]     rebuild the file from its parts (-o -: to standard\n"
    "                           output)\n"
    "  info PART                show a set's header and its parts\n"
    "  verify PART [options]    check every part without writing\n"
    "  repair PART              rebuild lost or damaged parts from recovery files\n"
    "\n"
    "Run 'zendril-cli COMMAND --help' for the options of a command,\n"
    "'zendril-cli --version' for the version.\n"
    "Errors and warnings go to standard error; a warning is also printed after the\n"
    "rows on standard output.\n"
    "Exit status: 0 success, 1 finished with errors or corruption, or the output\n"
    "could not be written, 2 nothing done.\n";

}  // namespace

int main(int argc, char** argv) {
    // A C program starts in the "C" locale; the empty name switches to the one the environment
    // sets.
    std::setlocale(LC_ALL, "");
    zendril::cli::GuardStandardStreams("zendril-cli");
    // Also guards the reads below: argv[1] must exist, and argv + 2 must not lie past argv + argc.
    if (argc < 2)
        return zendril::cli::UsageError("zendril-cli", "no command given");
    const std::string verb = argv[1];
    using zendril::cli::FinishOutput;
    if (verb == "--help" || verb == "-h" || verb == "help") {
        std::fputs(kUsage, stdout);
        return FinishOutput(0);
    }
    if (verb == "--version" || verb == "-V") {
        std::puts("zendril-cli " ZENDRIL_VERSION);
        return FinishOutput(0);
    }
    // Leaves out the program name and the verb: "zendril-cli split a -s 5" passes "a", "-s", "5".
    std::vector<std::string> args(argv + 2, argv + argc);
    if (verb == "split")
        return FinishOutput(zendril::cli::RunSplit(args));
    if (verb == "merge")
        return FinishOutput(zendril::cli::RunMerge(args));
    if (verb == "info")
        return FinishOutput(zendril::cli::RunInfo(args));
    if (verb == "verify")
        return FinishOutput(zendril::cli::RunVerify(args));
    if (verb == "repair")
        return FinishOutput(zendril::cli::RunRepair(args));
    // Reached only when no comparison matched, since each branch above returns.
    return zendril::cli::UsageError("zendril-cli", "unknown command '" + verb + "'");
}
