/*
 * Describes why a run was refused or ended, first as a RunProblem value and then as the text shown
 * for it. One function derives the problem from a merge source whose first part cannot be used,
 * and another turns a problem of any kind into its message. The kind decides which of the
 * problem's fields (path, other path, number, error) are read, so whoever builds a problem must
 * fill in those its message uses. Nothing is kept between calls.
 */
#include "core/engine/run_problem.h"

#include "core/format/part_set.h"
#include "core/text/messages.h"
#include "core/text/own_texts.h"

namespace zendril {

namespace {

// Joins a text already looked up with the error code message, separated by a carriage return, and
// formats both in one call: the path fills the string placeholder, the error the numeric one. It
// takes a string rather than a message id, so texts from OwnText can carry a code too.
std::string WithCode(const std::string& text, const std::string& path, int error) {
    return FormatText(text + "\r" + MessageText(msg::ErrorCode), {path}, {error});
}

}  // namespace

std::optional<RunProblem> FirstPartProblem(const MergeSource& source) {
    // No value means the first part can be merged from; the status is looked at only when the
    // source is not valid.
    if (source.valid)
        return std::nullopt;
    // These two statuses have a problem kind with wording of its own. The others share one kind
    // and are told apart by the number stored below.
    switch (source.status) {
        case HeaderStatus::NotRegular:
            return Problem(ProblemKind::PartNotRegular, source.firstPart);
        case HeaderStatus::Incomplete:
            return Problem(ProblemKind::FirstPartTooShort, source.firstPart);
        default:
            break;
    }
    RunProblem problem = Problem(ProblemKind::FirstPartUnusable, source.firstPart);
    // The header status travels in the general number field. ProblemText casts it back to
    // HeaderStatus for this kind, so the two places must change together.
    problem.number = static_cast<int64_t>(source.status);
    return problem;
}

// Puts each path in double quotes with a comma and a space between them: a.001 and a.002 become
// "a.001", "a.002". An empty list gives an empty string.
std::string QuotedPaths(const std::vector<std::string>& paths) {
    std::string joined;
    // The text is still empty only before the first path, so that one gets just its opening quote
    // and later ones get the separator as well.
    for (const std::string& path : paths) joined += (joined.empty() ? "\"" : ", \"") + path + "\"";
    return joined;
}

// Each kind picks its message and the fields that go into it; fields the message doesn't use are
// ignored even when set.
std::string ProblemText(const RunProblem& p) {
    switch (p.kind) {
        case ProblemKind::SourceNotFound:
        // Source and part share one wording here, and again for files that could not be opened;
        // the path tells the reader which file is meant.
        case ProblemKind::PartNotFound:
            return MessageWithPath(msg::NotFoundQuoted, p.path);
        case ProblemKind::SourceIsFolder:
            return OwnTextWithPath(own::SourceIsFolder, p.path);
        case ProblemKind::SourceNotRegular:
            return OwnTextWithPath(own::SourceNotRegular, p.path);
        case ProblemKind::SourceNotOpened:
        case ProblemKind::PartNotOpened:
            return JoinedMessage(msg::CouldNotOpen, msg::ErrorCode, p.path, p.error);
        case ProblemKind::SourceEmpty:
            return OwnTextWithPath(own::SourceEmpty, p.path);
        case ProblemKind::SourceChangedSize:
            return OwnTextWithPath(own::SourceChangedSize, p.path);
        case ProblemKind::SourceChangedDuring:
            return OwnTextWithPath(own::SourceChangedDuringSplit, p.path);
        case ProblemKind::TooManyParts:
            return OwnText(own::TooManyParts);
        case ProblemKind::FirstPartTooSmall:
            // The number fills the message's only argument and no path is passed, so this kind
            // needs number set when the problem is built.
            return FormatText(MessageText(msg::FirstFileTooSmall), {}, {p.number});
        case ProblemKind::SizeNotPositive:
            return MessageText(msg::SizeNotPositive);
        case ProblemKind::PartsDoNotCover:
            return OwnText(own::PartsDoNotCover);
        case ProblemKind::PartIsSource:
            return OwnTextWithPath(own::PartIsSource, p.path);
        case ProblemKind::PartNameTooLong:
            return OwnTextWithPath(own::PartNameTooLong, p.path);
        case ProblemKind::SeekError:
            // The seek, read, time-out and write messages get an empty path, so a path set in the
            // problem does not show up in their text.
            return JoinedMessage(msg::SeekErrorMessage, msg::ErrorCode, "", p.error);
        case ProblemKind::ReadError:
            return JoinedMessage(msg::ReadErrorMessage, msg::ErrorCode, "", p.error);
        case ProblemKind::ReadTimeout:
            return JoinedMessage(msg::ReadTimeoutMessage, msg::ErrorCode, "", p.error);
        case ProblemKind::WriteError:
            return JoinedMessage(msg::WriteErrorMessage, msg::ErrorCode, "", p.error);
        // Here number is a HeaderStatus, as FirstPartProblem stored it, not a size or a count. The
        // default-constructed header only fills the label's second parameter; the status selects
        // the words.
        case ProblemKind::FirstPartUnusable:
            // The size label's words for the header, after the part's name.
            return p.path + ": " +
                   MergeSizeLabel(static_cast<HeaderStatus>(p.number), PartHeader{});
        case ProblemKind::FirstPartTooShort:
            return OwnTextWithPath(own::FirstPartTooShort, p.path);
        case ProblemKind::SamePartFile:
            // The other path comes first and the problem's own path second, the reverse of the
            // checksum list messages further down. Swapping them would still compile but name the
            // files the wrong way round.
            return FormatText(OwnText(own::SamePartFile), {p.otherPath, p.path}, {});
        case ProblemKind::DestinationIsPart:
            return OwnTextWithPath(own::DestinationIsPart, p.path);
        case ProblemKind::ForeignLink:
            return OwnTextWithPath(own::ForeignLink, p.path);
        case ProblemKind::DestinationNotRegular:
            return OwnTextWithPath(own::DestinationNotRegular, p.path);
        case ProblemKind::TemporaryNotCreated:
            // WithCode adds the error line, since this text comes from OwnText and not from a
            // message id as JoinedMessage takes.
            return WithCode(OwnText(own::TemporaryNotCreated), p.path, p.error);
        case ProblemKind::PlaceNotAllowed:
            return OwnTextWithPath(own::PlaceNotAllowed, p.path);
        case ProblemKind::DestinationTaken:
            return MessageWithPath(msg::AlreadyExistsQuoted, p.path);
        case ProblemKind::DestinationNotCreated:
            return JoinedMessage(msg::CouldNotCreate, msg::ErrorCode, p.path, p.error);
        case ProblemKind::PartNotRegular:
            return OwnTextWithPath(own::NotRegularPart, p.path);
        case ProblemKind::NotPutInPlace:
            return WithCode(OwnText(own::NotPutInPlace), p.path, p.error);
        case ProblemKind::Sha256ListNotWritten:
            return WithCode(OwnText(own::Sha256ListNotWritten), p.path, p.error);
        case ProblemKind::Sha256ListInTheWay:
            return OwnTextWithPath(own::Sha256ListInTheWay, p.path);
        case ProblemKind::Sha256ListNotRegular:
            return OwnTextWithPath(own::Sha256ListNotRegular, p.path);
        case ProblemKind::StreamTooLong:
            return OwnTextWithPath(own::StreamTooLong, p.path);
        case ProblemKind::StreamIncomplete:
            return OwnTextWithPath(own::StreamIncomplete, p.path);
        case ProblemKind::StreamPartTaken:
            return OwnTextWithPath(own::StreamPartTaken, p.path);
        case ProblemKind::StreamSizeNoData:
            // Only the number is shown, as the format gets no path.
            return FormatText(OwnText(own::StreamSizeNoData), {}, {p.number});
        case ProblemKind::SetSizesDiffer:
            return OwnTextWithPath(own::SetSizesDiffer, p.path);
        case ProblemKind::RecoveryDisagrees:
            return OwnTextWithPath(own::RecoveryDisagrees, p.path);
        case ProblemKind::RecoveryFilesInTheWay:
            return OwnTextWithPath(own::RecoveryFilesInTheWay, p.path);
        case ProblemKind::RecoveryFileNotRemoved:
            return WithCode(OwnText(own::RecoveryFileNotRemoved), p.path, p.error);
        case ProblemKind::RecoveryDescribesOther:
            return OwnTextWithPath(own::RecoveryDescribesOther, p.path);
        case ProblemKind::RecoveryCheckCanceled:
            return OwnTextWithPath(own::RecoveryCheckCanceled, p.path);
        case ProblemKind::RecoveryTooLarge:
            return OwnText(own::RecoveryTooLargeRefused);
        case ProblemKind::Sha256ListDisagrees:
            // Path first, then the other path; the undecided variant below keeps the same order,
            // so a caller can switch between the two kinds without rearranging the fields.
            return FormatText(OwnText(own::Sha256ListDisagrees), {p.path, p.otherPath}, {});
        case ProblemKind::Sha256ListDisagreesUndecided:
            return FormatText(OwnText(own::Sha256ListDisagreesUndecided), {p.path, p.otherPath},
                              {});
    }
    // Reached only by a value outside the enumerators handled above, and then the text is empty.
    // With no default case, a compiler can warn about a new kind that lacks a message.
    return {};
}

}  // namespace zendril
