// What a part's row says during and after a run, as the engines report it.
// Front ends turn it into the row's text with PartStatusText, so the window
// and the command line show the same words and a translation reaches both.
#pragma once

#include <cstdint>
#include <string>

namespace zendril {

enum class PartState : uint8_t {
    None,           // nothing to say yet (an empty cell)
    Percent,        // value: how much of the part is done, 0..100
    Done,           // written or verified completely
    AlreadyExists,  // split: left alone, a file of that name exists
    Canceled,
    Failed,
    NotFound,        // merge: the part was not there and none was picked
    Corrupted,       // merge: check byte or size do not match
    Unverified,      // value: errno of the failed check-byte read
    CreateError,     // value: errno
    OpenError,       // value: errno
    ReadError,       // value: errno
    WriteError,      // value: errno
    SeekError,       // value: errno
    ReadTimeout,     // value: errno of the last empty read
    WrongSize,       // split: a file of the part's name but not its size, left alone
    NotRegular,      // merge: the part is a pipe, socket, device or folder
    SourceChanged,   // split: the source grew or shrank while this part was written
    ForeignLink,     // split: the part's name is another user's symbolic link, not followed
    OtherContent,    // split: a file of the part's name and size, but not its bytes; left alone
    Sha256Mismatch,  // merge: the part's SHA-256 is not the one its set's list holds
    Repaired,        // merge: rebuilt from the set's recovery files, then merged
    // A check that writes nothing (verify) and a repair without a merge.
    Intact,      // as it was split
    Damaged,     // cut short or its bytes are wrong
    Missing,     // not there
    Repairable,  // lost or damaged, and the recovery files can rebuild it
};

struct PartStatus {
    PartState state = PartState::None;
    int64_t value = 0;

    static PartStatus Of(PartState state, int64_t value = 0) { return {state, value}; }
    // Said once a part is over; Percent and None are not.
    bool Final() const { return state != PartState::None && state != PartState::Percent; }
    // The part is as it should be: Done or left as it was.
    bool Finished() const {
        return state == PartState::Done || state == PartState::AlreadyExists ||
               state == PartState::Repaired || state == PartState::Intact;
    }
    bool operator==(const PartStatus&) const = default;
};

// The row text: the message table's words, "%d%%" for percentages.
std::string PartStatusText(const PartStatus& status);

// A merge engine's final row status as a check that writes nothing says it:
// a part read whole and sound is Intact, a corrupted one Damaged, one not
// found Missing; others as they are (a SHA-256 mismatch stays one: the list's
// line may be the wrong one, and the end message says which).
PartStatus CheckedStatus(PartStatus merged);

}  // namespace zendril
