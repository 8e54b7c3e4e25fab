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

#include "core/engine/merge_engine.h"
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

QString Q(const std::string& text) {
    return QString::fromStdString(text);
}

std::string S(const QString& text) {
    return text.toStdString();
}

// Narrowest widths of the Ext., Size and Status columns.
constexpr std::array<int, 3> kMinimumWidths = {50, 150, 110};

bool IsEnter(const QKeyEvent* event) {
    return event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
}

}  // namespace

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
         {form_.MBtnAll, form_.MSrcLbl, form_.MSrcTxt, form_.MSrcBrw, form_.MDstLbl, form_.MDstTxt,
          form_.MDstBrw, form_.MSzeLbl, form_.MSzeVal},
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

    connect(form_.MSrcTxt, &QLineEdit::textChanged, this, &MergePanel::MSrcTxtChange);
    connect(form_.MDstTxt, &QLineEdit::textChanged, this, &MergePanel::MDstTxtChange);
    connect(form_.MSrcBrw, &QPushButton::clicked, this, &MergePanel::MSrcBrwClick);
    connect(form_.MDstBrw, &QPushButton::clicked, this, &MergePanel::MDstBrwClick);
    connect(form_.MBtnAll, &QPushButton::clicked, this, &MergePanel::MBtnAllClick);
    connect(form_.MBtnPaR, &QPushButton::clicked, this, &MergePanel::MBtnPaRClick);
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
        form_.MDstTxt->setText(Q(FolderOf(S(form_.MDstTxt->text())) + name));
    } else {
        form_.MDstTxt->setText(Q(RemoveExtension(source)));
        destinationChosen_ = false;
    }

    TracePoint(trace::ReadMergeHeader);
    ShowMergeSource(ReadMergeSource(source));
}

void MergePanel::ShowMergeSource(const MergeSource& read) {
    rebuildable_ = FirstPartRebuildable(read);
    form_.MSzeVal->setText(Q(rebuildable_ ? OwnText(own::FirstPartRebuildableLabel) : read.label));
    valid_ = read.valid;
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
    destinationChosen_ = true;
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
        if (!base.empty() && base.back() == '#')
            base.pop_back();
        // Rows come with empty cells; their sizes are looked up as they show.
        model_->SetRows(base, state_.MergePartCount);
    } else {
        model_->SetRows(std::string(), 0);
    }
    // A lost first part that the recovery files can rebuild: Merge All
    // rebuilds it, then the rows show.
    const bool ready = (valid_ || rebuildable_) && !form_.MDstTxt->text().isEmpty();
    for (QWidget* control : std::initializer_list<QWidget*>{form_.MPrgrss, form_.MTimRmn,
                                                            form_.MTimElp, form_.MBtnAll})
        control->setEnabled(ready);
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

void MergePanel::MergeParts() {
    TracePoint(trace::MergeParts);
    if (run_->Running())
        return;
    MergeRequest request;
    request.sourceText = S(form_.MSrcTxt->text());
    request.destination = S(form_.MDstTxt->text());
    request.rebuildLostFirstPart = true;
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
        if (prepared.refusal)
            return;
    }
    MergeJob job = std::move(prepared.job);
    auto report = std::make_shared<MergeReport>();
    RunJob run;
    run.work = [job, report](zendril::Host& host) {
        *report = MergeEngine(host).MergeParts(job);
        return static_cast<int>(report->outcome);
    };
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

void MergePanel::MElpTimTimer() {
    run_->ElapsedTick();
}

void MergePanel::ShowRebuiltFirstPart() {
    if (valid_ || !rebuildable_)
        return;
    // The engine rebuilt the first part before it started: its header gives
    // the rows, before their statuses come. Merge All stays as the run
    // controller keeps it.
    const MergeSource read = ReadMergeSource(S(form_.MSrcTxt->text()));
    if (!read.valid)
        return;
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
