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
#include <QMouseEvent>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QTreeWidget>

#include "core/engine/split_engine.h"
#include "core/format/header.h"
#include "core/format/part_name.h"
#include "core/fs/file.h"
#include "core/plan/part_size.h"
#include "core/plan/plan_actions.h"
#include "core/text/format.h"
#include "core/text/messages.h"
#include "core/text/trace.h"
#include "core/text/trace_ids.h"
#include "forms/split_form.h"
#include "ui/dialogs.h"
#include "ui/engine_host.h"
#include "ui/focus.h"
#include "ui/panel_doors.h"
#include "ui/run_controller.h"

namespace zendril {

namespace {

// Kept with a row's Status text: the part is Done or Already Exists.
constexpr int kFinishedRole = Qt::UserRole + 1;

QString Text(int index) {
    return QString::fromStdString(MessageText(index));
}
QString Q(const std::string& text) {
    return QString::fromStdString(text);
}

bool IsEnter(QEvent* event) {
    if (event->type() != QEvent::KeyPress)
        return false;
    const int key = static_cast<QKeyEvent*>(event)->key();
    return key == Qt::Key_Return || key == Qt::Key_Enter;
}

// The least width of each column of the part list: Ext., Size, Status.
constexpr int kMinColumnWidth[3] = {75, 150, 110};

// Collects what the plan actions do, for the list and the dialogs.
class PanelSink : public PlanSink {
  public:
    void RowAdded(const std::string& text, int64_t size) override {
        TracePoint(trace::AddPlannedPart);
        rows.emplace_back(Q(text), size);
    }
    void Refused(const std::string& message) override {
        ShowMessageDialog(message, DialogType::Error, buttons::OK);
    }
    std::vector<std::pair<QString, int64_t>> rows;
};

}  // namespace

SplitPanel::SplitPanel(SplitForm& form, const PanelDoors& doors, QObject* parent)
    : QObject(parent), form_(form), dialogOwner_(doors.dialogOwner) {
    SplitForm& f = form_;
    run_ = new RunController(
        {f.SBtnPaR, f.SBtnCnc, f.SElpTim, f.STimElp, f.STimRmn, f.SPrgrss, RunDisabledControls()},
        doors, this);
    run_->setObjectName(QStringLiteral("SplitRun"));
    connect(f.SSrcTxt, &QLineEdit::textChanged, this, &SplitPanel::SSrcTxtChange);
    connect(f.SSrcBrw, &QPushButton::clicked, this, &SplitPanel::SSrcBrwClick);
    connect(f.SDstTxt, &QLineEdit::textChanged, this, &SplitPanel::SDstTxtChange);
    connect(f.SDstBrw, &QPushButton::clicked, this, &SplitPanel::SDstBrwClick);
    connect(f.SVerChk, &QCheckBox::clicked, this, &SplitPanel::SVerChkClick);
    connect(f.SPrtAdd, &QPushButton::clicked, this, &SplitPanel::SPrtAddClick);
    connect(f.SPrtAdA, &QPushButton::clicked, this, &SplitPanel::SPrtAdAClick);
    connect(f.SPrtDel, &QAbstractButton::clicked, this, &SplitPanel::SPrtDelClick);
    connect(f.SPrtMUp, &QAbstractButton::clicked, this, &SplitPanel::SPrtMUpClick);
    connect(f.SPrtMDn, &QAbstractButton::clicked, this, &SplitPanel::SPrtMDnClick);
    connect(f.SPrtLst->header(), &QHeaderView::sectionClicked, this,
            &SplitPanel::SPrtLstColumnClick);
    // The header knows one least width for all columns; Size and Status need
    // more to stay readable.
    connect(f.SPrtLst->header(), &QHeaderView::sectionResized, this,
            [this](int column, int, int width) {
                if (column >= 0 && column < 3 && width < kMinColumnWidth[column])
                    form_.SPrtLst->setColumnWidth(column, kMinColumnWidth[column]);
            });
    f.SPrtLst->header()->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(f.SPrtLst->header(), &QHeaderView::customContextMenuRequested, this,
            [this](const QPoint& pos) {
                const int column = form_.SPrtLst->header()->logicalIndexAt(pos);
                if (column >= 0)
                    SPrtLstColumnRightClick(column);
            });
    connect(f.SBtnAll, &QPushButton::clicked, this, &SplitPanel::SBtnAllClick);
    connect(f.SBtnSel, &QPushButton::clicked, this, &SplitPanel::SBtnSelClick);
    connect(f.SBtnPaR, &QPushButton::clicked, this, &SplitPanel::SBtnPaRClick);
    connect(f.SBtnCnc, &QPushButton::clicked, this, &SplitPanel::SBtnCncClick);
    connect(f.SElpTim, &QTimer::timeout, this, &SplitPanel::SElpTimTimer);

    f.SSrcTxt->installEventFilter(this);
    f.SDstTxt->installEventFilter(this);
    f.SPrtCmb->installEventFilter(this);
    sizeEdit_ = f.SPrtCmb->lineEdit();
    if (sizeEdit_)
        sizeEdit_->installEventFilter(this);
    f.SPrtSav->installEventFilter(this);
    f.SPrtLst->installEventFilter(this);

    EngineHost* host = &run_->Host();
    connect(host, &EngineHost::rowStatusChanged, this, [this](qint64 row, PartStatus status) {
        if (row < form_.SPrtLst->topLevelItemCount()) {
            QTreeWidgetItem* item = form_.SPrtLst->topLevelItem(static_cast<int>(row));
            item->setText(2, QString::fromStdString(PartStatusText(status)));
            item->setData(2, kFinishedRole, status.Finished());
        }
    });
    connect(host, &EngineHost::sourceUnusable, this, [this](int index) {
        // The size label says why; the controls follow when the run is over.
        form_.SSzeVal->setText(Text(index));
        sizeValid_ = false;
        pendingUnusable_ = index;
    });
    connect(run_, &RunController::finished, this,
            [this](int, bool wasStarted) { RunFinished(wasStarted); });

    SPrtLstResize();
}

SplitPanel::~SplitPanel() = default;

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
        !qobject_cast<QLabel*>(watched) && !qobject_cast<QTreeWidget*>(watched))
        return QObject::eventFilter(watched, event);
    SplitForm& f = form_;
    if (watched == f.SSrcTxt && IsEnter(event))
        return SSrcTxtKeyPress(static_cast<QKeyEvent*>(event));
    if (watched == f.SDstTxt) {
        if (IsEnter(event))
            return SDstTxtKeyPress(static_cast<QKeyEvent*>(event));
        if (LeavesForAnotherControl(event))
            SDstTxtExit();
    }
    if ((watched == f.SPrtCmb || watched == sizeEdit_) && IsEnter(event))
        return SPrtCmbKeyPress(static_cast<QKeyEvent*>(event));
    // A filter sees the clicks of a disabled label too: they are not clicks.
    if (watched == f.SPrtSav && f.SPrtSav->isEnabled() &&
        event->type() == QEvent::MouseButtonRelease &&
        static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
        SPrtSavClick();
        return true;
    }
    if (watched == f.SPrtLst && event->type() == QEvent::Resize) {
        const bool handled = QObject::eventFilter(watched, event);
        QTimer::singleShot(0, this, &SplitPanel::SPrtLstResize);
        return handled;
    }
    return QObject::eventFilter(watched, event);
}

