// The merge panel: names the first part of a set and a destination, shows
// what the first part's header announces with every part's size, and runs the
// merge engine on the window's engine host.
#pragma once

#include <QObject>
#include <QString>
#include <cstdint>

class QKeyEvent;

namespace zendril {

class EngineHost;
class MergePartModel;
class TZendril2MainForm;
struct MainForm;
struct MainWindowState;

class MergePanel : public QObject {
    Q_OBJECT

  public:
    // Takes over the window's merge panel controls; a child of the window.
    explicit MergePanel(TZendril2MainForm* window);

    // Source box and its Browse button.
    void MSrcBrwClick();
    bool MSrcTxtKeyPress(QKeyEvent* event);
    void MSrcTxtExit();
    void MSrcTxtChange();
    // Destination box and its Browse button.
    void MDstBrwClick();
    bool MDstTxtKeyPress(QKeyEvent* event);
    void MDstTxtChange();
    // Part list.
    void MPrtLstColumnClick(int column);
    void MPrtLstColumnRightClick(int column);
    void MPrtLstResize();
    void FillMergePartList();
    // folder: an alternative folder ending in "/", or empty for none.
    void RefreshMergePartSizes(const QString& folder);
    // The run.
    void MBtnAllClick();
    void MergeParts();
    void MBtnPaRClick();
    void MElpTimTimer();
    void EndMerge();

    MergePartModel* Model() const { return model_; }
    EngineHost* Host() const { return host_; }
    // The marks kept with the controls.
    bool SourceValid() const { return valid_; }
    bool DestinationChosen() const { return destinationChosen_; }
    int ElapsedSeconds() const { return elapsed_; }

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void RunStarted();
    void PauseEntered();
    void RunFinished(int outcome);
    void SetIdleControlsEnabled(bool enabled);

    TZendril2MainForm* window_;
    MainForm& form_;
    MainWindowState& state_;
    MergePartModel* model_;
    EngineHost* host_;
    // Compared by address only: events come in while the list is destroyed.
    QObject* listViewport_ = nullptr;
    bool valid_ = false;              // the valid mark of MSzeVal
    bool destinationChosen_ = false;  // the user-chosen mark of MDstTxt
    int elapsed_ = 0;                 // the elapsed-seconds count of MElpTim
};

}  // namespace zendril
