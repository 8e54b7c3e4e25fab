// The SHA-256 list beside a set: a text file in the format the coreutils
// checksum programs write and check ("HEX  NAME" lines), so that a set can be
// checked with the tools a user already trusts as well as by a merge.
//
// A list names files in its own folder only. What it says is never trusted
// blindly: a line that is damaged, names a file elsewhere or names a file
// twice is reported with its line number and left out, and the rest of the
// list still counts.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/integrity/sha256.h"

namespace zendril {

// One line: a file beside the list and its digest.
struct Sha256Entry {
    // A file name: not empty, no "/", no zero byte, neither "." nor "..".
    std::string name;
    Sha256Digest digest{};
    // Where it came from in a list that was read (from 1); 0 for a line made
    // by this program.
    int64_t line = 0;
};

// Why a line was left out.
enum class ListLineFault : uint8_t {
    Unreadable,     // no digest followed by a blank: no line of a list at all
    BadHex,         // the digest holds a character that is no hexadecimal digit
    WrongLength,    // hexadecimal digits, but not 64 of them
    BadEscape,      // an escaped name with an escape other than \\, \n and \r
    NoName,         // nothing after the digest
    OutsideFolder,  // the name has a folder part, or is "." or ".."
    BadName,        // a zero byte, or longer than a file name can be
    TooLong,        // longer than any line of a list can be
    DuplicateName,  // another line names the same file: none of them counts
    // The list goes on past the most lines a list of its set can have (or
    // past the bytes those lines can take): it is not read from this line on.
    BeyondSet,
};

struct ListLineProblem {
    int64_t line = 0;  // from 1
    ListLineFault fault = ListLineFault::Unreadable;
};

// What a list holds that can be used, and what was left out.
struct Sha256List {
    std::vector<Sha256Entry> entries;       // the good lines, in list order
    std::vector<ListLineProblem> problems;  // by line number

    // The entry naming name (compared byte for byte), or nullptr.
    const Sha256Entry* Find(std::string_view name) const;

    // Positions in entries ordered by name, for Find; made by the parser,
    // and again by Index after entries changed.
    std::vector<size_t> byName;
    void Index();
};

// The longest line a list can hold for a file name (an escaped name of
// NAME_MAX bytes, each escaped, and the digest); longer ones are TooLong.
inline constexpr size_t kMaxListLine = 1024;

// No bound on the lines of a list: for lists that are not a set's.
inline constexpr int64_t kAnyListLines = INT64_MAX;

// The most lines a list of a set of partCount parts is read to: a line for
// each part, one for the whole file, and one more (a comment, a blank line).
// A list that is longer holds lines no split wrote, and what the set needs
// of it must not cost time or memory by the list's size.
int64_t ListLinesOfSet(int64_t partCount);

// Reads a list in pieces of any size, line by line: memory grows with the
// good lines only, never with a damaged one. Past maxLines lines (or past
// the bytes that many lines can take) nothing more is read: a BeyondSet
// problem says where it stopped, and Full tells the caller to stop feeding.
class Sha256ListParser {
  public:
    explicit Sha256ListParser(int64_t maxLines = kAnyListLines);

    void Feed(std::string_view bytes);
    bool Full() const { return cut_; }
    // The last line need not end in a newline. The parser is spent after.
    Sha256List Finish();

  private:
    void Line(std::string_view line);
    void Cut();

