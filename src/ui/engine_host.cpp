#include "ui/engine_host.h"

#include <QCoreApplication>
#include <QEvent>
#include <QMetaObject>
#include <QSocketNotifier>
#include <algorithm>
#include <exception>
#include <memory>

#include <sys/eventfd.h>
#include <unistd.h>

#include "core/clock/clock.h"
#include "core/run/run_messages.h"

namespace zendril {

EngineHost::EngineHost(QObject* parent) : QObject(parent), clock_(SystemTickCount) {
    // Without a counter (no descriptor left) the worker posts its events
    // itself, as Qt allows from any thread.
    wakeFd_ = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (wakeFd_ >= 0) {
        wakeNotifier_ = new QSocketNotifier(wakeFd_, QSocketNotifier::Read, this);
        connect(wakeNotifier_, &QSocketNotifier::activated, this, &EngineHost::Woken);
    }
}

EngineHost::~EngineHost() {
    CancelAndWait();
    // Calls never run once the host is gone; their events go with it.
    {
        std::lock_guard<std::mutex> lock(callsMutex_);
        calls_.clear();
    }
    delete wakeNotifier_;
    if (wakeFd_ >= 0)
        close(wakeFd_);
}

bool EngineHost::Start(std::function<int(EngineHost&)> work) {
    if (running_)
        return false;
    running_ = true;
    paused_ = false;
    cancel_ = false;
    secondsRemaining_ = 0;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        hold_ = false;
        closing_ = false;
    }
    {
        std::lock_guard<std::mutex> lock(pendingMutex_);
        reportsUnbounded_ = false;
    }
    thread_ = std::thread([this, work = std::move(work)] {
        int result = kUnexpectedEnd;
        std::exception_ptr escaped;
        try {
            result = work(*this);
        } catch (...) {
            // Reported as it was thrown: its type and message say what
            // failed. errno here is only whatever the last call left, not
            // the failure's; an operating-system error carries its own code.
            escaped = std::current_exception();
        }
        {
            // A question about the run that is still open keeps the end of
            // the run (and its EndSplit) back until it is answered.
            std::unique_lock<std::mutex> lock(mutex_);
            Sleep(lock, [this] { return !hold_ || closing_; });
        }
        Post([this, result, escaped] {
            // The panel is back in its resting state before the error is
            // reported; the report then ends the program.
            WorkerDone(result);
            if (escaped)
                std::rethrow_exception(escaped);
        });
    });
    return true;
}

void EngineHost::WorkerDone(int result) {
    // The worker's last step was to post this call: it is ending.
    if (thread_.joinable())
        thread_.join();
    if (!running_)
        return;
    running_ = false;
    emit finished(result);
}

void EngineHost::CancelAndWait() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        closing_ = true;
        cancel_ = true;
    }
    wake_.notify_all();
    {
        // The window takes no more reports; a worker waiting for it to take
        // some would never end.
        std::lock_guard<std::mutex> lock(pendingMutex_);
        reportsUnbounded_ = true;
    }
    reportsTaken_.notify_all();
    if (thread_.joinable())
        thread_.join();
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

void EngineHost::SetClock(std::function<uint32_t()> clock) {
    clock_ = std::move(clock);
}

void EngineHost::SetWorkerAsleep(std::function<void()> seam) {
    workerAsleep_ = std::move(seam);
}

template <typename Ready>
void EngineHost::Sleep(std::unique_lock<std::mutex>& lock, Ready ready) {
    while (!ready()) {
        if (workerAsleep_)
            workerAsleep_();
        wake_.wait(lock);
    }
}

namespace {

const QEvent::Type kCallWaiting = static_cast<QEvent::Type>(QEvent::registerEventType());

}  // namespace

