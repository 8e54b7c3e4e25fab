// What went wrong in a split or merge, as the engines found it: the kind, the
// path concerned and the errno of the call that failed. The engines report
// problems; the front ends choose when and how to show them.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace zendril {

enum class ProblemKind {
    // A split's source.
    SourceNotFound,       // path
    SourceIsFolder,       // path
    SourceNotRegular,     // path
    SourceNotOpened,      // path, error
    SourceEmpty,          // path
    SourceChangedSize,    // path: not the size the plan was made for
    SourceChangedDuring,  // path: grew or shrank while it was split
    // A split's plan, refused before anything was written.
    TooManyParts,
    FirstPartTooSmall,  // number: the least size of the first part
    SizeNotPositive,
    PartsDoNotCover,
    PartIsSource,     // path: the part that is the source itself
    PartNameTooLong,  // path
    // Copying.
    SeekError,    // error
    ReadError,    // error
    ReadTimeout,  // error
    WriteError,   // error
    // A merge's start.
    FirstPartUnusable,      // path: missing, unreadable or of an unknown kind;
                            // number: its HeaderStatus
    FirstPartTooShort,      // path: cut off inside its header
    SamePartFile,           // otherPath and path: two part names of one file
    DestinationIsPart,      // path
    ForeignLink,            // path
    DestinationNotRegular,  // path
    TemporaryNotCreated,    // path: the folder; error
    PlaceNotAllowed,        // path
    DestinationTaken,       // path: created by someone else meanwhile
    DestinationNotCreated,  // path, error
    // A merge's parts and end.
    PartNotFound,    // path: the name expected
    PartNotRegular,  // path
    PartNotOpened,   // path, error
    NotPutInPlace,   // path, error
    // A split's SHA-256 lists.
    Sha256ListNotWritten,  // path: the list; error
    Sha256ListInTheWay,    // path: a file by the whole file's list's name no split wrote
    Sha256ListNotRegular,  // path: a folder, pipe, socket or device by that name
    // A split of standard input.
    StreamTooLong,     // path: the first part
    StreamIncomplete,  // path: the first part
    StreamPartTaken,   // path: an existing file by a part's name
    StreamSizeNoData,  // number: the least size of the part that repeats
    // A merge into a stream, checked before the first byte is written.
    SetSizesDiffer,  // path: the first part
    // Recovery files beside a set that call parts damaged which are sound
    // by their own evidence.
    RecoveryDisagrees,  // path: the parts' names
    // A split over recovery files of its set's name.
    RecoveryFilesInTheWay,   // path: the recovery files, quoted and joined (QuotedPaths)
    RecoveryFileNotRemoved,  // path, error
    RecoveryDescribesOther,  // path: the recovery files, quoted and joined
    RecoveryCheckCanceled,   // path: the recovery files, quoted and joined
    RecoveryTooLarge,        // the recovery asked for cannot be had for the plan's parts
    // A SHA-256 list whose lines name other digests than parts have that
    // other evidence finds sound (the recovery files or the whole file's
    // line), or that nothing but their check bytes vouches for (Undecided).
    Sha256ListDisagrees,           // path: the list; otherPath: the parts' names
    Sha256ListDisagreesUndecided,  // path: the list; otherPath: the parts' names
};

struct RunProblem {
    ProblemKind kind = ProblemKind::ReadError;
    std::string path;
    std::string otherPath;
    int error = 0;       // errno of the failing call, 0 when none applies
    int64_t number = 0;  // a size the text names
};

inline RunProblem Problem(ProblemKind kind, std::string path = {}, int error = 0) {
    RunProblem problem;
    problem.kind = kind;
    problem.path = std::move(path);
    problem.error = error;
    return problem;
}
inline RunProblem NumberProblem(ProblemKind kind, int64_t number) {
    RunProblem problem = Problem(kind);
    problem.number = number;
    return problem;
}
inline RunProblem ProblemWithCode(ProblemKind kind, int error) {
    return Problem(kind, {}, error);
}

// The message that tells the problem (a line break as "\r").
std::string ProblemText(const RunProblem& problem);

// Paths as a problem names several at once: each quoted, joined by ", ".
std::string QuotedPaths(const std::vector<std::string>& paths);

struct MergeSource;
// Why a set whose first part was read so cannot be merged: it is missing,
// unreadable, not a regular file, cut off inside its header or of an unknown
// kind. Nothing for a valid one.
std::optional<RunProblem> FirstPartProblem(const MergeSource& source);

// The replace question of a merge.
struct ReplaceQuestion {
    std::string destination;
    // A version 1 set has nothing to check the merge by: its first part,
    // named in a warning before the question; empty for other sets.
    std::string unverifiableSet;
};

enum class ReplaceAnswer { Replace, Keep };

// The first problem of a run and the one the front end still has to tell
// once the engine has returned (a problem told through the host during the
// run is not told again).
struct RunErrors {
    std::optional<RunProblem> first;
    std::optional<RunProblem> untold;

    // A problem told when it happened.
    void Told(const RunProblem& problem) {
        if (!first)
            first = problem;
    }
    // A problem the front end tells after the run.
    void EndsWith(const RunProblem& problem) {
        Told(problem);
        untold = problem;
    }
};

}  // namespace zendril