// ---- marks and small helpers ------------------------------------------------

int SplitPanel::HighlightedRow() const {
    const QList<QTreeWidgetItem*> selected = form_.SPrtLst->selectedItems();
    return selected.isEmpty() ? -1 : form_.SPrtLst->indexOfTopLevelItem(selected.first());
}

void SplitPanel::Highlight(int row) {
    QTreeWidget* list = form_.SPrtLst;
    if (row < 0 || row >= list->topLevelItemCount()) {
        list->clearSelection();
        list->setCurrentItem(nullptr);
        return;
    }
    list->setCurrentItem(list->topLevelItem(row));
    list->topLevelItem(row)->setSelected(true);
}

bool SplitPanel::RowChecked(int row) const {
    return form_.SPrtLst->topLevelItem(row)->checkState(0) == Qt::Checked;
}

void SplitPanel::SetRowChecked(int row, bool checked) {
    form_.SPrtLst->topLevelItem(row)->setCheckState(0, checked ? Qt::Checked : Qt::Unchecked);
}

int64_t SplitPanel::CheckByteCount() const {
    return zendril::CheckByteCount(form_.SVerChk->isChecked(), state_.SplitSourceSize, plan_);
}

int64_t SplitPanel::RemainingSize() const {
    return zendril::RemainingSize(form_.SVerChk->isChecked(), state_.SplitSourceSize, plan_);
}

