// Checking a set against its recovery files and rebuilding what is lost.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "core/integrity/par2_format.h"

namespace zendril::par2 {

enum class FileState {
    Intact,
    Damaged,   // there, but its checksum is wrong (or its length)
    Missing,   // no file of its name
    Repaired,  // rebuilt by RepairSet
};

struct FileReport {
    std::string name;  // as the recovery files record it
    FileState state = FileState::Missing;
    uint64_t slices = 0;
    uint64_t slicesDamaged = 0;    // lost or failing their checksums
    uint64_t slicesAvailable = 0;  // intact where they belong
};

struct SetReport {
    bool found = false;     // an intact description of a set was read
    bool described = true;  // every file of the set is described (else nothing can be rebuilt)
    uint64_t sliceSize = 0;
    std::vector<FileReport> files;  // in set order
    uint64_t slicesDamaged = 0;     // over all files
    uint64_t recoverySlices = 0;    // intact recovery slices found
    bool Complete() const { return found && described && slicesDamaged == 0; }
    // Enough recovery data to rebuild every damaged slice.
    bool Repairable() const { return found && described && slicesDamaged <= recoverySlices; }
};

// Checks the files of the set in folder (by name) against the set. progress
// sees the bytes read of those to read and may stop the check: the report
// then has found false.
SetReport VerifySet(const RecoverySet& set, const std::string& folder,
                    const std::function<bool(uint64_t done, uint64_t total)>& progress = {});

struct RepairOptions {
    uint64_t memoryLimit = uint64_t{256} << 20;
    std::function<bool(uint64_t done, uint64_t total)> progress;  // false cancels
};

enum class RepairStatus {
    NothingToRepair,    // every file intact
    Repaired,           // every damaged or missing file rebuilt and checked
    NoRecoverySet,      // no intact set description in the recovery files
    NotEnoughRecovery,  // more slices lost than recovery slices (nothing written)
    ReadFailed,
    WriteFailed,
    RebuildMismatch,  // a rebuilt file failed its checksum (left as it was)
    Cancelled
};

struct RepairResult {
    RepairStatus status = RepairStatus::NothingToRepair;
    SetReport report;  // after the repair: rebuilt files say Repaired
    int error = 0;
    std::string path;
};

// Verifies the set and rebuilds its damaged and missing files in folder.
// Each is written under a temporary name beside it, checked against its MD5
// and only then renamed to its own name: a damaged file is replaced only by
// its verified rebuild, and a missing one never takes the place of a file
// that appeared meanwhile. When the recovery data is not enough, nothing is
// written.
RepairResult RepairSet(const std::string& folder, const std::vector<std::string>& recoveryFiles,
                       const RepairOptions& options = {});

}  // namespace zendril::par2
