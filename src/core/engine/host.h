// What the split and merge engines need from whoever runs them: the window
// (on its thread, through queued calls), the command line, or a test.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/clock/clock.h"
#include "core/engine/part_status.h"
#include "core/engine/run_problem.h"

namespace zendril {

// Dialog types and their values, as ShowMessageDialog takes them.
enum class DialogType : int {
    Warning = 0,
    Error = 1,
    Information = 2,
    Confirmation = 3,
    Custom = 4
};

// A set of dialog buttons. The bits are the dialog's own codes (1 Yes, 2 No,
// 4 OK, 8 Cancel); FromBits and Bits are for code that stores or sends them.
class ButtonSet {
  public:
    constexpr ButtonSet() = default;
    static constexpr ButtonSet FromBits(int bits) { return ButtonSet(bits); }
    constexpr int Bits() const { return bits_; }
    constexpr ButtonSet operator|(ButtonSet other) const { return ButtonSet(bits_ | other.bits_); }
    constexpr ButtonSet operator&(ButtonSet other) const { return ButtonSet(bits_ & other.bits_); }
    constexpr explicit operator bool() const { return bits_ != 0; }
    constexpr bool operator==(const ButtonSet&) const = default;

  private:
    constexpr explicit ButtonSet(int bits) : bits_(bits) {}
    int bits_ = 0;
};

// The button sets the program uses.
namespace buttons {
inline constexpr ButtonSet Yes = ButtonSet::FromBits(1);
inline constexpr ButtonSet No = ButtonSet::FromBits(2);
inline constexpr ButtonSet OK = ButtonSet::FromBits(4);
inline constexpr ButtonSet Cancel = ButtonSet::FromBits(8);
inline constexpr ButtonSet YesNo = Yes | No;
}  // namespace buttons

// A modal dialog's answer; the values are the dialog's own result codes.
enum class Answer : int { OK = 1, Cancel = 2, Yes = 6, No = 7 };
namespace result {
using enum Answer;
}  // namespace result

// Work of a run beyond copying its parts, which the rows do not show.
enum class RunPhase : uint8_t {
    Parts,            // the parts themselves: their rows say how far
    WritingRecovery,  // a split writes the recovery files of the parts it wrote
    Rebuilding,       // parts of the set are rebuilt from its recovery files
};

class Host {
  public:
    virtual ~Host() = default;

    // The Status cell of a part's row. Engines call it only when the status
    // changes, and percentages at most a few dozen times a second.
    virtual void RowStatus(int64_t row, PartStatus status) = 0;

    // Overall progress, 0..100 (a merge may pass 100 slightly; show it full).
    virtual void Progress(int percent) = 0;

    // Latest estimate of the seconds left.
    virtual void SecondsRemaining(uint32_t seconds) = 0;

    // The engine pauses itself (a merge part that failed before copying): the
    // host shows the paused state ("Resume") exactly as if Pause was pressed.
    virtual void EnterPause() = 0;

    // Returns once the run is not paused or a cancel was confirmed.
    virtual void WaitWhilePaused() = 0;

    // The user confirmed Cancel.
    virtual bool CancelRequested() = 0;

    // A merge part is missing: let the user pick a file (expectedPath as the
    // proposed name, filter in "Name|*.EXT|All Files|*" form). Nothing when
    // the user declines.
    virtual std::optional<std::string> AskForMissingPart(const std::string& expectedPath,
                                                         const std::string& filter) = 0;

    // The user picked a part in another folder: the merge will look there for
    // later missing parts; the window refreshes its Size column with it.
    virtual void AlternativeFolderChosen(const std::string& folder) { (void)folder; }

    // Before its start checks the run rebuilds lost parts from the recovery
    // files beside them, which takes as long as reading the set: the window
    // offers Pause and Cancel from here on, and the progress reported until
    // RunStarted is the rebuild's.
    virtual void RepairStarted() {}

    // The run goes on to other work: the progress and the remaining time
    // reported from here on are that work's. names: the parts being rebuilt
    // (file names), empty for the other phases.
    virtual void PhaseStarted(RunPhase phase, const std::vector<std::string>& names) {
        (void)phase;
        (void)names;
    }

    // The run passed its start checks (source found and opened): the window
    // enters its running state (controls disabled, elapsed timer started).
    // A run that ends before this leaves the window as it was.
    virtual void RunStarted() {}

    // The work is over and the final message follows: the elapsed timer
    // stops, so that the time shown is the run's, not the reading of the
    // message.
    virtual void RunEnding() {}

    // A problem the run cannot go past on its own (it then ends or pauses
    // itself), told when it happens and acknowledged before the run goes on:
    // what follows it (a row's status, the paused state, the next message)
    // comes after the user saw it.
    virtual void Tell(const RunProblem& problem) = 0;

    // A merge would replace an existing file: replace it or keep it.
    virtual ReplaceAnswer AskReplace(const ReplaceQuestion& question) = 0;

    // Monotonic milliseconds (wrapping 32-bit, like a tick count): real hosts
    // return SystemTickCount() (core/clock), tests a clock of their own.
    virtual uint32_t TickCount() = 0;

    // A split of standard input: the bytes read so far (its end, and so any
    // percentage or remaining time, is unknown until it comes).
    virtual void BytesSoFar(int64_t bytes) { (void)bytes; }
};

// A Host's clock as the engines' Clock: readings from TickCount, real naps.
class HostClock final : public Clock {
  public:
    explicit HostClock(Host& host) : host_(host) {}
    uint32_t NowMs() override { return host_.TickCount(); }
    void Sleep(uint32_t ms) override { SystemClock().Sleep(ms); }

  private:
    Host& host_;
};

}  // namespace zendril
