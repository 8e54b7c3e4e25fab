// Add and Add All: how a size text becomes rows of the plan. The window and
// the command line both go through these, so the same sizes give the same
// parts.
#pragma once

#include <cstdint>
#include <string>

#include "core/plan/split_plan.h"

namespace zendril {

// Receives what an action does: the rows it adds, one call per run of equal
// rows (they are already in the plan, at its end), and each refusal (an error
// message with OK).
class PlanSink {
  public:
    virtual ~PlanSink() = default;
    virtual void RowsAdded(const std::string& text, int64_t size, int64_t count) = 0;
    virtual void Refused(const std::string& message) = 0;
};

// What the plan is measured against.
struct PlanContext {
    bool verify = true;
    int64_t sourceSize = 0;
    std::string remainingText;  // the Remaining entry of the size box
};

// The refusal for a plan the header cannot describe (more than kMaxPartCount
// parts).
std::string TooManyPartsMessage();

// Adds one row of size, or refuses a size that is not greater than 0.
bool AddPlannedPart(SplitPlan& plan, const std::string& text, int64_t size, PlanSink& sink);

// Add: one part of the size the text names. remainingChosen: the Remaining
// entry was picked from the list, so the row shows the size instead of the
// entry's text.
void AddPart(SplitPlan& plan, const PlanContext& context, const std::string& text,
             bool remainingChosen, PlanSink& sink);

// Add All: parts of that size while they fit, then one part for the rest. A
// run that would take the plan past kMaxPartCount parts (1-byte parts under
// verification would never cover anything) is refused whole.
void AddAllParts(SplitPlan& plan, const PlanContext& context, const std::string& text,
                 PlanSink& sink);

// The part pattern of a typed or browsed text: a folder (a text ending in "/"
// or naming an existing folder) holds the parts named after the source,
// FOLDER/SOURCE-NAME.ZDP#; any other text is completed to end in ".ZDP#".
// Without a source name a folder text is returned as it is.
std::string CompleteSplitPattern(const std::string& text, const std::string& source);

}  // namespace zendril
