/*
 * Drives the split page: follows the form's widgets, keeps source size, part plan and destination
 * in step, and hands a complete plan to the run controller. A source name goes through
 * CheckSource, which sets sizeValid_ and the stored size; RefreshSplitSizes then renews the labels
 * and UpdateSplitControls decides what may be used. Both split buttons meet in SplitParts, which
 * copies the form into a job for the engine and brings the outcome back through callbacks. Typed
 * names are looked up late, so a handler that needs the size first calls CheckTypedSource or
 * SourceStillReady.
 */
#include "split/split_panel.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QFocusEvent>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollBar>
#include <QSettings>
#include <QTimer>
#include <QTreeView>
#include <algorithm>
#include <array>
#include <memory>
#include <optional>

#include "core/engine/set_recovery.h"
#include "core/engine/split_engine.h"
#include "core/format/header.h"
#include "core/format/part_name.h"
#include "core/fs/file.h"
#include "core/plan/part_size.h"
#include "core/plan/plan_actions.h"
#include "core/run/run_messages.h"
#include "core/run/split_source.h"
#include "core/text/format.h"
#include "core/text/messages.h"
#include "core/text/own_texts.h"
#include "core/text/trace.h"
#include "core/text/trace_ids.h"
#include "forms/split_form.h"
#include "split/split_part_model.h"
#include "ui/accessibility.h"
#include "ui/clickable_label.h"
#include "ui/dialogs.h"
#include "ui/engine_host.h"
#include "ui/focus.h"
#include "ui/panel_doors.h"
#include "ui/part_list_view.h"
#include "ui/run_controller.h"
#include "ui/settings_keys.h"

