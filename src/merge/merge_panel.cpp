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

#include "ui/dialogs.h"
#include "ui/focus.h"
#include "ui/engine_host.h"
#include "app/main_window.h"
#include "core/engine/merge_engine.h"
#include "core/format/part_name.h"
#include "core/format/part_set.h"
#include "core/text/format.h"
#include "core/text/messages.h"
#include "core/text/trace.h"
#include "core/text/trace_ids.h"
#include "forms/main_form.h"
#include "merge/merge_part_model.h"

namespace zendril {

namespace {

QString Q(const std::string& text) {
    return QString::fromStdString(text);
}

std::string S(const QString& text) {
    return text.toStdString();
}

// Narrowest widths of the Ext., Size and Status columns.
constexpr int kMinimumWidths[3] = {50, 150, 110};

bool IsEnter(const QKeyEvent* event) {
    return event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
}

}  // namespace

MergePanel::MergePanel(TZendril2MainForm* window)
    : QObject(window),
      window_(window),
      form_(window->Form()),
      state_(window->State()),
      model_(new MergePartModel(this)),
      host_(new EngineHost(this)) {
    TracePoint(trace::MergePanelCreate);
    // The form's column captions (perhaps translated) and widths carry over
    // to the panel's own model.
    if (QAbstractItemModel* designed = form_.MPrtLst->model()) {
        QStringList captions;
        for (int c = 0; c < designed->columnCount(); ++c)
            captions << designed->headerData(c, Qt::Horizontal).toString();
        if (captions.size() == 3)
            model_->SetHeaderTexts(captions);
    }
    const int widths[3] = {form_.MPrtLst->columnWidth(0), form_.MPrtLst->columnWidth(1),
                           form_.MPrtLst->columnWidth(2)};
    form_.MPrtLst->setModel(model_);
    for (int c = 0; c < 3; ++c) form_.MPrtLst->setColumnWidth(c, widths[c]);

    host_->SetMissingPartDialog(window, form_.MPrtDlg);

    connect(form_.MSrcTxt, &QLineEdit::textChanged, this, &MergePanel::MSrcTxtChange);
    connect(form_.MDstTxt, &QLineEdit::textChanged, this, &MergePanel::MDstTxtChange);
    connect(form_.MSrcBrw, &QPushButton::clicked, this, &MergePanel::MSrcBrwClick);
    connect(form_.MDstBrw, &QPushButton::clicked, this, &MergePanel::MDstBrwClick);
    connect(form_.MBtnAll, &QPushButton::clicked, this, &MergePanel::MBtnAllClick);
    connect(form_.MBtnPaR, &QPushButton::clicked, this, &MergePanel::MBtnPaRClick);
    connect(form_.MBtnCnc, &QPushButton::clicked, this, [this] {
        SBtnCncClick(*host_);
        state_.CancelRequested = host_->CancelFlag();
    });
    connect(form_.MElpTim, &QTimer::timeout, this, &MergePanel::MElpTimTimer);

    QHeaderView* header = form_.MPrtLst->header();
    connect(header, &QHeaderView::sectionClicked, this, &MergePanel::MPrtLstColumnClick);
    header->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(header, &QHeaderView::customContextMenuRequested, this,
            [this, header](const QPoint& pos) {
                const int column = header->logicalIndexAt(pos);
                if (column >= 0)
                    MPrtLstColumnRightClick(column);
            });
    connect(header, &QHeaderView::sectionResized, this, [header](int column, int, int width) {
        if (column >= 0 && column < 3 && width > 0 && width < kMinimumWidths[column])
            header->resizeSection(column, kMinimumWidths[column]);
    });

    connect(host_, &EngineHost::rowStatusChanged, model_, [this](qint64 row, PartStatus status) {
        model_->SetStatus(row, QString::fromStdString(PartStatusText(status)));
    });
    connect(host_, &EngineHost::progressChanged, this, [this](int percent) {
        percent = std::clamp(percent, 0, 100);
        if (form_.MPrgrss->value() != percent)
            form_.MPrgrss->setValue(percent);
    });
    connect(host_, &EngineHost::alternativeFolderChosen, this, &MergePanel::RefreshMergePartSizes);
    connect(host_, &EngineHost::runStarted, this, &MergePanel::RunStarted);
    connect(host_, &EngineHost::runEnding, this, [this] { form_.MElpTim->stop(); });
    connect(host_, &EngineHost::pauseEntered, this, &MergePanel::PauseEntered);
    connect(host_, &EngineHost::finished, this, &MergePanel::RunFinished);
    // Closing the window ends a running merge cleanly: the engine sees the
    // cancel, open questions are declined, and its files are closed.
    connect(window, &TZendril2MainForm::closing, this, [this] {
        if (host_->Running())
            host_->CancelAndWait();
    });

    form_.MSrcTxt->installEventFilter(this);
    form_.MDstTxt->installEventFilter(this);
    listViewport_ = form_.MPrtLst->viewport();
    listViewport_->installEventFilter(this);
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
    } else if (watched == listViewport_ && type == QEvent::Resize) {
        // The viewport, not the list: its size is the client width.
        MPrtLstResize();
    }
    return QObject::eventFilter(watched, event);
}

