// The split panel's behaviour: the source and destination boxes, the plan
// and its list, and the run of the split engine on a worker thread.
#pragma once

#include <QObject>
#include <QString>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "core/integrity/par2_create.h"
#include "core/plan/split_plan.h"

class QKeyEvent;
class QTimer;
class QWidget;

namespace zendril {

class EngineHost;
class RunController;
class SplitPartModel;
struct PanelDoors;
struct SplitForm;

// The split panel's own state besides its controls.
struct SplitState {
    int64_t SplitSourceSize = 0;  // -1 when the size cannot be read
};

class SplitPanel : public QObject {
    Q_OBJECT

  public:
    // Takes over the split panel's controls; what else it needs of the
    // window comes through doors.
    SplitPanel(SplitForm& form, const PanelDoors& doors, QObject* parent);
    ~SplitPanel() override;

    // Source and destination boxes.
    void SSrcTxtChange();
    bool SSrcTxtKeyPress(QKeyEvent* event);
    void SSrcBrwClick();
    void SDstTxtChange();
    void SDstTxtExit();
    bool SDstTxtKeyPress(QKeyEvent* event);
    void SDstBrwClick();
    void SVerChkClick();

    // The plan.
    void SPrtAddClick();
    bool SPrtCmbKeyPress(QKeyEvent* event);
    void SPrtAdAClick();
    void SPrtDelClick();
    void SPrtMUpClick();
    void SPrtMDnClick();
    void SPrtSavClick();
    void SPrtLstColumnClick(int column);
    void SPrtLstColumnRightClick(int column);
    void SPrtLstResize();
    void AddPlannedPart(const QString& text, int64_t size);
    void RefreshSplitSizes();
    void UpdateSplitControls();
    // The part size box's chosen entry and the sizes the user saved in it
    // (between the presets and Remaining), kept in the settings.
    void ReadSavedSizes();
    void SaveSizes() const;
    // The recovery, SHA-256 list, overwrite and verification choices and the
    // folders of the two boxes, kept in the settings; a stored value that is
    // not usable leaves the control as it is.
    void ReadSavedChoices();
    void SaveChoices() const;

    // The run.
    void SBtnAllClick();
    void SBtnSelClick();
    void SBtnPaRClick();
    void SBtnCncClick();
    // Writes the selected parts. startedBy: the button that has the focus
    // back when the run is over; then: what follows once it is (also when it
    // could not start).
    void SplitParts(const std::vector<bool>& selection, QWidget* startedBy = nullptr,
                    std::function<void(bool wasStarted)> then = {});

    const SplitPlan& Plan() const;
    // The rows of SPrtLst.
    SplitPartModel* Model() const { return model_; }
    EngineHost& Host() const;
    RunController& Run() const { return *run_; }
    const SplitState& State() const { return state_; }
    bool Running() const;
    // The marks kept with controls.
    bool SizeValid() const { return sizeValid_; }
    bool DestinationChosen() const { return destinationChosen_; }
    int32_t ElapsedSeconds() const;

  signals:
    // A run, and what Split Selected does after it, is over (also when the
    // run could not start).
    void splitFinished();

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    int HighlightedRow() const;
    void Highlight(int row);
    int64_t CheckByteCount() const;
    int64_t RemainingSize() const;
    QString RemainingEntryText() const;
    void RowsAdded();
    // Looks at the source named in SSrcTxt: the size label, the size, the
    // controls.
    void CheckSource();
    // Does now a check that typing has put off, if any.
    void CheckTypedSource();
    // Before a run: a check put off is done; false when the source it
    // finds leaves nothing to run.
    bool SourceStillReady();
    QList<QWidget*> RunDisabledControls() const;
    // The recovery Split All writes by the Recovery box, if any.
    std::optional<par2::RecoveryAmount> ChosenRecovery() const;
    // Before a split with recovery: the size its recovery files will take.
    void ShowRecoverySize();
    void SelectNextAfterRun(bool rowsWereChecked, const std::vector<bool>& selection);

    SplitForm& form_;
    QWidget* dialogOwner_;
    SplitState state_;
    RunController* run_;
    SplitPartModel* model_;
    QObject* sizeEdit_ = nullptr;  // the line edit inside SPrtCmb

    bool sizeValid_ = false;          // the valid mark of SSzeVal
    bool destinationChosen_ = false;  // the user-chosen mark of SDstTxt
    QTimer* sourceCheck_ = nullptr;   // a check put off while the user types
    bool sourceTyped_ = false;        // the next source change is the user's typing
    // Where the Browse dialogs of empty boxes open (the last session's).
    QString sourceFolder_;
    QString destinationFolder_;
};

}  // namespace zendril
