/*
 * Maps the state an engine reports for a part to the words of its row, and turns a merge's final
 * status into the one a check that writes nothing shows. The two functions share no state: a check
 * passes its status through the second one first, then asks the first for the text. The number
 * stored beside the state reaches the text only for percentages and for states that carry an error
 * code.
 */
#include "core/engine/part_status.h"

#include "core/text/messages.h"
#include "core/text/own_texts.h"

namespace zendril {

std::string PartStatusText(const PartStatus& status) {
    switch (status.state) {
        case PartState::None:
            return {};
        case PartState::Percent:
            // The value is inserted as it is, without clamping, so 37 reads "37%"; the doubled
            // sign in the format yields the single one shown.
            return FormatText("%d%%", {}, {status.value});
        case PartState::Done:
            return MessageText(msg::Done);
        case PartState::AlreadyExists:
            return MessageText(msg::AlreadyExists);
        case PartState::Canceled:
            return MessageText(msg::Canceled);
        case PartState::Failed:
            return MessageText(msg::Failed);
        case PartState::NotFound:
            return MessageText(msg::NotFound);
        case PartState::Corrupted:
            return MessageText(msg::CorruptedPart);
        // This state and the file errors down to the time-out pass their value on as the code; a
        // state moved out of this group would lose its number in the row.
        case PartState::Unverified:
            return MessageWithCode(msg::Unverified, status.value);
        case PartState::CreateError:
            return MessageWithCode(msg::FileCreateError, status.value);
        case PartState::OpenError:
            return MessageWithCode(msg::FileOpenError, status.value);
        case PartState::ReadError:
            return MessageWithCode(msg::FileReadError, status.value);
        case PartState::WriteError:
            return MessageWithCode(msg::FileWriteError, status.value);
        case PartState::SeekError:
            return MessageWithCode(msg::FileSeekError, status.value);
        case PartState::ReadTimeout:
            return MessageWithCode(msg::FileReadTimeoutRow, status.value);
        case PartState::WrongSize:
            return OwnText(own::PartWrongSizeRow);
        case PartState::NotRegular:
            return OwnText(own::NotRegularRow);
        case PartState::SourceChanged:
            return OwnText(own::SourceChangedRow);
        case PartState::ForeignLink:
            return OwnText(own::ForeignLinkRow);
        case PartState::OtherContent:
            return OwnText(own::PartOtherContentRow);
        case PartState::Sha256Mismatch:
            return OwnText(own::Sha256MismatchRow);
        case PartState::Repaired:
            return OwnText(own::RepairedRow);
        case PartState::Intact:
            return OwnText(own::IntactRow);
        case PartState::Damaged:
            return OwnText(own::DamagedRow);
        case PartState::Missing:
            return OwnText(own::MissingRow);
        case PartState::Repairable:
            return OwnText(own::RepairableRow);
    }
    // Without a default case a compiler can warn when a new state has no text. A value outside the
    // enumerators ends here as an empty row.
    return {};
}

PartStatus CheckedStatus(PartStatus merged) {
    switch (merged.state) {
        case PartState::Done:
            return PartStatus::Of(PartState::Intact);
        case PartState::Corrupted:
            return PartStatus::Of(PartState::Damaged);
        case PartState::NotFound:
            return PartStatus::Of(PartState::Missing);
        default:
            // Returned whole, value included: a read error with code 5 keeps its 5, whereas the
            // three states above start again with value 0.
            return merged;
    }
}

}  // namespace zendril
