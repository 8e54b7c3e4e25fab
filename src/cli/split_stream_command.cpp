#include <fcntl.h>
#include <unistd.h>
#include <cstdio>
#include <string>
#include <vector>

#include "cli/arguments.h"
#include "cli/cli_host.h"
#include "cli/commands.h"
#include "cli/output.h"
#include "core/engine/split_engine.h"
#include "core/format/part_name.h"
#include "core/fs/file.h"
#include "core/plan/part_size.h"
#include "core/text/messages.h"
#include "core/text/own_texts.h"

namespace zendril::cli {

namespace {

const char kProgram[] = "zendril-cli split";

int Fail(const std::string& text) {
    std::fprintf(stderr, "%s: %s\n", kProgram, TerminalText(text).c_str());
    return 2;
}

}  // namespace

int RunSplitStream(const SplitArguments& parsed) {
    // Both are made from a set written from a file: asked of a stream, they
    // are refused rather than left out without a word.
    if (parsed.sha256)
        return Fail("--sha256 cannot go with a stream: its list is written from a file's parts");
    if (parsed.haveRecovery)
        return Fail(
            "--recovery cannot go with a stream: its files are written from a file's parts");
    const std::string remaining = MessageText(msg::Remaining);
    std::vector<int64_t> sizes;
    for (const PlanStep& step : parsed.steps) {
        // Without a size there is nothing the rest could be.
        if (step.size == remaining) {
            return Fail(ShownName(step.size) +
                        ": a stream has no known size; its last -s size repeats until it ends");
        }
        const ParsedSize size = ParsePartSize(step.size, remaining, 0);
        if (!size.valid)
            return Fail(ShownName(step.size) + ": " + MessageText(msg::SizeInvalid));
        sizes.push_back(size.size);
    }

    // The parts are named after nothing but the pattern: a folder has no
    // name to give them.
    const std::string& text = parsed.pattern;
    if (text.back() == '/' || KindOf(text) == FileKind::Folder)
        return Fail(ShownName(text) + ": a stream's parts need a name, not only a folder");
    std::string pattern = CompletePartPattern(text);
    if (pattern[0] != '/')
        pattern = ResolveAgainst(pattern, "");

    // Data typed at the keyboard are no file to keep in parts, and a run
    // waiting on it looks like one that hangs.
    if (parsed.source == "-" && ::isatty(STDIN_FILENO) == 1) {
        std::fprintf(stderr,
                     "%s: standard input is a terminal; a split reads its data only from a file "
                     "or a pipe\n",
                     kProgram);
        return 2;
    }

    FileHandle named;
    int input = STDIN_FILENO;
    if (parsed.source != "-") {
        // A pipe or device opens when its other side is there: waiting for
        // it is what reading a stream means.
        if (KindOf(parsed.source) == FileKind::Folder)
            return Fail(OwnTextWithPath(own::SourceIsFolder, ShownName(parsed.source)));
        named = FileHandle(::open(parsed.source.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY));
        if (!named.Valid())
            return Fail(ShownName(parsed.source) + ": " + MessageText(msg::AccessDenied));
        input = named.Get();
    }

    StreamSplitJob job;
    job.input = input;
    job.pattern = pattern;
    job.sizes = std::move(sizes);
    job.verify = parsed.verify;
    job.overwrite = parsed.overwrite;

    CliHost host(kProgram, [&pattern](int64_t row) { return PartPath(pattern, row); });
    host.SetErrorRowsToStandardError(true);
    CliHost::InstallInterruptHandler();
    SplitEngine engine(host);
    const SplitReport report = engine.SplitStream(job);
    host.ClearProgressLine();
    host.ShowEnd(report);
    host.PrintNotices();
    return SplitExitStatus(report);
}

}  // namespace zendril::cli
