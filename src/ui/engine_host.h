// The window's Host: runs a split or merge engine on a worker thread and
// brings what it reports to the window's thread. Statuses and progress are
// queued in the order the engine gave them, folded where only the later one
// could be seen, and the queue is bounded: a run of millions of tiny parts
// neither fills the memory nor keeps the window from its input. Dialogs and
// the missing-part
// question are shown on the window's thread while the worker waits for the
// answer; pause waits on a condition variable. Each run controller owns one.
#pragma once

#include <QObject>
#include <QString>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "core/engine/host.h"
#include "ui/dialogs.h"

class QSocketNotifier;
class QWidget;

namespace zendril {

class EngineHost : public QObject, public Host {
    Q_OBJECT

  public:
    // The result finished() carries when the engine threw.
    static constexpr int kUnexpectedEnd = -1;
    // Reports (a row's status, a run of rows with the same final status, or
    // the progress) waiting for the window's thread at most; a worker that
    // finds this many waits until the window has taken some.
    static constexpr size_t kMaxPendingReports = 4096;
    // Row statuses the window's thread hands on per event, so that input
    // waiting behind them is handled in between.
    static constexpr int64_t kRowsPerEvent = 512;

    explicit EngineHost(QObject* parent = nullptr);
    // Cancels a running engine and waits for its thread.
    ~EngineHost() override;

    // Runs work on a worker thread; its result comes back with finished().
    // Pause, cancel and hold are cleared first. False while a run is going.
    // An exception that leaves work ends the run with kUnexpectedEnd and is
    // then thrown again on the window's thread, unchanged, where the
    // application's unexpected-error report takes it.
    bool Start(std::function<int(EngineHost&)> work);
    // From Start until finished() has been emitted.
    bool Running() const { return running_; }

    // The buttons of the window (window thread).
    void SetPaused(bool paused);
    bool Paused() const { return paused_.load(); }
    void SetCancelRequested(bool cancel);
    bool CancelFlag() const { return cancel_.load(); }
    // While a question about the run is open the copy holds, and nothing
    // else the run would show comes up.
    void SetHold(bool hold);
    uint32_t LatestSecondsRemaining() const { return secondsRemaining_.load(); }

    // The window is closing: the run is cancelled, every question it waits
    // for is answered as declined, and its thread is joined.
    void CancelAndWait();

    // The file dialog of the missing-part question (title and parent; the
    // engine supplies the proposed name and the filter).
    void SetMissingPartDialog(QWidget* parent, const FileDialogRequest& request);
    // Replaces the millisecond clock (tests).
    void SetClock(std::function<uint32_t()> clock);
    // Called on the worker thread, under the host's lock, each time the
    // worker goes to sleep until the window wakes it: in a pause, while the
    // run is held, and waiting for an answer (then the question has been
    // posted). Tests wait on it instead of guessing how long that takes; set
    // it before Start. Also called when the worker waits for the window to
    // take reports because kMaxPendingReports are waiting.
    void SetWorkerAsleep(std::function<void()> seam);

    // Host, called on the worker thread.
    void RowStatus(int64_t row, PartStatus status) override;
    void Progress(int percent) override;
    void SecondsRemaining(uint32_t seconds) override;
    void EnterPause() override;
    void WaitWhilePaused() override;
    bool CancelRequested() override;
    std::optional<std::string> AskForMissingPart(const std::string& expectedPath,
                                                 const std::string& filter) override;
    void AlternativeFolderChosen(const std::string& folder) override;
    void RepairStarted() override;
    void PhaseStarted(RunPhase phase, const std::vector<std::string>& names) override;
    void RunStarted() override;
    void RunEnding() override;
    void Tell(const RunProblem& problem) override;
    ReplaceAnswer AskReplace(const ReplaceQuestion& question) override;
    uint32_t TickCount() override;

    // Shows a message on the window's thread and waits for the answer (on
    // the worker thread). Declined (No for a question, else OK) when the
    // window closes first.
    Answer ShowMessage(const std::string& text, DialogType type, ButtonSet buttonSet);
    // The window is closing: nothing of the run is shown any more.
    bool Closing();

  signals:
    // All on the window's thread, in the order the engine reported them.
    void rowStatusChanged(qint64 row, zendril::PartStatus status);
    void progressChanged(int percent);
    void pauseEntered();
    void alternativeFolderChosen(const QString& folder);
    void repairStarted();
    // names: the parts being rebuilt, empty for the other phases.
    void phaseStarted(zendril::RunPhase phase, const std::vector<std::string>& names);
    void runStarted();
    void runEnding();
    void finished(int result);

  private:
    // Runs call on the window's thread and waits for it; fallback when the
    // window closes first.
    template <typename T>
    T OnWindowThread(std::function<T()> call, T fallback);
    // Queues call for the window's thread, in order. The calls travel in a
    // queue of the host's own, under its own lock: what a call carries is
    // handed over by that lock. An empty call is the place of the waiting
    // reports in that order. The worker touches nothing of Qt's to wake the
    // window's thread: it counts the call on an event counter (eventfd) the
    // window's thread watches, and that thread posts itself one event per
    // call. Qt's posted-event list is then only ever used by one thread.
    void Post(std::function<void()> call);
    // The window's thread: the counter was raised.
    void Woken();
    void customEvent(QEvent* event) override;
    // Reports waiting for the window's thread: the status of rows first to
    // last (consecutive rows that ended alike share one), or the overall
    // progress when first is negative.
    struct Report {
        int64_t first;
        int64_t last;
        PartStatus status;
        int percent;
    };
    void Queue(const Report& report);
    // Waits on wake_ until ready() holds; lock holds mutex_.
    template <typename Ready>
    void Sleep(std::unique_lock<std::mutex>& lock, Ready ready);
    // Hands on up to kRowsPerEvent of the waiting reports; true once none is
    // left.
    bool Flush();
    void WorkerDone(int result);

    std::thread thread_;
    int wakeFd_ = -1;
    QSocketNotifier* wakeNotifier_ = nullptr;
    bool running_ = false;

    std::mutex mutex_;
    std::condition_variable wake_;
    std::atomic<bool> paused_{false};
    std::atomic<bool> cancel_{false};
    bool hold_ = false;     // guarded by mutex_
    bool closing_ = false;  // guarded by mutex_
    std::atomic<uint32_t> secondsRemaining_{0};

    // Calls waiting for the window's thread, one posted event each.
    std::mutex callsMutex_;
    std::deque<std::function<void()>> calls_;

    // Reports waiting for the window's thread, guarded by pendingMutex_
    // (taken before callsMutex_ when both are).
    std::mutex pendingMutex_;
    std::condition_variable reportsTaken_;
    std::deque<Report> pending_;
    bool flushPosted_ = false;
    bool reportsUnbounded_ = false;  // closing: the worker must not wait

    QWidget* missingPartParent_ = nullptr;
    FileDialogRequest missingPartDialog_;
    std::function<uint32_t()> clock_;
    std::function<void()> workerAsleep_;
};

}  // namespace zendril

Q_DECLARE_METATYPE(zendril::PartStatus)
