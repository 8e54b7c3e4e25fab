#include "ui/run_controller.h"

#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QShortcut>
#include <QTimer>
#include <QWidget>
#include <algorithm>

#include "core/run/run_messages.h"
#include "core/text/format.h"
#include "core/text/messages.h"
#include "core/text/trace.h"
#include "core/text/trace_ids.h"
#include "ui/accessibility.h"
#include "ui/dialogs.h"
#include "ui/focus.h"
#include "ui/operation_flag.h"

namespace zendril {
namespace {

QString Text(MessageId id) {
    return QString::fromStdString(MessageText(id));
}

QString Time(int64_t seconds) {
    return QString::fromStdString(FormatTime(seconds));
}

}  // namespace

RunController::RunController(const RunControls& controls, const PanelDoors& doors, QObject* parent)
    : QObject(parent),
      controls_(controls),
      operation_(doors.operation),
      modeSwitch_(doors.modeSwitch),
      host_(new EngineHost(this)) {
    // "00:01:02" alone says nothing of what it counts.
    NameValueLabel(controls_.elapsedLabel, QStringLiteral("Elapsed Time"));
    NameValueLabel(controls_.remainingLabel, QStringLiteral("Remaining Time"));
    connect(host_, &EngineHost::progressChanged, this, [this](int percent) {
        // A merge may pass 100 slightly; the bar shows it full.
        percent = std::clamp(percent, 0, 100);
        if (controls_.progress->value() != percent)
            controls_.progress->setValue(percent);
    });
    connect(host_, &EngineHost::repairStarted, this, &RunController::OfferRunControls);
    connect(host_, &EngineHost::phaseStarted, this,
            [this](RunPhase phase, const std::vector<std::string>& names) {
                phase_ = phase;
                phaseNames_ = names;
                // The estimate of the copy before says nothing of this work.
                if (phase != RunPhase::Parts && controls_.remainingLabel)
                    controls_.remainingLabel->setText(Time(0));
                ShowStatus(host_->Paused());
            });
    if (controls_.status)
        controls_.status->setVisible(false);
    connect(host_, &EngineHost::runStarted, this, &RunController::RunStarted);
    connect(controls_.elapsedTimer, &QTimer::timeout, this, &RunController::ElapsedTick);
    connect(host_, &EngineHost::runEnding, controls_.elapsedTimer, &QTimer::stop);
    // The end message says what was done; the line no longer says what is.
    connect(host_, &EngineHost::runEnding, this, [this] {
        phase_ = RunPhase::Parts;
        phaseNames_.clear();
        ShowStatus(false);
    });
    connect(host_, &EngineHost::pauseEntered, this, [this] {
        ShowPaused(true);
        emit pauseEntered();
    });
    connect(host_, &EngineHost::finished, this, &RunController::RunFinished);
    // Escape is the desktop's key for "stop this": it presses Cancel. The
    // shortcut belongs to the button, so it answers only while Cancel can be
    // pressed (its panel shown, a run going, no question open).
    if (controls_.cancel) {
        auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), controls_.cancel);
        escape->setContext(Qt::WindowShortcut);
        connect(escape, &QShortcut::activated, controls_.cancel, &QPushButton::click);
    }
}

bool RunController::Start(std::function<int(zendril::Host&)> work, QWidget* startedBy) {
    return Start(RunJob{std::move(work), {}, {}}, startedBy);
}

bool RunController::Start(RunJob job, QWidget* startedBy) {
    if (host_->Running())
        return false;
    startedBy_ = startedBy;
    // The engine's own start follows a moment later on the worker; until
    // then, too, nothing may change what it reads.
    started_ = false;
    controlsOffered_ = false;
    secondsRemaining_ = 0;
    savedEnabled_.clear();
    for (QWidget* control : controls_.runDisabled) {
        savedEnabled_.push_back(control->isEnabled());
        control->setEnabled(false);
    }
    savedModeSwitch_ = modeSwitch_.ModeSwitchEnabled();
    modeSwitch_.SetModeSwitchEnabled(false);
    operation_.SetRunning(true);
    job_ = std::move(job);
    if (!host_->Start(job_.work)) {
        job_ = {};
        RestoreControls();
        operation_.SetRunning(false);
        RestoreFocus();
        return false;
    }
    return true;
}

void RunController::RunStarted() {
    started_ = true;
    OfferRunControls();
    emit started();
}