QString SplitPanel::RemainingEntryText() const {
    const QComboBox* sizes = form_.SPrtCmb;
    return sizes->itemText(sizes->count() - 1);
}

// ---- source and destination -------------------------------------------------

void SplitPanel::SSrcTxtChange() {
    TracePoint(trace::SSrcTxtChange);
    SplitForm& f = form_;
    const QString source = f.SSrcTxt->text();
    if (source.isEmpty()) {
        f.SSzeVal->setText(Text(msg::FileNotFound));
        sizeValid_ = false;
        UpdateSplitControls();
        return;
    }
    const std::string path = source.toStdString();
    if (destinationChosen_) {
        // Keeps the folder the user chose.
        const std::string folder = FolderOf(f.SDstTxt->text().toStdString());
        f.SDstTxt->setText(Q(folder + FileNameOf(path) + ".ZDP#"));
    } else {
        f.SDstTxt->setText(source + QStringLiteral(".ZDP#"));
        destinationChosen_ = false;
    }
    if (FileExists(path)) {
        state_.SplitSourceSize = FileSize64(path);
        if (state_.SplitSourceSize > 0) {
            sizeValid_ = true;
            RefreshSplitSizes();
        } else {
            f.SSzeVal->setText(Text(msg::AccessDenied));
            sizeValid_ = false;
        }
    } else {
        f.SSzeVal->setText(Text(msg::FileNotFound));
        sizeValid_ = false;
    }
    UpdateSplitControls();
}

bool SplitPanel::SSrcTxtKeyPress(QKeyEvent*) {
    TracePoint(trace::SSrcTxtKeyPress);
    SSrcBrwClick();
    return true;
}

void SplitPanel::SSrcBrwClick() {
    TracePoint(trace::SSrcBrwClick);
    FileDialogRequest request = form_.SSrcDlg;
    request.startPath = form_.SSrcTxt->text();
    const QString chosen = FileDialogs::Run(dialogOwner_, request);
    if (!chosen.isEmpty())
        form_.SSrcTxt->setText(chosen);
}

void SplitPanel::SDstTxtChange() {
    TracePoint(trace::SDstTxtChange);
    destinationChosen_ = true;
    UpdateSplitControls();
}

void SplitPanel::SDstTxtExit() {
    TracePoint(trace::SDstTxtExit);
    const QString text = form_.SDstTxt->text();
    if (text.isEmpty())
        return;
    const QString completed = Q(CompletePartPattern(text.toStdString()));
    if (completed == text)
        return;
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
    request.startPath = form_.SDstTxt->text();
    const QString chosen = FileDialogs::Run(dialogOwner_, request);
    if (chosen.isEmpty())
        return;
    form_.SDstTxt->setText(chosen);
    form_.SDstTxt->setText(Q(CompletePartPattern(form_.SDstTxt->text().toStdString())));
}

void SplitPanel::SVerChkClick() {
    TracePoint(trace::SVerChkClick);
    RefreshSplitSizes();
    UpdateSplitControls();
}

// ---- the plan -----------------------------------------------------------------

void SplitPanel::AddRows(const std::vector<std::pair<QString, int64_t>>& rows) {
    if (rows.empty())
        return;
    QTreeWidget* list = form_.SPrtLst;
    QList<QTreeWidgetItem*> items;
    items.reserve(static_cast<qsizetype>(rows.size()));
    int64_t index = list->topLevelItemCount();
    for (const auto& [text, size] : rows) {
        (void)size;
        auto* item = new QTreeWidgetItem({Q(PartCaption(index++)), text, QString()});
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
        item->setCheckState(0, Qt::Unchecked);
        items << item;
    }
    list->addTopLevelItems(items);
    RefreshSplitSizes();
    UpdateSplitControls();
}

void SplitPanel::AddPlannedPart(const QString& text, int64_t size) {
    PanelSink sink;
    zendril::AddPlannedPart(plan_, text.toStdString(), size, sink);
    AddRows(sink.rows);
}

void SplitPanel::SPrtAddClick() {
    TracePoint(trace::SPrtAddClick);
    const QComboBox* sizes = form_.SPrtCmb;
    const bool remainingChosen =
        sizes->currentIndex() == sizes->count() - 1 && sizes->currentText() == RemainingEntryText();
    PanelSink sink;
    AddPart(
        plan_,
        {form_.SVerChk->isChecked(), state_.SplitSourceSize, RemainingEntryText().toStdString()},
        sizes->currentText().toStdString(), remainingChosen, sink);
    AddRows(sink.rows);
}

