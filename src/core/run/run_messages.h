// The words a split or merge ends with, made from its report, and the text
// of the replace question: the window shows them as dialogs, the command
// line prints them, in this order.
#pragma once

#include <string>
#include <vector>

#include "core/engine/host.h"
#include "core/engine/merge_engine.h"
#include "core/engine/split_engine.h"

namespace zendril {

struct RunMessage {
    std::string text;
    DialogType type = DialogType::Error;
};

// After the engine returned: the problem not told yet, then the summary.
std::vector<RunMessage> EndMessages(const SplitReport& report);
std::vector<RunMessage> EndMessages(const MergeReport& report);

// After a check that wrote nothing (a merge job without a destination): the
// merge's own end, then what the recovery files and the SHA-256 lists beside
// the set said, also when there are none. A check that stopped at a problem
// it told (a missing part) ends as an error with the same lines.
std::vector<RunMessage> CheckEndMessages(const MergeReport& report);

// What a split wrote or left beside its parts, one line each: the parts
// left as they were ("Already Exists"), the recovery files and the SHA-256
// lists written with their sizes. EndMessages(SplitReport) ends with them.
std::vector<std::string> SplitWrittenLines(const SplitReport& report);

// The status line of a run: what it is doing beyond its rows ("Writing
// recovery files", "Rebuilding film.bin.ZDP3"), and that it is paused;
// empty while it copies its parts and goes on.
std::string RunPhaseText(RunPhase phase, const std::vector<std::string>& names, bool paused);

// Before a split: the size its recovery files will take, and its share of
// the file being split.
std::string PlannedRecoveryText(uint64_t bytes, int64_t sourceSize);

// Part indexes as ranges: "3-5, 7"; past the first few, "...".
std::string PartRangesText(const std::vector<PartRange>& ranges);

// A problem told during a run.
RunMessage ProblemMessage(const RunProblem& problem);

// The Yes/No question before a merge replaces a file.
std::string ReplaceQuestionText(const ReplaceQuestion& question);

}  // namespace zendril
