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

namespace own {
enum : int {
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
    TranslationNotRegular = 21,      // %s: a pipe, socket or device chosen to load
    Count
};
}  // namespace own

// The text at index; "%s" marks where a path goes.
const std::string& OwnText(int index);
// The same, filled with one path.
std::string OwnTextWithPath(int index, const std::string& path);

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