void EngineHost::Post(std::function<void()> call) {
    // The event is made before the lock is given up, so the window's thread,
    // which takes the lock before it touches anything, sees it complete.
    auto* wake = wakeFd_ < 0 ? new QEvent(kCallWaiting) : nullptr;
    {
        std::lock_guard<std::mutex> lock(callsMutex_);
        calls_.push_back(std::move(call));
    }
    if (!wake) {
        // The counter holds up to 2^64 - 2: this write cannot block or fail
        // short of that.
        const uint64_t one = 1;
        [[maybe_unused]] const ssize_t written = write(wakeFd_, &one, sizeof one);
        return;
    }
    QCoreApplication::postEvent(this, wake);
}

void EngineHost::Woken() {
    uint64_t count = 0;
    if (read(wakeFd_, &count, sizeof count) != static_cast<ssize_t>(sizeof count))
        return;
    for (uint64_t i = 0; i < count; ++i)
        QCoreApplication::postEvent(this, new QEvent(kCallWaiting));
}

void EngineHost::customEvent(QEvent*) {
    // Only the host posts to itself; one event, one call, or one share of
    // the reports while they keep their place.
    std::function<void()> call;
    {
        std::lock_guard<std::mutex> lock(callsMutex_);
        if (calls_.empty())
            return;
        if (calls_.front()) {
            call = std::move(calls_.front());
            calls_.pop_front();
        }
    }
    if (call) {
        call();
        return;
    }
    if (!Flush()) {
        // More are waiting: they come after whatever input came meanwhile.
        QCoreApplication::postEvent(this, new QEvent(kCallWaiting));
    }
}

template <typename T>
T EngineHost::OnWindowThread(std::function<T()> call, T fallback) {
    // Shared with the posted call: once the worker has stopped waiting (the
    // window is closing), the call must not show anything any more.
    struct Answer {
        bool done = false;
        bool abandoned = false;
        T value{};
    };
    auto answer = std::make_shared<Answer>();
    {
        std::unique_lock<std::mutex> lock(mutex_);
        Sleep(lock, [this] { return !hold_ || closing_; });
        if (closing_)
            return fallback;
    }
    Post([this, answer, call = std::move(call)] {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            if (answer->abandoned || closing_)
                return;
        }
        T value = call();
        {
            std::lock_guard<std::mutex> lock(mutex_);
            answer->value = std::move(value);
            answer->done = true;
        }
        wake_.notify_all();
    });
    std::unique_lock<std::mutex> lock(mutex_);
    Sleep(lock, [&] { return answer->done || closing_; });
    if (answer->done)
        return answer->value;
    answer->abandoned = true;
    return fallback;
}

void EngineHost::Queue(const Report& report) {
    std::unique_lock<std::mutex> lock(pendingMutex_);
    // A waiting percentage of a row, or a waiting progress, followed at once
    // by the next report of the same kind is shown in the same flush: only
    // the later one could ever be seen. A final status is never replaced,
    // but the next row ending alike joins it.
    if (!pending_.empty()) {
        Report& last = pending_.back();
        const bool row = report.first >= 0;
        if (!row && last.first < 0) {
            last = report;
            return;
        }
        if (row && last.first == report.first && last.last == report.first &&
            !last.status.Final()) {
            last.status = report.status;
            if (pending_.size() > 1) {
                Report& before = pending_[pending_.size() - 2];
                if (before.first >= 0 && last.status.Final() && before.status == last.status &&
                    before.last + 1 == last.first) {
                    before.last = last.first;
                    pending_.pop_back();
                }
            }
            return;
        }
        if (row && report.status.Final() && last.first >= 0 && last.status == report.status &&
            last.last + 1 == report.first) {
            last.last = report.first;
            return;
        }
    }
    while (pending_.size() >= kMaxPendingReports && !reportsUnbounded_) {
        if (workerAsleep_)
            workerAsleep_();
        reportsTaken_.wait(lock);
    }
    pending_.push_back(report);
    if (!flushPosted_) {
        flushPosted_ = true;
        Post(nullptr);
    }
}

