/*
 * Drives merging, checking and repairing a split set from one panel. An edit of the source box
 * leads to a read of the first part, which ShowMergeSource turns into the marks valid_ and
 * rebuildable_, the header values in state_ and, through FillMergePartList, the rows and the
 * enabled controls. Merge All, Verify and Repair each hand run_ a RunJob: work does the reading or
 * writing, tell shows the result, and then emits mergeFinished or starts a further run. Work fills
 * a shared result that tell reads, so the two must run in that order.
 */
#include "merge/merge_panel.h"

#include <QAbstractItemModel>
#include <QEvent>
#include <QFocusEvent>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QTreeView>
#include <algorithm>
#include <array>

#include <memory>
#include <optional>

#include "core/engine/merge_engine.h"
#include "core/engine/set_recovery.h"
#include "core/format/part_name.h"
#include "core/format/part_set.h"
#include "core/run/merge_source.h"
#include "core/run/run_messages.h"
#include "core/text/format.h"
#include "core/text/messages.h"
#include "core/text/own_texts.h"
#include "core/text/trace.h"
#include "core/text/trace_ids.h"
#include "forms/merge_form.h"
#include "merge/merge_part_model.h"
#include "ui/accessibility.h"
#include "ui/dialogs.h"
#include "ui/engine_host.h"
#include "ui/focus.h"
#include "ui/panel_doors.h"
#include "ui/part_list_view.h"
#include "ui/run_controller.h"
#include "ui/settings_keys.h"

namespace zendril {

namespace {

// QString::fromStdString and toStdString both use UTF-8, so a name that goes from a box to the
// core and back through S and Q keeps its non-ASCII letters.
QString Q(const std::string& text) {
    return QString::fromStdString(text);
}

std::string S(const QString& text) {
    return text.toStdString();
}

// Narrowest widths of the Ext., Size and Status columns.
constexpr std::array<int, 3> kMinimumWidths = {50, 150, 110};

// Qt reports the main key as Key_Return and the one on the keypad as Key_Enter, so both are
// tested.
bool IsEnter(const QKeyEvent* event) {
    return event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
}

// The window's host for a merge job that writes nothing: the rows say what
// the check found of each part, a missing part is not asked for (the check
// looks at the set as it lies), and where a merge would wait for the user
// (a part not found, a read that failed) the check stops.
class CheckHost final : public zendril::Host {
  public:
    // The window's host is borrowed and must outlive this one; MVerBtnClick makes the CheckHost
    // inside the work, where the window's host is at hand.
    explicit CheckHost(zendril::Host& window) : window_(window) {}
    bool Stopped() const { return stopped_; }

    // Final statuses are turned by CheckedStatus into those of a check; statuses on the way there
    // pass unchanged.
    void RowStatus(int64_t row, PartStatus status) override {
        window_.RowStatus(row, status.Final() ? CheckedStatus(status) : status);
    }
    void Progress(int percent) override { window_.Progress(percent); }
    void SecondsRemaining(uint32_t seconds) override { window_.SecondsRemaining(seconds); }
    // The pause is not passed on to the window. It sets stopped_ instead, after which
    // WaitWhilePaused returns at once and CancelRequested answers true, so the engine can wind up
    // instead of waiting for a click.
    void EnterPause() override { stopped_ = true; }
    void WaitWhilePaused() override {
        if (!stopped_)
            window_.WaitWhilePaused();
    }
    // True can mean that the check stopped and not that the user cancelled; MVerBtnClick asks the
    // window itself to tell the two apart.
    bool CancelRequested() override { return stopped_ || window_.CancelRequested(); }
    std::optional<std::string> AskForMissingPart(const std::string&, const std::string&) override {
        return std::nullopt;
    }
    void RepairStarted() override { window_.RepairStarted(); }
    void RunStarted() override { window_.RunStarted(); }
    void RunEnding() override { window_.RunEnding(); }
    void Tell(const RunProblem& problem) override { window_.Tell(problem); }
    // A check runs with writeDestination false, so this is answered without a dialog, and with the
    // answer that replaces nothing.
    ReplaceAnswer AskReplace(const ReplaceQuestion&) override { return ReplaceAnswer::Keep; }
    uint32_t TickCount() override { return window_.TickCount(); }

