/*
 * Decides whether a merge can start and builds its job. The first part is read once, any problem
 * with it becomes the refusal, and recovery files may lift that refusal when the request allows a
 * rebuild. The job is filled in even when a refusal stands, so callers have to look at the refusal
 * first.
 */
#include "core/run/merge_source.h"

#include <utility>

#include "core/engine/set_recovery.h"
#include "core/fs/file.h"

namespace zendril {

bool FirstPartRebuildable(const MergeSource& source, RecoveryLook look) {
    if (source.valid || !source.headerRead)
        return false;
    // Only a lost, unreadable or cut-off part qualifies; any other status keeps its refusal.
    switch (source.status) {
        case HeaderStatus::NotFound:
        case HeaderStatus::ReadError:
        case HeaderStatus::Incomplete:
            break;
        default:
            return false;
    }
    const RecoveryPlace place = RecoveryPlaceOf(source.firstPart);
    if (look == RecoveryLook::AnyFile)
        return !RecoveryFilesOf(place).empty();
    return KindOf(IndexPath(place)) == FileKind::Regular;
}

PreparedMerge PrepareMerge(MergeRequest request) {
    PreparedMerge prepared;
    prepared.source = ReadMergeSource(request.sourceText);
    prepared.refusal = FirstPartProblem(prepared.source);
    // Volumes without their index may rebuild the part as well: looked for
    // only here, once per run, not on every change of the name.
    if (prepared.refusal && request.rebuildLostFirstPart &&
        FirstPartRebuildable(prepared.source, RecoveryLook::AnyFile))
        prepared.refusal.reset();
    MergeJob& job = prepared.job;
    // The text is moved out only now because reading the source above still needed it.
    job.pattern = std::move(request.sourceText);
    job.destination = std::move(request.destination);
    job.writeDestination = request.writeDestination;
    job.destinationFd = request.destinationFd;
    job.alternativeFolder = std::move(request.alternativeFolder);
    if (!job.alternativeFolder.empty() && job.alternativeFolder.back() != '/')
        job.alternativeFolder += '/';
    // Lifting the refusal does not make the source valid, so a job that relies on a rebuild keeps
    // its default header fields.
    if (prepared.source.valid) {
        const PartHeader& header = prepared.source.header;
        job.version = header.version;
        job.partCount = header.partCount;
        job.totalSize = header.totalSize;
    }
    return prepared;
}

}  // namespace zendril