bool SplitPanel::SPrtCmbKeyPress(QKeyEvent*) {
    TracePoint(trace::SPrtCmbKeyPress);
    SPrtAddClick();
    if (form_.SPrtCmb->lineEdit())
        form_.SPrtCmb->lineEdit()->selectAll();
    return true;
}

void SplitPanel::SPrtAdAClick() {
    TracePoint(trace::SPrtAdAClick);
    PanelSink sink;
    AddAllParts(
        plan_,
        {form_.SVerChk->isChecked(), state_.SplitSourceSize, RemainingEntryText().toStdString()},
        form_.SPrtCmb->currentText().toStdString(), sink);
    AddRows(sink.rows);
}

void SplitPanel::SPrtDelClick() {
    TracePoint(trace::SPrtDelClick);
    QTreeWidget* list = form_.SPrtLst;
    const int highlighted = HighlightedRow();
    const QTreeWidgetItem* const highlightedItem =
        highlighted >= 0 ? list->topLevelItem(highlighted) : nullptr;
    bool highlightRemoved = false;
    bool anyChecked = false;
    // Checked rows go from the top down, each with its node.
    PlanNode* node = plan_.PlanHead();
    for (int row = 0; row < list->topLevelItemCount();) {
        PlanNode* next = node ? node->next : nullptr;
        if (RowChecked(row)) {
            anyChecked = true;
            plan_.RemoveNode(node);
            QTreeWidgetItem* item = list->takeTopLevelItem(row);
            highlightRemoved = highlightRemoved || item == highlightedItem;
            delete item;
        } else {
            ++row;
        }
        node = next;
    }
    if (!anyChecked && highlighted >= 0) {
        plan_.RemovePlanNode(highlighted);
        delete list->takeTopLevelItem(highlighted);
        highlightRemoved = true;
    }
    // The list moves the selection to a neighbour of a removed selected row
    // by itself; the highlight belongs at the remembered place instead.
    if (highlightRemoved)
        Highlight(-1);
    for (int row = 0; row < list->topLevelItemCount(); ++row)
        list->topLevelItem(row)->setText(0, Q(PartCaption(row)));
    if (HighlightedRow() < 0 && highlighted >= 0 && list->topLevelItemCount() > 0)
        Highlight(std::min(highlighted, list->topLevelItemCount() - 1));
    if (!anyChecked && HighlightedRow() < 0) {
        list->clear();
        plan_.Clear();
    }
    RefreshSplitSizes();
    UpdateSplitControls();
}

void SplitPanel::SPrtMUpClick() {
    TracePoint(trace::SPrtMUpClick);
    const int row = HighlightedRow();
    if (row <= 0)
        return;
    QTreeWidget* list = form_.SPrtLst;
    QTreeWidgetItem* here = list->topLevelItem(row);
    QTreeWidgetItem* above = list->topLevelItem(row - 1);
    const QString size = here->text(1);
    here->setText(1, above->text(1));
    above->setText(1, size);
    here->setText(2, QString());
    above->setText(2, QString());
    plan_.MovePlanNodeUp(row);
    Highlight(row - 1);
}

void SplitPanel::SPrtMDnClick() {
    TracePoint(trace::SPrtMDnClick);
    const int row = HighlightedRow();
    QTreeWidget* list = form_.SPrtLst;
    if (row < 0 || row >= list->topLevelItemCount() - 1)
        return;
    QTreeWidgetItem* here = list->topLevelItem(row);
    QTreeWidgetItem* below = list->topLevelItem(row + 1);
    const QString size = here->text(1);
    here->setText(1, below->text(1));
    below->setText(1, size);
    here->setText(2, QString());
    below->setText(2, QString());
    plan_.MovePlanNodeDown(row);
    Highlight(row + 1);
}

void SplitPanel::SPrtSavClick() {
    TracePoint(trace::SPrtSavClick);
    QComboBox* sizes = form_.SPrtCmb;
    const QString text = sizes->currentText();
    const int remainingIndex = sizes->count() - 1;
    int found = -1;
    for (int i = 0; i < sizes->count(); ++i) {
        if (sizes->itemText(i).compare(text, Qt::CaseInsensitive) == 0) {
            found = i;
            break;
        }
    }
    if (found < 0) {
        sizes->insertItem(remainingIndex, text);
    } else if (found >= kPresetCount && found < remainingIndex) {
        sizes->removeItem(found);
    }
    // Inserting or removing an entry must not change what is typed.
    if (sizes->currentText() != text)
        sizes->setEditText(text);
}

