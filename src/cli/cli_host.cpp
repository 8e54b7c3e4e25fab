#include "cli/cli_host.h"

#include <unistd.h>
#include <atomic>
#include <csignal>

#include "cli/output.h"
#include "core/clock/clock.h"
#include "core/format/part_name.h"
#include "core/fs/file.h"
#include "core/text/format.h"

namespace zendril::cli {

namespace {

std::atomic<bool> gInterrupted{false};

extern "C" void OnInterrupt(int) {
    gInterrupted.store(true);
    // A read or write the signal interrupted gives up instead of waiting
    // again (a pipe nobody reads, a stopped terminal).
    RequestStop();
}

}  // namespace

std::string TerminalText(const std::string& text) {
    return ShownText(text);
}

CliHost::CliHost(std::string program, std::function<std::string(int64_t)> rowName)
    : program_(std::move(program)),
      rowName_(std::move(rowName)),
      clock_(SystemTickCount),
      showProgress_(::isatty(STDERR_FILENO) == 1) {}

void CliHost::InstallInterruptHandler() {
    struct sigaction action {};
    action.sa_handler = OnInterrupt;
    sigemptyset(&action.sa_mask);
    // No SA_RESTART: a blocking call returns at the signal. The second signal
    // ends the program at once, should the first have come just before a
    // call began to wait.
    action.sa_flags = SA_RESETHAND;
    ::sigaction(SIGINT, &action, nullptr);
    ::sigaction(SIGTERM, &action, nullptr);
}

void CliHost::ClearProgressLine() {
    if (!progressShown_)
        return;
    std::fputs("\r\033[K", stderr);
    std::fflush(stderr);
    progressShown_ = false;
}

void CliHost::DrawProgressLine() {
    if (!showProgress_)
        return;
    if (streamBytes_ >= 0) {
        // A stream's end is unknown: no percentage, no time left.
        std::fprintf(stderr, "\r\033[K%lld bytes", static_cast<long long>(streamBytes_));
    } else {
        std::fprintf(stderr, "\r\033[K%3d%%  %s left", percent_, FormatTime(seconds_).c_str());
    }
    std::fflush(stderr);
    progressShown_ = true;
}

void CliHost::RowStatus(int64_t row, PartStatus status) {
    if (!status.Final())
        return;
    const std::string text = PartStatusText(status);
    const std::string name = ShownName(rowName_ ? rowName_(row) : std::string());
    ++rowsFinished_;
    ClearProgressLine();
    std::fprintf(rows_, "%s: %s\n", name.c_str(), text.c_str());
    std::fflush(rows_);
    // A cancel is the user's own doing, not a fault of the part.
    if (errorRowsToStderr_ && !status.Finished() && status.state != PartState::Canceled &&
        rows_ != stderr && !OutputIsErrorStream()) {
        std::fprintf(stderr, "%s: %s: %s\n", program_.c_str(), name.c_str(), text.c_str());
        std::fflush(stderr);
    }
    DrawProgressLine();
}

void CliHost::Progress(int percent) {
    percent_ = percent;
    DrawProgressLine();
}

void CliHost::SecondsRemaining(uint32_t seconds) {
    seconds_ = seconds;
}

void CliHost::EnterPause() {
    stoppedByPause_ = true;
}

bool CliHost::CancelRequested() {
    return stoppedByPause_ || gInterrupted.load();
}

std::optional<std::string> CliHost::AskForMissingPart(const std::string& expectedPath,
                                                      const std::string&) {
    if (partsFolder_.empty())
        return std::nullopt;
    std::string folder = partsFolder_;
    if (folder.back() != '/')
        folder += '/';
    const std::string candidate = folder + FileNameOf(expectedPath);
    if (!FileExists(candidate))
        return std::nullopt;
    return candidate;
}

ReplaceAnswer CliHost::AskReplace(const ReplaceQuestion&) {
    // Answered by the command line itself (--force): nobody was asked, so
    // nothing is printed; the caller says what a No means.
    questionDeclined_ |= questionAnswer_ != result::Yes;
    return questionAnswer_ == result::Yes ? ReplaceAnswer::Replace : ReplaceAnswer::Keep;
}

void CliHost::Tell(const RunProblem& problem) {
    Show(ProblemMessage(problem));
}

void CliHost::Show(const RunMessage& message) {
    if (message.type == DialogType::Information || message.type == DialogType::Warning) {
        notices_.push_back({TerminalText(message.text), message.type == DialogType::Warning});
    } else {
        ClearProgressLine();
        std::fprintf(stderr, "%s: %s\n", program_.c_str(), TerminalText(message.text).c_str());
        std::fflush(stderr);
    }
}

void CliHost::PrintNotices() {
    ClearProgressLine();
    // The rows' readers find every message on standard output; a warning
    // goes to standard error as well, where a script that keeps only the
    // errors still sees that the result is not sound.
    const bool sameStream = rows_ == stderr || OutputIsErrorStream();
    for (const Notice& notice : notices_) {
        std::fprintf(rows_, "%s\n", notice.text.c_str());
        if (notice.warning && !sameStream) {
            std::fflush(rows_);
            std::fprintf(stderr, "%s: %s\n", program_.c_str(), notice.text.c_str());
        }
    }
    std::fflush(rows_);
    std::fflush(stderr);
    notices_.clear();
}

void CliHost::BytesSoFar(int64_t bytes) {
    streamBytes_ = bytes;
    // At most a few times a second: a line per block would flood a slow
    // terminal.
    const uint32_t now = clock_();
    if (progressShown_ && now - streamDrawnMs_ < 200)
        return;
    streamDrawnMs_ = now;
    DrawProgressLine();
}

uint32_t CliHost::TickCount() {
    return clock_();
}

}  // namespace zendril::cli
