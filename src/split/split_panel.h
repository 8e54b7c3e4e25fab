// The split panel's behaviour: the source and destination boxes, the plan
// and its list, and the run of the split engine on a worker thread.
#pragma once

#include <QObject>
#include <QString>
#include <cstdint>
#include <vector>

#include "core/plan/split_plan.h"

class QKeyEvent;

namespace zendril {

class EngineHost;
class SplitPartModel;
class TZendril2MainForm;
struct MainForm;
struct MainWindowState;

class SplitPanel : public QObject {
    Q_OBJECT

  public:
    // Takes over the window's split panel controls; a child of the window.
    explicit SplitPanel(TZendril2MainForm* window);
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

    // The run.
    void SBtnAllClick();
    void SBtnSelClick();
    void SBtnPaRClick();
    void SBtnCncClick();
    void SElpTimTimer();
    void SplitParts(const std::vector<bool>& selection, int64_t total);
    void EndSplit();

    const SplitPlan& Plan() const { return plan_; }
    // The rows of SPrtLst.
    SplitPartModel* Model() const { return model_; }
    EngineHost& Host() const { return *host_; }
    bool Running() const;
    // The marks kept with controls.
    bool SizeValid() const { return sizeValid_; }
    bool DestinationChosen() const { return destinationChosen_; }
    int32_t ElapsedSeconds() const { return elapsedSeconds_; }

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
    QList<QWidget*> RunDisabledControls() const;
    void RunStarted();
    void RunFinished(int outcome);
    void SelectNextAfterRun(bool rowsWereChecked, const std::vector<bool>& selection);

    TZendril2MainForm* window_;
    MainForm& form_;
    MainWindowState& state_;
    EngineHost* host_;
    SplitPlan plan_;
    SplitPartModel* model_;
    QObject* sizeEdit_ = nullptr;  // the line edit inside SPrtCmb

    bool sizeValid_ = false;          // the valid mark of SSzeVal
    bool destinationChosen_ = false;  // the user-chosen mark of SDstTxt
    int32_t elapsedSeconds_ = 0;      // the elapsed-seconds count of SElpTim

    // The run in hand.
    bool started_ = false;
    int pendingUnusable_ = -1;
    std::vector<bool> savedEnabled_;
    // What Split Selected does once the run is over.
    bool afterSelected_ = false;
    bool rowsWereChecked_ = false;
    std::vector<bool> selection_;
};

}  // namespace zendril