bool EngineHost::Flush() {
    std::vector<Report> share;
    bool all = false;
    {
        std::lock_guard<std::mutex> lock(pendingMutex_);
        int64_t rows = 0;
        while (!pending_.empty() && rows < kRowsPerEvent) {
            Report& next = pending_.front();
            if (next.first < 0) {
                share.push_back(next);
                pending_.pop_front();
                continue;
            }
            const int64_t take = std::min(next.last - next.first + 1, kRowsPerEvent - rows);
            share.push_back({next.first, next.first + take - 1, next.status, 0});
            rows += take;
            next.first += take;
            if (next.first > next.last)
                pending_.pop_front();
        }
        if (pending_.empty()) {
            // The reports' place in the calls goes; the next report takes a
            // new one at the end.
            all = true;
            flushPosted_ = false;
            std::lock_guard<std::mutex> callsLock(callsMutex_);
            if (!calls_.empty() && !calls_.front())
                calls_.pop_front();
        }
    }
    reportsTaken_.notify_all();
    for (const Report& report : share) {
        if (report.first < 0) {
            emit progressChanged(report.percent);
            continue;
        }
        for (int64_t row = report.first; row <= report.last; ++row)
            emit rowStatusChanged(row, report.status);
    }
    return all;
}

void EngineHost::RowStatus(int64_t row, PartStatus status) {
    Queue({row, row, status, 0});
}

void EngineHost::Progress(int percent) {
    Queue({-1, -1, PartStatus{}, percent});
}

void EngineHost::SecondsRemaining(uint32_t seconds) {
    secondsRemaining_ = seconds;
}

void EngineHost::EnterPause() {
    SetPaused(true);
    Post([this] { emit pauseEntered(); });
}

void EngineHost::WaitWhilePaused() {
    std::unique_lock<std::mutex> lock(mutex_);
    Sleep(lock, [this] { return closing_ || (!hold_ && (!paused_ || cancel_)); });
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
    if (chosen.isEmpty())
        return std::nullopt;
    return chosen.toStdString();
}

void EngineHost::AlternativeFolderChosen(const std::string& folder) {
    const QString text = QString::fromStdString(folder);
    Post([this, text] { emit alternativeFolderChosen(text); });
}

void EngineHost::RepairStarted() {
    Post([this] { emit repairStarted(); });
}

void EngineHost::PhaseStarted(RunPhase phase, const std::vector<std::string>& names) {
    Post([this, phase, names] { emit phaseStarted(phase, names); });
}

void EngineHost::RunStarted() {
    // Reports made before the start (a repair's progress and rows) are shown
    // before it and later ones after it: a row the window learns of at the
    // start must not have its status shown before.
    {
        std::unique_lock<std::mutex> lock(pendingMutex_);
        while (!pending_.empty() && !reportsUnbounded_) {
            if (workerAsleep_)
                workerAsleep_();
            reportsTaken_.wait(lock);
        }
    }
    Post([this] { emit runStarted(); });
}

void EngineHost::RunEnding() {
    Post([this] { emit runEnding(); });
}

Answer EngineHost::ShowMessage(const std::string& text, DialogType type, ButtonSet buttonSet) {
    // Declined when the window goes away first: No for a question, else OK.
    const Answer declined = (buttonSet & buttons::OK) ? result::OK : result::No;
    return OnWindowThread<Answer>(
        [text, type, buttonSet] { return ShowMessageDialog(text, type, buttonSet); }, declined);
}

void EngineHost::Tell(const RunProblem& problem) {
    const RunMessage message = ProblemMessage(problem);
    ShowMessage(message.text, message.type, buttons::OK);
}

ReplaceAnswer EngineHost::AskReplace(const ReplaceQuestion& question) {
    return ShowMessage(ReplaceQuestionText(question), DialogType::Warning, buttons::YesNo) ==
                   result::Yes
               ? ReplaceAnswer::Replace
               : ReplaceAnswer::Keep;
}

bool EngineHost::Closing() {
    std::lock_guard<std::mutex> lock(mutex_);
    return closing_;
}

uint32_t EngineHost::TickCount() {
    return clock_();
}

}  // namespace zendril
