// The Host of the command line: prints instead of showing, never asks. Used
// by every verb that runs an engine.
#pragma once

#include <cstdint>
#include <cstdio>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/engine/host.h"
#include "core/run/run_messages.h"

namespace zendril::cli {

class CliHost : public Host {
  public:
    // program: the prefix of error lines ("zendril-cli split"). rowName: the
    // path a row stands for, printed before its final status; none for work
    // without rows (a repair, a check), which shows only its progress.
    explicit CliHost(std::string program, std::function<std::string(int64_t)> rowName = {});

    // A missing part is looked for here (by its file name); without a folder
    // nothing is found.
    void SetPartsFolder(const std::string& folder) { partsFolder_ = folder; }
    // The answer to Yes/No questions (the run cannot ask anyone).
    void SetQuestionAnswer(Answer answer) { questionAnswer_ = answer; }
    // Replaces the clock (tests).
    void SetClock(std::function<uint32_t()> clock) { clock_ = std::move(clock); }
    // A row that ends in an error is written to standard error as well,
    // where a script that keeps only the errors sees which part failed and
    // why. (A merge says so in its messages.)
    void SetErrorRowsToStandardError(bool on) { errorRowsToStderr_ = on; }
    // Rows and notices go to standard error (standard output carries data).
    void SetRowsToStandardError() { rows_ = stderr; }

    // Ctrl-C or SIGTERM asks the running engine to cancel (the part in hand
    // ends as "Canceled") instead of killing the program mid-write; a write
    // that waits is ended by it too. A second one ends the program.
    static void InstallInterruptHandler();

    // Rows that reached a final status, in the order they did.
    int64_t RowsFinished() const { return rowsFinished_; }
    // The engine paused itself: with nobody to resume, the run stops.
    bool StoppedByPause() const { return stoppedByPause_; }
    // A Yes/No question was answered No.
    bool QuestionDeclined() const { return questionDeclined_; }
    // Information and warning messages, printed on stdout after the rows by
    // PrintNotices (a warning on stderr as well).
    struct Notice {
        std::string text;
        bool warning = false;
    };
    const std::vector<Notice>& Notices() const { return notices_; }
    void PrintNotices();
    // Removes the progress line, if one is shown.
    void ClearProgressLine();

    void RowStatus(int64_t row, PartStatus status) override;
    void Progress(int percent) override;
    void SecondsRemaining(uint32_t seconds) override;
    void EnterPause() override;
    void WaitWhilePaused() override {}
    bool CancelRequested() override;
    std::optional<std::string> AskForMissingPart(const std::string& expectedPath,
                                                 const std::string& filter) override;
    void Tell(const RunProblem& problem) override;
    ReplaceAnswer AskReplace(const ReplaceQuestion& question) override;
    uint32_t TickCount() override;
    void BytesSoFar(int64_t bytes) override;

    // A message of the run: an error at once on standard error, information
    // and warnings kept for PrintNotices.
    void Show(const RunMessage& message);
    // The words a run ends with, from its report.
    template <typename Report>
    void ShowEnd(const Report& report) {
        for (const RunMessage& message : EndMessages(report)) Show(message);
    }

  private:
    void DrawProgressLine();

    std::string program_;
    std::function<std::string(int64_t)> rowName_;
    std::function<uint32_t()> clock_;
    std::string partsFolder_;
    Answer questionAnswer_ = result::No;
    bool showProgress_ = false;
    bool progressShown_ = false;
    int percent_ = 0;
    uint32_t seconds_ = 0;
    int64_t rowsFinished_ = 0;
    bool stoppedByPause_ = false;
    bool questionDeclined_ = false;
    bool errorRowsToStderr_ = false;
    std::vector<Notice> notices_;
    int64_t streamBytes_ = -1;  // a stream's bytes so far; -1 when not a stream
    uint32_t streamDrawnMs_ = 0;
    std::FILE* rows_ = stdout;
};

// A message as printed: "\r" in a table text breaks the line, other control
// characters (from a file name) are shown escaped.
std::string TerminalText(const std::string& text);

}  // namespace zendril::cli
