#include <sys/stat.h>
#include <unistd.h>
#include <algorithm>
#include <cstdio>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "cli/arguments.h"
#include "cli/cli_host.h"
#include "cli/commands.h"
#include "cli/output.h"
#include "core/engine/merge_engine.h"
#include "core/engine/set_recovery.h"
#include "core/format/part_name.h"
#include "core/format/part_set.h"
#include "core/format/present_parts.h"
#include "core/fs/file.h"
#include "core/fs/name_limits.h"
#include "core/integrity/sha256_list.h"
#include "core/run/merge_source.h"
#include "core/run/run_messages.h"
#include "core/text/messages.h"
#include "core/text/own_texts.h"

namespace zendril::cli {

namespace {

const char kMergeUsage[] =
    "Usage: zendril-cli merge PART [-o DEST|-] [--force] [--parts-dir DIR] [--sha256]\n"
    "Rebuild the file that was split into the set PART belongs to.\n"
    "\n"
    "PART is any part of the set (x.ZDP, x.ZDP3) or its pattern (x.ZDP#); the set is\n"
    "the one whose first part is x.ZDP. Parts are looked for in the letter case PART\n"
    "gives (x.zdp: x.zdp, x.zdp0, ...), else in upper case. Another name (x.bin)\n"
    "stands for the set x.bin.ZDP# beside it.\n"
    "\n"
    "  -o, --output DEST     the merged file; default the first part's path without\n"
    "                        its extension (x for x.ZDP); DEST ending in / is a\n"
    "                        folder, the file takes the name x there\n"
    "  -F, --force           replace DEST when it exists (only by a complete merge)\n"
    "  -p, --parts-dir DIR   look for missing parts in DIR (by their file names)\n"
    "      --sha256          demand a SHA-256 list of the set (x.ZDP.sha256 beside the\n"
    "                        first part, or x.sha256): without one nothing is done\n"
    "                        (exit status 2)\n"
    "  -h, --help            show this help\n"
    "\n"
    "The SHA-256 lists 'zendril-cli split --sha256' writes are used whenever they are\n"
    "there: each part x.ZDP.sha256 names must have its digest (\"SHA-256 Mismatch\"\n"
    "otherwise), and the merged file must have the digest of its line in x.sha256\n"
    "(or in x.ZDP.sha256, where an older split put it); a file that differs counts\n"
    "as corrupted. Lines of the lists that cannot be used are named on standard\n"
    "error and ignored; a list is not read past the lines a list of the set can\n"
    "have. When the list has lines for some parts only and no line vouches for the\n"
    "merged file, the last message names the parts it left unchecked.\n"
    "\n"
    "Every part's check byte is compared when the set has them, and the sum of the\n"
    "part sizes with the size the first part records. A missing part that is not in\n"
    "DIR stops the merge. A new DEST is never deleted, also not after an error; it is\n"
    "created only if nothing took its name meanwhile. An existing DEST given with\n"
    "--force is replaced only by a complete and sound merge, written beside it as a\n"
    "file without a name first; after an error, an interruption or corruption DEST\n"
    "is left as it was. DEST may be a character device (/dev/null), not a pipe,\n"
    "socket or block device, nor another user's symbolic link. A set of the old kind\n"
    "(version 1) cannot be verified: a warning says so before it replaces a file.\n"
    "When recovery files (x.ZDP.par2, x.ZDP.vol...par2) lie beside the set, parts\n"
    "that are missing, cut short or damaged are rebuilt from them first, each as a\n"
    "file without a name, then given its name (\"Repaired\"); only when the recovery\n"
    "data is not enough does the merge go on as without them, and a last line says\n"
    "how many blocks are damaged (as 'zendril-cli info' does).\n"
    "\n"
    "DEST \"-\" writes the merged data to standard output (so does a DEST that is\n"
    "standard output by another name, /dev/stdout); a terminal is refused. Rows,\n"
    "progress and messages then go to standard error. Before the first byte is\n"
    "written every part must be there (lost ones are rebuilt from recovery files\n"
    "first) and the part sizes must add up to the size the first part records;\n"
    "otherwise nothing is written. A check byte that does\n"
    "not match is found only as its part is read: the data before it are written\n"
    "already, the part's row says \"Corrupted Part\" and the exit status is 1.\n"
    "\n"
    "Output: one line per part, its path, a colon and its status (\"Done\", \"Corrupted\n"
    "Part\", \"Not Found\", \"Repaired\", ...), then the final message. Progress goes to standard\n"
    "error when it is a terminal.\n"
    "\n"
    "Exit status: 0 merged and sound, 1 finished with errors or corruption, or stopped\n"
    "(missing part, read or write error, interrupted), 2 nothing was done (usage, an\n"
    "unreadable first part, DEST exists without --force, DEST not creatable).\n";

const char kInfoUsage[] =
    "Usage: zendril-cli info PART\n"
    "Show the header of the set PART belongs to and the size of each of its parts.\n"
    "\n"
    "PART is named as for 'zendril-cli merge'.\n"
    "\n"
    "Output: the format version, the number of parts, the size of the merged file\n"
    "(\"Unknown\" for version 1), whether parts carry check bytes, the SHA-256 lists\n"
    "of the set (x.ZDP.sha256, x.sha256) and what they cover when there are any,\n"
    "then one line per part: its path, a colon and its size, \"Not Found\" or\n"
    "\"Access Denied\". Parts missing in a row share one line: \"FIRST to LAST: Not\n"
    "Found (N parts)\". When recovery files lie beside the set, a last line says how\n"
    "many of their blocks are damaged and whether the set can be repaired\n"
    "('zendril-cli repair').\n"
    "\n"
    "Exit status: 0 the first part was read, 1 a part is not a regular file (a pipe,\n"
    "socket or device), 2 the first part was not read (the reason is printed: \"File\n"
    "not found\", \"Newer or Invalid file\", \"Incomplete header\", ...).\n";

const char kVerifyUsage[] =
    "Usage: zendril-cli verify PART [--parts-dir DIR] [--sha256]\n"
    "Read the set PART belongs to as a merge would, and write nothing.\n"
    "\n"
    "PART is named as for 'zendril-cli merge'.\n"
    "\n"
    "  -p, --parts-dir DIR   look for missing parts in DIR (by their file names)\n"
    "      --sha256          demand a SHA-256 list of the set (x.ZDP.sha256 beside the\n"
    "                        first part, or x.sha256): without one nothing is done\n"
    "                        (exit status 2)\n"
    "  -h, --help            show this help\n"
    "\n"
    "The SHA-256 lists of the set are used as by 'zendril-cli merge'.\n"
    "Every part's check byte and the total size are checked. A missing or unreadable\n"
    "part stops the check.\n"
    "\n"
    "Output: one line per part, its path, a colon and its status, then the final\n"
    "message; with recovery files beside the set, a line on how many of their\n"
    "blocks are damaged and whether the set can be repaired (nothing is repaired).\n"
    "\n"
    "Exit status: 0 the set is complete and sound, 1 a part is missing, short,\n"
    "unreadable or corrupted, or the sizes do not add up, 2 nothing was done (usage,\n"
    "an unreadable first part).\n";

using Verb = SetVerb;
using Options = SetArguments;

const char* ProgramOf(Verb verb) {
    switch (verb) {
        case Verb::Merge:
            return "zendril-cli merge";
        case Verb::Info:
            return "zendril-cli info";
        case Verb::Repair:
            return "zendril-cli repair";
        case Verb::Verify:
            break;
    }
    return "zendril-cli verify";
}

// Reads args; returns -1 to go on, else the exit status (help, usage error).
int ParseOptions(Verb verb, const std::vector<std::string>& args, Options& options) {
    switch (ParseSetArguments(verb, args, options)) {
        case Parsed::Help:
            std::fputs(verb == Verb::Merge  ? kMergeUsage
                       : verb == Verb::Info ? kInfoUsage
                                            : kVerifyUsage,
                       stdout);
            return 0;
        case Parsed::UsageError:
            return UsageError(ProgramOf(verb), options.error);
        case Parsed::Run:
            break;
    }
    return -1;
}

// The pattern of the set a named file belongs to, as opening a file by type
// finds it: any part names the set of its first part, in the letter case the
// part's name spells the extension; another file stands for the set beside
// it. Relative names are taken from the current folder.
std::string PatternOf(const std::string& part) {
    return ResolveAgainst(zendril::SetPatternOf(part), "");
}

// DEST names standard output: "-", or a name of the file standard output is
// (/dev/stdout, /proc/self/fd/1). Such a name is never created or replaced:
// replacing /dev/stdout would put a file in its place.
bool IsStandardOutput(const std::string& destination) {
    if (destination == "-" || destination == "/dev/stdout" || destination == "/proc/self/fd/1")
        return true;
    struct stat out;
    struct stat named;
    return ::fstat(STDOUT_FILENO, &out) == 0 && ::stat(destination.c_str(), &named) == 0 &&
           !S_ISDIR(named.st_mode) && named.st_dev == out.st_dev && named.st_ino == out.st_ino;
}

// Reads the set's first part and prepares its job; prints why the set cannot
// be used.
bool PrepareSet(Verb verb, MergeRequest request, PreparedMerge& prepared) {
    prepared = PrepareMerge(std::move(request));
    if (!prepared.refusal)
        return true;
    const RunProblem& refusal = *prepared.refusal;
    // info shows a header cut short as the size label does.
    if (refusal.kind == ProblemKind::FirstPartUnusable ||
        (refusal.kind == ProblemKind::FirstPartTooShort && verb == Verb::Info)) {
        std::fprintf(stderr, "%s: %s: %s\n", ProgramOf(verb),
                     ShownName(prepared.source.firstPart).c_str(), prepared.source.label.c_str());
    } else {
        std::fprintf(stderr, "%s: %s\n", ProgramOf(verb), ShownText(ProblemText(refusal)).c_str());
    }
    return false;
}

const char* FaultText(ListLineFault fault) {
    switch (fault) {
        case ListLineFault::Unreadable:
            return "not a line of a SHA-256 list";
        case ListLineFault::BadHex:
            return "the digest is not hexadecimal";
        case ListLineFault::WrongLength:
            return "the digest is not 64 hexadecimal digits";
        case ListLineFault::BadEscape:
            return "the name holds an unknown escape";
        case ListLineFault::NoName:
            return "no file name";
        case ListLineFault::OutsideFolder:
            return "the name is not a file beside the list";
        case ListLineFault::BadName:
            return "the name cannot be a file name";
        case ListLineFault::TooLong:
            return "the line is too long";
        case ListLineFault::DuplicateName:
            return "another line names the same file";
        case ListLineFault::BeyondSet:
            return "the list is longer than a list of this set can be";
    }
    return "";
}

// The set's SHA-256 lists: the parts' list beside the first part and the
// whole file's own list.
struct SetLists {
    std::string partsPath;  // "" when there is none
    std::optional<Sha256List> parts;
    std::string wholePath;  // "" when there is none
    std::optional<Sha256List> whole;

