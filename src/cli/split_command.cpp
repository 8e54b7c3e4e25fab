#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "cli/cli_host.h"
#include "cli/commands.h"
#include "core/engine/split_engine.h"
#include "core/format/header.h"
#include "core/format/part_name.h"
#include "core/fs/file.h"
#include "core/plan/plan_actions.h"
#include "core/plan/split_plan.h"
#include "core/text/messages.h"

namespace zendril::cli {

namespace {

const char kProgram[] = "zendril-cli split";

const char kSplitUsage[] =
    "Usage: zendril-cli split SOURCE [-o PATTERN] [-s SIZE]... [-f SIZE] [--no-verify]\n"
    "                         [--overwrite] [--only LIST]\n"
    "Write SOURCE as a set of numbered part files.\n"
    "\n"
    "  -o, --output PATTERN  part pattern; default SOURCE followed by \".ZDP#\"; a name\n"
    "                        without \".ZDP#\" or \".ZDP\" gets \".ZDP#\" appended\n"
    "  -s, --size SIZE       add one part (like Add); repeatable\n"
    "  -f, --fill SIZE       add parts of SIZE while they fit, then one last part for\n"
    "                        the rest (like Add All)\n"
    "      --no-verify       parts without check bytes\n"
    "      --overwrite       replace existing part files (otherwise they are left as\n"
    "                        they are and show \"Already Exists\")\n"
    "      --only LIST       write only these parts: 0-based indexes, comma-separated\n"
    "  -h, --help            show this help\n"
    "\n"
    "-s and -f add to the plan in the order given, as the window's Add and Add All do,\n"
    "so the check bytes of parts already added count. The parts must cover the file\n"
    "exactly (its size, the 13-byte header and one check byte per part when\n"
    "verifying); otherwise nothing is written.\n"
    "\n"
    "SIZE: a number with \".\" as the decimal point (commas are skipped), then an\n"
    "optional unit whose first letter counts: K, M, G, T, P (powers of 1024); anything\n"
    "else means bytes. \"1.5 MB\" is 1,572,864 bytes. \"Remaining\" is whatever the\n"
    "plan does not cover yet.\n"
    "\n"
    "Output: one line per part, its path, a colon and its status (\"Done\", \"Already\n"
    "Exists\", \"File Create Error (13)\", ...), then the final message. Progress goes\n"
    "to standard error when it is a terminal.\n"
    "\n"
    "Exit status: 0 every selected part done, 1 the run finished with errors or was\n"
    "stopped, 2 nothing was done (usage, missing source, a plan that does not cover\n"
    "the file, a refused plan).\n";

int UsageError(const std::string& text) {
    std::fprintf(stderr, "%s: %s\nTry 'zendril-cli split --help'.\n", kProgram, text.c_str());
    return 2;
}

int Fail(const std::string& text) {
    std::fprintf(stderr, "%s: %s\n", kProgram, TerminalText(text).c_str());
    return 2;
}

struct PlanStep {
    bool fill = false;
    std::string size;
};

// Collects refusals of the plan actions; rows need nothing here.
class CliPlanSink : public PlanSink {
  public:
    void RowsAdded(const std::string&, int64_t, int64_t) override {}
    void Refused(const std::string& message) override {
        if (refusal.empty())
            refusal = message;
    }
    std::string refusal;
};

bool ParseIndexList(const std::string& text, int64_t count, std::vector<bool>& selection) {
    selection.assign(static_cast<size_t>(count), false);
    size_t start = 0;
    bool any = false;
    while (start <= text.size()) {
        size_t comma = text.find(',', start);
        if (comma == std::string::npos)
            comma = text.size();
        const std::string item = text.substr(start, comma - start);
        if (item.empty() || item.find_first_not_of("0123456789") != std::string::npos ||
            item.size() > 18) {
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

}  // namespace

int RunSplit(const std::vector<std::string>& args) {
    std::string source;
    std::string pattern;
    bool havePattern = false;
    bool verify = true;
    bool overwrite = false;
    std::string only;
    bool haveOnly = false;
    std::vector<PlanStep> steps;

    // The value of an option given as "-x V", "-xV", "--name V" or
    // "--name=V": 1 taken, 0 not this option, -1 the value is missing.
    size_t i = 0;
    auto takeValue = [&](const char* shortName, const char* longName, std::string& out) -> int {
        const std::string& arg = args[i];
        const std::string longPrefix = std::string(longName) + "=";
        if (arg.rfind(longPrefix, 0) == 0) {
            out = arg.substr(longPrefix.size());
            return 1;
        }
        if ((shortName && arg == shortName) || arg == longName) {
            if (i + 1 >= args.size())
                return -1;
            out = args[++i];
            return 1;
        }
        if (shortName && arg.size() > 2 && arg[1] != '-' && arg.rfind(shortName, 0) == 0) {
            out = arg.substr(2);
            return 1;
        }
        return 0;
    };

    bool optionsEnded = false;
    for (i = 0; i < args.size(); ++i) {
        const std::string arg = args[i];
        if (optionsEnded || arg.size() < 2 || arg[0] != '-') {
            if (!source.empty())
                return UsageError("more than one source file");
            source = arg;
            continue;
        }
        if (arg == "--") {
            optionsEnded = true;
            continue;
        }
        if (arg == "-h" || arg == "--help") {
            std::fputs(kSplitUsage, stdout);
            return 0;
        }
        if (arg == "--no-verify") {
            verify = false;
            continue;
        }
        if (arg == "--overwrite") {
            overwrite = true;
            continue;
        }
        std::string text;
        int taken = 0;
        if ((taken = takeValue("-o", "--output", text)) == 1) {
            pattern = text;
            havePattern = true;
        } else if (taken == 0 && (taken = takeValue("-s", "--size", text)) == 1) {
            steps.push_back({false, text});
        } else if (taken == 0 && (taken = takeValue("-f", "--fill", text)) == 1) {
            steps.push_back({true, text});
        } else if (taken == 0 && (taken = takeValue(nullptr, "--only", text)) == 1) {
            only = text;
            haveOnly = true;
        }
        if (taken < 0)
            return UsageError("option '" + arg + "' needs a value");
        if (taken == 0)
            return UsageError("unknown option '" + arg + "'");
    }
    if (source.empty())
        return UsageError("no source file");
    if (havePattern && pattern.empty())
        return UsageError("empty part pattern");

    // The plan is measured against the source as the window measures it.
    const int64_t sourceSize = FileSize64(source);
    if (sourceSize < 0)
        return Fail(MessageWithPath(msg::NotFoundQuoted, source));
    if (sourceSize == 0)
        return Fail(source + ": " + MessageText(msg::AccessDenied));

    SplitPlan plan;
    const PlanContext context{verify, sourceSize, MessageText(msg::Remaining)};
    for (const PlanStep& step : steps) {
        CliPlanSink sink;
        if (step.fill) {
            AddAllParts(plan, context, step.size, sink);
        } else {
            AddPart(plan, context, step.size, false, sink);
        }
        if (!sink.refusal.empty())
            return Fail(step.size + ": " + sink.refusal);
    }
    const int64_t remaining = RemainingSize(verify, sourceSize, plan);
    if (remaining != 0) {
        return Fail("the parts do not cover the file: " + std::to_string(remaining) +
                    " bytes remain");
    }

    // Relative names are the caller's, from the current folder.
    if (!havePattern)
        pattern = source + ".ZDP#";
    pattern = CompletePartPattern(pattern);
    if (pattern[0] != '/')
        pattern = ResolveAgainst(pattern, "");

    const int64_t count = plan.Count();
    const int64_t checkBytes = CheckByteCount(verify, sourceSize, plan);
    SplitJob job;
    job.sourcePath = source;
    job.pattern = pattern;
    // The plan is done with: its sizes move to the run rather than doubling
    // the memory of a plan of millions of parts.
    job.sizes = plan.TakeSizes();
    job.sourceSize = sourceSize;
    job.verify = verify;
    job.overwrite = overwrite;
    if (haveOnly) {
        if (!ParseIndexList(only, count, job.selection)) {
            return UsageError("--only needs part indexes from 0 to " + std::to_string(count - 1) +
                              ", separated by commas");
        }
        for (int64_t k = 0; k < count; ++k) {
            if (job.selection[static_cast<size_t>(k)])
                job.total += job.sizes[static_cast<size_t>(k)];
        }
    } else {
        job.selection.assign(static_cast<size_t>(count), true);
        job.total = sourceSize + kHeaderSizeV2 + checkBytes;
    }

    CliHost host(kProgram, [&pattern](int64_t row) { return PartPath(pattern, row); });
    CliHost::InstallInterruptHandler();
    SplitEngine engine(host);
    const SplitOutcome outcome = engine.SplitParts(job);
    host.PrintNotices();
    switch (outcome) {
        case SplitOutcome::Succeeded:
            return 0;
        case SplitOutcome::NotStarted:
        case SplitOutcome::Refused:
            return 2;
        default:
            return 1;
    }
}

}  // namespace zendril::cli
