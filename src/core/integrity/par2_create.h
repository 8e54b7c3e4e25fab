// Writing recovery files for a set of files (the parts of a split, in set
// order): NAME.par2 with the set's description and NAME.volF+C.par2 volumes
// with the recovery slices, the volumes growing 1, 2, 4, ... slices.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace zendril::par2 {

// How much recovery data to write.
struct RecoveryAmount {
    enum class Kind {
        LostFiles,  // survive the loss of any `value` whole files
        Percent,    // recovery slices worth `value` % of the data slices
        Slices      // exactly `value` recovery slices
    };
    Kind kind = Kind::LostFiles;
    uint32_t value = 1;
};

// Slices larger than this are not chosen on their own: a flipped byte costs
// a whole slice, and a reader's buffers grow with the slice.
inline constexpr uint64_t kMaxChosenSliceSize = uint64_t{256} << 20;
// A percentage is kept to about one point: the data is cut into at least
// this many slices when the file count allows.
inline constexpr uint32_t kPercentSlices = 100;

struct RecoveryPlan {
    bool possible = false;  // false: more slices than the format allows
    uint64_t sliceSize = 0;
    uint32_t inputSlices = 0;
    uint32_t recoverySlices = 0;
    // Slices per volume file, in exponent order.
    std::vector<uint32_t> volumes;
};

// The slice size and counts for files of these lengths. sliceSize 0 lets
// the plan choose it; otherwise it is rounded up to a multiple of 4.
RecoveryPlan PlanRecovery(const std::vector<uint64_t>& lengths, RecoveryAmount amount,
                          uint64_t sliceSize = 0);

// The bytes CreateRecoveryFiles writes by a possible plan for inputs of these
// names and lengths (set order, empty ones left out as it leaves them out):
// the index file and every volume together, known before a byte is read.
uint64_t RecoveryFilesBytes(const std::vector<std::string>& names,
                            const std::vector<uint64_t>& lengths, const RecoveryPlan& plan,
                            const std::string& creator);

struct CreateOptions {
    // Paths, in set order, of files in `folder` with distinct names: only the
    // names are recorded, and readers look for them beside the recovery
    // files. Empty files are left out.
    std::vector<std::string> inputs;
    std::string folder;    // where the recovery files go
    std::string baseName;  // NAME of NAME.par2
    RecoveryAmount amount;
    uint64_t sliceSize = 0;                      // 0: chosen by PlanRecovery
    uint64_t memoryLimit = uint64_t{256} << 20;  // for the recovery slices being computed
    std::string creator = "Zendril";
    // Recovery files already there under the set's names are removed first
    // (they describe files that were just replaced); otherwise one stops the
    // run as OutputExists.
    bool replaceExisting = false;
    std::function<bool(uint64_t done, uint64_t total)> progress;  // false cancels
};

enum class CreateStatus {
    Done,
    NothingToProtect,  // no input, or every input empty
    TooManySlices,     // the format's slice limits cannot be met
    InputUnreadable,   // an input could not be read, or changed while read
    OutputExists,      // a recovery file of that name is already there
    WriteFailed,
    Cancelled
};

struct CreateResult {
    CreateStatus status = CreateStatus::Done;
    int error = 0;     // errno of a failed read or write
    std::string path;  // the file a failure concerns
    RecoveryPlan plan;
    std::vector<std::string> written;  // the recovery files, index first
};

// Writes the recovery files. Nothing is overwritten: an existing entry of
// one of the names stops the run before anything is computed. The files are
// written without names (where the file system cannot, under hidden names
// that every failure removes) and named only when every one is complete and
// on the disk; a name taken meanwhile removes the ones named before it and
// ends the run as OutputExists. A run that ends in any other way than Done,
// killed too, leaves no recovery file.
CreateResult CreateRecoveryFiles(const CreateOptions& options);

}  // namespace zendril::par2