    bool Any() const { return parts || whole; }
    // Either list holds the whole file's line.
    bool WholeFile(const std::string& pattern) const {
        const std::string name = WholeFileListName(pattern);
        return (parts && parts->Find(name)) || (whole && whole->Find(name));
    }
};

// The list at path, read to what a list of the set can hold, with its
// unusable lines named on stderr; nothing when it cannot be read, which is
// said.
std::optional<Sha256List> ReadListOfSet(Verb verb, const std::string& path, int64_t partCount) {
    Sha256ListRead read = ReadSha256List(path, ListLinesOfSet(partCount));
    if (read.error != 0) {
        std::fprintf(stderr, "%s: %s\n", ProgramOf(verb),
                     ShownText(FormatText("Could not read the SHA-256 list \"%s\".\r" +
                                              MessageText(msg::ErrorCode),
                                          {path}, {read.error}))
                         .c_str());
        return std::nullopt;
    }
    for (const ListLineProblem& problem : read.list.problems) {
        std::fprintf(
            stderr, "%s: %s, line %lld: %s; %s\n", ProgramOf(verb), ShownName(path).c_str(),
            static_cast<long long>(problem.line), FaultText(problem.fault),
            problem.fault == ListLineFault::BeyondSet ? "not read from here on" : "ignored");
    }
    return std::move(read.list);
}

// Both lists of the set, each line that names nothing of the set said.
SetLists ReadListsOfSet(Verb verb, const std::string& pattern, int64_t partCount) {
    SetLists lists;
    lists.partsPath = FindSha256List(pattern);
    if (!lists.partsPath.empty()) {
        lists.parts = ReadListOfSet(verb, lists.partsPath, partCount);
        if (lists.parts) {
            for (int64_t line : CoverageOf(*lists.parts, pattern, partCount).unknownLines) {
                std::fprintf(stderr, "%s: %s, line %lld: names no file of the set; ignored\n",
                             ProgramOf(verb), ShownName(lists.partsPath).c_str(),
                             static_cast<long long>(line));
            }
        }
    }
    lists.wholePath = FindWholeFileList(pattern);
    if (!lists.wholePath.empty()) {
        lists.whole = ReadListOfSet(verb, lists.wholePath, partCount);
        const std::string name = WholeFileListName(pattern);
        if (lists.whole) {
            // Only the whole file's line is taken from it; the parts' lines
            // belong in the parts' list.
            for (const Sha256Entry& entry : lists.whole->entries) {
                if (entry.name == name)
                    continue;
                std::fprintf(stderr, "%s: %s, line %lld: not the line of %s; ignored\n",
                             ProgramOf(verb), ShownName(lists.wholePath).c_str(),
                             static_cast<long long>(entry.line), ShownName(name).c_str());
            }
        }
    }
    return lists;
}

int RunEngine(Verb verb, const Options& options) {
    const std::string pattern = PatternOf(options.part);
    MergeRequest request;
    request.sourceText = pattern;
    request.writeDestination = verb == Verb::Merge;
    if (options.havePartsDir)
        request.alternativeFolder = ResolveAgainst(options.partsDir, "");
    // A first part that is lost or cut short is rebuilt by the merge from
    // the recovery files beside it before it reads the header.
    request.rebuildLostFirstPart = verb == Verb::Merge;
    const bool toStream = request.writeDestination && options.haveDestination &&
                          IsStandardOutput(options.destination);
    if (toStream) {
        request.destination = "/dev/stdout";  // as problems name it
        request.destinationFd = STDOUT_FILENO;
    } else if (request.writeDestination) {
        // The window proposes the pattern without its extension; a DEST given
        // here is the caller's, from the current folder.
        request.destination = options.haveDestination ? ResolveAgainst(options.destination, "")
                                                      : RemoveExtension(pattern);
    }
    PreparedMerge prepared;
    if (!PrepareSet(verb, std::move(request), prepared)) {
        if (verb == Verb::Verify) {
            CliHost check(ProgramOf(verb));
            CliHost::InstallInterruptHandler();
            PrintRecoveryState(pattern, &check);
        }
        return 2;
    }
    const MergeSource& source = prepared.source;
    const MergeJob& job = prepared.job;
    const SetLists lists = ReadListsOfSet(verb, pattern, source.header.partCount);
    if (options.sha256 && !lists.Any()) {
        if (lists.partsPath.empty() && lists.wholePath.empty()) {
            std::fprintf(stderr, "%s: no SHA-256 list beside the first part (%s or %s)\n",
                         ProgramOf(verb), ShownName(Sha256ListPath(pattern)).c_str(),
                         ShownName(WholeFileListPath(pattern)).c_str());
        }
        return 2;
    }

    if (toStream) {
        if (::isatty(STDOUT_FILENO) == 1) {
            std::fprintf(stderr,
                         "%s: standard output is a terminal; the merged data are written only "
                         "into a file or a pipe\n",
                         ProgramOf(verb));
            return 2;
        }
        if (StandardOutputWasClosed()) {
            // The data would go nowhere; a closed output ends with an error.
            std::fprintf(stderr, "%s: standard output is closed; nothing was written\n",
                         ProgramOf(verb));
            return 1;
        }
    } else if (job.writeDestination) {
        const std::string destination = MergeEngine::DestinationPath(job);
        const bool exists = KindOf(destination) == FileKind::Regular;
        if (exists && job.version == 1) {
            // Said before anything else, whether --force was given or not.
            std::fprintf(
                stderr, "%s: warning: %s\n", ProgramOf(verb),
                ShownText(OwnTextWithPath(own::OldSetUnverifiable, source.firstPart)).c_str());
        }
        if (!options.force && FileExists(destination)) {
            std::fprintf(stderr, "%s: %s\n(use --force to replace it)\n", ProgramOf(verb),
                         ShownText(MessageWithPath(msg::AlreadyExistsQuoted, destination)).c_str());
            return 2;
        }
    }

    // A row is named by the file the merge used for it (a part may come from
    // the parts folder), or by its expected path when none was found.
    int64_t openedRow = -1;
    std::string openedPath;
    CliHost host(ProgramOf(verb), [&](int64_t row) {
        return row == openedRow ? openedPath : PartPathAsNamed(pattern, row);
    });
    // The replace question comes also without --force when another program
    // created DEST since it was looked at: then the answer is No.
    host.SetQuestionAnswer(options.force ? result::Yes : result::No);
    if (toStream)
        host.SetRowsToStandardError();
    CliHost::InstallInterruptHandler();
    MergeEvents events;
    events.partOpened = [&](int64_t row, const std::string& path) {
        openedRow = row;
        openedPath = path;
    };
    MergeEngine engine(host, events);
    const MergeReport report = engine.MergeParts(job);
    host.ShowEnd(report);
    host.PrintNotices();
    if (!report.disagreeingRows.empty()) {
        std::fprintf(
            stderr,
            "(use 'zendril-cli repair --trust-recovery %s' to rebuild %s from the recovery "
            "files anyway)\n",
            ShownName(options.part).c_str(), report.disagreeingRows.size() == 1 ? "it" : "them");
    }
    // What the recovery files found, in numbers, after the words: always
    // for verify, and for a merge whose repair found too little recovery
    // data.
    if (verb == Verb::Verify ||
        (report.repair && *report.repair == par2::RepairStatus::NotEnoughRecovery)) {
        PrintRecoveryState(report.recoveryUse, report.recoveryCheck);
    }
    if (host.QuestionDeclined()) {
        std::fprintf(
            stderr, "%s: %s\n(use --force to replace it)\n", ProgramOf(verb),
            ShownText(MessageWithPath(msg::AlreadyExistsQuoted, MergeEngine::DestinationPath(job)))
                .c_str());
    }
    switch (report.outcome) {
        case MergeOutcome::Succeeded:
            return 0;
        case MergeOutcome::NotStarted:
            return 2;
        default:
            return 1;
    }
}

// Part numbers as ranges: "none", "all 3 parts", "parts 0-2, 5 of 7".
std::string PartRanges(const std::vector<int64_t>& parts, int64_t count) {
    if (parts.empty())
        return "no part";
    if (static_cast<int64_t>(parts.size()) == count)
        return "all " + std::to_string(count) + " parts";
    std::vector<PartRange> ranges;
    for (int64_t part : parts) {
        if (!ranges.empty() && ranges.back().last + 1 == part)
            ranges.back().last = part;
        else
            ranges.push_back({part, part});
    }
    return "parts " + PartRangesText(ranges) + " of " + std::to_string(count);
}

// 16777214 as "16,777,214".
std::string GroupedCount(int64_t count) {
    std::string digits = std::to_string(count);
    for (int at = static_cast<int>(digits.size()) - 3; at > 0; at -= 3)
        digits.insert(static_cast<size_t>(at), ",");
    return digits;
}

// One line per part of the set whose first part is base; missing parts in a
// row share one line. The folder is read once, so a header announcing
// millions of parts that are not there is answered at once. Returns false
// when a part is not a regular file (said on stderr as well).
bool PrintPartRows(const std::string& base, int64_t count) {
    bool allRegular = true;
    const std::optional<std::vector<int64_t>> present = RowsInFolder(base, count);
    // Rows from first to end share one line.
    auto printRange = [&](int64_t first, int64_t end, const std::string& text) {
        if (end - first == 1) {
            std::printf("%s: %s\n", ShownName(MergeRowPath(base, first)).c_str(), text.c_str());
        } else if (end > first) {
            std::printf("%s to %s: %s (%s parts)\n", ShownName(MergeRowPath(base, first)).c_str(),
                        ShownName(MergeRowPath(base, end - 1)).c_str(), text.c_str(),
                        GroupedCount(end - first).c_str());
        }
    };
    const std::string notFound = MessageText(msg::NotFound);
    int64_t missingFrom = -1;
    auto endMissing = [&](int64_t end) {
        if (missingFrom < 0)
            return;
        printRange(missingFrom, end, notFound);
        missingFrom = -1;
    };
    // Names grow with the row number: from the first one its file system
    // cannot hold, no part can be there, and the rows say why.
    int64_t tooLongFrom = count;
    if (count > 0 && !NameFits(MergeRowPath(base, count - 1))) {
        int64_t low = 0;
        tooLongFrom = count - 1;
        while (low < tooLongFrom) {
            const int64_t middle = low + (tooLongFrom - low) / 2;
            if (NameFits(MergeRowPath(base, middle)))
                low = middle + 1;
            else
                tooLongFrom = middle;
        }
    }
    size_t next = 0;  // into present
    for (int64_t i = 0; i < tooLongFrom;) {
        if (present && (next >= present->size() || (*present)[next] != i)) {
            // No entry of this name in any letter case: missing, up to the
            // next one there is.
            if (missingFrom < 0)
                missingFrom = i;
            i = next < present->size() ? std::min((*present)[next], tooLongFrom) : tooLongFrom;
            continue;
        }
        ++next;
        const PartLookup part = LookUpPart(base, i, "");
        if (part.kind == PartLookup::Kind::NotFound) {
            if (missingFrom < 0)
                missingFrom = i;
        } else {
            endMissing(i);
            std::printf("%s: %s\n", ShownName(part.path).c_str(), part.Text().c_str());
            if (part.kind == PartLookup::Kind::NotRegular) {
                allRegular = false;
                std::fflush(stdout);
                std::fprintf(stderr, "%s: %s\n", ProgramOf(Verb::Info),
                             ShownText(OwnTextWithPath(own::NotRegularPart, part.path)).c_str());
            }
        }
        ++i;
    }
    endMissing(tooLongFrom);
    printRange(tooLongFrom, count, OwnText(own::NameTooLongRow));
    return allRegular;
}

}  // namespace

int RunMerge(const std::vector<std::string>& args) {
    Options options;
    if (int status = ParseOptions(Verb::Merge, args, options); status >= 0)
        return status;
    return RunEngine(Verb::Merge, options);
}

int RunVerify(const std::vector<std::string>& args) {
    Options options;
    if (int status = ParseOptions(Verb::Verify, args, options); status >= 0)
        return status;
    return RunEngine(Verb::Verify, options);
}

int RunInfo(const std::vector<std::string>& args) {
    Options options;
    if (int status = ParseOptions(Verb::Info, args, options); status >= 0)
        return status;
    MergeRequest request;
    request.sourceText = PatternOf(options.part);
    request.writeDestination = false;
    PreparedMerge prepared;
    if (!PrepareSet(Verb::Info, std::move(request), prepared)) {
        PrintRecoveryState(PatternOf(options.part));
        return 2;
    }
    const MergeSource& source = prepared.source;
    const PartHeader& header = source.header;
    std::printf("Version: %d\n", header.version);
    std::printf("Parts: %u\n", header.partCount);
    std::printf("Total size: %s\n", source.label.c_str());  // as the window's size label
    std::printf("Verification: %s\n", header.verify ? "on" : "off");
    const std::string pattern = PatternOf(options.part);
    const SetLists lists = ReadListsOfSet(Verb::Info, pattern, header.partCount);
    // A set without a list reads as it always did.
    if (lists.Any()) {
        if (lists.parts)
            std::printf("SHA-256 list: %s\n", ShownName(lists.partsPath).c_str());
        if (lists.whole)
            std::printf("SHA-256 list: %s\n", ShownName(lists.wholePath).c_str());
        const std::vector<int64_t> parts =
            lists.parts ? CoverageOf(*lists.parts, pattern, header.partCount).parts
                        : std::vector<int64_t>{};
        std::printf("SHA-256 lines: %s; whole file: %s\n",
                    PartRanges(parts, header.partCount).c_str(),
                    lists.WholeFile(pattern) ? "yes" : "no");
    }
    const bool allRegular = PrintPartRows(source.firstPart, header.partCount);
    // The recovery check reads the whole set: its progress shows on a
    // terminal.
    CliHost progress(ProgramOf(Verb::Info));
    PrintRecoveryState(PatternOf(options.part), &progress);
    return allRegular ? 0 : 1;
}

std::string SetPatternOf(const std::string& part) {
    return PatternOf(part);
}

}  // namespace zendril::cli