void RunController::OfferRunControls() {
    // A repair before the start offered them already: the time runs on.
    if (controlsOffered_)
        return;
    controlsOffered_ = true;
    elapsedSeconds_ = 0;
    controls_.elapsedTimer->start();
    controls_.pause->setEnabled(true);
    controls_.cancel->setEnabled(true);
    // The disabled start button handed the focus on along the tab order, out
    // of the panel; while the copy runs, Pause is what the keyboard needs.
    if (startedBy_) {
        QWidget* focus = startedBy_->window()->focusWidget();
        QWidget* panel = startedBy_->parentWidget();
        if (!focus || !panel || !panel->isAncestorOf(focus) || !TakesTabFocus(focus))
            controls_.pause->setFocus(Qt::OtherFocusReason);
    }
}

void RunController::ShowPaused(bool paused) {
    if (paused) {
        controls_.elapsedTimer->stop();
        controls_.pause->setText(Text(msg::Resume));
    } else {
        controls_.elapsedTimer->start();
        controls_.pause->setText(Text(msg::Pause));
    }
    ShowStatus(paused);
}

void RunController::ShowStatus(bool paused) {
    if (!controls_.status)
        return;
    const QString text = QString::fromStdString(RunPhaseText(phase_, phaseNames_, paused));
    controls_.status->setText(text);
    // Read as it stands; a change is announced with the name.
    controls_.status->setAccessibleName(text);
    controls_.status->setVisible(!text.isEmpty());
}

void RunController::PauseClick() {
    const bool pause = !host_->Paused();
    host_->SetPaused(pause);
    ShowPaused(pause);
}

void SBtnCncClick(EngineHost& host) {
    TracePoint(trace::SBtnCncClick);
    host.SetHold(true);
    const Answer answer = ShowMessageDialog(MessageText(msg::ConfirmCancel),
                                            DialogType::Confirmation, buttons::YesNo);
    host.SetCancelRequested(answer == result::Yes);
    host.SetHold(false);
}

void RunController::CancelClick() {
    SBtnCncClick(*host_);
}

void RunController::ElapsedTick() {
    if (controls_.elapsedTrace)
        TracePoint(controls_.elapsedTrace);
    ++elapsedSeconds_;
    secondsRemaining_ = host_->LatestSecondsRemaining();
    controls_.elapsedLabel->setText(Time(elapsedSeconds_));
    controls_.remainingLabel->setText(Time(secondsRemaining_));
}

bool RunController::ConfirmClose() {
    if (!host_->Running())
        return true;
    SBtnCncClick(*host_);
    return host_->CancelFlag();
}

void RunController::CancelOnClose() {
    if (host_->Running())
        host_->CancelAndWait();
}

void RunController::RestoreControls() {
    const qsizetype count = std::min<qsizetype>(controls_.runDisabled.size(),
                                                static_cast<qsizetype>(savedEnabled_.size()));
    for (qsizetype i = 0; i < count; ++i)
        controls_.runDisabled[i]->setEnabled(savedEnabled_[static_cast<size_t>(i)]);
    savedEnabled_.clear();
    modeSwitch_.SetModeSwitchEnabled(savedModeSwitch_);
}

void RunController::RunFinished(int outcome) {
    const bool wasStarted = started_;
    RunJob job = std::move(job_);
    job_ = {};
    // The end dialogs come while the run still shows, as they did when the
    // engine showed them itself.
    if (job.tell && !host_->Closing())
        job.tell();
    if (controlsOffered_) {
        controls_.elapsedTimer->stop();
        controls_.progress->setValue(0);
        controls_.remainingLabel->setText(Time(0));
        controls_.elapsedLabel->setText(Time(0));
        controls_.pause->setText(Text(msg::Pause));
        controls_.pause->setEnabled(false);
        controls_.cancel->setEnabled(false);
    }
    RestoreControls();
    started_ = false;
    controlsOffered_ = false;
    secondsRemaining_ = 0;
    phase_ = RunPhase::Parts;
    phaseNames_.clear();
    ShowStatus(false);
    operation_.SetRunning(false);
    if (job.then)
        job.then(wasStarted);
    emit finished(outcome, wasStarted);
    // After the run's end dialog (shown before the run ends) and whatever the
    // panel does at the end.
    RestoreFocus();
}

void RunController::RestoreFocus() {
    QWidget* button = startedBy_;
    startedBy_ = nullptr;
    if (!button)
        return;
    QWidget* target = TakesTabFocus(button) ? button : NextTabStop(button->parentWidget(), button);
    if (target)
        target->setFocus(Qt::OtherFocusReason);
}

}  // namespace zendril
