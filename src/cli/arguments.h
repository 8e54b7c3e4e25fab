// The command lines of zendril-cli's verbs, read into plain values. Reading
// touches no file and prints nothing, so every verb's arguments can be checked
// (and fuzzed) on their own; the verbs print the help or the usage error.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace zendril::cli {

// What a command line asks for.
enum class Parsed {
    Run,         // the values are complete
    Help,        // -h or --help: print the verb's help, exit 0
    UsageError,  // `error` says what is wrong, exit 2
};

// One -s or -f of split, in the order given.
struct PlanStep {
    bool fill = false;  // -f: parts of this size while they fit, then the rest
    std::string size;
};

struct SplitArguments {
    std::string source;
    std::string pattern;
    bool havePattern = false;
    bool verify = true;
    bool overwrite = false;
    std::string only;
    bool haveOnly = false;
    std::vector<PlanStep> steps;
    std::string error;  // for Parsed::UsageError
    bool sha256 = false;
    // Read the source as a stream ("-", standard input, or --stream).
    bool stream = false;
    std::string recovery;  // --recovery N or P%, checked by the verb
    bool haveRecovery = false;
};

Parsed ParseSplitArguments(const std::vector<std::string>& args, SplitArguments& out);

// The verbs that read a set.
enum class SetVerb { Merge, Info, Verify, Repair };

struct SetArguments {
    std::string part;
    std::string destination;  // merge only
    bool haveDestination = false;
    bool force = false;    // merge only
    std::string partsDir;  // merge and verify
    bool havePartsDir = false;
    std::string error;    // for Parsed::UsageError
    bool sha256 = false;  // merge and verify: a SHA-256 list must be there
    // repair: parts sound by their own evidence are rebuilt too where the
    // recovery files disagree with them
    bool trustRecovery = false;
};

Parsed ParseSetArguments(SetVerb verb, const std::vector<std::string>& args, SetArguments& out);

// split's --only: 0-based part indexes below count, separated by commas, at
// least one. Fills selection (count entries) and returns true, or false for
// anything else.
bool ParseIndexList(const std::string& text, int64_t count, std::vector<bool>& selection);

}  // namespace zendril::cli
