// The program's own texts beyond the message table: refusals that guard the
// user's files, and the address of a link the desktop could not open. Kept in
// one table, by index, so a translation can reach them the way it reaches the
// message table.
//
// A translation text may carry them after its fixed lines, one line each in
// index order; a text it leaves out stays in English. The indexes are
// therefore fixed: a new text is added at the end, never between two.
#pragma once

#include <array>
#include <string>
#include <vector>

namespace zendril {

enum class OwnTextId : int {
    TooManyParts = 0,       // a plan the header cannot describe
    SourceChangedSize = 1,  // %s: the source
    PartsDoNotCover = 2,
    PartIsSource = 3,                // %s: the part's path
    DestinationIsPart = 4,           // %s: the destination
    TranslationTooShort = 5,         // %s: the file, %d: the first missing line
    TranslationBadFlag = 6,          // %s: the file, %d: the flag's line
    TranslationTargetIsProgram = 7,  // %s: the chosen name
    LinkNotOpened = 8,               // %s: the address no handler took
    PartWrongSizeRow = 9,            // row: a file by the part's name, of another size
    NotRegularRow = 10,              // row: the part is a pipe, socket, device or folder
    NotRegularPart = 11,             // %s: the part
    SourceNotRegular = 12,           // %s: the source
    SourceEmpty = 13,                // %s: the source
    SourceIsFolder = 14,             // %s: the source
    PartHoldsNoData = 15,            // a part of one byte while verifying
    FirstPartTooShort = 16,          // %s: the first part
    IncompleteHeaderLabel = 17,      // the merge panel's size label for it
    SourceChangedDuringSplit = 18,   // %s: the source
    SourceChangedRow = 19,           // row: the source changed size during the part
    NotReplaced = 20,                // %s: the destination a failed merge left alone
    // Guards of the merge's destination and of its part set.
    DestinationNotRegular = 21,  // %s: the destination (a pipe, socket or block device)
    OldSetUnverifiable = 22,     // %s: the first part of a version 1 set
    SamePartFile = 23,           // %s, %s: two part names of one file
    ForeignLink = 24,            // %s: another user's symbolic link we would write through
    ForeignLinkRow = 25,         // row: the part's name is such a link
    TemporaryNotCreated = 26,    // %s: the folder; joined with the error code
    PlaceNotAllowed = 27,        // %s: a file of another user in a sticky folder
    NotPutInPlace = 28,          // %s: the destination; joined with the error code
    // Split reruns and names the file system cannot hold.
    PartOtherContentRow = 29,    // row: a file of the part's name and size, but other bytes
    PartNameTooLong = 30,        // %s: the part name a folder of its file system cannot hold
    NameTooLongLabel = 31,       // the merge panel's size label for a first part's such name
    NameTooLongRow = 32,         // row: a part whose name its file system cannot hold
    TranslationNotRegular = 33,  // %s: a pipe, socket or device chosen to load
    // The SHA-256 list beside a set.
    Sha256MismatchRow = 34,     // row: the part's bytes are not the ones the list names
    Sha256ListNotWritten = 35,  // %s: the list; joined with the error code
    Sha256Verified = 36,        // after the success message: the whole file matched its line
    Sha256Differs = 37,         // after the corrupted-merge message: the whole file did not
    Sha256Setting = 38,         // the split panel's check box that writes the list
    // A split of standard input.
    StreamTooLong = 39,     // %s: the first part
    StreamIncomplete = 40,  // %s: the first part
    StreamPartTaken = 41,   // %s: the part
    StreamSizeNoData = 42,  // %d: the least size of the part that repeats
    SetSizesDiffer = 43,    // %s: the first part
    // Recovery files beside a set.
    RecoveryNotWritten = 44,  // %s: the recovery file; joined with the error code when known
    RecoveryCanceled = 45,    // the parts are complete, their recovery files were not
    RecoveryTooLarge = 46,    // a set too large for the recovery asked for
    RepairedRow = 47,         // row: a part rebuilt from the recovery files
    RecoveryChoiceNone = 48,  // the split panel's recovery choices
    RecoveryChoiceOnePart = 49,
    RecoveryChoiceParts = 50,        // %d: parts that may be lost
    RecoveryChoicePercent = 51,      // %d: percent
    FirstPartRebuildableLabel = 52,  // the merge panel's size label: the first part can be rebuilt
    RecoveryTooLittle = 53,          // after a merge's end: its repair lacked recovery data
    RepairNotWritten = 54,        // after a merge's end: its repair could not write beside the set
    Sha256ListUnreadable = 55,    // %s: the list; after a merge's end
    Sha256ListLinesIgnored = 56,  // %s: the list; after a merge's end: damaged lines were left out
    // The whole file's SHA-256 list beside a set, and parts a list leaves out.
    Sha256ListInTheWay = 57,    // %s: a file of another origin by the whole file's list's name
    Sha256ListNotRegular = 58,  // %s: a folder, pipe, socket or device by that name
    Sha256PartsUnlisted = 59,   // %s: the list, %s: part ranges, %d: the parts; after a merge's end
    // Recovery files that do not agree with the set.
    RecoveryDisagrees = 60,     // %s: the parts' names
    RecoveryForeignNames = 61,  // after a run's end: recovery files not used
    RecoveryOtherSplit = 62,    // after a run's end: recovery files not used
    RepairTooLarge = 63,        // after a run's end: too much lost for the memory setting
    AndMoreParts = 64,          // %d: parts not named; follows a list of names
    RepairedParts = 65,         // %s: the parts' names; after a run's end
    RecoveryDamageSeen = 66,    // %s: the parts' names; a check that wrote nothing
    // A split over recovery files of its set's name.
    RecoveryFilesInTheWay = 67,    // %s: the recovery files, quoted and joined
    RecoveryFilesRemoved = 68,     // %s: the same, after a split's end
    RecoveryFileNotRemoved = 69,   // %s: the file; joined with the error code
    RecoveryDescribesOther = 70,   // %s: the recovery files the parts just written differ from
    RecoveryCheckCanceled = 71,    // %s: the recovery files the parts were not checked against
    RecoveryTooLargeRefused = 72,  // a plan too large for the recovery asked for; nothing written
    // A SHA-256 list whose lines disagree with parts other evidence finds sound.
    Sha256ListDisagrees = 73,           // %s: the list, %s: the parts' names
    Sha256ListDisagreesUndecided = 74,  // %s: the list, %s: the parts' names
    // Checking and repairing a set without merging it.
    IntactRow = 75,           // row: the part is as it was split
    DamagedRow = 76,          // row: the part is cut short or its bytes are wrong
    MissingRow = 77,          // row: the part is not there
    RepairableRow = 78,       // row: lost or damaged, and the recovery files can rebuild it
    VerifyButton = 79,        // the merge panel's button that checks a set
    RepairButton = 80,        // the merge panel's button that rebuilds parts of a set
    RepairQuestion = 81,      // %s: the parts' names; Yes/No before a repair writes them
    NothingToRepair = 82,     // after a repair's check: every part is intact
    NoRecoveryFiles = 83,     // after a check or repair: none beside the set
    NoSha256ListBeside = 84,  // after a check: no SHA-256 list beside the set
    // What a run is doing beyond its rows, and what it wrote beside them.
    WritingRecoveryStatus = 85,  // the status line while a split writes recovery files
    RebuildingStatus = 86,       // %s: the parts' names; the status line during a rebuild
    PausedStatus = 87,           // %s: the status line's text; the run is paused
    PausedAlone = 88,            // the status line of a paused run copying its parts
    RecoveryFilesWritten = 89,   // %s: the files' names, %s: their size together
    Sha256ListWritten = 90,      // %s: the list, %s: its size
    PartsLeftAsTheyWere = 91,    // %s: the row status "Already Exists", %s: the parts' names
    RecoverySizePlanned = 92,    // %s: the size, %d: percent of the file; before a split
    EndOfTable
};
namespace own {
using enum OwnTextId;
// How many there are: the translation text's own lines after its fixed ones.
inline constexpr int Count = static_cast<int>(OwnTextId::EndOfTable);
}  // namespace own

// A control whose caption is own text index carries it in a property of
// this name; the translation walk leaves its caption to the own texts.
inline constexpr char kOwnTextProperty[] = "zendrilOwnText";

// The text of id; "%s" marks where a path goes.
const std::string& OwnText(OwnTextId id);
// The text at a position of the table, as a translation text orders them
// (empty outside 0..Count-1): for code that walks the table in that order.
const std::string& OwnText(int position);
// The text of id, filled with one path.
std::string OwnTextWithPath(OwnTextId id, const std::string& path);

const std::array<const char*, own::Count>& BuiltInOwnTexts();
// Replaces entries in index order, like ReplaceMessageTexts.
void ReplaceOwnTexts(const std::vector<std::string>& texts);
void ResetOwnTexts();

// A text as its translation line holds it, and back. A line cannot hold a
// line break, so a text's carriage return is written as the two characters
// "\r" (the form the program's texts use in writing).
std::string OwnTextLine(const std::string& text);
std::string OwnTextFromLine(const std::string& line);

}  // namespace zendril