void SplitPanel::SPrtLstColumnClick(int column) {
    TracePoint(trace::SPrtLstColumnClick);
    QTreeWidget* list = form_.SPrtLst;
    const int rows = list->topLevelItemCount();
    if (column == 0) {
        bool allChecked = true;
        for (int row = 0; row < rows; ++row) {
            if (!RowChecked(row)) {
                allChecked = false;
                SetRowChecked(row, true);
            }
        }
        if (allChecked) {
            for (int row = 0; row < rows; ++row) SetRowChecked(row, false);
        }
    } else if (column == 2) {
        bool anyChecked = false;
        for (int row = 0; row < rows; ++row) {
            if (RowChecked(row)) {
                anyChecked = true;
                list->topLevelItem(row)->setText(2, QString());
            }
        }
        if (!anyChecked) {
            const int highlighted = HighlightedRow();
            if (highlighted >= 0) {
                list->topLevelItem(highlighted)->setText(2, QString());
            } else {
                for (int row = 0; row < rows; ++row) list->topLevelItem(row)->setText(2, QString());
            }
        }
    }
}

void SplitPanel::SPrtLstColumnRightClick(int column) {
    TracePoint(trace::SPrtLstColumnRightClick);
    QTreeWidget* list = form_.SPrtLst;
    if (column == 0) {
        SPrtLstColumnClick(0);
    } else if (column == 2) {
        for (int row = 0; row < list->topLevelItemCount(); ++row)
            list->topLevelItem(row)->setText(2, QString());
    }
}

void SplitPanel::SPrtLstResize() {
    TracePoint(trace::SPrtLstResize);
    QTreeWidget* list = form_.SPrtLst;
    if (list->columnWidth(0) == 0)
        list->setColumnWidth(0, 75);
    if (list->columnWidth(2) == 0)
        list->setColumnWidth(2, 110);
    const int width = list->viewport()->width() - list->columnWidth(0) - list->columnWidth(2) - 2;
    list->setColumnWidth(1, std::max(width, kMinColumnWidth[1]));
}

void SplitPanel::RefreshSplitSizes() {
    TracePoint(trace::RefreshSplitSizes);
    SplitForm& f = form_;
    // Without a usable source the label keeps saying why.
    if (sizeValid_) {
        f.SSzeVal->setText(Q(FormatText("%s + %d Bytes", {FormatSize(true, state_.SplitSourceSize)},
                                        {kHeaderSizeV2 + CheckByteCount()})));
    }
    const QString remaining = Text(msg::Remaining);
    if (RemainingEntryText() != remaining)
        f.SPrtCmb->setItemText(f.SPrtCmb->count() - 1, remaining);
    f.SRmnVal->setText(Q(FormatSize(true, RemainingSize())));
}

void SplitPanel::UpdateSplitControls() {
    TracePoint(trace::UpdateSplitControls);
    SplitForm& f = form_;
    const bool valid = sizeValid_;
    for (QWidget* w : std::initializer_list<QWidget*>{f.SPrtLbl, f.SPrtCmb, f.SPrtSav, f.SPrtAdd,
                                                      f.SPrtAdA, f.SPrtLst, f.SRmnLbl, f.SRmnVal,
                                                      f.SPrtMUp, f.SPrtMDn, f.SPrtDel, f.SOvwChk})
        w->setEnabled(valid);
    const bool ready = valid && RemainingSize() == 0 && !f.SDstTxt->text().isEmpty();
    for (QWidget* w :
         std::initializer_list<QWidget*>{f.SPrgrss, f.STimRmn, f.STimElp, f.SBtnSel, f.SBtnAll})
        w->setEnabled(ready);
}

// ---- the run -------------------------------------------------------------------

QList<QWidget*> SplitPanel::RunDisabledControls() const {
    const SplitForm& f = form_;
    return {f.SBtnAll, f.SBtnSel, f.SSrcLbl, f.SSrcTxt, f.SSrcBrw, f.SDstLbl, f.SDstTxt, f.SDstBrw,
            f.SVerChk, f.SSzeLbl, f.SSzeVal, f.SPrtLbl, f.SPrtCmb, f.SPrtSav, f.SPrtAdd, f.SPrtAdA,
            f.SPrtMUp, f.SPrtMDn, f.SPrtDel, f.SRmnLbl, f.SRmnVal, f.SOvwChk};
}

