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

// Part indexes as ranges: "3-5, 7"; past the first few, "...".
std::string PartRangesText(const std::vector<PartRange>& ranges);

// A problem told during a run.
RunMessage ProblemMessage(const RunProblem& problem);

// The Yes/No question before a merge replaces a file.
std::string ReplaceQuestionText(const ReplaceQuestion& question);

}  // namespace zendril
