// The Size column of the merge part list, kept apart from the model so its
// rules can be checked without a window.
#pragma once

#include <cstdint>
#include <deque>
#include <string>
#include <unordered_map>
#include <vector>

namespace zendril {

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
