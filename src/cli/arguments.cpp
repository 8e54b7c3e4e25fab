/*
 * Turns a verb's argument vector into a plain struct, or into a help request or a usage error
 * text. One name table serves all verbs: Recognise matches an argument against the whole table,
 * and ReadArguments then checks the option against the verb's own list, fetches its value and
 * hands it to the parser's callback. The callbacks only store what they get, so the parsers check
 * for missing or conflicting arguments after the walk. Sizes, the recovery amount and the index
 * list stay text here. ParseIndexList converts such a list separately, because it needs the part
 * count.
 */
#include "cli/arguments.h"

#include <cstring>

namespace zendril::cli {

namespace {

enum class Option {
    Help,
    Output,
    Size,
    Fill,
    NoVerify,
    Overwrite,
    Only,
    Force,
    PartsDir,
    Sha256,
    Stream,
    Recovery,
    TrustRecovery,
};

struct OptionName {
    Option option;
    char shortName;  // 0: long name only
    const char* longName;
    bool takesValue;
};

// Every option of every verb with its names. A short letter is bound to its
// option here and nowhere else, so it means the same in each verb that takes it.
constexpr OptionName kOptionNames[] = {
    {Option::Help, 'h', "--help", false},
    {Option::Output, 'o', "--output", true},
    {Option::Size, 's', "--size", true},
    {Option::Fill, 'f', "--fill", true},
    {Option::NoVerify, 0, "--no-verify", false},
    {Option::Overwrite, 0, "--overwrite", false},
    {Option::Only, 0, "--only", true},
    {Option::Force, 'F', "--force", false},
    {Option::PartsDir, 'p', "--parts-dir", true},
    {Option::Sha256, 0, "--sha256", false},
    {Option::Stream, 0, "--stream", false},
    {Option::Recovery, 'r', "--recovery", true},
    {Option::TrustRecovery, 0, "--trust-recovery", false},
};

// Entries are compared by address so that none clashes with itself, and 0 is skipped because
// several long-only options share it. The static_assert below runs this at compile time, so a
// letter used twice stops the build.
constexpr bool ShortNamesAreUnique() {
    for (const OptionName& a : kOptionNames) {
        for (const OptionName& b : kOptionNames) {
            if (&a != &b && a.shortName != 0 && a.shortName == b.shortName)
                return false;
        }
    }
    return true;
}
static_assert(ShortNamesAreUnique(), "a short option names one option in every verb");

// The options each verb takes.
constexpr Option kSplitOptions[] = {
    Option::Help,      Option::Output, Option::Size,   Option::Fill,   Option::NoVerify,
    Option::Overwrite, Option::Only,   Option::Sha256, Option::Stream, Option::Recovery};
constexpr Option kMergeOptions[] = {Option::Help, Option::Output, Option::Force, Option::PartsDir,
                                    Option::Sha256};
constexpr Option kInfoOptions[] = {Option::Help};
constexpr Option kVerifyOptions[] = {Option::Help, Option::PartsDir, Option::Sha256};
constexpr Option kRepairOptions[] = {Option::Help, Option::TrustRecovery};

// N is deduced from the array, so the lists can differ in length and need no end marker.
template <size_t N>
bool Takes(const Option (&options)[N], Option option) {
    for (Option taken : options) {
        if (taken == option)
            return true;
    }
    return false;
}

// An option as it was given: a value option as "-x V", "-xV", "--name V" or
// "--name=V", a switch as "-x" or "--name".
struct GivenOption {
    const OptionName* name = nullptr;
    bool hasValue = false;  // the value was attached ("-xV", "--name=V")
    std::string value;
};

// Searches the names of all verbs; name stays null when nothing matches. For a long name the
// character after it must be the end or '=': "--size=5" gives the value "5", while "--sizes" is
// not taken for "--size".
GivenOption Recognise(const std::string& arg) {
    GivenOption given;
    for (const OptionName& name : kOptionNames) {
        const size_t length = std::strlen(name.longName);
        if (arg.compare(0, length, name.longName) == 0 &&
            (arg.size() == length || arg[length] == '=')) {
            given.name = &name;
            // True for "--size=" as well, with an empty value, so the following argument is not
            // consumed as the value.
            given.hasValue = arg.size() > length;
            if (given.hasValue)
                given.value = arg.substr(length + 1);
            return given;
        }
        // A switch's letter stands alone: "-Fx" is no option.
        if (name.shortName != 0 && arg.size() >= 2 && arg[0] == '-' && arg[1] == name.shortName &&
            (name.takesValue || arg.size() == 2)) {
            given.name = &name;
            given.hasValue = arg.size() > 2;
            // Only long names drop a '=': "-s10" gives "10", but "-s=10" gives "=10".
            if (given.hasValue)
                given.value = arg.substr(2);
            return given;
        }
    }
    return given;
}

// A lone "-" or any text not starting with "-" is a file name, as is
// everything after "--".
bool IsFileName(const std::string& arg) {
    // "--" is not a file name by this test; ReadArguments handles it. An empty argument does count
    // as one.
    return arg.size() < 2 || arg[0] != '-';
}

// Stores the text and yields the matching result, so a caller can refuse in a single return
// statement.
Parsed Usage(std::string& error, std::string text) {
    error = std::move(text);
    return Parsed::UsageError;
}

// Walks a verb's arguments through its option table: each file name goes to
// onFile, each option with its value to onOption; either may refuse with a
// usage error text.
template <size_t N, typename OnFile, typename OnOption>
Parsed ReadArguments(const std::vector<std::string>& args, const Option (&accepted)[N],
                     std::string& error, OnFile onFile, OnOption onOption) {
    bool optionsEnded = false;
    for (size_t at = 0; at < args.size(); ++at) {
        const std::string& arg = args[at];
        // optionsEnded is tested first, so after "--" even "--help" or a second "--" is a file
        // name.
        if (optionsEnded || IsFileName(arg)) {
            // An empty string from onFile means the name was accepted.
            std::string refusal = onFile(arg);
            if (!refusal.empty())
                return Usage(error, std::move(refusal));
            continue;
        }
        if (arg == "--") {
            optionsEnded = true;
            continue;
        }
        GivenOption given = Recognise(arg);
        // An option that only other verbs take gets the same answer as one that does not exist,
        // such as "--fill" given to merge. The null test must come first, as the second half reads
        // through name.
        if (!given.name || !Takes(accepted, given.name->option))
            return Usage(error, "unknown option '" + arg + "'");
        // Stands before the help test, so "--help=x" is a usage error and not a request for help.
        if (!given.name->takesValue && given.hasValue) {
            return Usage(error,
                         "option '" + std::string(given.name->longName) + "' takes no value");
        }
        // Ends the walk at once: later arguments are not looked at, but an error further left has
        // already won.
        if (given.name->option == Option::Help)
            return Parsed::Help;
        if (given.name->takesValue && !given.hasValue) {
            if (at + 1 >= args.size())
                return Usage(error, "option '" + arg + "' needs a value");
            // The next argument is taken whatever it looks like, so "-o -" gives "-" and "-o
            // --force" gives "--force". Advancing at keeps the loop from reading it again as an
            // argument of its own.
            given.value = args[++at];
        }
        onOption(given.name->option, std::move(given.value));
    }
    return Parsed::Run;
}

}  // namespace

Parsed ParseSplitArguments(const std::vector<std::string>& args, SplitArguments& out) {
    // Clears what an earlier call left, as the steps are appended and the flags are only ever
    // switched one way.
    out = SplitArguments{};
    const Parsed parsed = ReadArguments(
        args, kSplitOptions, out.error,
        [&out](const std::string& name) -> std::string {
            if (!out.source.empty())
                return "more than one source file";
            out.source = name;
            return {};
        },
        [&out](Option option, std::string value) {
            switch (option) {
                case Option::Output:
                    out.pattern = std::move(value);
                    // Tells an empty pattern that was given from no pattern at all; the first is
                    // refused below. When -o is repeated, the last one counts.
                    out.havePattern = true;
                    break;
                case Option::Size:
                    // Sizes and fills share one list to keep their order: "-s 10 -f 5" becomes
                    // {false, "10"}, {true, "5"}.
                    out.steps.push_back({false, std::move(value)});
                    break;
                case Option::Fill:
                    out.steps.push_back({true, std::move(value)});
                    break;
                case Option::NoVerify:
                    out.verify = false;
                    break;
                case Option::Overwrite:
                    out.overwrite = true;
                    break;
                case Option::Only:
                    out.only = std::move(value);
                    out.haveOnly = true;
                    break;
                case Option::Sha256:
                    out.sha256 = true;
                    break;
                case Option::Stream:
                    out.stream = true;
                    break;
                case Option::Recovery:
                    out.recovery = std::move(value);
                    out.haveRecovery = true;
                    break;
                // Not reached by a walk over kSplitOptions: help returns earlier, and options
                // outside the list are refused before the callback.
                default:
                    break;
            }
        });
    // Must precede the checks for missing arguments, or "split --help" would complain about the
    // source.
    if (parsed != Parsed::Run)
        return parsed;
    if (out.source.empty())
        return Usage(out.error, "no source file");
    if (out.havePattern && out.pattern.empty())
        return Usage(out.error, "empty part pattern");
    // Standard input is read as a stream, a named source only when asked.
    if (out.source == "-")
        out.stream = true;
    if (out.stream) {
        if (!out.havePattern)
            return Usage(out.error, "a stream needs a part pattern (-o)");
        for (const PlanStep& step : out.steps) {
            if (step.fill)
                return Usage(out.error,
                             "--fill needs the size of the source; a stream repeats its last "
                             "-s size until it ends");
        }
        // The loop above has refused fills, so an empty list here means that no -s was given.
        if (out.steps.empty())
            return Usage(out.error, "a stream needs at least one part size (-s)");
        // Indexes are checked against the number of parts, which is not known before a stream
        // ends.
        if (out.haveOnly)
            return Usage(out.error, "--only cannot choose parts of a stream");
    }
    return Parsed::Run;
}

// The four verbs share both callbacks; the option list passed for the verb decides which cases can
// be reached. Fields of options a verb does not take keep their defaults.
Parsed ParseSetArguments(SetVerb verb, const std::vector<std::string>& args, SetArguments& out) {
    out = SetArguments{};
    auto onFile = [&out](const std::string& name) -> std::string {
        if (!out.part.empty())
            return "more than one part named";
        out.part = name;
        return {};
    };
    auto onOption = [&out](Option option, std::string value) {
        switch (option) {
            case Option::Output:
                out.destination = std::move(value);
                out.haveDestination = true;
                break;
            case Option::Force:
                out.force = true;
                break;
            case Option::PartsDir:
                out.partsDir = std::move(value);
                out.havePartsDir = true;
                break;
            case Option::Sha256:
                out.sha256 = true;
                break;
            case Option::TrustRecovery:
                out.trustRecovery = true;
                break;
            default:
                break;
        }
    };
    Parsed parsed = Parsed::Run;
    // Each list is an array type of its own length, so every case needs its own call of the
    // template.
    switch (verb) {
        case SetVerb::Merge:
            parsed = ReadArguments(args, kMergeOptions, out.error, onFile, onOption);
            break;
        case SetVerb::Info:
            parsed = ReadArguments(args, kInfoOptions, out.error, onFile, onOption);
            break;
        case SetVerb::Verify:
            parsed = ReadArguments(args, kVerifyOptions, out.error, onFile, onOption);
            break;
        case SetVerb::Repair:
            parsed = ReadArguments(args, kRepairOptions, out.error, onFile, onOption);
            break;
    }
    if (parsed != Parsed::Run)
        return parsed;
    if (out.part.empty())
        return Usage(out.error, "no part named");
    // Without -o the caller derives a destination itself, so only one given as empty is an error.
    if (out.haveDestination && out.destination.empty())
        return Usage(out.error, "empty destination");
    if (out.havePartsDir && out.partsDir.empty())
        return Usage(out.error, "empty parts folder");
    return Parsed::Run;
}

// With count 5, "0,3,3" selects entries 0 and 3; a repeated index does no harm. After false the
// selection may be partly filled: with count 3, "1,9" sets entry 1 before 9 is refused.
bool ParseIndexList(const std::string& text, int64_t count, std::vector<bool>& selection) {
    selection.assign(static_cast<size_t>(count < 0 ? 0 : count), false);
    size_t start = 0;
    bool any = false;
    // Equality is let in so that an empty text, or the nothing after a trailing comma as in "1,",
    // is seen as an empty item and refused.
    while (start <= text.size()) {
        size_t comma = text.find(',', start);
        if (comma == std::string::npos)
            comma = text.size();
        const std::string item = text.substr(start, comma - start);
        // Eighteen digits always fit in int64_t, and digits alone rule out signs and spaces, so
        // stoll below cannot throw.
        if (item.empty() || item.size() > 18 ||
            item.find_first_not_of("0123456789") != std::string::npos) {
            return false;
        }
        const int64_t index = std::stoll(item);
        if (index >= count)
            return false;
        selection[static_cast<size_t>(index)] = true;
        any = true;
        start = comma + 1;
    }
    return any;
}

}  // namespace zendril::cli
