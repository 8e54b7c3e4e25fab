#include "core/run/merge_source.h"

#include <utility>

namespace zendril {

std::optional<RunProblem> MergeSourceProblem(const MergeSource& source) {
    if (source.valid)
        return std::nullopt;
    switch (source.status) {
        case HeaderStatus::NotRegular:
            return Problem(ProblemKind::PartNotRegular, source.firstPart);
        case HeaderStatus::Incomplete:
            return Problem(ProblemKind::FirstPartTooShort, source.firstPart);
        default:
            break;
    }
    RunProblem problem = Problem(ProblemKind::FirstPartUnusable, source.firstPart);
    problem.number = static_cast<int64_t>(source.status);
    return problem;
}

PreparedMerge PrepareMerge(MergeRequest request) {
    PreparedMerge prepared;
    prepared.source = ReadMergeSource(request.sourceText);
    prepared.refusal = MergeSourceProblem(prepared.source);
    MergeJob& job = prepared.job;
    job.pattern = std::move(request.sourceText);
    job.destination = std::move(request.destination);
    job.writeDestination = request.writeDestination;
    job.destinationFd = request.destinationFd;
    job.alternativeFolder = std::move(request.alternativeFolder);
    if (!job.alternativeFolder.empty() && job.alternativeFolder.back() != '/')
        job.alternativeFolder += '/';
    job.repairedRows = std::move(request.repairedRows);
    if (!prepared.refusal) {
        const PartHeader& header = prepared.source.header;
        job.version = header.version;
        job.partCount = header.partCount;
        job.totalSize = header.totalSize;
    }
    return prepared;
}

}  // namespace zendril
