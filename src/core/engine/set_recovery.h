// The recovery files beside a set of parts: written by a split that wrote
// every part, read by merge, repair, info and verify to rebuild parts that are
// missing, cut short or damaged. The parts are protected as they lie on disk.
#pragma once

#include <cstdint>
#include <functional>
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
    int64_t bytesWritten = 0;  // the files written, together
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

// The bytes the recovery files of a split of every part of this plan (sizes
// in plan order, parts named by pattern) will take on the disk, index and
// volumes together; nothing when the plan cannot get that much recovery data.
std::optional<uint64_t> PlannedRecoveryBytes(const std::string& pattern,
                                             const std::vector<int64_t>& sizes,
                                             par2::RecoveryAmount amount);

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

// Whether recovery files beside a set could be used for it.
enum class RecoveryUse : uint8_t {
    None,          // there are none
    Chosen,        // a set among them agrees with the parts' own header
    ForeignNames,  // they also describe files that are not parts of this set
    OtherSplit,    // they describe another split (part count or sizes), or nothing intact
    Stopped,       // the user stopped the reading
};

// The recovery set beside the set of pattern that agrees with what the
// set's first part says of itself: one that describes the set's own parts
// and nothing else (names from the pattern, rows below the first part's
// part count), as many as the header counts and with the bytes it
// announces; of several, the one most parts present agree with by size.
// What the files claim is bounded by the set's real size (slice size, bytes
// read of each file).
struct SetRecovery {
    RecoveryUse use = RecoveryUse::None;
    std::optional<par2::RecoverySet> set;  // when Chosen
    RecoveryPlace place;
};

// What checking a set's parts against its recovery data found.
struct SetCheck {
    SetRecovery recovery;
    // When recovery.use is Chosen: the recovery check's report.
    std::optional<par2::SetReport> report;
    // Parts that are missing, cut short or damaged by their own evidence as
    // well: what a repair may rebuild (rows, sorted).
    std::vector<int64_t> damagedRows;
    // Parts sound by their own evidence (size, check byte, SHA-256 line)
    // that the recovery data call damaged: the recovery files may belong to
    // an earlier split, and such a part is rebuilt only when asked for.
    std::vector<int64_t> disagreeingRows;
    bool stopped = false;
};

// Checks the set's parts against its recovery files without changing
// anything, with progress and cancel through host (may be null).
SetCheck CheckSetWithRecovery(const std::string& pattern, Host* host);

// What a repair of a set from its recovery files did.
struct SetRepair {
    RecoveryUse use = RecoveryUse::None;
    std::optional<par2::RepairStatus> status;  // when a set was chosen
    par2::SetReport report;                    // what the check found
    int error = 0;                             // a failed read or write
    std::string path;
    std::vector<int64_t> rows;         // rebuilt and written back into the set, sorted
    std::vector<int64_t> disagreeing;  // sound by their own evidence: left as they were
};

// Rebuilds the set's missing and damaged parts in its folder from the
// recovery files that agree with it, each written unnamed and put in place
// only once complete and checked. A part sound by its own evidence is never
// rewritten unless trustRecovery: the repair then writes nothing and names
// it. Progress and cancel through host (may be null).
SetRepair RepairSetParts(const std::string& pattern, Host* host, bool trustRecovery = false);

// Whether there are recovery files beside the set of pattern (one look at
// its folder).
bool HasRecoveryFiles(const std::string& pattern);

// The text of a repair or check that could not help or disagreed, naming
// the parts through partName (row to path); empty when there is none.
std::string RecoveryProblemText(const SetRepair& repair,
                                const std::function<std::string(int64_t)>& partName);
std::string RecoveryUseText(RecoveryUse use);
// What checking a set against its recovery files found, in numbers: "Recovery:
// 2 of 40 blocks damaged, 4 recovery blocks; can be repaired", or why the
// files could not be used; empty when there are none or nothing was read.
std::string RecoveryStateText(RecoveryUse use, const std::optional<par2::SetReport>& checked);
std::string RecoveryStateText(const par2::SetReport& checked);
// "film.bin.ZDP3" for row 4, and so on: the names of rows, joined.
std::string PartNamesText(const std::vector<int64_t>& rows,
                          const std::function<std::string(int64_t)>& partName);

// The row of a part named as a split names it ("film.avi.ZDP" is 0,
// "film.avi.ZDP0" is 1), or -1 for another name.
int64_t RowOfPartName(const RecoveryPlace& place, const std::string& name);

// The text of a failed or canceled recovery step, for the end of a split.
std::string RecoveryFailureText(const RecoveryReport& report);

// Whether a text is a recovery amount ("N" for surviving N lost parts,
// N >= 1, or "P%", 1..100) and which.
std::optional<par2::RecoveryAmount> ParseRecoveryAmount(const std::string& text);

}  // namespace zendril
