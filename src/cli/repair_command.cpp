/*
 * Runs the repair command and prints what the recovery data say about a set. The arguments give
 * one part, from which the set's pattern and the place of its recovery files are derived;
 * RepairSetParts then does the work, with a CliHost for progress and interruption. Its SetRepair
 * result is judged in layers: whether recovery files could be used, whether they describe a set,
 * and how the repair ended. The line for each part is printed only when the first two layers are
 * passed. The PrintRecoveryState overloads write recovery state to standard output without
 * repairing anything here.
 */
#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "cli/arguments.h"
#include "cli/cli_host.h"
#include "cli/commands.h"
#include "cli/output.h"
#include "core/engine/set_recovery.h"
#include "core/format/part_name.h"
#include "core/integrity/par2_format.h"
#include "core/text/messages.h"
#include "core/text/own_texts.h"

namespace zendril::cli {

namespace {

const char kProgram[] = "zendril-cli repair";

// The exit statuses at the end of this text describe the returns of RunRepair, so a change to one
// needs a change to the other.
const char kRepairUsage[] =
    "Usage: zendril-cli repair PART [--trust-recovery]\n"
    "Rebuild the missing, cut short and damaged parts of the set PART belongs to\n"
    "from the recovery files beside it (NAME.ZDP.par2, NAME.ZDP.vol...par2, as\n"
    "'zendril-cli split --recovery' writes them), without merging.\n"
    "\n"
    "PART is named as for 'zendril-cli merge'.\n"
    "\n"
    "      --trust-recovery  rebuild also the parts that are sound by their own\n"
    "                        evidence (size, check byte, SHA-256 line) where the\n"
    "                        recovery files disagree with them\n"
    "  -h, --help            show this help\n"
    "\n"
    "Only recovery files that describe this set's parts and nothing else, as many\n"
    "as its first part counts and with the bytes it announces, are used. A part\n"
    "whose size, check byte and SHA-256 line (where the list has one) are right is\n"
    "never rewritten because the recovery files disagree: the repair then writes\n"
    "nothing and names it (the recovery files may belong to an earlier split),\n"
    "unless --trust-recovery is given.\n"
    "\n"
    "Each part is rebuilt as a file without a name beside it, checked, and only\n"
    "then given its name, with the permissions of a new file; a symbolic link in\n"
    "its place is replaced, not followed. When the recovery data is not enough,\n"
    "nothing is written.\n"
    "\n"
    "Output: one line per part, its path, a colon and what was found or done\n"
    "(\"Intact\", \"Repaired\", \"Damaged\", \"Missing\"), then a summary line.\n"
    "Progress goes to standard error when it is a terminal.\n"
    "\n"
    "Exit status: 0 repaired or nothing to repair, 1 not enough recovery data, the\n"
    "recovery files disagree with sound parts, or the repair failed, 2 nothing was\n"
    "done (usage, no usable recovery files).\n";

// The words the window's rows use for the same findings.
const std::string& StateText(par2::FileState state) {
    // Repaired leaves the switch and is served by the return after it, which also gives every path
    // a value. Without a default case the compiler can warn when a new state is not handled.
    switch (state) {
        case par2::FileState::Intact:
            return OwnText(own::IntactRow);
        case par2::FileState::Damaged:
            return OwnText(own::DamagedRow);
        case par2::FileState::Missing:
            return OwnText(own::MissingRow);
        case par2::FileState::Repaired:
            break;
    }
    return OwnText(own::RepairedRow);
}

// The parts in set order: by row where the name is a part's name.
std::vector<par2::FileReport> InRowOrder(const RecoveryPlace& place,
                                         std::vector<par2::FileReport> files) {
    // The cast to unsigned puts a negative row last: -1 becomes 18446744073709551615, above every
    // row counted from 0. The stable sort keeps files with equal rows in the order the report had
    // them.
    std::stable_sort(files.begin(), files.end(),
                     [&place](const par2::FileReport& a, const par2::FileReport& b) {
                         return static_cast<uint64_t>(RowOfPartName(place, a.name)) <
                                static_cast<uint64_t>(RowOfPartName(place, b.name));
                     });
    // files is this function's own copy, so the caller's report keeps its order.
    return files;
}

// Builds the tail of the read and write failure messages. An error of 0 means there is no code to
// tell, and the path stands alone.
std::string WithError(const std::string& path, int error) {
    std::string text = ShownName(path);
    if (error != 0)
        text += ": " + MessageWithCode(msg::ErrorCode, error);
    return text;
}

}  // namespace

// Returns the exit status. The checks that find no usable recovery files return 2, a finished or
// needless repair returns 0, and the other ends of a started repair return 1.
int RunRepair(const std::vector<std::string>& args) {
    SetArguments options;
    switch (ParseSetArguments(SetVerb::Repair, args, options)) {
        case Parsed::Help:
            std::fputs(kRepairUsage, stdout);
            return 0;
        case Parsed::UsageError:
            return UsageError(kProgram, options.error);
        case Parsed::Run:
            break;
    }
    const RecoveryPlace place = RecoveryPlaceOf(SetPatternOf(options.part));
    const std::string index = IndexPath(place);
    // Tested before the host exists, so a set without recovery files ends with a plain message and
    // no progress handling.
    if (RecoveryFilesOf(place).empty()) {
        std::fprintf(stderr, "%s: no recovery files for the set (%s)\n", kProgram,
                     ShownName(index).c_str());
        return 2;
    }
    CliHost host(kProgram);
    // Installed before RepairSetParts, so that the handler is in place for the whole of the long
    // run.
    CliHost::InstallInterruptHandler();
    const std::string pattern = SetPatternOf(options.part);
    const SetRepair repaired = RepairSetParts(pattern, &host, options.trustRecovery);
    // The progress line must go before any result is printed, or the first message would share its
    // terminal line.
    host.ClearProgressLine();
    // With any use but Chosen, neither the status nor the part report is looked at. A stopped run
    // returns 1; the other reasons return 2.
    if (repaired.use != RecoveryUse::Chosen) {
        if (repaired.use == RecoveryUse::Stopped) {
            std::fprintf(stderr, "%s: %s\n", kProgram, MessageText(msg::Canceled).c_str());
            return 1;
        }
        std::fprintf(stderr, "%s: %s (%s)\n", kProgram,
                     ShownText(RecoveryUseText(repaired.use)).c_str(), ShownName(index).c_str());
        return 2;
    }
    // An empty status is treated as NoRecoverySet. Past this test the status therefore holds a
    // value, and the value_or of the later switch does not fall back.
    if (repaired.status.value_or(par2::RepairStatus::NoRecoverySet) ==
        par2::RepairStatus::NoRecoverySet) {
        std::fprintf(stderr, "%s: the recovery files hold no intact description of the set (%s)\n",
                     kProgram, ShownName(index).c_str());
        return 2;
    }
    // Printed for failed repairs too, so the state of the parts is known before the closing
    // message. These lines go to standard output, the failure messages to standard error.
    for (const par2::FileReport& file : InRowOrder(place, repaired.report.files)) {
        std::printf("%s: %s\n", ShownName(place.folder + "/" + file.name).c_str(),
                    StateText(file.state).c_str());
    }
    // Captures pattern by reference and turns a row into the path shown to the user. Both the
    // disagreement text and the list of repaired parts name their rows through it.
    auto partName = [&](int64_t row) { return ShownName(PartPathAsNamed(pattern, row)); };
    // Handled ahead of the switch because it needs its own text and the hint about the option. One
    // disagreeing part gives "rebuild it", three give "rebuild them".
    if (repaired.status == par2::RepairStatus::Disagrees) {
        std::fprintf(stderr,
                     "%s: %s\n(use --trust-recovery to rebuild %s from the recovery files "
                     "anyway)\n",
                     kProgram, ShownText(RecoveryProblemText(repaired, partName)).c_str(),
                     repaired.disagreeing.size() == 1 ? "it" : "them");
        return 1;
    }
    const par2::SetReport& report = repaired.report;
    switch (repaired.status.value_or(par2::RepairStatus::NoRecoverySet)) {
        case par2::RepairStatus::NothingToRepair:
            std::printf("Nothing to repair.\n");
            return 0;
        case par2::RepairStatus::Repaired:
            std::printf("Repaired: %llu damaged blocks rebuilt.\n",
                        static_cast<unsigned long long>(report.slicesDamaged));
            std::printf("%s\n", ShownText(OwnTextWithPath(own::RepairedParts,
                                                          PartNamesText(repaired.rows, partName)))
                                    .c_str());
            return 0;
        case par2::RepairStatus::NotEnoughRecovery:
            // The casts make the arguments fit %llu whatever integer type the counters have.
            std::fprintf(stderr,
                         "%s: not enough recovery data: %llu blocks damaged, %llu recovery "
                         "blocks; nothing was written\n",
                         kProgram, static_cast<unsigned long long>(report.slicesDamaged),
                         static_cast<unsigned long long>(report.recoverySlices));
            return 1;
        case par2::RepairStatus::ReadFailed:
            std::fprintf(stderr, "%s: read failed: %s\n", kProgram,
                         WithError(repaired.path, repaired.error).c_str());
            return 1;
        case par2::RepairStatus::WriteFailed:
            std::fprintf(stderr, "%s: write failed: %s\n", kProgram,
                         WithError(repaired.path, repaired.error).c_str());
            return 1;
        case par2::RepairStatus::RebuildMismatch:
            // Only the path is told here: a checksum mismatch is not reported with a system error
            // code.
            std::fprintf(stderr, "%s: a rebuilt part did not match its checksum: %s\n", kProgram,
                         ShownName(repaired.path).c_str());
            return 1;
        case par2::RepairStatus::Cancelled:
            std::fprintf(stderr, "%s: %s\n", kProgram, MessageText(msg::Canceled).c_str());
            return 1;
        case par2::RepairStatus::TooLarge:
            std::fprintf(stderr, "%s: %s\n", kProgram, OwnText(own::RepairTooLarge).c_str());
            return 1;
        // Both have already returned above. They are named so that the switch needs no default.
        case par2::RepairStatus::Disagrees:
        case par2::RepairStatus::NoRecoverySet:
            break;
    }
    return 1;
}

// Returns false, with no state printed, when the check was stopped. host may be null: there is
// then no progress line to clear and no cancel request to ask about.
bool PrintRecoveryState(const std::string& pattern, CliHost* host) {
    const SetCheck checked = CheckSetWithRecovery(pattern, host);
    if (host)
        host->ClearProgressLine();
    // A cancel request still pending after the check returned counts as a stop, even if the check
    // itself did not report one.
    if (checked.stopped || (host && host->CancelRequested()))
        return false;
    // Two arguments select the overload taking a use and an optional report, so this is no
    // recursion.
    PrintRecoveryState(checked.recovery.use, checked.report);
    return true;
}

// An empty state text means there is nothing to tell, and no blank line is printed for it.
void PrintRecoveryState(RecoveryUse use, const std::optional<par2::SetReport>& checked) {
    const std::string text = RecoveryStateText(use, checked);
    if (!text.empty())
        std::printf("%s\n", ShownText(text).c_str());
}

void PrintRecoveryState(const par2::SetReport& checked) {
    std::printf("%s\n", RecoveryStateText(checked).c_str());
}

}  // namespace zendril::cli
