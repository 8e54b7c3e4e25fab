// The recovery files beside a set of parts: written by a split that wrote
// every part, read by merge, repair, info and verify to rebuild parts that are
// missing, cut short or damaged. The parts are protected as they lie on disk.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/engine/host.h"
#include "core/integrity/par2_create.h"
#include "core/integrity/par2_repair.h"

namespace zendril {

// What a split's recovery step did.
struct RecoveryReport {
    enum class Result { NotAsked, Written, Failed, Canceled };
    Result result = Result::NotAsked;
    par2::CreateStatus status = par2::CreateStatus::Done;
    int error = 0;     // errno of the failed read or write
    std::string path;  // the file a failure concerns
    std::vector<std::string> written;
};

// Where the recovery files of the set named by pattern ("DIR/film.avi.ZDP#")
// lie and what they are called: DIR and "film.avi.ZDP".
struct RecoveryPlace {
    std::string folder;
    std::string baseName;
};
RecoveryPlace RecoveryPlaceOf(const std::string& pattern);
// The set's index recovery file (film.avi.ZDP.par2) at the place.
std::string IndexPath(const RecoveryPlace& place);

// Writes the recovery files for the parts (paths in set order, all in the
// place's folder), reporting progress 0..100 and taking a confirmed cancel
// through the host. A failure or cancel leaves no recovery file behind.
// With replace, recovery files of the set already there are replaced (the
// parts were written over); without, one stops the step.
RecoveryReport WriteRecoveryFiles(Host& host, const std::vector<std::string>& parts,
                                  const RecoveryPlace& place, par2::RecoveryAmount amount,
                                  bool replace = false);

// The recovery files of the set in place, sorted; empty when there are none.
std::vector<std::string> RecoveryFilesOf(const RecoveryPlace& place);

// The recovery set the files hold when every one of them holds the same set,
// intact, and it describes exactly the parts of the set named by pattern
// with these sizes (plan order: names and lengths, nothing more, nothing
// less); nothing otherwise. Reads every file whole; a mismatch in the first
// (the index, as RecoveryFilesOf sorts them) ends the reading there.
std::optional<par2::RecoverySet> RecoverySetOfParts(const std::vector<std::string>& files,
                                                    const std::string& pattern,
                                                    const std::vector<int64_t>& sizes);

// A recovery file that could not be removed and the errno of the removal.
struct RecoveryRemovalFailure {
    std::string path;
    int error = 0;
};
// Removes the files, stopping at the first that cannot be removed; those
// removed are added to `removed`.
std::optional<RecoveryRemovalFailure> RemoveRecoveryFiles(const std::vector<std::string>& files,
                                                          std::vector<std::string>& removed);

// What reading parts back against their recovery set's description found.
struct PartsAgainstRecovery {
    bool canceled = false;
    std::vector<int64_t> differing;  // rows not of the length and MD5 described, sorted
};
// Reads the parts of rows (of the set named by pattern) and compares each
// with its description in set, on both cores, with progress 0..100 and a
// confirmed cancel through the host. A row the set does not describe, or a
// part that cannot be read, differs.
PartsAgainstRecovery CompareWithRecovery(Host& host, const std::string& pattern,
                                         const par2::RecoverySet& set,
                                         const std::vector<int64_t>& rows);

// Checks the set's parts against its recovery files without changing
// anything, with progress and cancel through host (may be null); nothing
// when no recovery file holds an intact set description, or when canceled.
std::optional<par2::SetReport> CheckWithRecovery(const RecoveryPlace& place,
                                                 Host* host = nullptr);

// Rebuilds the set's missing and damaged parts in its folder, progress and
// cancel through the host (host may be null: no progress, no cancel).
par2::RepairResult RepairWithRecovery(Host* host, const RecoveryPlace& place);

// Whether a part the recovery files describe is missing or not its
// recorded size. Reads the index file only (no recovery data), so a merge
// can ask it before every run; false when there are no recovery files.
bool PartsLostOrResized(const RecoveryPlace& place);

struct LostPartsRepair {
    std::optional<par2::RepairStatus> status;  // when a repair was tried
    par2::SetReport report;                    // what it found
    std::vector<int64_t> rows;                 // the rows rebuilt, sorted
};
// Rebuilds the parts of the set named by pattern when the recovery files
// find one lost or resized (the first part, which a front end reads before a
// merge starts), with progress and cancel through host (may be null).
LostPartsRepair RepairLostParts(const std::string& pattern, Host* host);

// The rows a repair rebuilt, sorted.
std::vector<int64_t> RepairedRowsOf(const RecoveryPlace& place, const par2::RepairResult& repaired);

// The row of a part named as a split names it ("film.avi.ZDP" is 0,
// "film.avi.ZDP0" is 1), or -1 for another name.
int64_t RowOfPartName(const RecoveryPlace& place, const std::string& name);

// A merge's repair of its set, tried at most once per run: the first time a
// part is found missing, cut short or damaged.
class MergeRepair {
  public:
    // A merge that only reads (enabled false) never repairs: it writes nothing.
    MergeRepair(Host& host, const std::string& pattern, bool enabled)
        : host_(host), place_(RecoveryPlaceOf(pattern)), tried_(!enabled) {}

    // Rebuilds the set's damaged parts when it was not tried yet and
    // recovery files are there; true when parts were rebuilt.
    bool Try();
    // Parts a front end had rebuilt before the run (the set is whole since).
    void RepairedBefore(const std::vector<int64_t>& rows);
    bool Tried() const { return tried_; }
    bool Repaired(int64_t row) const;
    const std::optional<par2::RepairStatus>& Status() const { return status_; }
    const std::vector<int64_t>& RepairedRows() const { return rows_; }
    const RecoveryPlace& Place() const { return place_; }

  private:
    Host& host_;
    RecoveryPlace place_;
    std::optional<par2::RepairStatus> status_;  // set once tried with recovery files
    bool tried_ = false;
    std::vector<int64_t> rows_;
};

// The text of a failed or canceled recovery step, for the end of a split.
std::string RecoveryFailureText(const RecoveryReport& report);

// Whether a text is a recovery amount ("N" for surviving N lost parts,
// N >= 1, or "P%", 1..100) and which.
std::optional<par2::RecoveryAmount> ParseRecoveryAmount(const std::string& text);

}  // namespace zendril
