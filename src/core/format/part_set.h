// Finding a part set from its first part: what the merge panel's size label
// says about the source, and the size of every announced part on disk.
#pragma once

#include <cstdint>
#include <deque>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/format/header.h"

namespace zendril {

// The outcome of reading the header named by a merge source text.
struct MergeSource {
    // False only for an empty source text: the label says "File not found"
    // but the header fields of an earlier read are left alone.
    bool headerRead = false;
    HeaderStatus status = HeaderStatus::NotFound;
    PartHeader header;
    bool valid = false;     // version 1 or 2 read completely
    std::string label;      // the size label's text
    std::string firstPart;  // the source text without one trailing "#"
};

// Reads the header of the first part named by a source text (a part pattern;
// one trailing "#" is dropped). Version 1 and 2 are valid; anything else
// gives the label text of the failure.
MergeSource ReadMergeSource(const std::string& sourceText);

// The size label's text for a header status (the size for a valid version 2
// header, "Unknown" for version 1).
std::string MergeSizeLabel(HeaderStatus status, const PartHeader& header);

// The file to use for a part named path: path itself when it exists, else the
// same name with its extension in upper case (as a split writes it) when that
// exists, else path. Messages keep naming path, the name the user gave.
std::string PartOnDisk(const std::string& path);

// The first part's name with the set's row index: the base itself for row 0,
// the base followed by the decimal number index - 1 for later rows.
std::string MergeRowPath(const std::string& base, int64_t index);

// A part found on disk, or the reason why not.
struct PartLookup {
    enum class Kind { Found, NotFound, AccessDenied, NotRegular, NameTooLong };
    Kind kind = Kind::NotFound;
    int64_t size = -1;
    std::string path;  // the name that was looked at last

    bool Found() const { return kind == Kind::Found; }
    // FormatSize in its long form, "Not Found", "Access Denied", "Not a
    // Regular File" or "Name Too Long".
    std::string Text() const;
};

// Looks for row index of the set whose first part is base: at its own place,
// else (when alternativeFolder is not empty) under the same file name in that
// folder, each time in the letter case of base and then in upper case. A size
// of 0, or one that cannot be taken, counts as access denied; a pipe, socket
// or device as not regular.
PartLookup LookUpPart(const std::string& base, int64_t index, const std::string& alternativeFolder);

// The Size column of the merge part list, looked up lazily: a row costs file
// system calls only when its text is asked for, and the answer is kept, so a
// header announcing millions of parts costs nothing until rows are shown.
//
// Refresh(folder) stands for "rewrite every row's Size cell with this
// alternative folder": a new lookup replaces a cell unless the cell shows a
// size and the new lookup failed. Rows not asked for yet replay the refreshes
// in order when they are first shown, so they end where an eager rewrite of
// every row would have left them.
class PartSizeColumn {
  public:
    // New rows for a set: all cells empty, no alternative folders.
    void Reset(const std::string& base, int64_t rowCount);
    // Empties the column (no rows).
    void Clear() { Reset(std::string(), 0); }
    void Refresh(const std::string& alternativeFolder);

    int64_t RowCount() const { return rowCount_; }
    const std::string& Base() const { return base_; }

    // The Size cell of row; looks it up if it is not known for the latest
    // refresh.
    const std::string& Text(int64_t row);

    // Number of part look-ups done since the last Reset (each is one or two
    // stat calls).
    int64_t LookupCount() const { return lookups_; }

    // Kept cells beyond this many are forgotten (the oldest first); a
    // forgotten cell is looked up again when shown.
    static constexpr size_t kMaxCachedRows = 1 << 16;

  private:
    struct Cell {
        std::string text;
        bool found = false;
        size_t generation = 0;  // index into folders_ it is up to date with
    };
    void Bring(Cell& cell, size_t from, int64_t row);

    std::string base_;
    int64_t rowCount_ = 0;
    // folders_[0] is the first fill (no alternative folder); each Refresh
    // appends its folder.
    std::vector<std::string> folders_;
    std::unordered_map<int64_t, Cell> cells_;
    std::deque<int64_t> order_;  // rows in the order they were cached
    int64_t lookups_ = 0;
};

}  // namespace zendril
