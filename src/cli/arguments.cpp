#include "cli/arguments.h"

namespace zendril::cli {

namespace {

// Walks a verb's arguments: a value option may be given as "-x V", "-xV",
// "--name V" or "--name=V".
class ArgumentReader {
  public:
    explicit ArgumentReader(const std::vector<std::string>& args) : args_(args) {}

    bool AtEnd() const { return at_ >= args_.size(); }
    const std::string& Current() const { return args_[at_]; }
    void Next() { ++at_; }

    // 1: the current argument is this option and `out` holds its value;
    // 0: it is not this option; -1: it is, but its value is missing.
    int Value(const char* shortName, const char* longName, std::string& out) {
        const std::string& arg = args_[at_];
        const std::string longPrefix = std::string(longName) + "=";
        if (arg.rfind(longPrefix, 0) == 0) {
            out = arg.substr(longPrefix.size());
            return 1;
        }
        if ((shortName && arg == shortName) || arg == longName) {
            if (at_ + 1 >= args_.size())
                return -1;
            out = args_[++at_];
            return 1;
        }
        if (shortName && arg.size() > 2 && arg[1] != '-' && arg.rfind(shortName, 0) == 0) {
            out = arg.substr(2);
            return 1;
        }
        return 0;
    }

  private:
    const std::vector<std::string>& args_;
    size_t at_ = 0;
};

// A lone "-" or any text not starting with "-" is a file name, as is
// everything after "--".
bool IsFileName(const std::string& arg) {
    return arg.size() < 2 || arg[0] != '-';
}

Parsed Usage(std::string& error, std::string text) {
    error = std::move(text);
    return Parsed::UsageError;
}

}  // namespace

Parsed ParseSplitArguments(const std::vector<std::string>& args, SplitArguments& out) {
    out = SplitArguments{};
    bool optionsEnded = false;
    for (ArgumentReader reader(args); !reader.AtEnd(); reader.Next()) {
        const std::string arg = reader.Current();
        if (optionsEnded || IsFileName(arg)) {
            if (!out.source.empty())
                return Usage(out.error, "more than one source file");
            out.source = arg;
            continue;
        }
        if (arg == "--") {
            optionsEnded = true;
            continue;
        }
        if (arg == "-h" || arg == "--help")
            return Parsed::Help;
        if (arg == "--no-verify") {
            out.verify = false;
            continue;
        }
        if (arg == "--overwrite") {
            out.overwrite = true;
            continue;
        }
        std::string text;
        int taken = 0;
        if ((taken = reader.Value("-o", "--output", text)) == 1) {
            out.pattern = text;
            out.havePattern = true;
        } else if (taken == 0 && (taken = reader.Value("-s", "--size", text)) == 1) {
            out.steps.push_back({false, text});
        } else if (taken == 0 && (taken = reader.Value("-f", "--fill", text)) == 1) {
            out.steps.push_back({true, text});
        } else if (taken == 0 && (taken = reader.Value(nullptr, "--only", text)) == 1) {
            out.only = text;
            out.haveOnly = true;
        }
        if (taken < 0)
            return Usage(out.error, "option '" + arg + "' needs a value");
        if (taken == 0)
            return Usage(out.error, "unknown option '" + arg + "'");
    }
    if (out.source.empty())
        return Usage(out.error, "no source file");
    if (out.havePattern && out.pattern.empty())
        return Usage(out.error, "empty part pattern");
    return Parsed::Run;
}

Parsed ParseSetArguments(SetVerb verb, const std::vector<std::string>& args, SetArguments& out) {
    out = SetArguments{};
    bool optionsEnded = false;
    for (ArgumentReader reader(args); !reader.AtEnd(); reader.Next()) {
        const std::string arg = reader.Current();
        if (optionsEnded || IsFileName(arg)) {
            if (!out.part.empty())
                return Usage(out.error, "more than one part named");
            out.part = arg;
            continue;
        }
        if (arg == "--") {
            optionsEnded = true;
            continue;
        }
        if (arg == "-h" || arg == "--help")
            return Parsed::Help;
        if (verb == SetVerb::Merge && (arg == "-f" || arg == "--force")) {
            out.force = true;
            continue;
        }
        int taken = 0;
        if (verb == SetVerb::Merge &&
            (taken = reader.Value("-o", "--output", out.destination)) == 1) {
            out.haveDestination = true;
        } else if (taken == 0 && verb != SetVerb::Info &&
                   (taken = reader.Value("-p", "--parts-dir", out.partsDir)) == 1) {
            out.havePartsDir = true;
        }
        if (taken < 0)
            return Usage(out.error, "option '" + arg + "' needs a value");
        if (taken == 0)
            return Usage(out.error, "unknown option '" + arg + "'");
    }
    if (out.part.empty())
        return Usage(out.error, "no part named");
    if (out.haveDestination && out.destination.empty())
        return Usage(out.error, "empty destination");
    if (out.havePartsDir && out.partsDir.empty())
        return Usage(out.error, "empty parts folder");
    return Parsed::Run;
}

bool ParseIndexList(const std::string& text, int64_t count, std::vector<bool>& selection) {
    selection.assign(static_cast<size_t>(count < 0 ? 0 : count), false);
    size_t start = 0;
    bool any = false;
    while (start <= text.size()) {
        size_t comma = text.find(',', start);
        if (comma == std::string::npos)
            comma = text.size();
        const std::string item = text.substr(start, comma - start);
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