  private:
    zendril::Host& window_;
    bool stopped_ = false;
};

}  // namespace

// The model and the run controller are made as children of the panel and go with it. The form is
// held by reference and must outlive the panel.
MergePanel::MergePanel(MergeForm& form, const PanelDoors& doors, QObject* parent)
    : QObject(parent),
      form_(form),
      dialogOwner_(doors.dialogOwner),
      model_(new MergePartModel(this)) {
    TracePoint(trace::MergePanelCreate);
    // From the click on, nothing may change the source, the destination or
    // the mode: the replace question may already be open.
    run_ = new RunController(
        {form_.MBtnPaR,
         form_.MBtnCnc,
         form_.MElpTim,
         form_.MTimElp,
         form_.MTimRmn,
         form_.MPrgrss,
         {form_.MBtnAll, form_.MVerBtn, form_.MRepBtn, form_.MSrcLbl, form_.MSrcTxt, form_.MSrcBrw,
          form_.MDstLbl, form_.MDstTxt, form_.MDstBrw, form_.MSzeLbl, form_.MSzeVal},
         trace::MElpTimTimer,
         form_.MStsLbl},
        doors, this);
    run_->setObjectName(QStringLiteral("MergeRun"));
    EngineHost* host = &run_->Host();
    ShowPartList(
        form_.MPrtLst, model_,
        {kMinimumWidths, [this](int column) { MPrtLstColumnClick(column); },
         [this](int column) { MPrtLstColumnRightClick(column); }, [this] { MPrtLstResize(); }},
        this);

    host->SetMissingPartDialog(dialogOwner_, form_.MPrtDlg);

    // setText raises textChanged just as typing does, so text that this class puts into a box runs
    // the same handlers. MSrcTxtChange has to allow for that.
    connect(form_.MSrcTxt, &QLineEdit::textChanged, this, &MergePanel::MSrcTxtChange);
    connect(form_.MDstTxt, &QLineEdit::textChanged, this, &MergePanel::MDstTxtChange);
    connect(form_.MSrcBrw, &QPushButton::clicked, this, &MergePanel::MSrcBrwClick);
    connect(form_.MDstBrw, &QPushButton::clicked, this, &MergePanel::MDstBrwClick);
    connect(form_.MBtnAll, &QPushButton::clicked, this, &MergePanel::MBtnAllClick);
    connect(form_.MBtnPaR, &QPushButton::clicked, this, &MergePanel::MBtnPaRClick);
    connect(form_.MVerBtn, &QPushButton::clicked, this, &MergePanel::MVerBtnClick);
    connect(form_.MRepBtn, &QPushButton::clicked, this, &MergePanel::MRepBtnClick);
    connect(form_.MBtnCnc, &QPushButton::clicked, run_, &RunController::CancelClick);

    connect(host, &EngineHost::rowStatusChanged, model_, [this](qint64 row, PartStatus status) {
        model_->SetStatus(row, QString::fromStdString(PartStatusText(status)));
        // A part rebuilt from the recovery files is at its place now: its
        // size shows where "Not Found" or another size stood.
        if (status.state == PartState::Repaired)
            model_->RefreshSizes(std::string());
    });
    connect(host, &EngineHost::alternativeFolderChosen, this, &MergePanel::RefreshMergePartSizes);
    connect(run_, &RunController::started, this, [this] {
        TracePoint(trace::MergeRunStarted);
        ShowRebuiltFirstPart();
    });
    connect(run_, &RunController::pauseEntered, this, [] { TracePoint(trace::MergePauseEntered); });

    // A screen reader tells the two Browse buttons apart by their fields.
    NameAfterField(form_.MSrcBrw, form_.MSrcLbl);
    NameAfterField(form_.MDstBrw, form_.MDstLbl);

    form_.MSrcTxt->installEventFilter(this);
    form_.MDstTxt->installEventFilter(this);
    MPrtLstResize();
}

// A key press returns its handler's answer: true stops the event, so Enter opens the Browse dialog
// and the box does not see the key, while false lets the box have it. When the source box loses
// the focus to another control its text is completed, and the event still goes on to the base
// class.
bool MergePanel::eventFilter(QObject* watched, QEvent* event) {
    TracePoint(trace::MergePanelEventFilter);
    const QEvent::Type type = event->type();
    if (watched == form_.MSrcTxt) {
        if (type == QEvent::KeyPress)
            return MSrcTxtKeyPress(static_cast<QKeyEvent*>(event));
        if (LeavesForAnotherControl(event))
            MSrcTxtExit();
    } else if (watched == form_.MDstTxt) {
        if (type == QEvent::KeyPress)
            return MDstTxtKeyPress(static_cast<QKeyEvent*>(event));
    }
    return QObject::eventFilter(watched, event);
}

void MergePanel::MSrcBrwClick() {
    TracePoint(trace::MSrcBrwClick);
    FileDialogRequest request = form_.MSrcDlg;
    request.startPath = form_.MSrcTxt->text().isEmpty() ? sourceFolder_ : form_.MSrcTxt->text();
    const QString chosen = FileDialogs::Run(dialogOwner_, request);
    // An empty string means that nothing was chosen, and the box keeps its text. A chosen file is
    // entered as the pattern of its set, not under its own name.
    if (!chosen.isEmpty())
        form_.MSrcTxt->setText(Q(SetPatternOf(S(chosen))));
}

bool MergePanel::MSrcTxtKeyPress(QKeyEvent* event) {
    TracePoint(trace::MSrcTxtKeyPress);
    if (!IsEnter(event))
        return false;
    MSrcBrwClick();
    return true;
}

void MergePanel::MSrcTxtExit() {
    TracePoint(trace::MSrcTxtExit);
    const QString text = form_.MSrcTxt->text();
    if (text.isEmpty())
        return;
    // A text typed by hand is completed only when the user leaves the box, so that it does not
    // change under the cursor. Where the pattern differs, setText raises textChanged and the first
    // part is read again.
    const QString completed = Q(SetPatternOf(S(text)));
    if (completed != text)
        form_.MSrcTxt->setText(completed);
}

void MergePanel::MSrcTxtChange() {
    TracePoint(trace::MSrcTxtChange);
    const std::string source = S(form_.MSrcTxt->text());

    // The destination follows the source: its name always, its folder only
    // while the user has not chosen one.
    const std::string name = RemoveExtension(FileNameOf(source));
    if (destinationChosen_) {
        // Folder and name are joined with nothing between them, so the folder must bring its own
        // trailing slash. With "/out/old.bin" in the box and the name "film.bin", the box gets
        // "/out/film.bin".
        form_.MDstTxt->setText(Q(FolderOf(S(form_.MDstTxt->text())) + name));
    } else {
        form_.MDstTxt->setText(Q(RemoveExtension(source)));
        // The setText above raises textChanged, and MDstTxtChange then marks the destination as
        // chosen by the user. The mark must be taken back after it, or the next source would keep
        // this one's folder.
        destinationChosen_ = false;
    }

    TracePoint(trace::ReadMergeHeader);
    // The change of the destination may already have filled the list with the previous source's
    // marks and header. This read and its refill put that right, so they come last.
    ShowMergeSource(ReadMergeSource(source));
}

void MergePanel::ShowMergeSource(const MergeSource& read) {
    rebuildable_ = FirstPartRebuildable(read);
    form_.MSzeVal->setText(Q(rebuildable_ ? OwnText(own::FirstPartRebuildableLabel) : read.label));
    valid_ = read.valid;
    // Without a header state_ keeps the values of the last one read. FillMergePartList uses the
    // part count only while valid_ is set, and it needs the new count, so state_ is written before
    // that call.
    if (read.headerRead) {
        state_.MergeVersion = read.header.version;
        state_.MergePartCount = static_cast<int32_t>(read.header.partCount);
        state_.MergeTotalSize = read.header.totalSize;
    }
    FillMergePartList();
}

void MergePanel::MDstBrwClick() {
    TracePoint(trace::MDstBrwClick);
    FileDialogRequest request = form_.MDstDlg;
    request.startPath =
        form_.MDstTxt->text().isEmpty() ? destinationFolder_ : form_.MDstTxt->text();
    const QString chosen = FileDialogs::Run(dialogOwner_, request);
    if (!chosen.isEmpty())
        form_.MDstTxt->setText(chosen);
}

bool MergePanel::MDstTxtKeyPress(QKeyEvent* event) {
    TracePoint(trace::MDstTxtKeyPress);
    if (!IsEnter(event))
        return false;
    MDstBrwClick();
    return true;
}

void MergePanel::MDstTxtChange() {
    TracePoint(trace::MDstTxtChange);
    // Any change of the text counts as the user's choice, also one from the Browse dialog;
    // MSrcTxtChange takes the mark back for its own.
    destinationChosen_ = true;
    // Merge All depends on whether this box is empty, so the controls are worked out again. The
    // refill also resets the rows, which drops the statuses of an earlier run.
    FillMergePartList();
}

void MergePanel::MPrtLstColumnClick(int column) {
    TracePoint(trace::MPrtLstColumnClick);
    if (column == MergePartModel::StatusColumn)
        model_->ClearStatuses();
}

void MergePanel::MPrtLstColumnRightClick(int column) {
    TracePoint(trace::MPrtLstColumnRightClick);
    MPrtLstColumnClick(column);
}

void MergePanel::MPrtLstResize() {
    TracePoint(trace::MPrtLstResize);
    FitPartListColumns(form_.MPrtLst, kMinimumWidths);
}

void MergePanel::FillMergePartList() {
    TracePoint(trace::FillMergePartList);
    form_.MPrtLst->setEnabled(valid_);
    if (valid_) {
        std::string base = S(form_.MSrcTxt->text());
        // With "film.bin.ZDP#" in the box the rows get the base "film.bin.ZDP"; a text without the
        // mark is used as it stands.
        if (!base.empty() && base.back() == '#')
            base.pop_back();
        // Rows come with empty cells; their sizes are looked up as they show.
        model_->SetRows(base, state_.MergePartCount);
    } else {
        // A source that is not valid leaves no rows, also when only its first part is lost;
        // ShowRebuiltFirstPart or the end of a repair brings them.
        model_->SetRows(std::string(), 0);
    }
    // A lost first part that the recovery files can rebuild: Merge All
    // rebuilds it, then the rows show.
    const bool ready = (valid_ || rebuildable_) && !form_.MDstTxt->text().isEmpty();
    for (QWidget* control : std::initializer_list<QWidget*>{form_.MPrgrss, form_.MTimRmn,
                                                            form_.MTimElp, form_.MBtnAll})
        control->setEnabled(ready);
    // A check needs the first part's header; a repair may rebuild a lost
    // first part.
    form_.MVerBtn->setEnabled(valid_);
    form_.MRepBtn->setEnabled(valid_ || rebuildable_);
    for (auto [button, text] : {std::pair{form_.MVerBtn, own::VerifyButton},
                                std::pair{form_.MRepBtn, own::RepairButton}}) {
        if (button->text() != Q(OwnText(text)))
            button->setText(Q(OwnText(text)));
    }
}

void MergePanel::RefreshMergePartSizes(const QString& folder) {
    TracePoint(trace::RefreshMergePartSizes);
    if (form_.MSrcTxt->text().isEmpty())
        return;
    model_->RefreshSizes(S(folder));
}

void MergePanel::ReadSavedFolders() {
    const QSettings settings = settings::Open();
    sourceFolder_ = settings::ReadFolder(settings, settings::MergeSourceFolder);
    destinationFolder_ = settings::ReadFolder(settings, settings::MergeDestinationFolder);
}

void MergePanel::SaveFolders() const {
    QSettings settings = settings::Open();
    // The source box holds a pattern ("film.bin.ZDP#"): its folder is the set's.
    settings::SaveFolderOf(settings, settings::MergeSourceFolder, form_.MSrcTxt->text());
    settings::SaveFolderOf(settings, settings::MergeDestinationFolder, form_.MDstTxt->text());
}

void MergePanel::MBtnAllClick() {
    TracePoint(trace::MBtnAllClick);
    MergeParts();
}

// Returns nothing when the merge is refused, and the callers then end without a run. The
// comparison is against state_, the header the list was last filled from. If the list shows 5
// parts and the first part now announces 7, the list is refilled with 7 rows and the job still
// goes ahead.
std::optional<MergeJob> MergePanel::JobAsTheSetIsNow(MergeRequest request) {
    // The first part is read again: it may have changed since it was named.
    PreparedMerge prepared = PrepareMerge(std::move(request));
    const PartHeader& header = prepared.source.header;
    if (prepared.refusal || header.version != state_.MergeVersion ||
        static_cast<int64_t>(header.partCount) != state_.MergePartCount ||
        header.totalSize != state_.MergeTotalSize) {
        // Shown as it is now; a set that cannot be merged leaves Merge All
        // disabled, and one of another size or part count is merged as the
        // list now shows it.
        ShowMergeSource(prepared.source);
        // Tested after the display is brought up to date, so that a refused set shows its new
        // state too.
        if (prepared.refusal)
            return std::nullopt;
    }
    return std::move(prepared.job);
}

void MergePanel::MergeParts() {
    TracePoint(trace::MergeParts);
    // The method is public and can be called without a click, so disabled buttons alone do not
    // keep a second run out.
    if (run_->Running())
        return;
    MergeRequest request;
    request.sourceText = S(form_.MSrcTxt->text());
    request.destination = S(form_.MDstTxt->text());
    // Merge All is also enabled while valid_ is false and rebuildable_ is true, and the request
    // has to allow for that case.
    request.rebuildLostFirstPart = true;
    std::optional<MergeJob> prepared = JobAsTheSetIsNow(std::move(request));
    if (!prepared)
        return;
    MergeJob job = std::move(*prepared);
    // Shared by work and tell, which both outlast this method. Work must have finished writing it
    // before tell reads it.
    auto report = std::make_shared<MergeReport>();
    RunJob run;
    run.work = [job, report](zendril::Host& host) {
        *report = MergeEngine(host).MergeParts(job);
        return static_cast<int>(report->outcome);
    };
    // The report can give several messages; each gets a dialog of its own, in the order of
    // EndMessages.
    run.tell = [report] {
        for (const RunMessage& message : EndMessages(*report))
            ShowMessageDialog(message.text, message.type, buttons::OK);
    };
    run.then = [this](bool) {
        TracePoint(trace::MergeRunFinished);
        emit mergeFinished();
    };
    run_->Start(std::move(run), form_.MBtnAll);
}

void MergePanel::MBtnPaRClick() {
    TracePoint(trace::MBtnPaRClick);
    run_->PauseClick();
}

void MergePanel::MVerBtnClick() {
    if (run_->Running())
        return;
    MergeRequest request;
    request.sourceText = S(form_.MSrcTxt->text());
    // The destination stays unset in this request, so the job must not write. It is also why the
    // check can run while the destination box is empty.
    request.writeDestination = false;
    std::optional<MergeJob> prepared = JobAsTheSetIsNow(std::move(request));
    if (!prepared)
        return;
    // Comes after the job is prepared: a refused set returns above, where ShowMergeSource has
    // already reset the rows.
    model_->ClearStatuses();
    const MergeJob job = std::move(*prepared);
    auto report = std::make_shared<MergeReport>();
    RunJob run;
    run.work = [job, report](zendril::Host& window) {
        CheckHost host(window);
        *report = MergeEngine(host).MergeParts(job);
        // Stopped where a merge would have waited: the check failed there.
        if (host.Stopped() && !window.CancelRequested())
            report->outcome = MergeOutcome::Failed;
        return static_cast<int>(report->outcome);
    };
    // The engine has already set the rows from each part's own evidence. The findings of the
    // recovery files are laid over them without overwrite, and only if a recovery set was chosen
    // and its check exists.
    run.tell = [this, report] {
        if (report->recoveryUse == RecoveryUse::Chosen && report->recoveryCheck)
            ShowCheckedRows(*report->recoveryCheck, report->disagreeingRows, false);
        for (const RunMessage& message : CheckEndMessages(*report))
            ShowMessageDialog(message.text, message.type, buttons::OK);
    };
    run.then = [this](bool) { emit mergeFinished(); };
    run_->Start(std::move(run), form_.MVerBtn);
}

// Lays the findings of a recovery check over the rows. Damaged and missing files are written
// whatever overwrite says; overwrite decides whether an intact finding may replace a status that
// is already there. File names that give no row of the list are passed over.
void MergePanel::ShowCheckedRows(const par2::SetReport& report,
                                 const std::vector<int64_t>& disagreeing, bool overwrite) {
    const RecoveryPlace place = RecoveryPlaceOf(Pattern());
    for (const par2::FileReport& file : report.files) {
        const int64_t row = RowOfPartName(place, file.name);
        // A part sound by its own evidence that the recovery data call
        // damaged is neither: the end message names it.
        if (row < 0 || row >= model_->rowCount() ||
            std::find(disagreeing.begin(), disagreeing.end(), row) != disagreeing.end())
            continue;
        PartState state = PartState::Intact;
        if (file.state == par2::FileState::Damaged || file.state == par2::FileState::Missing) {
            // Whether a part can be rebuilt is a matter of the whole set: if the report is
            // repairable, a damaged and a missing part both show Repairable; if not, the one shows
            // Damaged and the other Missing.
            state = report.Repairable()                      ? PartState::Repairable
                    : file.state == par2::FileState::Missing ? PartState::Missing
                                                             : PartState::Damaged;
        } else if (file.state == par2::FileState::Repaired) {
            state = PartState::Repaired;
        } else if (!overwrite && !model_->Status(static_cast<int>(row)).isEmpty()) {
            // What the part's own evidence said stands.
            continue;
        }
        model_->SetStatus(row, Q(PartStatusText(PartStatus::Of(state))));
    }
}

// The box may hold a text that MSrcTxtExit has not completed yet, so the pattern is worked out
// here at each call.
std::string MergePanel::Pattern() const {
    return SetPatternOf(S(form_.MSrcTxt->text()));
}

// Repair takes two runs. The first checks the set, and its tell asks the user; on Yes its then
// starts the second, RepairParts, which writes.
void MergePanel::MRepBtnClick() {
    if (run_->Running())
        return;
    const std::string pattern = Pattern();
    if (!HasRecoveryFiles(pattern)) {
        ShowMessageDialog(OwnText(own::NoRecoveryFiles), DialogType::Error, buttons::OK);
        return;
    }
    model_->ClearStatuses();
    // checked carries the findings from work to tell, and agreed carries the user's answer from
    // tell to then. The answer starts as false, so a check that was stopped or cancelled leads to
    // no writing.
    auto checked = std::make_shared<SetCheck>();
    auto agreed = std::make_shared<bool>(false);
    RunJob run;
    run.work = [pattern, checked](zendril::Host& host) {
        host.RunStarted();
        *checked = CheckSetWithRecovery(pattern, &host);
        host.RunEnding();
        return 0;
    };
    run.tell = [this, checked, agreed] {
        if (checked->stopped || run_->CancelRequested())
            return;
        *agreed = ConfirmRepair(*checked);
    };
    run.then = [this, agreed](bool) {
        // The writing is a run of its own, started once the check's run has
        // quite ended.
        if (*agreed)
            QTimer::singleShot(0, this, &MergePanel::RepairParts);
        else
            emit mergeFinished();
    };
    run_->Start(std::move(run), form_.MRepBtn);
}

// The order of the tests matters: trouble with the recovery files is told first, as without a
// usable recovery set an empty list of damaged rows would not mean a sound set. The user is asked
// only when there is no such trouble and a damaged row exists.
bool MergePanel::ConfirmRepair(const SetCheck& checked) {
    if (checked.report)
        ShowCheckedRows(*checked.report, checked.disagreeingRows, true);
    auto partName = [this](int64_t row) { return PartPathAsNamed(Pattern(), row); };
    // Made up from the check so that RecoveryProblemText can word its troubles as it does those of
    // a real repair. Recovery files that do not suffice are entered here as the status
    // NotEnoughRecovery.
    SetRepair found;
    found.use = checked.recovery.use;
    found.disagreeing = checked.disagreeingRows;
    if (checked.recovery.use == RecoveryUse::Chosen && checked.report &&
        !checked.report->Repairable())
        found.status = par2::RepairStatus::NotEnoughRecovery;
    std::string problem = RecoveryProblemText(found, partName);
    // No problem text, yet no chosen recovery set or no report to go by: the recovery files are
    // there but do not serve this set.
    if (problem.empty() && (checked.recovery.use != RecoveryUse::Chosen || !checked.report))
        problem = OwnText(own::RecoveryOtherSplit);
    if (!problem.empty()) {
        ShowMessageDialog(problem, DialogType::Error, buttons::OK);
        return false;
    }
    if (checked.damagedRows.empty()) {
        ShowMessageDialog(OwnText(own::NothingToRepair), DialogType::Information, buttons::OK);
        return false;
    }
    return ShowMessageDialog(
               OwnTextWithPath(own::RepairQuestion, PartNamesText(checked.damagedRows, partName)),
               DialogType::Confirmation, buttons::YesNo) == result::Yes;
}

// Receives nothing from the check: RepairSetParts is given the pattern alone, and its own result
// says which rows were rebuilt.
void MergePanel::RepairParts() {
    const std::string pattern = Pattern();
    auto repaired = std::make_shared<SetRepair>();
    RunJob run;
    run.work = [pattern, repaired](zendril::Host& host) {
        host.RunStarted();
        *repaired = RepairSetParts(pattern, &host);
        host.RunEnding();
        return 0;
    };
    run.tell = [this, pattern, repaired] {
        // Done before the status is looked at, so rows rebuilt before a cancel or an error still
        // show as repaired, with their new sizes.
        for (int64_t row : repaired->rows)
            model_->SetStatus(row, Q(PartStatusText(PartStatus::Of(PartState::Repaired))));
        if (!repaired->rows.empty())
            model_->RefreshSizes(std::string());
        // Refers to the pattern held by the enclosing lambda, so it must not be kept beyond this
        // call.
        auto partName = [&pattern](int64_t row) { return PartPathAsNamed(pattern, row); };
        // A result without a status is treated as if no recovery set had been found.
        const par2::RepairStatus status =
            repaired->status.value_or(par2::RepairStatus::NoRecoverySet);
        // A cancel ends without a dialog; then still runs and emits mergeFinished.
        if (status == par2::RepairStatus::Cancelled)
            return;
        if (status == par2::RepairStatus::Repaired) {
            ShowMessageDialog(
                OwnTextWithPath(own::RepairedParts, PartNamesText(repaired->rows, partName)),
                DialogType::Information, buttons::OK);
            return;
        }
        if (status == par2::RepairStatus::NothingToRepair) {
            ShowMessageDialog(OwnText(own::NothingToRepair), DialogType::Information, buttons::OK);
            return;
        }
        // An empty text means the recovery files are not to blame. The message is then put
        // together from the kind of failure, the path and, if it is not 0, the error code.
        std::string problem = RecoveryProblemText(*repaired, partName);
        if (problem.empty()) {
            // A read that failed, or a rebuilt part that did not check out.
            problem = MessageText(status == par2::RepairStatus::ReadFailed ? msg::ReadErrorMessage
                                                                           : msg::Failed) +
                      "\r" + repaired->path;
            if (repaired->error != 0)
                problem += "\r" + MessageWithCode(msg::ErrorCode, repaired->error);
        }
        ShowMessageDialog(problem, DialogType::Error, buttons::OK);
    };
    // With valid_ already set the rows are right, and their sizes were refreshed in tell.
    // Otherwise the list was empty, and the first part is read as after an edit of the source box.
    run.then = [this](bool) {
        // A first part rebuilt in place: its header gives the rows now.
        if (!valid_)
            ShowMergeSource(ReadMergeSource(S(form_.MSrcTxt->text())));
        emit mergeFinished();
    };
    run_->Start(std::move(run), form_.MRepBtn);
}

void MergePanel::MElpTimTimer() {
    run_->ElapsedTick();
}

// Runs at the start of every run, but does something only if the first part was lost and could be
// rebuilt when the source was last read.
void MergePanel::ShowRebuiltFirstPart() {
    if (valid_ || !rebuildable_)
        return;
    // The engine rebuilt the first part before it started: its header gives
    // the rows, before their statuses come. Merge All stays as the run
    // controller keeps it.
    const MergeSource read = ReadMergeSource(S(form_.MSrcTxt->text()));
    // If the first part still cannot be read, the marks stay as they are and the list stays empty.
    if (!read.valid)
        return;
    // These steps repeat part of ShowMergeSource on purpose: its FillMergePartList would enable
    // Merge All, Verify and Repair in the middle of the run.
    rebuildable_ = false;
    valid_ = true;
    form_.MSzeVal->setText(Q(read.label));
    state_.MergeVersion = read.header.version;
    state_.MergePartCount = static_cast<int32_t>(read.header.partCount);
    state_.MergeTotalSize = read.header.totalSize;
    form_.MPrtLst->setEnabled(true);
    model_->SetRows(read.firstPart, state_.MergePartCount);
}

EngineHost* MergePanel::Host() const {
    return &run_->Host();
}

int MergePanel::ElapsedSeconds() const {
    return run_->ElapsedSeconds();
}

}  // namespace zendril
