// zendril-cli's command lines: any arguments are read without a crash, and
// what is accepted is complete.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "cli/arguments.h"
#include "core/engine/set_recovery.h"

using namespace zendril::cli;

namespace {

void Check(bool condition) {
    if (!condition)
        std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2)
        return 0;
    // First byte: the verb; second: the part count for --only; the rest:
    // the arguments, separated by zero bytes.
    const int verb = data[0] % 4;
    const int64_t count = int64_t{data[1]} * 3 + 1;
    std::vector<std::string> args;
    std::string arg;
    for (size_t i = 2; i < size; ++i) {
        if (data[i] == 0) {
            args.push_back(arg);
            arg.clear();
        } else {
            arg += static_cast<char>(data[i]);
        }
    }
    args.push_back(arg);

    if (verb == 0) {
        SplitArguments split;
        const Parsed parsed = ParseSplitArguments(args, split);
        if (parsed == Parsed::Run) {
            Check(!split.source.empty());
            if (split.haveRecovery) {
                // A recovery amount, when taken, is one the writer can plan.
                if (const auto amount = zendril::ParseRecoveryAmount(split.recovery)) {
                    Check(amount->value >= 1);
                    Check(amount->kind != zendril::par2::RecoveryAmount::Kind::Percent ||
                          amount->value <= 100);
                }
            }
            Check(!split.havePattern || !split.pattern.empty());
            // A stream is split only with a pattern and sizes that all
            // repeat or precede the one that does (no Add All, no --only).
            Check(split.source != "-" || split.stream);
            if (split.stream) {
                Check(split.havePattern && !split.steps.empty() && !split.haveOnly);
                for (const PlanStep& step : split.steps) Check(!step.fill);
            }
            if (split.haveOnly) {
                std::vector<bool> selection;
                if (ParseIndexList(split.only, count, selection)) {
                    Check(selection.size() == static_cast<size_t>(count));
                    bool any = false;
                    for (bool selected : selection) any |= selected;
                    Check(any);
                }
            }
        }
        Check(parsed != Parsed::UsageError || !split.error.empty());
        return 0;
    }
    const SetVerb setVerb = verb == 1   ? SetVerb::Merge
                            : verb == 2 ? SetVerb::Info
                                        : SetVerb::Verify;
    SetArguments set;
    const Parsed parsed = ParseSetArguments(setVerb, args, set);
    if (parsed == Parsed::Run) {
        Check(!set.part.empty());
        Check(!set.haveDestination || !set.destination.empty());
        Check(!set.havePartsDir || !set.partsDir.empty());
        // Options of other verbs are never taken.
        Check(setVerb == SetVerb::Merge || (!set.force && !set.haveDestination));
        Check(setVerb != SetVerb::Info || !set.havePartsDir);
    }
    Check(parsed != Parsed::UsageError || !set.error.empty());
    if (setVerb == SetVerb::Info) {
        // repair takes what info takes: a part and --help.
        SetArguments repair;
        const Parsed repairParsed = ParseSetArguments(SetVerb::Repair, args, repair);
        Check(repairParsed == parsed);
        Check(repairParsed != Parsed::Run || repair.part == set.part);
    }
    return 0;
}