void SplitPanel::SBtnAllClick() {
    TracePoint(trace::SBtnAllClick);
    const std::vector<bool> selection(static_cast<size_t>(plan_.Count()), true);
    afterSelected_ = false;
    SplitParts(selection, state_.SplitSourceSize + kHeaderSizeV2 + CheckByteCount());
}

void SplitPanel::SBtnSelClick() {
    TracePoint(trace::SBtnSelClick);
    QTreeWidget* list = form_.SPrtLst;
    const int rows = list->topLevelItemCount();
    std::vector<bool> selection(static_cast<size_t>(rows), false);
    int64_t total = 0;
    bool anyChecked = false;
    PlanNode* node = plan_.PlanHead();
    for (int row = 0; row < rows && node; ++row, node = node->next) {
        if (RowChecked(row)) {
            selection[static_cast<size_t>(row)] = true;
            total += node->size;
            anyChecked = true;
        }
    }
    if (!anyChecked) {
        const int highlighted = HighlightedRow();
        if (highlighted >= 0) {
            selection[static_cast<size_t>(highlighted)] = true;
            total = plan_.PlanNodeSize(highlighted);
        }
    }
    afterSelected_ = true;
    rowsWereChecked_ = anyChecked;
    selection_ = selection;
    if (total != 0) {
        SplitParts(selection, total);
    } else {
        SelectNextAfterRun(anyChecked, selection);
        emit splitFinished();
    }
}

void SplitPanel::SplitParts(const std::vector<bool>& selection, int64_t total) {
    TracePoint(trace::SplitParts);
    if (run_->Running())
        return;
    SplitForm& f = form_;
    SplitJob job;
    job.sourcePath = f.SSrcTxt->text().toStdString();
    job.pattern = f.SDstTxt->text().toStdString();
    job.sizes = plan_.Sizes();
    job.sourceSize = state_.SplitSourceSize;
    job.verify = f.SVerChk->isChecked();
    job.overwrite = f.SOvwChk->isChecked();
    job.selection = selection;
    job.total = total;

    pendingUnusable_ = -1;
    run_->Start([job](zendril::Host& host) {
        SplitEngine engine(host);
        return static_cast<int>(engine.SplitParts(job));
    });
}

void SplitPanel::RunFinished(bool wasStarted) {
    // A run that never began leaves the controls as they were, but the size
    // label's news (if any) decides them as a source change would.
    if (!wasStarted && pendingUnusable_ >= 0)
        UpdateSplitControls();
    if (afterSelected_)
        SelectNextAfterRun(rowsWereChecked_, selection_);
    afterSelected_ = false;
    emit splitFinished();
}

void SplitPanel::SelectNextAfterRun(bool rowsWereChecked, const std::vector<bool>& selection) {
    QTreeWidget* list = form_.SPrtLst;
    const int rows = list->topLevelItemCount();
    auto finished = [&](int row) {
        const QTreeWidgetItem* item = list->topLevelItem(row);
        return !item->text(2).isEmpty() && item->data(2, kFinishedRole).toBool();
    };
    if (!rowsWereChecked) {
        // One part at a time: on to the next part still to be written.
        const int start = std::max(HighlightedRow(), 0);
        int found = -1;
        for (int k = 0; k < rows; ++k) {
            const int row = (start + k) % rows;
            if (!finished(row)) {
                found = row;
                break;
            }
        }
        Highlight(found);
        return;
    }
    for (int row = 0; row < rows; ++row) {
        const bool selected =
            static_cast<size_t>(row) < selection.size() && selection[static_cast<size_t>(row)];
        SetRowChecked(row, !selected);
    }
    int firstChecked = -1;
    for (int row = 0; row < rows; ++row) {
        if (finished(row))
            SetRowChecked(row, false);
        if (firstChecked < 0 && RowChecked(row))
            firstChecked = row;
    }
    if (firstChecked >= 0)
        Highlight(firstChecked);
}

void SplitPanel::SBtnPaRClick() {
    TracePoint(trace::SBtnPaRClick);
    run_->PauseClick();
}

void SplitPanel::SBtnCncClick() {
    run_->CancelClick();
}

void SplitPanel::SElpTimTimer() {
    TracePoint(trace::SElpTimTimer);
    run_->ElapsedTick();
}

}  // namespace zendril