namespace zendril {

namespace {

QString Text(MessageId id) {
    return QString::fromStdString(MessageText(id));
}
QString Q(const std::string& text) {
    return QString::fromStdString(text);
}

bool IsEnter(QEvent* event) {
    if (event->type() != QEvent::KeyPress)
        return false;
    // The cast holds because the type test above has let only key presses through. Return is the
    // main key, Enter the one on the keypad.
    const int key = static_cast<QKeyEvent*>(event)->key();
    return key == Qt::Key_Return || key == Qt::Key_Enter;
}

// What the size label says of a source that cannot be split, or nothing
// when the problem is not the source's.
std::optional<QString> SourceLabel(const RunProblem& problem) {
    const std::string name = FileNameOf(problem.path);
    switch (problem.kind) {
        case ProblemKind::SourceNotFound:
            return Text(msg::FileNotFound);
        case ProblemKind::SourceIsFolder:
        case ProblemKind::SourceNotRegular:
        case ProblemKind::SourceEmpty: {
            // A copy with the bare file name goes into the text, so the label does not carry the
            // whole path.
            RunProblem named = problem;
            named.path = name;
            return Q(ProblemText(named));
        }
        case ProblemKind::SourceNotOpened:
            return Text(msg::AccessDenied);
        default:
            return std::nullopt;
    }
}

// How long typing in the source box pauses before the name is looked up.
constexpr int kSourceCheckDelayMs = 300;

// The least width of each column of the part list: Ext., Size, Status.
constexpr std::array<int, 3> kLeastColumnWidths = {75, 150, 110};

// Shows the refusals of the plan actions; the rows are in the plan already.
class PanelSink : public PlanSink {
  public:
    // Only traced here: the panel renews its labels and controls once, after the model's call has
    // returned.
    void RowsAdded(const std::string&, int64_t, int64_t) override {
        TracePoint(trace::AddPlannedPart);
    }
    void Refused(const std::string& message) override {
        ShowMessageDialog(message, DialogType::Error, buttons::OK);
    }
};

}  // namespace

SplitPanel::SplitPanel(SplitForm& form, const PanelDoors& doors, QObject* parent)
    : QObject(parent), form_(form), dialogOwner_(doors.dialogOwner) {
    SplitForm& f = form_;
    // RunDisabledControls reads form_, which the initializer list has already set; the controller
    // takes the list as it is now.
    run_ = new RunController({f.SBtnPaR, f.SBtnCnc, f.SElpTim, f.STimElp, f.STimRmn, f.SPrgrss,
                              RunDisabledControls(), trace::SElpTimTimer, f.SStsLbl},
                             doors, this);
    run_->setObjectName(QStringLiteral("SplitRun"));
    model_ = new SplitPartModel(this);
    ShowPartList(
        f.SPrtLst, model_,
        {kLeastColumnWidths, [this](int column) { SPrtLstColumnClick(column); },
         [this](int column) { SPrtLstColumnRightClick(column); }, [this] { SPrtLstResize(); }},
        this);
    // Typing waits for a pause before the source is looked at on the disk;
    // a name set at once (browsed, dropped, pasted by a program) is looked
    // at at once. textEdited comes just before its textChanged.
    sourceCheck_ = new QTimer(this);
    // Each start() begins the pause anew, so the look-up follows the last key: with keys at 0, 100
    // and 250 ms it comes at 550 ms.
    sourceCheck_->setSingleShot(true);
    sourceCheck_->setInterval(kSourceCheckDelayMs);
    connect(sourceCheck_, &QTimer::timeout, this, &SplitPanel::CheckSource);
    connect(f.SSrcTxt, &QLineEdit::textEdited, this, [this] { sourceTyped_ = true; });
    connect(f.SSrcTxt, &QLineEdit::textChanged, this, &SplitPanel::SSrcTxtChange);
    connect(f.SSrcBrw, &QPushButton::clicked, this, &SplitPanel::SSrcBrwClick);
    connect(f.SDstTxt, &QLineEdit::textChanged, this, &SplitPanel::SDstTxtChange);
    // Another recovery choice changes neither the plan nor what may be clicked, so just the
    // recovery text is renewed.
    connect(f.SRecCmb, &QComboBox::currentIndexChanged, this, &SplitPanel::ShowRecoverySize);
    connect(f.SDstBrw, &QPushButton::clicked, this, &SplitPanel::SDstBrwClick);
    // clicked is not emitted by setChecked, so code that sets the box itself has to call
    // SVerChkClick, as ReadSavedChoices does.
    connect(f.SVerChk, &QCheckBox::clicked, this, &SplitPanel::SVerChkClick);
    connect(f.SPrtAdd, &QPushButton::clicked, this, &SplitPanel::SPrtAddClick);
    connect(f.SPrtAdA, &QPushButton::clicked, this, &SplitPanel::SPrtAdAClick);
    connect(f.SPrtDel, &QAbstractButton::clicked, this, &SplitPanel::SPrtDelClick);
    connect(f.SPrtMUp, &QAbstractButton::clicked, this, &SplitPanel::SPrtMUpClick);
    connect(f.SPrtMDn, &QAbstractButton::clicked, this, &SplitPanel::SPrtMDnClick);
    connect(f.SBtnAll, &QPushButton::clicked, this, &SplitPanel::SBtnAllClick);
    connect(f.SBtnSel, &QPushButton::clicked, this, &SplitPanel::SBtnSelClick);
    connect(f.SBtnPaR, &QPushButton::clicked, this, &SplitPanel::SBtnPaRClick);
    connect(f.SBtnCnc, &QPushButton::clicked, this, &SplitPanel::SBtnCncClick);

    // A screen reader tells the two Browse buttons apart by their fields.
    NameAfterField(f.SSrcBrw, f.SSrcLbl);
    NameAfterField(f.SDstBrw, f.SDstLbl);
    if (f.SPrtCmb->lineEdit())
        NameAfterField(f.SPrtCmb->lineEdit(), f.SPrtLbl);

    f.SSrcTxt->installEventFilter(this);
    f.SDstTxt->installEventFilter(this);
    f.SPrtCmb->installEventFilter(this);
    // Both the size box and its inner edit are watched, as Enter may reach either. The handler
    // returns true, so an Enter caught at one does not go on to the other and add the part twice.
    sizeEdit_ = f.SPrtCmb->lineEdit();
    if (sizeEdit_)
        sizeEdit_->installEventFilter(this);
    // The "*" saves sizes from the keyboard too.
    connect(new ClickableLabel(f.SPrtSav), &ClickableLabel::clicked, this,
            &SplitPanel::SPrtSavClick);

    EngineHost* host = &run_->Host();
    // Row statuses of a run go straight to the model; the panel has no part in them.
    connect(host, &EngineHost::rowStatusChanged, model_, &SplitPartModel::SetStatus);

    // The first fit of the columns; later ones come through the resize callback given to
    // ShowPartList.
    SPrtLstResize();
}

SplitPanel::~SplitPanel() = default;

// The model owns the plan and the panel keeps no copy, so the reference shows later changes too.
const SplitPlan& SplitPanel::Plan() const {
    return model_->Plan();
}

bool SplitPanel::Running() const {
    return run_->Running();
}

EngineHost& SplitPanel::Host() const {
    return run_->Host();
}

int32_t SplitPanel::ElapsedSeconds() const {
    return run_->ElapsedSeconds();
}

bool SplitPanel::eventFilter(QObject* watched, QEvent* event) {
    // Widgets send events while they are destroyed, when only their QWidget
    // part is left: such events are not the user's and are let pass.
    if (!qobject_cast<QLineEdit*>(watched) && !qobject_cast<QComboBox*>(watched) &&
        !qobject_cast<QTreeView*>(watched))
        return QObject::eventFilter(watched, event);
    SplitForm& f = form_;
    // True from the key handlers ends the event here, so Enter does nothing else in the window,
    // such as pressing a default button.
    if (watched == f.SSrcTxt && IsEnter(event))
        return SSrcTxtKeyPress(static_cast<QKeyEvent*>(event));
    // Leaving the box brings the pending look-up forward but does not consume the event: the
    // widget still has to handle its loss of focus.
    if (watched == f.SSrcTxt && LeavesForAnotherControl(event))
        CheckTypedSource();
    if (watched == f.SDstTxt) {
        if (IsEnter(event))
            return SDstTxtKeyPress(static_cast<QKeyEvent*>(event));
        if (LeavesForAnotherControl(event))
            SDstTxtExit();
    }
    if ((watched == f.SPrtCmb || watched == sizeEdit_) && IsEnter(event))
        return SPrtCmbKeyPress(static_cast<QKeyEvent*>(event));
    return QObject::eventFilter(watched, event);
}

// ---- marks and small helpers ------------------------------------------------

int SplitPanel::HighlightedRow() const {
    // With several rows selected the first one listed counts. Callers test for -1 before they use
    // the result as an index.
    const QModelIndexList selected = form_.SPrtLst->selectionModel()->selectedRows();
    return selected.isEmpty() ? -1 : selected.first().row();
}

// Makes row the one HighlightedRow will report. A row outside the plan, -1 included, clears the
// highlight instead, which callers use to say "none".
void SplitPanel::Highlight(int row) {
    QTreeView* list = form_.SPrtLst;
    if (row < 0 || row >= model_->Rows()) {
        list->clearSelection();
        list->setCurrentIndex(QModelIndex());
        return;
    }
    // The view may not have fetched rows this far down, so the row is brought in before its index
    // is asked for.
    model_->ShowUpTo(row);
    const QModelIndex index = model_->index(row, 0);
    list->setCurrentIndex(index);
    // selectedRows lists a row only when all its columns are selected, hence the Rows flag;
    // without it HighlightedRow could miss this row.
    list->selectionModel()->select(index, QItemSelectionModel::Select | QItemSelectionModel::Rows);
}

// The zendril:: prefix is needed: a plain call would find this member, which takes no arguments,
// and not the free function.
int64_t SplitPanel::CheckByteCount() const {
    return zendril::CheckByteCount(form_.SVerChk->isChecked(), state_.SplitSourceSize,
                                   model_->Plan());
}

// Zero stands for a complete plan, and UpdateSplitControls and ShowRecoverySize both wait for it.
// The result depends on the verify box as well as on the source and the plan.
int64_t SplitPanel::RemainingSize() const {
    return zendril::RemainingSize(form_.SVerChk->isChecked(), state_.SplitSourceSize,
                                  model_->Plan());
}

QString SplitPanel::RemainingEntryText() const {
    // The Remaining entry is kept last in the list: ReadSavedSizes and SPrtSavClick insert in
    // front of it, and other methods find it by this position alone.
    const QComboBox* sizes = form_.SPrtCmb;
    return sizes->itemText(sizes->count() - 1);
}

// ---- source and destination -------------------------------------------------

void SplitPanel::SSrcTxtChange() {
    // Derives the destination from the new source name, then has the source looked at, at once or
    // after the typing pause.
    TracePoint(trace::SSrcTxtChange);
    SplitForm& f = form_;
    const QString source = f.SSrcTxt->text();
    // An empty name needs no look-up. The timer is stopped so that a pause begun for earlier
    // typing does not run on, and the destination stays as it was.
    if (source.isEmpty()) {
        sourceTyped_ = false;
        sourceCheck_->stop();
        f.SSzeVal->setText(Text(msg::FileNotFound));
        sizeValid_ = false;
        UpdateSplitControls();
        return;
    }
    const std::string path = source.toStdString();
    if (destinationChosen_) {
        // Keeps the folder the user chose.
        const std::string folder = FolderOf(f.SDstTxt->text().toStdString());
        // With "/out/" as the chosen folder and "/data/film.avi" as the source this gives
        // "/out/film.avi.ZDP#". The flag stays set, so the next source goes to the same folder.
        f.SDstTxt->setText(Q(folder + FileNameOf(path) + ".ZDP#"));
    } else {
        f.SDstTxt->setText(source + QStringLiteral(".ZDP#"));
        // The setText above has run SDstTxtChange, which takes a change for the user's choice. The
        // flag is put back, or the next source name would keep this folder.
        destinationChosen_ = false;
    }
    // The flag is used up here, so a later name set by code is not mistaken for typing. Until the
    // timer fires, sizeValid_ and the stored size still belong to the earlier name.
    if (sourceTyped_) {
        sourceTyped_ = false;
        sourceCheck_->start();
        return;
    }
    CheckSource();
}

void SplitPanel::CheckTypedSource() {
    // A running timer is the mark of a name not looked at yet. Without one the stored state is
    // current and the disk is left alone.
    if (sourceCheck_->isActive())
        CheckSource();
}

void SplitPanel::CheckSource() {
    // Stopped first, because this is also called directly; otherwise the timer would look up the
    // same name a second time.
    sourceCheck_->stop();
    SplitForm& f = form_;
    const std::string path = f.SSrcTxt->text().toStdString();
    if (path.empty())
        return;
    // The label says what is wrong with anything that is not a file with data.
    const SplitSource checked = CheckSplitSource(path);
    // Assumed unusable until the check finds no problem, so each failing path below leaves the
    // split controls disabled.
    sizeValid_ = false;
    // An empty or unopened file still has its size stored. For a missing name or a folder the
    // earlier size stays behind, so the size may be relied on only while sizeValid_ is true.
    const bool regular = !checked.problem || checked.problem->kind == ProblemKind::SourceEmpty ||
                         checked.problem->kind == ProblemKind::SourceNotOpened;
    if (regular)
        state_.SplitSourceSize = checked.size;
    if (!checked.problem) {
        sizeValid_ = true;
        // Runs after sizeValid_ is set, since the size label is rewritten only when that is true.
        RefreshSplitSizes();
    } else if (const std::optional<QString> label = SourceLabel(*checked.problem)) {
        // A problem SourceLabel has no words for leaves the label as it is, but the controls below
        // are still disabled.
        f.SSzeVal->setText(*label);
    }
    UpdateSplitControls();
}

bool SplitPanel::SSrcTxtKeyPress(QKeyEvent*) {
    TracePoint(trace::SSrcTxtKeyPress);
    // The typed name is settled before the dialog opens, so no pause is left running behind it.
    CheckTypedSource();
    SSrcBrwClick();
    return true;
}

void SplitPanel::SSrcBrwClick() {
    TracePoint(trace::SSrcBrwClick);
    FileDialogRequest request = form_.SSrcDlg;
    // The box's own text is the starting point; the folder remembered from the settings serves
    // when the box is empty.
    request.startPath = form_.SSrcTxt->text().isEmpty() ? sourceFolder_ : form_.SSrcTxt->text();
    const QString chosen = FileDialogs::Run(dialogOwner_, request);
    // A cancelled dialog gives an empty name and changes nothing. setText does not emit
    // textEdited, so a chosen file is looked at without the pause.
    if (!chosen.isEmpty())
        form_.SSrcTxt->setText(chosen);
}

void SplitPanel::SDstTxtChange() {
    TracePoint(trace::SDstTxtChange);
    // Every change of the text counts as a choice here. Code that fills the box on the user's
    // behalf restores the flag afterwards, as SSrcTxtChange and SDstTxtExit do.
    destinationChosen_ = true;
    UpdateSplitControls();
}

void SplitPanel::SDstTxtExit() {
    TracePoint(trace::SDstTxtExit);
    const QString text = form_.SDstTxt->text();
    if (text.isEmpty())
        return;
    const QString completed =
        Q(CompleteSplitPattern(text.toStdString(), form_.SSrcTxt->text().toStdString()));
    if (completed == text)
        return;
    // Completing a name is not choosing one: setText raises the flag through SDstTxtChange, so the
    // earlier value is kept and put back.
    const bool chosen = destinationChosen_;
    form_.SDstTxt->setText(completed);
    destinationChosen_ = chosen;
}

bool SplitPanel::SDstTxtKeyPress(QKeyEvent*) {
    TracePoint(trace::SDstTxtKeyPress);
    SDstBrwClick();
    return true;
}

void SplitPanel::SDstBrwClick() {
    TracePoint(trace::SDstBrwClick);
    FileDialogRequest request = form_.SDstDlg;
    request.startPath =
        form_.SDstTxt->text().isEmpty() ? destinationFolder_ : form_.SDstTxt->text();
    const QString chosen = FileDialogs::Run(dialogOwner_, request);
    if (chosen.isEmpty())
        return;
    // The chosen name is completed against the source at once, without waiting for the box to lose
    // focus. Unlike in SDstTxtExit the flag is not put back, as picking a name here is the user's
    // choice.
    form_.SDstTxt->setText(chosen);
    form_.SDstTxt->setText(Q(CompleteSplitPattern(form_.SDstTxt->text().toStdString(),
                                                  form_.SSrcTxt->text().toStdString())));
}

void SplitPanel::SVerChkClick() {
    TracePoint(trace::SVerChkClick);
    // A name still waiting is looked up first, so the new sums are made with its size and not with
    // that of the earlier source.
    CheckTypedSource();
    RefreshSplitSizes();
    UpdateSplitControls();
}

// ---- the plan -----------------------------------------------------------------

void SplitPanel::RowsAdded() {
    // Runs after an attempt to add parts, even one the model refused, so labels and buttons agree
    // with the plan whatever came of it.
    RefreshSplitSizes();
    UpdateSplitControls();
}

void SplitPanel::AddPlannedPart(const QString& text, int64_t size) {
    // The sink lives for this call only; a refusal shows its dialog from inside the model's call,
    // before the labels are renewed.
    PanelSink sink;
    model_->AddPlannedPart(text.toStdString(), size, sink);
    RowsAdded();
}

void SplitPanel::SPrtAddClick() {
    TracePoint(trace::SPrtAddClick);
    CheckTypedSource();
    const QComboBox* sizes = form_.SPrtCmb;
    // The index alone is not enough: it can stay on the last entry while the user types over it.
    // With Remaining picked and "10" typed, the index still matches but the text does not, so "10"
    // is added as a size.
    const bool remainingChosen =
        sizes->currentIndex() == sizes->count() - 1 && sizes->currentText() == RemainingEntryText();
    PanelSink sink;
    model_->AddPart(
        {form_.SVerChk->isChecked(), state_.SplitSourceSize, RemainingEntryText().toStdString()},
        sizes->currentText().toStdString(), remainingChosen, sink);
    RowsAdded();
}

bool SplitPanel::SPrtCmbKeyPress(QKeyEvent*) {
    TracePoint(trace::SPrtCmbKeyPress);
    SPrtAddClick();
    // The text is left selected, so the next size typed replaces it and parts can be added one
    // after another from the keyboard.
    if (form_.SPrtCmb->lineEdit())
        form_.SPrtCmb->lineEdit()->selectAll();
    return true;
}

void SplitPanel::SPrtAdAClick() {
    TracePoint(trace::SPrtAdAClick);
    // The stored size goes to the model below, so a pending name has to be looked up before it is
    // read.
    CheckTypedSource();
    PanelSink sink;
    model_->AddAllParts(
        {form_.SVerChk->isChecked(), state_.SplitSourceSize, RemainingEntryText().toStdString()},
        form_.SPrtCmb->currentText().toStdString(), sink);
    RowsAdded();
}

void SplitPanel::SPrtDelClick() {
    TracePoint(trace::SPrtDelClick);
    // Read before anything is removed: the rest of the method works out from this old place where
    // the highlight should end.
    const int highlighted = HighlightedRow();
    const bool anyChecked = model_->CheckedCount() > 0;
    // Checked rows go all at once; else the highlighted row.
    std::vector<bool> remove;
    if (anyChecked) {
        remove = model_->Checks();
    } else if (highlighted >= 0) {
        // The flags reach just as far as the highlighted row: for row 2 they are false, false,
        // true. Rows past the end of the vector are not marked.
        remove.assign(static_cast<size_t>(highlighted) + 1, false);
        remove.back() = true;
    }
    // A highlighted row that stays keeps its highlight at its new place.
    int kept = -1;
    // Each removed row above moves the highlight up by one: with rows 1 and 3 removed and row 4
    // highlighted, kept is 4 - 2 = 2. A negative highlight is excluded first, as it cannot index
    // the flags.
    if (highlighted >= 0 && !remove[static_cast<size_t>(highlighted)])
        kept = highlighted -
               static_cast<int>(std::count(remove.begin(), remove.begin() + highlighted, true));
    QScrollBar* scroll = form_.SPrtLst->verticalScrollBar();
    // Removing rows can move the view, so the position is noted before and put back after.
    const int scrolled = scroll->value();
    model_->RemoveRows(remove);
    scroll->setValue(scrolled);
    // Counted after the removal: if row 4, the last of five, is deleted, four rows are left and
    // the highlight falls to min(4, 3) = 3.
    const int rows = static_cast<int>(model_->Rows());
    if (kept >= 0) {
        Highlight(kept);
    } else if (highlighted >= 0 && rows > 0) {
        // The highlight belongs at the remembered place.
        Highlight(std::min(highlighted, rows - 1));
    } else {
        Highlight(-1);
    }
    // With nothing checked and nothing highlighted the button empties the whole plan. Deleting the
    // last remaining row also ends up here, when there is nothing left to clear.
    if (!anyChecked && HighlightedRow() < 0)
        model_->Clear();
    RefreshSplitSizes();
    UpdateSplitControls();
}

void SplitPanel::SPrtMUpClick() {
    TracePoint(trace::SPrtMUpClick);
    const int row = HighlightedRow();
    // Covers both the top row, which has nothing above it, and -1 for no highlight.
    if (row <= 0)
        return;
    model_->MoveUp(row);
    // The highlight goes with the part, so repeated clicks carry the same part further up.
    Highlight(row - 1);
}

void SplitPanel::SPrtMDnClick() {
    TracePoint(trace::SPrtMDnClick);
    const int row = HighlightedRow();
    // The first test catches a missing highlight, the second the bottom row, which has nothing
    // below to change places with.
    if (row < 0 || row >= model_->Rows() - 1)
        return;
    model_->MoveDown(row);
    Highlight(row + 1);
}

void SplitPanel::ReadSavedSizes() {
    QSettings settings = settings::Open();
    QComboBox* sizes = form_.SPrtCmb;
    bool ok = false;
    // A missing or unreadable count leaves ok false, and the loop below is then skipped
    // altogether.
    const int count = settings.value(settings::ExtraPartSizeC.Name()).toInt(&ok);
    // The count is not trusted: reading stops at the first missing value, so
    // a damaged count cannot stall start-up.
    for (int i = 0; ok && i < count; ++i) {
        const QString key = settings::ExtraPartSize(i);
        if (!settings.contains(key))
            break;
        // Inserted in front of the last entry, so the saved sizes keep their order and Remaining
        // stays at the end.
        sizes->insertItem(sizes->count() - 1, settings.value(key).toString());
    }
    // The last used size is set once the list is filled; an empty or missing value leaves the box
    // as it is.
    const QString partSize = settings.value(settings::PartSize.Name()).toString();
    if (!partSize.isEmpty())
        sizes->setCurrentText(partSize);
}

void SplitPanel::SaveSizes() const {
    QSettings settings = settings::Open();
    const QComboBox* sizes = form_.SPrtCmb;
    // The entries that are not saved sizes: the presets and Remaining.
    constexpr int kFixedEntryCount = kPresetCount + 1;
    settings.setValue(settings::PartSize.Name(), sizes->currentText());
    // With P presets and two saved sizes the list has P + 3 entries, so 2 is stored and entries P
    // and P + 1 go under numbers 0 and 1.
    settings.setValue(settings::ExtraPartSizeC.Name(),
                      std::max(0, sizes->count() - kFixedEntryCount));
    // Values left from a longer list are not deleted; ReadSavedSizes stops at the stored count and
    // does not reach them.
    for (int i = kPresetCount; i < sizes->count() - 1; ++i)
        settings.setValue(settings::ExtraPartSize(i - kPresetCount), sizes->itemText(i));
}

void SplitPanel::ReadSavedChoices() {
    const QSettings settings = settings::Open();
    SplitForm& f = form_;
    // The bounds are those of the list, so the index set is one it has. Like the other choices
    // here, a setting that gives no value leaves the form's own default.
    if (const auto index =
            settings::Read(settings, settings::RecoveryChoice, 0, f.SRecCmb->count() - 1))
        f.SRecCmb->setCurrentIndex(*index);
    if (const auto sha256 = settings::Read(settings, settings::Sha256List))
        f.SShaChk->setChecked(*sha256);
    if (const auto overwrite = settings::Read(settings, settings::OverwriteExisting))
        f.SOvwChk->setChecked(*overwrite);
    const auto verify = settings::Read(settings, settings::VerifyFiles);
    if (verify && *verify != f.SVerChk->isChecked()) {
        f.SVerChk->setChecked(*verify);
        // A source named on the command line is already sized.
        SVerChkClick();
    }
    // These are just starting points for the Browse dialogs while a box is empty; the boxes
    // themselves are not filled.
    sourceFolder_ = settings::ReadFolder(settings, settings::SplitSourceFolder);
    destinationFolder_ = settings::ReadFolder(settings, settings::SplitDestinationFolder);
}

void SplitPanel::SaveChoices() const {
    QSettings settings = settings::Open();
    const SplitForm& f = form_;
    settings.setValue(settings::RecoveryChoice.Name(), f.SRecCmb->currentIndex());
    settings.setValue(settings::Sha256List.Name(), f.SShaChk->isChecked());
    settings.setValue(settings::OverwriteExisting.Name(), f.SOvwChk->isChecked());
    settings.setValue(settings::VerifyFiles.Name(), f.SVerChk->isChecked());
    // Of the two paths just the folder is kept, to come back as the dialogs' starting point; the
    // file names are not restored.
    settings::SaveFolderOf(settings, settings::SplitSourceFolder, f.SSrcTxt->text());
    settings::SaveFolderOf(settings, settings::SplitDestinationFolder, f.SDstTxt->text());
}

// Works as a switch for the text in the size box: an unknown size is added to the list, a saved
// one is removed, and the presets and Remaining are left alone.
void SplitPanel::SPrtSavClick() {
    TracePoint(trace::SPrtSavClick);
    QComboBox* sizes = form_.SPrtCmb;
    const QString text = sizes->currentText();
    const int remainingIndex = sizes->count() - 1;
    int found = -1;
    for (int i = 0; i < sizes->count(); ++i) {
        // Case is ignored, so "10 mb" finds a saved "10 MB" and removes it where a second entry
        // would otherwise be added.
        if (sizes->itemText(i).compare(text, Qt::CaseInsensitive) == 0) {
            found = i;
            break;
        }
    }
    if (found < 0) {
        sizes->insertItem(remainingIndex, text);
    } else if (found >= kPresetCount && found < remainingIndex) {
        // The bounds leave out the presets in front and Remaining at the end; SaveSizes and
        // RemainingEntryText rely on both keeping their places.
        sizes->removeItem(found);
    }
    // Inserting or removing an entry must not change what is typed.
    if (sizes->currentText() != text)
        sizes->setEditText(text);
}

void SplitPanel::SPrtLstColumnClick(int column) {
    TracePoint(trace::SPrtLstColumnClick);
    if (column == 0) {
        // All checked already (or no rows): all unchecked; else all checked.
        model_->SetAllChecked(model_->CheckedCount() != model_->Rows());
    } else if (column == 2) {
        // Clears the narrowest group there is: the checked rows, else the highlighted row, else
        // the whole column.
        if (model_->CheckedCount() > 0) {
            model_->ClearCheckedStatuses();
        } else {
            const int highlighted = HighlightedRow();
            if (highlighted >= 0) {
                model_->ClearStatus(highlighted);
            } else {
                model_->ClearAllStatuses();
            }
        }
    }
}

void SplitPanel::SPrtLstColumnRightClick(int column) {
    TracePoint(trace::SPrtLstColumnRightClick);
    if (column == 0) {
        // On the check column both buttons do the same.
        SPrtLstColumnClick(0);
    } else if (column == 2) {
        // Unlike a left click this passes over checks and highlight and clears the whole column.
        model_->ClearAllStatuses();
    }
}

void SplitPanel::SPrtLstResize() {
    TracePoint(trace::SPrtLstResize);
    // Goes by the least widths ShowPartList was given, so the set-up and each later fit agree.
    FitPartListColumns(form_.SPrtLst, kLeastColumnWidths);
}

void SplitPanel::RefreshSplitSizes() {
    TracePoint(trace::RefreshSplitSizes);
    SplitForm& f = form_;
    // Without a usable source the label keeps saying why.
    if (sizeValid_) {
        // The first number is the source alone; the second is what splitting adds to it, the
        // header and the check bytes together.
        f.SSzeVal->setText(Q(FormatText("%s + %d Bytes", {FormatSize(true, state_.SplitSourceSize)},
                                        {kHeaderSizeV2 + CheckByteCount()})));
    }
    const QString remaining = Text(msg::Remaining);
    // Written only when it differs, so an unchanged entry is not touched on each refresh. The
    // comparison also works right after the text source gives another wording.
    if (RemainingEntryText() != remaining)
        f.SPrtCmb->setItemText(f.SPrtCmb->count() - 1, remaining);
    const QString sha256 = QString::fromStdString(OwnText(own::Sha256Setting));
    if (f.SShaChk->text() != sha256)
        f.SShaChk->setText(sha256);
    f.SRmnVal->setText(Q(FormatSize(true, RemainingSize())));
    // Bounded by the list and by the table, so neither is read past its end should their lengths
    // differ.
    for (int i = 0; i < f.SRecCmb->count() && i < static_cast<int>(std::size(kRecoveryChoices));
         ++i)
        f.SRecCmb->setItemText(i, RecoveryChoiceText(kRecoveryChoices[i]));
}

void SplitPanel::UpdateSplitControls() {
    TracePoint(trace::UpdateSplitControls);
    SplitForm& f = form_;
    // Controls come in two steps: a usable source opens those for planning, and a complete plan
    // with a destination opens those for splitting.
    const bool valid = sizeValid_;
    for (QWidget* w : std::initializer_list<QWidget*>{
             f.SPrtLbl, f.SPrtCmb, f.SPrtSav, f.SPrtAdd, f.SPrtAdA, f.SPrtLst, f.SRmnLbl, f.SRmnVal,
             f.SPrtMUp, f.SPrtMDn, f.SPrtDel, f.SOvwChk, f.SShaChk, f.SRecCmb})
        w->setEnabled(valid);
    // A part still to be planned or an empty destination keeps both split buttons disabled.
    // SourceStillReady reads this result back from SBtnAll.
    const bool ready = valid && RemainingSize() == 0 && !f.SDstTxt->text().isEmpty();
    for (QWidget* w :
         std::initializer_list<QWidget*>{f.SPrgrss, f.STimRmn, f.STimElp, f.SBtnSel, f.SBtnAll})
        w->setEnabled(ready);
    ShowRecoverySize();
}

std::optional<par2::RecoveryAmount> SplitPanel::ChosenRecovery() const {
    const int index = form_.SRecCmb->currentIndex();
    // Entry 0 means no recovery data, and -1 is an empty selection. The upper bound guards the
    // table, whose order has to match the list.
    if (index <= 0 || index >= static_cast<int>(std::size(kRecoveryChoices)))
        return std::nullopt;
    const RecoveryChoice& choice = kRecoveryChoices[index];
    // A choice gives either a percentage or a number of lost parts; a percent of zero marks the
    // second kind.
    if (choice.percent > 0)
        return par2::RecoveryAmount{par2::RecoveryAmount::Kind::Percent,
                                    static_cast<uint32_t>(choice.percent)};
    return par2::RecoveryAmount{par2::RecoveryAmount::Kind::LostFiles,
                                static_cast<uint32_t>(choice.parts)};
}

void SplitPanel::ShowRecoverySize() {
    SplitForm& f = form_;
    // Said once the plan is complete and named, before anything is written;
    // during a run the status line has the place.
    QString text;
    const std::optional<par2::RecoveryAmount> amount = ChosenRecovery();
    if (amount && !run_->Running() && sizeValid_ && RemainingSize() == 0 &&
        !f.SDstTxt->text().isEmpty()) {
        // No result here leaves the text empty, and the label is then hidden below.
        if (const std::optional<uint64_t> bytes = PlannedRecoveryBytes(
                f.SDstTxt->text().toStdString(), model_->Plan().Sizes(), *amount))
            text = Q(PlannedRecoveryText(*bytes, state_.SplitSourceSize));
    }
    // Unchanged text is not set again, which also spares the accessible name; the two are kept
    // equal for screen readers.
    if (f.SRecSze->text() != text) {
        f.SRecSze->setText(text);
        f.SRecSze->setAccessibleName(text);
    }
    f.SRecSze->setVisible(!text.isEmpty());
}

// ---- the run -------------------------------------------------------------------

QList<QWidget*> SplitPanel::RunDisabledControls() const {
    // Controls that would change the plan or the request belong in this list. The part list, the
    // progress bar and the time labels are left out, as they are of use while a run goes on.
    const SplitForm& f = form_;
    return {f.SBtnAll, f.SBtnSel, f.SSrcLbl, f.SSrcTxt, f.SSrcBrw, f.SDstLbl, f.SDstTxt, f.SDstBrw,
            f.SVerChk, f.SSzeLbl, f.SSzeVal, f.SPrtLbl, f.SPrtCmb, f.SPrtSav, f.SPrtAdd, f.SPrtAdA,
            f.SPrtMUp, f.SPrtMDn, f.SPrtDel, f.SRmnLbl, f.SRmnVal, f.SOvwChk, f.SShaChk, f.SRecCmb};
}

void SplitPanel::SBtnAllClick() {
    TracePoint(trace::SBtnAllClick);
    if (!SourceStillReady())
        return;
    // One flag per planned part, all set. The rows' own checks play no part here and are left as
    // they are.
    const std::vector<bool> selection(static_cast<size_t>(model_->Plan().Count()), true);
    SplitParts(selection, form_.SBtnAll, [this](bool) { emit splitFinished(); });
}

void SplitPanel::SBtnSelClick() {
    TracePoint(trace::SBtnSelClick);
    if (!SourceStillReady())
        return;
    // Checked rows go together, else the highlighted row goes alone. With neither, all flags stay
    // false and no run is started.
    std::vector<bool> selection(model_->Plan().Sizes().size(), false);
    const bool anyChecked = model_->CheckedCount() > 0;
    if (anyChecked) {
        selection = model_->Checks();
    } else if (const int highlighted = HighlightedRow(); highlighted >= 0) {
        selection[static_cast<size_t>(highlighted)] = true;
    }
    // Once the run is over: on to what is still to be written.
    auto selectNext = [this, anyChecked, selection](bool) {
        // The callback holds its own copies of the flags, because this method may have returned
        // and the checks may have changed by the time it runs.
        SelectNextAfterRun(anyChecked, selection);
        emit splitFinished();
    };
    if (SelectedBytes(model_->Plan().Sizes(), selection) != 0) {
        SplitParts(selection, form_.SBtnSel, std::move(selectNext));
    } else {
        // Nothing to write, so the click just moves on to the next unfinished part, and
        // splitFinished is emitted all the same.
        selectNext(false);
    }
}

bool SplitPanel::SourceStillReady() {
    // With no look-up pending the buttons already show the current state, so the click itself is
    // proof enough.
    if (!sourceCheck_->isActive())
        return true;
    // A click right after typing: the name typed is the one to split, and
    // the buttons say what it allows.
    CheckSource();
    // CheckSource has just renewed the buttons. SBtnAll answers for both of them, as
    // UpdateSplitControls enables the two together.
    return form_.SBtnAll->isEnabled();
}

void SplitPanel::SplitParts(const std::vector<bool>& selection, QWidget* startedBy,
                            std::function<void(bool wasStarted)> then) {
    TracePoint(trace::SplitParts);
    // A second start is dropped without calling then, so splitFinished is not emitted for it.
    if (run_->Running())
        return;
    SplitForm& f = form_;
    // The form is copied into the request, so what changes in the widgets afterwards does not
    // reach the job.
    SplitRequest request;
    request.sourcePath = f.SSrcTxt->text().toStdString();
    request.pattern = f.SDstTxt->text().toStdString();
    request.sizes = model_->Plan().Sizes();
    request.sourceSize = state_.SplitSourceSize;
    request.verify = f.SVerChk->isChecked();
    request.overwrite = f.SOvwChk->isChecked();
    request.sha256 = f.SShaChk->isChecked();
    request.selection = selection;
    // Recovery data protects a whole set: Split All writes it.
    if (startedBy == f.SBtnAll)
        request.recovery = ChosenRecovery();
    // Shared, not copied: a plan of a million parts is megabytes, and every
    // copy of it would be made on the window's thread.
    auto job = std::make_shared<const SplitJob>(PrepareSplit(std::move(request)));

    // Shared between the callbacks: work fills it in, and tell reads it once the work is over.
    auto report = std::make_shared<SplitReport>();
    RunJob run;
    // Holds the job and the report but neither the panel nor a widget; keep it so, as the work
    // must not depend on the window.
    run.work = [job, report](zendril::Host& host) {
        *report = SplitEngine(host).SplitParts(*job);
        return static_cast<int>(report->outcome);
    };
    // A source found unusable at the start: the size label says why, before
    // the message does.
    auto unusable = std::make_shared<bool>(false);
    run.tell = [this, report, unusable] {
        // Just a run that never started can put its problem on the size label; other outcomes
        // leave the label and sizeValid_ alone.
        if (report->outcome == SplitOutcome::NotStarted && report->errors.untold) {
            if (const std::optional<QString> label = SourceLabel(*report->errors.untold)) {
                form_.SSzeVal->setText(*label);
                sizeValid_ = false;
                *unusable = true;
            }
        }
        for (const RunMessage& message : EndMessages(*report))
            ShowMessageDialog(message.text, message.type, buttons::OK);
    };
    run.then = [this, unusable, then = std::move(then)](bool wasStarted) {
        // A run that never began leaves the controls as they were, but the
        // size label's news (if any) decides them as a source change would.
        if (!wasStarted && *unusable)
            UpdateSplitControls();
        // The text was hidden for the run, and can be shown again now if the plan is still
        // complete.
        ShowRecoverySize();
        if (then)
            then(wasStarted);
    };
    // Once started, Running() is true and this call hides the recovery text to make way for the
    // status line. If the start is refused the text stays.
    if (run_->Start(std::move(run), startedBy))
        ShowRecoverySize();
}

void SplitPanel::SelectNextAfterRun(bool rowsWereChecked, const std::vector<bool>& selection) {
    if (!rowsWereChecked) {
        // One part at a time: on to the next part still to be written.
        const int rows = static_cast<int>(model_->Rows());
        // The search begins at the highlighted row itself, or at the top when there is none.
        const int start = std::max(HighlightedRow(), 0);
        int found = -1;
        for (int k = 0; k < rows; ++k) {
            // Wraps round the end: with four rows and a start of 2 the order is 2, 3, 0, 1. An
            // empty plan does not enter the loop, so there is no division by zero.
            const int row = (start + k) % rows;
            if (!model_->Finished(row)) {
                found = row;
                break;
            }
        }
        // When every part is finished, found is still -1 and the highlight is cleared.
        Highlight(found);
        return;
    }
    // Rows that were left out of this run and are not finished become the next checked ones. If
    // there are none the highlight stays where it is.
    const int64_t firstChecked = model_->CheckUnselectedUnfinished(selection);
    if (firstChecked >= 0)
        Highlight(static_cast<int>(firstChecked));
}

void SplitPanel::SBtnPaRClick() {
    TracePoint(trace::SBtnPaRClick);
    // The controller decides what the click means at this moment; the panel changes no state of
    // its own.
    run_->PauseClick();
}

void SplitPanel::SBtnCncClick() {
    // The panel does not tidy up here; what follows the end of a run is done in the callbacks set
    // by SplitParts.
    run_->CancelClick();
}

}  // namespace zendril