    Sha256List list_;
    std::string pending_;  // the current line's bytes so far
    bool overlong_ = false;
    int64_t lineNumber_ = 0;
    int64_t maxLines_;
    uint64_t byteBudget_;  // the bytes maxLines lines can take at most
    uint64_t bytesSeen_ = 0;
    bool cut_ = false;
};

Sha256List ParseSha256List(std::string_view text, int64_t maxLines = kAnyListLines);

struct Sha256ListRead {
    int error = 0;  // errno of the failing call; ENOENT: there is no list
    Sha256List list;
};

// Reads the list at path, to maxLines lines at most (ListLinesOfSet for the
// list of a set). Only a regular file is read: the open does not wait (a pipe
// swapped in after a look at the name is opened without blocking, then
// refused by what the descriptor is), so nothing put in the list's place can
// hold the program.
Sha256ListRead ReadSha256List(const std::string& path, int64_t maxLines);

// Whether name may be a line's name (see Sha256Entry::name).
bool ValidListName(std::string_view name);

// The line for entry, ending in "\n". A name holding a backslash, a newline
// or a carriage return is written escaped ("\\", "\n", "\r") on a line that
// begins with a backslash, as the checksum tools do.
std::string FormatSha256Line(const Sha256Entry& entry);
std::string FormatSha256List(const std::vector<Sha256Entry>& entries);

enum class ListReplace : uint8_t {
    Never,    // a file (or link) of that name is left alone: EEXIST
    Allowed,  // the user agreed to replace what is there
};

// Writes the list at path: first into a file beside it that has no name (or a
// hidden one where the file system has no unnamed files), synced, then given
// path's name in one step, so that path holds the old list or the whole new
// one and never part of it, and nothing is left beside it. Returns 0 or the
// errno of the failing call: EINVAL for an entry whose name is not valid,
// EEXIST when replace is Never and the name is taken, EPERM when the folder
// lets only the old file's owner replace it, or when path is a symbolic link
// of another user. A new list gets the permission bits a new file gets
// (0666 less the umask), a replaced one keeps the old file's.
int WriteSha256List(const std::string& path, const std::vector<Sha256Entry>& entries,
                    ListReplace replace);

// The lines a run that wrote some parts leaves in a list: old's lines in
// their order, those naming a file of fresh with the fresh digest, then
// fresh's other lines. When a fresh digest differs from old's line for its
// file, the parts were made from other data than the old lines, so old's line
// for wholeFileName (the whole file's digest) is dropped unless fresh holds
// one: it cannot hold for the new parts.
std::vector<Sha256Entry> UpdatedSha256Entries(const std::vector<Sha256Entry>& old,
                                              const std::vector<Sha256Entry>& fresh,
                                              std::string_view wholeFileName);

// Whether a fresh digest differs from old's line for its file: the case in
// which UpdatedSha256Entries drops the whole file's line.
bool Sha256DigestsChanged(const std::vector<Sha256Entry>& old,
                          const std::vector<Sha256Entry>& fresh);

// The list's path for the set of pattern, as a split writes it: the first
// part's name with ".sha256" appended ("film.avi.ZDP#" gives
// "film.avi.ZDP.sha256").
std::string Sha256ListPath(const std::string& pattern);

// Where the list of the set a merge is given may be, in the order to look:
// beside the first part as the user spelled it, then as a split names it.
std::vector<std::string> Sha256ListCandidates(const std::string& pattern);

// The first of Sha256ListCandidates that is there, or "".
std::string FindSha256List(const std::string& pattern);

// The whole file's name in the list of the set of pattern: the name a merge
// gives the rebuilt file by default ("film.avi.ZDP#" gives "film.avi"), so
// that the list checks it after a merge.
std::string WholeFileListName(const std::string& pattern);

// The whole file's own list beside the parts: WholeFileListName with
// ".sha256" appended ("film.avi.ZDP#" gives "film.avi.sha256"). It holds the
// whole file's line only, so that the checksum tools check the parts with
// the set's list where the parts lie, and the merged file with this one
// where it lies. A list of the set's older layout holds the whole file's
// line among the parts' instead.
std::string WholeFileListPath(const std::string& pattern);

// WholeFileListPath when it is a regular file, or "".
std::string FindWholeFileList(const std::string& pattern);

// What lies at the whole file's list's path, to tell the list a split wrote
// from a user's own file of that name.
enum class WholeListState : uint8_t {
    Missing,     // nothing of that name
    OneLine,     // a regular file of exactly the one line a split writes for the name
    Other,       // a regular file holding anything else, or one that cannot be read
    NotRegular,  // a folder, pipe, socket or device
};
// Reads no more than one line can take. digest: the line's, for OneLine.
WholeListState LookAtWholeFileList(const std::string& path, std::string_view name,
                                   Sha256Digest* digest = nullptr);

// Which part of the set whose first part is named firstPartName (a file name,
// "film.avi.ZDP") name is: 0 for the first, i for firstPartName followed by
// the number i - 1 as PartExtension writes it; -1 for any other name.
int64_t PartIndexOfListName(std::string_view name, std::string_view firstPartName);

// The line of part index of the set of pattern (as a merge is given it):
// under the part's name as the user spelled it, else as a split names it.
const Sha256Entry* PartListEntry(const Sha256List& list, const std::string& pattern, int64_t index);

// What a list says about a set of partCount parts, for showing it.
struct ListCoverage {
    std::vector<int64_t> parts;         // the parts it has a line for, in part order
    bool wholeFile = false;             // it has a line for WholeFileListName
    std::vector<int64_t> unknownLines;  // lines naming neither (their line numbers)
};
ListCoverage CoverageOf(const Sha256List& list, const std::string& pattern, int64_t partCount);

// Parts first to last (indexes, from 0).
struct PartRange {
    int64_t first = 0;
    int64_t last = 0;
    bool operator==(const PartRange&) const = default;
};

// The parts of a set of partCount parts that a list has no line for, as
// ranges, when it has lines for some of them; none when it covers all or none.
std::vector<PartRange> UnlistedParts(const ListCoverage& coverage, int64_t partCount);

// Puts the parts' lines first in part order; the other lines follow in the
// order they had.
void OrderSha256Entries(std::vector<Sha256Entry>& entries, std::string_view firstPartName);

}  // namespace zendril
