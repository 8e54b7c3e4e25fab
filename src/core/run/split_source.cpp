/*
 * Decides whether a path can be split and turns a front end's request into the job a split runs
 * from. CheckSplitSource hands a refusal back as a value in its result, with SourceProblem mapping
 * the kind of entry to a problem. PrepareSplit repeats none of those checks; it settles the
 * selection, adds up its bytes and fills in the job.
 */
#include "core/run/split_source.h"

#include <cerrno>

namespace zendril {

RunProblem SourceProblem(const std::string& path, FileKind kind, int error) {
    switch (kind) {
        case FileKind::Missing:
            return Problem(ProblemKind::SourceNotFound, path);
        case FileKind::Folder:
            return Problem(ProblemKind::SourceIsFolder, path);
        case FileKind::Other:
            return Problem(ProblemKind::SourceNotRegular, path);
        case FileKind::Regular:
            break;
    }
    return Problem(ProblemKind::SourceNotOpened, path, error);
}

SplitSource CheckSplitSource(const std::string& path) {
    SplitSource source;
    int64_t size = -1;
    const FileKind kind = KindOf(path, &size);
    if (kind != FileKind::Regular) {
        source.problem = SourceProblem(path, kind, 0);
        return source;
    }
    source.size = FileSize64(path);
    if (source.size == 0) {
        source.problem = Problem(ProblemKind::SourceEmpty, path);
    } else if (source.size < 0) {
        // errno belongs to the size query just made, so no other call may come between the two.
        source.problem = SourceProblem(path, FileKind::Regular, errno);
    }
    return source;
}

int64_t SelectedBytes(const std::vector<int64_t>& sizes, const std::vector<bool>& selection) {
    int64_t total = 0;
    for (size_t row = 0; row < sizes.size(); ++row) {
        // A row past the end of selection counts as not selected: sizes {10, 20, 30} with {true,
        // false} make 10.
        if (row < selection.size() && selection[row])
            total += sizes[row];
    }
    return total;
}

SplitJob PrepareSplit(SplitRequest request) {
    SplitJob job;
    // Must come before the total, which would be 0 for an empty selection, and before sizes is
    // moved away.
    if (request.selection.empty())
        request.selection.assign(request.sizes.size(), true);
    job.total = SelectedBytes(request.sizes, request.selection);
    job.sourcePath = std::move(request.sourcePath);
    job.pattern = std::move(request.pattern);
    job.sizes = std::move(request.sizes);
    job.sourceSize = request.sourceSize;
    job.verify = request.verify;
    job.overwrite = request.overwrite;
    job.selection = std::move(request.selection);
    job.sha256 = request.sha256;
    job.recovery = request.recovery;
    return job;
}

}  // namespace zendril
