// The life of one split or merge run in the window, the same for both panels:
// the engine host, Pause and Resume, Cancel with its question, the elapsed and
// remaining times, the controls a run disables, and the end of a run when the
// window closes.
#pragma once

#include <QList>
#include <QObject>
#include <QPointer>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "ui/engine_host.h"
#include "ui/panel_doors.h"

class QLabel;
class QProgressBar;
class QPushButton;
class QTimer;
class QWidget;

namespace zendril {

// A panel's controls that show a run.
struct RunControls {
    QPushButton* pause = nullptr;  // "Pause" / "Resume"
    QPushButton* cancel = nullptr;
    // Runs once a second while the copy goes on. The controller alone starts,
    // stops and answers it; the form keeps the object for its name.
    QTimer* elapsedTimer = nullptr;
    QLabel* elapsedLabel = nullptr;
    QLabel* remainingLabel = nullptr;
    QProgressBar* progress = nullptr;
    // Disabled from the click that starts a run until it is over, so nothing
    // can change what the run reads; they get their earlier states back. The
    // window's mode switch is locked with them.
    QList<QWidget*> runDisabled;
    // The trace id each tick of elapsedTimer records (0: none), so an error
    // report still names the panel's timer.
    int32_t elapsedTrace = 0;
    // The status line: what the run does beyond its rows (writing recovery
    // files, rebuilding parts) and that it is paused; hidden while it has
    // nothing to say. Optional.
    QLabel* status = nullptr;
};

// One run as a panel starts it.
struct RunJob {
    // On the worker thread; returns the outcome finished() carries.
    std::function<int(zendril::Host&)> work;
    // On the window's thread once the work returned, while the controls
    // still show the run: the run's last words (its end dialogs). Not called
    // when the window is closing.
    std::function<void()> tell;
    // Once the controls are back as they were: what the panel does next.
    // wasStarted: the run passed its start checks.
    std::function<void(bool wasStarted)> then;
};

class RunController : public QObject {
    Q_OBJECT

  public:
    RunController(const RunControls& controls, const PanelDoors& doors, QObject* parent = nullptr);

    EngineHost& Host() { return *host_; }
    const EngineHost& Host() const { return *host_; }

    // Disables the run-disabled controls and runs work on the worker thread.
    // False (and nothing changes) while a run is going. startedBy, the button
    // that started the run, has the focus back when the run is over (or, if
    // it is disabled then, the next control of its panel that takes it).
    bool Start(RunJob job, QWidget* startedBy = nullptr);
    bool Start(std::function<int(zendril::Host&)> work, QWidget* startedBy = nullptr);
    // From Start until finished() has been emitted.
    bool Running() const { return host_->Running(); }
    // The run passed its start checks and has not ended yet.
    bool Started() const { return started_; }
    bool Paused() const { return host_->Paused(); }
    bool CancelRequested() const { return host_->CancelFlag(); }
    int32_t ElapsedSeconds() const { return elapsedSeconds_; }
    uint32_t SecondsRemaining() const { return secondsRemaining_; }

    // The Pause button: pauses or resumes the copy and the elapsed time.
    void PauseClick();
    // The Cancel button: asks whether to cancel, holding the copy while the
    // question is open; Yes sets the cancel request, No clears it.
    void CancelClick();
    // One second of the elapsed timer.
    void ElapsedTick();
    // The window is about to close: a running split or merge asks the Cancel
    // question first, holding the copy while it is open. True when the
    // window may close (no run, or Yes); No leaves the run going.
    bool ConfirmClose();
    // The window is closing: a running engine is cancelled, every question
    // it waits for is declined, and its thread is joined.
    void CancelOnClose();

  signals:
    // The run passed its start checks: the controls show a run.
    void started();
    // The engine paused itself; the controls show the paused state.
    void pauseEntered();
    // The run is over and the controls are back as they were. wasStarted
    // says whether started() came before.
    void finished(int outcome, bool wasStarted);

  private:
    void RunStarted();
    // Pause, Cancel and the elapsed time, from the run's start or from a
    // repair before it.
    void OfferRunControls();
    void ShowPaused(bool paused);
    // The status line for the phase in hand, paused or not.
    void ShowStatus(bool paused);
    void RunFinished(int outcome);
    void RestoreControls();
    void RestoreFocus();

    RunControls controls_;
    OperationFlag& operation_;
    ModeSwitch& modeSwitch_;
    EngineHost* host_;
    bool started_ = false;
    bool controlsOffered_ = false;
    int32_t elapsedSeconds_ = 0;
    uint32_t secondsRemaining_ = 0;
    RunPhase phase_ = RunPhase::Parts;
    std::vector<std::string> phaseNames_;
    std::vector<bool> savedEnabled_;
    bool savedModeSwitch_ = true;
    QPointer<QWidget> startedBy_;
    RunJob job_;  // the run in hand
};

// The Cancel button of both panels: asks whether to cancel, holding the copy
// while the question is open; Yes sets the cancel request, No clears it.
void SBtnCncClick(EngineHost& host);

}  // namespace zendril
