/*
 * Runs one piece of work at a time on its own thread and carries its reports and questions to the
 * thread this object lives on. Reports are posted and not waited for; questions block the worker
 * until an answer comes or the host closes. mutex_ and wake_ serve the flags the worker sleeps on
 * (hold, pause, cancel, closing), while pendingMutex_ covers only the collected row and percent
 * reports. A run goes from Start through the work to a posted WorkerDone, which emits finished.
 */
#include "app/engine_host.h"

#include <QMetaObject>
#include <QThread>
#include <memory>

#include "core/clock/clock.h"
#include "core/text/messages.h"
#include "core/text/trace.h"
#include "core/text/trace_ids.h"

namespace zendril {

EngineHost::EngineHost(QObject* parent) : QObject(parent), clock_(SystemTickCount) {}

EngineHost::~EngineHost() {
    CancelAndWait();
}

bool EngineHost::Start(std::function<int(Host&)> work) {
    if (running_)
        return false;
    // The flags are reset before the thread exists, so a cancel or close left from the last run
    // can't stop this one.
    running_ = true;
    paused_ = false;
    cancel_ = false;
    secondsRemaining_ = 0;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        hold_ = false;
        closing_ = false;
    }
    thread_ = QThread::create([this, work = std::move(work)] {
        const int result = work(*this);
        {
            // A question about the run that is still open keeps the end of
            // the run (and its EndSplit) back until it is answered.
            std::unique_lock<std::mutex> lock(mutex_);
            wake_.wait(lock, [this] { return !hold_ || closing_; });
        }
        Post([this, result] { WorkerDone(result); });
    });
    thread_->start();
    return true;
}

// Runs as a queued call. After CancelAndWait thread_ is already null, yet running_ is still set,
// so finished is emitted all the same.
void EngineHost::WorkerDone(int result) {
    if (thread_) {
        // The worker posts this call just before its function ends, so the thread may still be
        // running and must be joined before the delete.
        thread_->wait();
        delete thread_;
        thread_ = nullptr;
    }
    if (!running_)
        return;
    running_ = false;
    emit finished(result);
}

// Blocks until the work returns: closing_ frees a worker asleep in a wait, cancel_ is what
// CancelRequested shows it. running_ stays set, so Start refuses a new run until the queued
// WorkerDone has come.
void EngineHost::CancelAndWait() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        closing_ = true;
        cancel_ = true;
    }
    wake_.notify_all();
    if (thread_) {
        thread_->wait();
        delete thread_;
        thread_ = nullptr;
    }
}

void EngineHost::SetPaused(bool paused) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        paused_ = paused;
    }
    wake_.notify_all();
}

void EngineHost::SetCancelRequested(bool cancel) {
    {
        // Changed under the lock so that a worker between testing its condition and falling asleep
        // can't miss the wake-up.
        std::lock_guard<std::mutex> lock(mutex_);
        cancel_ = cancel;
    }
    wake_.notify_all();
}

void EngineHost::SetHold(bool hold) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        hold_ = hold;
    }
    wake_.notify_all();
}

void EngineHost::SetMissingPartDialog(QWidget* parent, const FileDialogRequest& request) {
    missingPartParent_ = parent;
    missingPartDialog_ = request;
}

// The worker calls clock_ without a lock, so replace it only while no work runs.
void EngineHost::SetClock(std::function<uint32_t()> clock) {
    clock_ = std::move(clock);
}

void EngineHost::Post(std::function<void()> call) {
    QMetaObject::invokeMethod(this, std::move(call), Qt::QueuedConnection);
}

template <typename T>
T EngineHost::OnWindowThread(std::function<T()> call, T fallback) {
    struct Answer {
        bool done = false;
        T value{};
    };
    // Shared with the posted call, because a close lets the worker return while that call may
    // still be queued or running.
    auto answer = std::make_shared<Answer>();
    {
        std::unique_lock<std::mutex> lock(mutex_);
        // A new question waits until the one held open on the window is answered.
        wake_.wait(lock, [this] { return !hold_ || closing_; });
        if (closing_)
            return fallback;
    }
    Post([this, answer, call = std::move(call)] {
        T value = call();
        {
            std::lock_guard<std::mutex> lock(mutex_);
            answer->value = std::move(value);
            answer->done = true;
        }
        wake_.notify_all();
    });
    std::unique_lock<std::mutex> lock(mutex_);
    wake_.wait(lock, [&] { return answer->done || closing_; });
    // An answer that is already in wins over closing; the fallback is used only when none came.
    return answer->done ? answer->value : fallback;
}

