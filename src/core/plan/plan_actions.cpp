#include "core/plan/plan_actions.h"

#include "core/format/header.h"
#include "core/format/part_name.h"
#include "core/fs/file.h"
#include "core/plan/part_size.h"
#include "core/text/format.h"
#include "core/text/messages.h"
#include "core/text/own_texts.h"

namespace zendril {

std::string TooManyPartsMessage() {
    return OwnText(own::TooManyParts);
}

bool AddPlannedPart(SplitPlan& plan, const std::string& text, int64_t size, PlanSink& sink) {
    if (size <= 0) {
        sink.Refused(MessageText(msg::SizeNotPositive));
        return false;
    }
    plan.AppendPlanNode(size, text);
    sink.RowsAdded(text, size, 1);
    return true;
}

void AddPart(SplitPlan& plan, const PlanContext& context, const std::string& text,
             bool remainingChosen, PlanSink& sink) {
    const int64_t remaining = RemainingSize(context.verify, context.sourceSize, plan);
    const ParsedSize parsed = ParsePartSize(text, context.remainingText, remaining);
    if (!parsed.valid) {
        sink.Refused(MessageText(msg::SizeInvalid));
        return;
    }
    if (remaining < parsed.size) {
        sink.Refused(MessageText(msg::SizeGreaterThanRemaining));
        return;
    }
    AddPlannedPart(plan, remainingChosen ? FormatSize(false, parsed.size) : text, parsed.size,
                   sink);
}

namespace {

// How many parts of size the loop "while RemainingSize >= size" adds to the
// plan as it stands; -1 when it would never stop.
int64_t PartsThatFit(const SplitPlan& plan, const PlanContext& context, int64_t size) {
    const int64_t remaining = RemainingSize(context.verify, context.sourceSize, plan);
    if (!context.verify)
        return remaining >= size ? remaining / size : 0;
    // With verification every part also brings its own check byte: each
    // addition covers size - 1 bytes of what is still uncovered.
    const int64_t uncovered =
        context.sourceSize + kHeaderSizeV2 + plan.Count() - plan.PlannedTotal();
    if (uncovered <= 0 || remaining < size)
        return 0;
    const int64_t covered = size - 1;
    if (covered == 0)
        return -1;
    return uncovered / covered;
}

}  // namespace

void AddAllParts(SplitPlan& plan, const PlanContext& context, const std::string& text,
                 PlanSink& sink) {
    const int64_t remaining = RemainingSize(context.verify, context.sourceSize, plan);
    const ParsedSize parsed = ParsePartSize(text, context.remainingText, remaining);
    if (!parsed.valid) {
        sink.Refused(MessageText(msg::SizeInvalid));
        return;
    }
    if (parsed.size <= 0) {
        sink.Refused(MessageText(msg::SizeNotPositive));
        return;
    }
    const int64_t count = PartsThatFit(plan, context, parsed.size);
    if (count < 0) {
        // Parts of one byte under verification are check bytes alone and
        // would never cover anything.
        sink.Refused(OwnText(own::PartHoldsNoData));
        return;
    }
    const int64_t room = kMaxPartCount - plan.Count();
    bool fits = count >= 0 && count <= room;
    if (fits && count == room) {
        // Room for the full parts only: a last part for the rest must not be
        // needed.
        fits = RemainingSize(context.verify, context.sourceSize, plan.Count() + count,
                             plan.PlannedTotal() + count * parsed.size) == 0;
    }
    if (!fits) {
        sink.Refused(TooManyPartsMessage());
        return;
    }
    if (count > 0) {
        plan.AppendParts(parsed.size, count, text);
        sink.RowsAdded(text, parsed.size, count);
    }
    const int64_t rest = RemainingSize(context.verify, context.sourceSize, plan);
    if (rest != 0)
        AddPlannedPart(plan, FormatSize(false, rest), rest, sink);
}

std::string CompleteSplitPattern(const std::string& text, const std::string& source) {
    if (text.empty())
        return text;
    const bool folder = text.back() == '/' || KindOf(text) == FileKind::Folder;
    if (!folder)
        return CompletePartPattern(text);
    const std::string name = FileNameOf(source);
    if (name.empty())
        return text;
    return (text.back() == '/' ? text : text + "/") + name + ".ZDP#";
}

}  // namespace zendril
