// The merge panel: names the first part of a set and a destination, shows
// what the first part's header announces with every part's size, and runs the
// merge engine through its run controller.
#pragma once

#include <QObject>
#include <QString>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

class QKeyEvent;

namespace zendril {

class EngineHost;
class MergePartModel;
class RunController;
struct MergeForm;
struct MergeJob;
struct MergeRequest;
struct MergeSource;
struct PanelDoors;
struct SetCheck;
namespace par2 {
struct SetReport;
}

// What the first part's header said, kept until another header is read.
struct MergeState {
    int64_t MergeTotalSize = 0;  // version 2: size of the file that was split
    int32_t MergePartCount = 0;
    uint8_t MergeVersion = 0;  // 0 when no header was read
};

class MergePanel : public QObject {
    Q_OBJECT

  public:
    // Takes over the merge panel's controls; what else it needs of the
    // window comes through doors.
    MergePanel(MergeForm& form, const PanelDoors& doors, QObject* parent);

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
    // The folders of the two boxes, kept in the settings: a Browse dialog
    // whose box is empty opens in the last session's.
    void ReadSavedFolders();
    void SaveFolders() const;
    // The run.
    void MBtnAllClick();
    void MergeParts();
    void MBtnPaRClick();
    // Verify: reads the set as a merge would and writes nothing; the rows
    // end Intact, Damaged, Missing or Repairable.
    void MVerBtnClick();
    // Repair: checks the set against its recovery files, names the parts it
    // would write and, when the user agrees, rebuilds them in place.
    void MRepBtnClick();
    // One tick of MElpTim, as the run controller answers it.
    void MElpTimTimer();

    MergePartModel* Model() const { return model_; }
    EngineHost* Host() const;
    RunController& Run() const { return *run_; }
    const MergeState& State() const { return state_; }
    // The marks kept with the controls.
    bool SourceValid() const { return valid_; }
    bool DestinationChosen() const { return destinationChosen_; }
    int ElapsedSeconds() const;

  signals:
    // A merge is over (also one that never began) and the controls are back.
    void mergeFinished();

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    // The size label, the part list and Merge All as a read of the first
    // part leaves them.
    void ShowMergeSource(const MergeSource& read);
    // The job for a run of the set as it is now: its first part read again
    // and shown where it changed; nothing when it cannot be merged.
    std::optional<MergeJob> JobAsTheSetIsNow(MergeRequest request);
    // After a run rebuilt a lost first part: its header, rows and size.
    void ShowRebuiltFirstPart();
    // The pattern the source box names ("film.bin.ZDP#").
    std::string Pattern() const;
    // After a repair's check: says why nothing is to be written, or asks
    // whether to write the parts; true on Yes.
    bool ConfirmRepair(const SetCheck& checked);
    // Rebuilds the parts the user agreed to (the run after the check).
    void RepairParts();
    // Rows as a recovery check found them, but those it disagrees on;
    // without overwrite, a row that says Intact by its own evidence stays.
    void ShowCheckedRows(const par2::SetReport& report, const std::vector<int64_t>& disagreeing,
                         bool overwrite);

    MergeForm& form_;
    QWidget* dialogOwner_;
    MergeState state_;
    MergePartModel* model_;
    RunController* run_;
    bool valid_ = false;              // the valid mark of MSzeVal
    bool rebuildable_ = false;        // a lost first part the recovery files can rebuild
    bool destinationChosen_ = false;  // the user-chosen mark of MDstTxt
    QString sourceFolder_;
    QString destinationFolder_;
};

}  // namespace zendril