void MergePanel::MSrcBrwClick() {
    TracePoint(trace::MSrcBrwClick);
    FileDialogRequest request = form_.MSrcDlg;
    request.startPath = form_.MSrcTxt->text();
    const QString chosen = FileDialogs::Run(window_, request);
    if (!chosen.isEmpty())
        form_.MSrcTxt->setText(Q(CompletePartPattern(S(chosen))));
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
    const QString completed = Q(CompletePartPattern(S(text)));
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
    const MergeSource read = ReadMergeSource(source);
    form_.MSzeVal->setText(Q(read.label));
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
    request.startPath = form_.MDstTxt->text();
    const QString chosen = FileDialogs::Run(window_, request);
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
    QTreeView* list = form_.MPrtLst;
    if (list->columnWidth(0) == 0)
        list->setColumnWidth(0, 50);
    if (list->columnWidth(2) == 0)
        list->setColumnWidth(2, 110);
    const int size = list->viewport()->width() - list->columnWidth(0) - list->columnWidth(2) - 2;
    list->setColumnWidth(1, std::max(size, kMinimumWidths[1]));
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
    const bool ready = valid_ && !form_.MDstTxt->text().isEmpty();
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

void MergePanel::MBtnAllClick() {
    TracePoint(trace::MBtnAllClick);
    MergeParts();
}

void MergePanel::MergeParts() {
    TracePoint(trace::MergeParts);
    if (host_->Running())
        return;
    MergeJob job;
    job.pattern = S(form_.MSrcTxt->text());
    job.destination = S(form_.MDstTxt->text());
    job.version = state_.MergeVersion;
    job.partCount = state_.MergePartCount;
    job.totalSize = state_.MergeTotalSize;
    // From the click on, drops and mode changes wait: the replace question
    // may already be open.
    state_.OperationRunning = true;
    form_.MBtnAll->setEnabled(false);
    host_->Start([job](zendril::Host& host) {
        MergeEngine engine(host);
        return static_cast<int>(engine.MergeParts(job));
    });
}

void MergePanel::RunStarted() {
    TracePoint(trace::MergeRunStarted);
    state_.MergePaused = false;
    state_.CancelRequested = false;
    state_.SecondsRemaining = 0;
    elapsed_ = 0;
    form_.MElpTim->start();
    form_.MBtnPaR->setEnabled(true);
    form_.MBtnCnc->setEnabled(true);
    SetIdleControlsEnabled(false);
}

void MergePanel::PauseEntered() {
    TracePoint(trace::MergePauseEntered);
    state_.MergePaused = true;
    form_.MElpTim->stop();
    form_.MBtnPaR->setText(Q(MessageText(msg::Resume)));
}

void MergePanel::MBtnPaRClick() {
    TracePoint(trace::MBtnPaRClick);
    if (host_->Paused()) {
        host_->SetPaused(false);
        state_.MergePaused = false;
        form_.MElpTim->start();
        form_.MBtnPaR->setText(Q(MessageText(msg::Pause)));
    } else {
        host_->SetPaused(true);
        state_.MergePaused = true;
        form_.MElpTim->stop();
        form_.MBtnPaR->setText(Q(MessageText(msg::Resume)));
    }
}

void MergePanel::MElpTimTimer() {
    TracePoint(trace::MElpTimTimer);
    ++elapsed_;
    state_.SecondsRemaining = host_->LatestSecondsRemaining();
    form_.MTimElp->setText(Q(FormatTime(elapsed_)));
    form_.MTimRmn->setText(Q(FormatTime(state_.SecondsRemaining.load())));
}

void MergePanel::RunFinished(int outcome) {
    TracePoint(trace::MergeRunFinished);
    if (static_cast<MergeOutcome>(outcome) == MergeOutcome::NotStarted) {
        // Declined or refused before anything was created: as it was.
        state_.OperationRunning = false;
        form_.MBtnAll->setEnabled(true);
        return;
    }
    EndMerge();
}

// A local clean-up routine, like EndSplit: not traced.
void MergePanel::EndMerge() {
    form_.MElpTim->stop();
    form_.MPrgrss->setValue(0);
    const QString zero = Q(FormatTime(0));
    form_.MTimRmn->setText(zero);
    form_.MTimElp->setText(zero);
    form_.MBtnPaR->setText(Q(MessageText(msg::Pause)));
    form_.MBtnPaR->setEnabled(false);
    form_.MBtnCnc->setEnabled(false);
    SetIdleControlsEnabled(true);
    state_.MergePaused = false;
    state_.OperationRunning = false;
}

void MergePanel::SetIdleControlsEnabled(bool enabled) {
    for (QWidget* control : std::initializer_list<QWidget*>{
             form_.MBtnAll, form_.BackBtn, form_.MSrcLbl, form_.MSrcTxt, form_.MSrcBrw,
             form_.MDstLbl, form_.MDstTxt, form_.MDstBrw, form_.MSzeLbl, form_.MSzeVal})
        control->setEnabled(enabled);
}

}  // namespace zendril
