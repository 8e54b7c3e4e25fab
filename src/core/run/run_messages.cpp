#include "core/run/run_messages.h"

#include "core/format/part_name.h"
#include "core/text/format.h"
#include "core/text/messages.h"
#include "core/text/own_texts.h"

namespace zendril {

RunMessage ProblemMessage(const RunProblem& problem) {
    return {ProblemText(problem), DialogType::Error};
}

namespace {

// The words a split ends with, before what it did with old recovery files.
std::vector<RunMessage> SplitEnd(const SplitReport& report) {
    std::vector<RunMessage> messages;
    if (report.errors.untold) {
        // The problem that ended the run says it all.
        messages.push_back(ProblemMessage(*report.errors.untold));
        return messages;
    }
    const std::string recoveryFailure = RecoveryFailureText(report.recovery);
    if (!recoveryFailure.empty()) {
        // The parts are sound; what is missing is their protection.
        const bool canceled = report.recovery.result == RecoveryReport::Result::Canceled;
        messages.push_back({recoveryFailure, canceled ? DialogType::Warning : DialogType::Error});
        return messages;
    }
    if (report.outcome == SplitOutcome::Succeeded)
        messages.push_back({MessageText(msg::Success), DialogType::Information});
    else if (report.outcome == SplitOutcome::Errors)
        messages.push_back({MessageText(msg::DoneWithErrors), DialogType::Warning});
    return messages;
}

// Names of the first few, then how many more: a long list says no more.
std::string NamesText(const std::vector<std::string>& names) {
    constexpr size_t kNamed = 8;
    std::string text;
    for (size_t k = 0; k < names.size() && k < kNamed; ++k) text += (k > 0 ? ", " : "") + names[k];
    if (names.size() > kNamed)
        text += FormatText(OwnText(own::AndMoreParts), {},
                           {static_cast<int64_t>(names.size() - kNamed)});
    return text;
}

}  // namespace

std::vector<std::string> SplitWrittenLines(const SplitReport& report) {
    std::vector<std::string> lines;
    if (!report.alreadyExisting.empty()) {
        // Names of the first few rows and a count of the rest, without
        // unfolding a rerun of millions of parts.
        constexpr int64_t kNamed = 8;
        std::vector<std::string> names;
        int64_t count = 0;
        for (const PartRange& range : report.alreadyExisting) {
            count += range.last - range.first + 1;
            for (int64_t row = range.first; row <= range.last && std::ssize(names) < kNamed; ++row)
                names.push_back(FileNameOf(PartPathAsNamed(report.pattern, row)));
        }
        std::string text = NamesText(names);
        if (count > std::ssize(names))
            text += FormatText(OwnText(own::AndMoreParts), {}, {count - std::ssize(names)});
        lines.push_back(FormatText(OwnText(own::PartsLeftAsTheyWere),
                                   {MessageText(msg::AlreadyExists), text}, {}));
    }
    if (report.recovery.result == RecoveryReport::Result::Written &&
        !report.recovery.written.empty()) {
        std::vector<std::string> names;
        for (const std::string& path : report.recovery.written) names.push_back(FileNameOf(path));
        lines.push_back(
            FormatText(OwnText(own::RecoveryFilesWritten),
                       {NamesText(names), FormatSize(true, report.recovery.bytesWritten)}, {}));
    }
    for (const SidecarFile& list : report.listsWritten) {
        lines.push_back(FormatText(OwnText(own::Sha256ListWritten),
                                   {FileNameOf(list.path), FormatSize(true, list.size)}, {}));
    }
    return lines;
}

std::string RunPhaseText(RunPhase phase, const std::vector<std::string>& names, bool paused) {
    std::string text;
    if (phase == RunPhase::WritingRecovery)
        text = OwnText(own::WritingRecoveryStatus);
    else if (phase == RunPhase::Rebuilding)
        text = OwnTextWithPath(own::RebuildingStatus, NamesText(names));
    if (!paused)
        return text;
    return text.empty() ? OwnText(own::PausedAlone) : OwnTextWithPath(own::PausedStatus, text);
}

std::string PlannedRecoveryText(uint64_t bytes, int64_t sourceSize) {
    const int64_t size = static_cast<int64_t>(std::min<uint64_t>(bytes, INT64_MAX));
    // Rounded to the nearest point: a share below one half shows as 0 %.
    const int64_t percent =
        sourceSize > 0
            ? static_cast<int64_t>((static_cast<long double>(size) * 100 / sourceSize) + 0.5L)
            : 0;
    return FormatText(OwnText(own::RecoverySizePlanned), {FormatSize(true, size)}, {percent});
}

namespace {

// The words a split ends with, then what it wrote beside its parts.
void AddWrittenLines(const SplitReport& report, std::vector<RunMessage>& messages) {
    if (messages.empty() || report.errors.untold)
        return;
    if (report.outcome != SplitOutcome::Succeeded && report.outcome != SplitOutcome::Errors)
        return;
    for (const std::string& line : SplitWrittenLines(report)) messages.back().text += "\r" + line;
}

}  // namespace

std::vector<RunMessage> EndMessages(const SplitReport& report) {
    std::vector<RunMessage> messages = SplitEnd(report);
    AddWrittenLines(report, messages);
    // Files of the user's that the run removed are named however it ended.
    if (!report.recoveryRemoved.empty()) {
        const std::string removed =
            OwnTextWithPath(own::RecoveryFilesRemoved, QuotedPaths(report.recoveryRemoved));
        if (messages.empty())
            messages.push_back({removed, DialogType::Information});
        else
            messages.back().text += "\r" + removed;
    }
    return messages;
}

std::vector<RunMessage> EndMessages(const MergeReport& report) {
    std::vector<RunMessage> messages;
    if (report.errors.untold)
        messages.push_back(ProblemMessage(*report.errors.untold));
    if (report.outcome == MergeOutcome::Corrupted) {
        std::string text = MessageText(msg::DoneButCorrupted);
        if (report.sha256 == Sha256Check::Differs)
            text += "\r" + OwnText(own::Sha256Differs);
        messages.push_back({std::move(text), DialogType::Warning});
    }
    if (report.notReplaced)
        messages.push_back(
            {OwnTextWithPath(own::NotReplaced, *report.notReplaced), DialogType::Warning});
    if (report.outcome == MergeOutcome::Succeeded) {
        std::string text = MessageText(msg::Success);
        if (report.sha256 == Sha256Check::Verified)
            text += "\r" + OwnText(own::Sha256Verified);
        messages.push_back({std::move(text), DialogType::Information});
    }
    // What the recovery files beside the set did, or why they could not
    // help: said with the last message, so that whoever was asked for a part
    // or sees it corrupted knows why (a set on a disc that cannot be written
    // is rebuilt only in a copy of it), and that whoever sees a success
    // knows which files of the set were written.
    auto partName = [&](int64_t row) { return PartPathAsNamed(report.pattern, row); };
    std::string why;
    if (!report.repairedRows.empty()) {
        why = OwnTextWithPath(own::RepairedParts, PartNamesText(report.repairedRows, partName));
    } else if (!report.damagedRows.empty()) {
        why = OwnTextWithPath(own::RecoveryDamageSeen, PartNamesText(report.damagedRows, partName));
    } else if (report.disagreeingRows.empty()) {
        SetRepair repair;
        repair.use = report.recoveryUse;
        repair.status = report.repair;
        why = RecoveryProblemText(repair, partName);
    }
    if (!why.empty()) {
        if (messages.empty())
            messages.push_back({why, DialogType::Warning});
        else
            messages.back().text += "\r" + why;
    }
    // A list beside the set that could not be used, in whole or in part, or
    // that left parts unchecked: the merge's success says less than the user
    // may think.
    std::string lists;
    auto add = [&lists](const std::string& text) { lists += (lists.empty() ? "" : "\r") + text; };
    auto addFaults = [&add](const std::string& path, int error, bool linesLeftOut) {
        if (error != 0)
            add(OwnTextWithPath(own::Sha256ListUnreadable, path));
        else if (linesLeftOut)
            add(OwnTextWithPath(own::Sha256ListLinesIgnored, path));
    };
    if (!report.sha256Unlisted.empty()) {
        add(FormatText(OwnText(own::Sha256PartsUnlisted),
                       {report.sha256List, PartRangesText(report.sha256Unlisted)},
                       {report.sha256PartCount}));
    }
    addFaults(report.sha256List, report.sha256ListError, !report.sha256ListProblems.empty());
    addFaults(report.sha256WholeList, report.sha256WholeListError,
              !report.sha256WholeListProblems.empty());
    if (!lists.empty() && !messages.empty())
        messages.back().text += "\r" + lists;
    return messages;
}

std::vector<RunMessage> CheckEndMessages(const MergeReport& report) {
    std::vector<RunMessage> messages = EndMessages(report);
    if (report.outcome == MergeOutcome::Canceled)
        return messages;
    std::string state = report.recoveryUse == RecoveryUse::None
                            ? OwnText(own::NoRecoveryFiles)
                            : RecoveryStateText(report.recoveryUse, report.recoveryCheck);
    if (report.sha256List.empty() && report.sha256WholeList.empty())
        state += (state.empty() ? "" : "\r") + OwnText(own::NoSha256ListBeside);
    if (!state.empty()) {
        if (messages.empty())
            messages.push_back({state, report.outcome == MergeOutcome::Succeeded
                                           ? DialogType::Information
                                           : DialogType::Error});
        else
            messages.back().text += "\r" + state;
    }
    // A check that could not read the whole set failed, whatever the
    // recovery files may still rebuild.
    if (report.outcome == MergeOutcome::Failed && !messages.empty())
        messages.back().type = DialogType::Error;
    return messages;
}

std::string PartRangesText(const std::vector<PartRange>& ranges) {
    // A list of every other part of a huge set would fill no screen usefully.
    constexpr size_t kShown = 32;
    std::string text;
    for (size_t at = 0; at < ranges.size() && at < kShown; ++at) {
        if (at > 0)
            text += ", ";
        text += std::to_string(ranges[at].first);
        if (ranges[at].last > ranges[at].first)
            text += "-" + std::to_string(ranges[at].last);
    }
    if (ranges.size() > kShown)
        text += ", ...";
    return text;
}

std::string ReplaceQuestionText(const ReplaceQuestion& question) {
    std::string text =
        JoinedMessage(msg::AlreadyExistsQuoted, msg::ReplaceQuestion, question.destination, 0);
    if (!question.unverifiableSet.empty())
        text = OwnTextWithPath(own::OldSetUnverifiable, question.unverifiableSet) + "\r" + text;
    return text;
}

}  // namespace zendril
