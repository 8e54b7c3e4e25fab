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
    // For the arithmetic: the matrix of the lost slices (2 bytes a cell, lost
    // slices squared) and the slices being rebuilt.
    uint64_t memoryLimit = uint64_t{256} << 20;
    std::function<bool(uint64_t done, uint64_t total)> progress;  // false cancels
    // Called once the check has found what is not intact, before anything is
    // written: the files (indexes into the set's files and report.files)
    // whose own evidence says they are sound, so that they must not be
    // rebuilt. Any such file stops the repair as Disagrees. Empty: every
    // file the recovery files call damaged or missing is rebuilt.
    std::function<std::vector<size_t>(const SetReport& report)> keep;
};

enum class RepairStatus {
    NothingToRepair,    // every file intact
    Repaired,           // every damaged or missing file rebuilt and checked
    NoRecoverySet,      // no intact set description in the recovery files
    NotEnoughRecovery,  // more slices lost than recovery slices (nothing written)
    ReadFailed,
    WriteFailed,
    RebuildMismatch,  // a rebuilt file failed its checksum (left as it was)
    Cancelled,
    // The lost slices are too many for the memory setting: the matrix that
    // rebuilds them would take memoryNeeded bytes (nothing done, nothing
    // written).
    TooLarge,
    // keep named files the recovery files would rebuild (nothing written).
    Disagrees,
};

struct RepairResult {
    RepairStatus status = RepairStatus::NothingToRepair;
    SetReport report;  // after the repair: rebuilt files say Repaired
    int error = 0;
    std::string path;
    uint64_t memoryNeeded = 0;        // TooLarge: bytes the arithmetic needs
    std::vector<size_t> disagreeing;  // Disagrees: what keep named, not intact, ascending
};

// Verifies the set and rebuilds its damaged and missing files in folder.
// Each is written without a name, checked against its MD5 and only then
// given its name: a damaged file's entry (a symbolic link too, never
// followed) is replaced by its verified rebuild, and a missing one never
// takes the place of anything that appeared meanwhile (WriteFailed, EEXIST;
// the files given their names before it stay, as Repaired). A rebuilt file
// has a new file's permissions, whatever the old one had. When the recovery
// data is not enough, nothing is written; a run that ends in any way leaves
// nothing half-written and no temporary behind (where the file system has
// no unnamed files, a hidden temporary that every failure removes).
RepairResult RepairSet(const std::string& folder, const RecoverySet& set,
                       const RepairOptions& options = {});

// The same with the set read from recoveryFiles.
RepairResult RepairSet(const std::string& folder, const std::vector<std::string>& recoveryFiles,
                       const RepairOptions& options = {});

}  // namespace zendril::par2
