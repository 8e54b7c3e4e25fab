// The one preparation of a split, shared by the window, the command line and
// the engine: what the source is (and why it cannot be split), and the job a
// plan and a selection of its parts make.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/engine/run_problem.h"
#include "core/engine/split_engine.h"
#include "core/fs/file.h"

namespace zendril {

// The source as it is now: its size when it is a file with data, else why
// it cannot be split.
struct SplitSource {
    int64_t size = -1;  // -1 when it could not be read
    std::optional<RunProblem> problem;
};

// Looks at the entry at path without opening it (a pipe or device is never
// opened). One stat and, for a regular file, its size.
SplitSource CheckSplitSource(const std::string& path);

// Why a source of this kind could not be opened for reading (error: the
// open's errno).
RunProblem SourceProblem(const std::string& path, FileKind kind, int error);

// What a front end knows of a split it is about to run.
struct SplitRequest {
    std::string sourcePath;
    std::string pattern;
    std::vector<int64_t> sizes;
    int64_t sourceSize = 0;
    bool verify = true;
    bool overwrite = false;
    std::vector<bool> selection;                   // empty: every part
    bool sha256 = false;                           // write the SHA-256 list beside the parts
    std::optional<par2::RecoveryAmount> recovery;  // written only when every part is selected
};

// The job of a request; its total is the sum of the selected parts' sizes
// (the whole set's size, header and check bytes, when all are selected).
SplitJob PrepareSplit(SplitRequest request);

// The bytes the selected parts of sizes make.
int64_t SelectedBytes(const std::vector<int64_t>& sizes, const std::vector<bool>& selection);

}  // namespace zendril