// Delivers the latest state only: if row 5 was reported three times since the last flush, one
// signal goes out with the third status. A progress of -1 means no new percent.
void EngineHost::Flush() {
    std::map<int64_t, PartStatus> statuses;
    int progress;
    {
        std::lock_guard<std::mutex> lock(pendingMutex_);
        statuses.swap(pendingStatus_);
        progress = pendingProgress_;
        pendingProgress_ = -1;
        // Cleared under the same lock as the swap, so a report arriving after it posts a new
        // flush.
        flushPosted_ = false;
    }
    // Emitted with the lock released, so slots don't hold up a reporting worker.
    for (const auto& [row, status] : statuses)
        emit rowStatusChanged(row, status);
    if (progress >= 0)
        emit progressChanged(progress);
}

void EngineHost::RowStatus(int64_t row, PartStatus status) {
    std::lock_guard<std::mutex> lock(pendingMutex_);
    pendingStatus_[row] = status;
    if (!flushPosted_) {
        flushPosted_ = true;
        Post([this] { Flush(); });
    }
}

void EngineHost::Progress(int percent) {
    std::lock_guard<std::mutex> lock(pendingMutex_);
    pendingProgress_ = percent;
    if (!flushPosted_) {
        flushPosted_ = true;
        Post([this] { Flush(); });
    }
}

void EngineHost::SecondsRemaining(uint32_t seconds) {
    secondsRemaining_ = seconds;
}

void EngineHost::EnterPause() {
    // Set at once, so the next WaitWhilePaused blocks even if the window hasn't yet handled the
    // signal.
    SetPaused(true);
    Post([this] { emit pauseEntered(); });
}

void EngineHost::WaitWhilePaused() {
    std::unique_lock<std::mutex> lock(mutex_);
    // Cancel ends a pause but not a hold: with paused_ and cancel_ set the worker goes on, with
    // hold_ also set it sleeps until the hold ends or the host closes.
    wake_.wait(lock, [this] { return closing_ || (!hold_ && (!paused_ || cancel_)); });
}

bool EngineHost::CancelRequested() {
    return cancel_.load();
}

std::optional<std::string> EngineHost::AskForMissingPart(const std::string& expectedPath,
                                                         const std::string& filter) {
    FileDialogRequest request = missingPartDialog_;
    request.startPath = QString::fromStdString(expectedPath);
    request.filter = QString::fromStdString(filter);
    request.save = false;
    request.mustExist = true;
    QWidget* parent = missingPartParent_;
    const QString chosen = OnWindowThread<QString>(
        [parent, request] { return FileDialogs::Run(parent, request); }, QString());
    // Also the case when the host closes first, as the fallback is an empty string.
    if (chosen.isEmpty())
        return std::nullopt;
    return chosen.toStdString();
}

void EngineHost::AlternativeFolderChosen(const std::string& folder) {
    const QString text = QString::fromStdString(folder);
    Post([this, text] { emit alternativeFolderChosen(text); });
}

void EngineHost::SourceUnusable(int messageIndex) {
    Post([this, messageIndex] { emit sourceUnusable(messageIndex); });
}

void EngineHost::RunStarted() {
    Post([this] { emit runStarted(); });
}

void EngineHost::RunEnding() {
    Post([this] { emit runEnding(); });
}

int EngineHost::ShowMessage(const std::string& text, DialogType type, int buttonSet) {
    // Declined when the window goes away first: No for a question, else OK.
    const int declined = (buttonSet & buttons::OK) ? result::OK : result::No;
    return OnWindowThread<int>(
        [text, type, buttonSet] { return ShowMessageDialog(text, type, buttonSet); }, declined);
}

uint32_t EngineHost::TickCount() {
    return clock_();
}

void SBtnCncClick(EngineHost& host) {
    TracePoint(trace::SBtnCncClick);
    // The hold stops the worker at its next wait, question or end, not in the middle of its work.
    host.SetHold(true);
    const int answer = ShowMessageDialog(MessageText(msg::ConfirmCancel), DialogType::Confirmation,
                                         buttons::YesNo);
    // Stored before the hold is lifted, so the woken worker already sees the answer.
    host.SetCancelRequested(answer == result::Yes);
    host.SetHold(false);
}

}  // namespace zendril
