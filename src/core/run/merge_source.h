// The one preparation of a merge, shared by the window, the command line and
// the engine: the set's first part read (what the size label says), why the
// set cannot be merged when it cannot, and the job that merges it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/engine/merge_engine.h"
#include "core/engine/run_problem.h"
#include "core/format/part_set.h"

namespace zendril {

// What a front end knows of a merge (or a verification) it is about to run.
struct MergeRequest {
    // The first part or the set's pattern (x.ZDP or x.ZDP#).
    std::string sourceText;
    // The merged file as the front end names it; see MergeJob::destination.
    std::string destination;
    bool writeDestination = true;
    // Standard output when the merged data go there (-1: a file).
    int destinationFd = -1;
    // Where missing parts are looked for; "" for nowhere else. A folder
    // given without its final "/" gets one.
    std::string alternativeFolder;
    // A first part that is lost or cut short is no refusal when the set's
    // recovery index lies beside it: the merge rebuilds it before it reads
    // the header (the job's header fields stay 0 until then).
    bool rebuildLostFirstPart = false;
};

struct PreparedMerge {
    // The first part's header as read now, and the size label's text.
    MergeSource source;
    // Why the set cannot be merged: its first part is missing, unreadable,
    // not a regular file, cut off inside its header or of an unknown kind.
    std::optional<RunProblem> refusal;
    // The job; its header fields are set only when the header was read.
    MergeJob job;
};

// Whether the merge can rebuild this first part before reading it: it is
// lost or cut short, and the index recovery file of its set (x.ZDP.par2)
// lies beside it. One look at that file, cheap enough for every change of
// the name; recovery volumes without their index are not looked for.
// With AnyFile the folder is read for recovery volumes as well, which a
// merge does once before it runs.
enum class RecoveryLook : uint8_t { IndexOnly, AnyFile };
bool FirstPartRebuildable(const MergeSource& source, RecoveryLook look = RecoveryLook::IndexOnly);

// Reads the first part named by the request and builds the job from its
// header.
PreparedMerge PrepareMerge(MergeRequest request);

}  // namespace zendril
