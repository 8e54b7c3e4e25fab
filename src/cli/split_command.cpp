/*
 * Splits a file into parts from the command line, and passes stream input on to RunSplitStream.
 * For a file, the source is measured first, because the plan built from the size steps depends on
 * its length, and only a plan that covers it exactly goes on. The completed pattern, the plan's
 * sizes and the options are gathered in a SplitRequest, which PrepareSplit turns into the job
 * SplitEngine runs, with a CliHost showing the progress. Refusals before the run leave through
 * Fail or UsageError; afterwards SplitExitStatus turns the report into the exit status, for
 * streams as well.
 */
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "cli/arguments.h"
#include "cli/cli_host.h"
#include "cli/commands.h"
#include "cli/output.h"
#include "core/engine/split_engine.h"
#include "core/format/header.h"
#include "core/format/part_name.h"
#include "core/fs/file.h"
#include "core/plan/plan_actions.h"
#include "core/plan/split_plan.h"
#include "core/run/split_source.h"
#include "core/text/messages.h"
#include "core/text/own_texts.h"

namespace zendril::cli {

namespace {

const char kProgram[] = "zendril-cli split";

const char kSplitUsage[] =
    "Usage: zendril-cli split SOURCE [-o PATTERN] [-s SIZE]... [-f SIZE] [--no-verify]\n"
    "                         [--overwrite] [--only LIST] [--sha256] [-r N|P%]\n"
    "  or:  zendril-cli split - -o PATTERN -s SIZE [-s SIZE]... [--no-verify] ...\n"
    "  or:  zendril-cli split --stream NAME -o PATTERN -s SIZE [-s SIZE]... ...\n"
    "Write SOURCE as a set of numbered part files.\n"
    "\n"
    "  -o, --output PATTERN  part pattern; default SOURCE followed by \".ZDP#\"; a name\n"
    "                        without \".ZDP#\" or \".ZDP\" gets \".ZDP#\" appended; a\n"
    "                        folder (ending in \"/\" or existing) gets the parts named\n"
    "                        after SOURCE: DIR/NAME.ZDP#\n"
    "  -s, --size SIZE       add one part (like Add); repeatable\n"
    "  -f, --fill SIZE       add parts of SIZE while they fit, then one last part for\n"
    "                        the rest (like Add All)\n"
    "      --no-verify       parts without check bytes\n"
    "      --overwrite       replace existing part files (otherwise they are left as\n"
    "                        they are: \"Already Exists\" when they hold what this\n"
    "                        run would write, else an error, \"Exists, Other Size\"\n"
    "                        or \"Exists, Other Content\"), and remove recovery files\n"
    "                        of the set's name (see below)\n"
    "      --only LIST       write only these parts: 0-based indexes, comma-separated\n"
    "      --sha256          write the SHA-256 list beside the parts (PATTERN's first\n"
    "                        part name followed by \".sha256\", as sha256sum -c reads\n"
    "                        it): a line per part written or already there; lines of\n"
    "                        other parts in an existing list stay. A run of every\n"
    "                        part also writes the file's own line into NAME.sha256\n"
    "                        beside the parts (NAME: the first part's name without\n"
    "                        its extension), to check the merged file with; a file\n"
    "                        of that name no split of the set wrote is replaced\n"
    "                        only with --overwrite, else nothing is written\n"
    "      --stream          read SOURCE (a pipe or character device) as a stream\n"
    "  -r, --recovery N|P%   once every part is written, write recovery files beside\n"
    "                        them (NAME.ZDP.par2, NAME.ZDP.vol...par2) that rebuild\n"
    "                        any N lost or damaged parts (N >= 1), or P percent of\n"
    "                        the set's data (P from 1 to 100); not with --only\n"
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
    "Exists\", \"File Create Error (13)\", ...), then the final message; a part that\n"
    "failed is named on standard error too. Progress goes to standard error when it\n"
    "is a terminal. A pipe, device or folder by a part's name is never written (\"Not\n"
    "a Regular File\"). A source that grows or shrinks while it is split ends the\n"
    "run with \"Source Changed\" on the part in hand. Part names too long for their\n"
    "file system are refused before anything is written.\n"
    "\n"
    "Recovery files of the set's name beside the parts (NAME.ZDP.par2,\n"
    "NAME.ZDP.vol...par2) are settled before anything is written: with --overwrite\n"
    "they are removed and named at the end, without it the run is refused. Those that\n"
    "describe exactly the parts of the plan (names and sizes) stay when -r is not\n"
    "given, so that a lost part can be written anew from the source; each part\n"
    "written is then checked against them, and the run ends with an error when they\n"
    "describe other data. A -r the set's parts cannot get is refused before anything\n"
    "is written.\n"
    "\n"
    "Stream (\"-\", standard input, or --stream NAME): the parts are written as the\n"
    "data come; the last -s size repeats until the input ends and the last part\n"
    "holds what is left (the set a file of the same bytes gives with that size as\n"
    "-f). -f and \"Remaining\" are refused; progress shows the bytes read. Every\n"
    "part must be a new file (or replaced with --overwrite). The first part's\n"
    "header is written when the input ends: a run that ends early leaves a first\n"
    "part every merge refuses (\"Newer or Invalid file\"), and says the parts are\n"
    "incomplete. Recovery files of the set's name never stay beside a stream's parts.\n"
    "A terminal as standard input is refused.\n"
    "\n"
    "Exit status: 0 every selected part done, 1 the run finished with errors or was\n"
    "stopped, or its recovery files were not written (the parts stay), 2 nothing was\n"
    "done (usage, a missing, empty or not regular source, a plan that does not cover\n"
    "the file, a refused plan, recovery files in the way).\n";

// Prints the reason and returns 2, the status for a run that did nothing, so that a caller can
// refuse with a single return statement.
int Fail(const std::string& text) {
    std::fprintf(stderr, "%s: %s\n", kProgram, TerminalText(text).c_str());
    return 2;
}

// Collects refusals of the plan actions; rows need nothing here.
class CliPlanSink : public PlanSink {
  public:
    void RowsAdded(const std::string&, int64_t, int64_t) override {}
    void Refused(const std::string& message) override {
        // Only the first refusal is kept: a later one in the same step does not replace it. An
        // empty string stands for "not refused", which is what RunSplit tests.
        if (refusal.empty())
            refusal = message;
    }
    std::string refusal;
};

}  // namespace

// The order of the steps matters: the source's size is needed for the plan, and the plan's part
// count for reading the --only list.
int RunSplit(const std::vector<std::string>& args) {
    SplitArguments parsed;
    switch (ParseSplitArguments(args, parsed)) {
        case Parsed::Help:
            // fputs writes the text as it is. It holds percent signs, as in "N|P%", which printf
            // would take for conversions.
            std::fputs(kSplitUsage, stdout);
            return 0;
        case Parsed::UsageError:
            return UsageError(kProgram, parsed.error);
        case Parsed::Run:
            break;
    }
    // Branches off before the source is measured, because a stream has no size known in advance.
    if (parsed.stream)
        return RunSplitStream(parsed);
    const std::string& source = parsed.source;
    // A copy, unlike source, because the pattern is completed and made absolute further down.
    std::string pattern = parsed.pattern;
    const bool havePattern = parsed.havePattern;
    const bool verify = parsed.verify;

    // The plan is measured against the source as the window measures it.
    const SplitSource checked = CheckSplitSource(source);
    if (checked.problem) {
        // Copied so that its path can be replaced by the form meant for display before the text is
        // made.
        RunProblem problem = *checked.problem;
        problem.path = ShownName(source);
        // A source that cannot be opened gets the access-denied text, the same one RunSplitStream
        // uses when its open fails.
        if (problem.kind == ProblemKind::SourceNotOpened)
            return Fail(problem.path + ": " + MessageText(msg::AccessDenied));
        return Fail(ProblemText(problem));
    }
    const int64_t sourceSize = checked.size;

    SplitPlan plan;
    // The same context serves every step, so all parts are measured with one verify setting and
    // one source size.
    const PlanContext context{verify, sourceSize, MessageText(msg::Remaining)};
    // Steps are applied in the order given, since each one builds on the parts already in the
    // plan. Swapping -s and -f can give a different set.
    for (const PlanStep& step : parsed.steps) {
        // A new sink for each step ties a refusal to the size that caused it.
        CliPlanSink sink;
        if (step.fill) {
            AddAllParts(plan, context, step.size, sink);
        } else {
            AddPart(plan, context, step.size, false, sink);
        }
        // The first refused step ends the run, and the message starts with the size as the user
        // gave it.
        if (!sink.refusal.empty())
            return Fail(ShownName(step.size) + ": " + sink.refusal);
    }
    // By the rule in the usage text, a 1,000-byte source in two parts with check bytes needs 1,000
    // + 13 + 2 = 1,015 bytes. The test is for anything but 0, so a negative remainder would be
    // refused as well.
    const int64_t remaining = RemainingSize(verify, sourceSize, plan);
    if (remaining != 0) {
        return Fail("the parts do not cover the file: " + std::to_string(remaining) +
                    " bytes remain");
    }

    // Relative names are the caller's, from the current folder. A folder
    // holds the parts named after the source, as the window's folder choice.
    if (!havePattern)
        pattern = source + ".ZDP#";
    // The source is passed along because a pattern that is only a folder takes its part name from
    // it: "out/" with the source "a.bin" means "out/a.bin.ZDP#".
    pattern = CompleteSplitPattern(pattern, source);
    if (pattern[0] != '/')
        pattern = ResolveAgainst(pattern, "");

    // Must be read before TakeSizes below moves the sizes out of the plan.
    const int64_t count = plan.Count();
    SplitRequest request;
    request.sourcePath = source;
    request.pattern = pattern;
    // The plan is done with: its sizes move to the run rather than doubling
    // the memory of a plan of millions of parts.
    request.sizes = plan.TakeSizes();
    request.sourceSize = sourceSize;
    request.verify = verify;
    request.overwrite = parsed.overwrite;
    request.sha256 = parsed.sha256;
    // The list is read only when --only was given; otherwise the selection keeps its initial
    // state. With five parts the indexes run from 0 to 4, and the message names that range.
    if (parsed.haveOnly && !ParseIndexList(parsed.only, count, request.selection)) {
        return UsageError(kProgram, "--only needs part indexes from 0 to " +
                                        std::to_string(count - 1) + ", separated by commas");
    }
    if (parsed.haveRecovery) {
        // The result is empty when the text is not an amount the option accepts, which the next
        // test turns into a usage error.
        request.recovery = ParseRecoveryAmount(parsed.recovery);
        if (!request.recovery) {
            return UsageError(kProgram,
                              "--recovery needs a number of parts from 1 (\"2\") or a "
                              "percentage from 1 to 100 (\"10%\")");
        }
        // Recovery data protects the whole set as it lies on disk.
        if (parsed.haveOnly)
            return UsageError(kProgram, "--recovery needs every part: it cannot go with --only");
    }
    // The request is given away here and must not be read afterwards. The local pattern is a
    // separate string and stays valid for the host below.
    const SplitJob job = PrepareSplit(std::move(request));

    // The function holds pattern by reference, so pattern must not change while the host is in
    // use. It is declared earlier and so outlives the host.
    CliHost host(kProgram, [&pattern](int64_t row) { return PartPath(pattern, row); });
    host.SetErrorRowsToStandardError(true);
    // Done before the engine starts, so that the handler is in place for the whole run.
    CliHost::InstallInterruptHandler();
    SplitEngine engine(host);
    const SplitReport report = engine.SplitParts(job);
    // The final message comes first, so that the hint below can refer to it with "it".
    host.ShowEnd(report);
    // The hint is given only for a list in the way, a refusal that the usage text says --overwrite
    // lifts. untold may be empty and is tested before it is read.
    if (report.errors.untold && report.errors.untold->kind == ProblemKind::Sha256ListInTheWay)
        std::fputs("(use --overwrite to replace it)\n", stderr);
    // Notices come last, below the final message and any hint.
    host.PrintNotices();
    return SplitExitStatus(report);
}

// Shared with RunSplitStream, so that both kinds of split give the same status for the same
// outcome.
int SplitExitStatus(const SplitReport& report) {
    switch (report.outcome) {
        case SplitOutcome::Succeeded:
            // Parts that were all written are not enough: if recovery files were asked for but not
            // written, the status is 1. A run that did not ask for them gets 0.
            return report.recovery.result == RecoveryReport::Result::Written ||
                           report.recovery.result == RecoveryReport::Result::NotAsked
                       ? 0
                       : 1;
        case SplitOutcome::NotStarted:
        case SplitOutcome::Refused:
            return 2;
        // Every other outcome counts as a run that started and did not fully succeed, including
        // any outcome added later without a case of its own.
        default:
            return 1;
    }
}

}  // namespace zendril::cli
