#include "app/main_window.h"

#include <QAbstractButton>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QDragEnterEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QFrame>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QMouseEvent>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <QUrl>
#include <algorithm>

#include "core/format/part_name.h"
#include "core/fs/file.h"
#include "core/text/trace.h"
#include "core/text/trace_ids.h"
#include "core/text/version.h"
#include "ui/accessibility.h"
#include "ui/control_rules.h"
#include "ui/dialogs.h"
#include "ui/focus.h"
#include "ui/program_font.h"
#include "ui/settings_keys.h"

namespace zendril {
namespace {

// The first local file among the dropped names; empty when there is none.
QString FirstLocalFile(const QMimeData* data) {
    if (!data || !data->hasUrls())
        return {};
    for (const QUrl& url : data->urls())
        if (url.isLocalFile())
            return url.toLocalFile();
    return {};
}

}  // namespace

TZendril2MainForm::TZendril2MainForm(QWidget* parent) : QWidget(parent) {
    TracePoint(trace::MainWindowConstructor);
    setObjectName(QStringLiteral("Zendril2MainForm"));
    setWindowTitle(QStringLiteral(ZENDRIL_NAME_AND_VERSION));
    arguments_ = QCoreApplication::arguments().mid(1);
    links_ = ReadLinkSettings();

    // The window's face is also its dialogs'.
    UseProgramFont();
    // This window was made before the application font changed, and a font
    // change reaches existing widgets only once the event loop runs.
    setFont(ProgramFont());
    InstallAccessibility();

    BuildMainForm(this, form_);
    // Its controls answer keys the desktop's way, as the editor's do.
    ApplyControlRules(this);
    setMinimumSize(500, 490);
    if (QScreen* screen = this->screen()) {
        QRect frame = frameGeometry();
        frame.moveCenter(screen->availableGeometry().center());
        move(frame.topLeft());
    }
    // Where the user left the window, before it is first shown: a stored
    // place that is no rectangle, is below the minimum size or does not lie
    // whole on a screen that is there now (another monitor, another
    // resolution) leaves the window centred.
    const QVariant kept = settings::Open().value(settings::WindowPlace.Name());
    if (kept.typeId() == QMetaType::QRect) {
        const QRect place = kept.toRect();
        const QSize least = minimumSize();
        const bool onScreen =
            std::any_of(QGuiApplication::screens().cbegin(), QGuiApplication::screens().cend(),
                        [&](const QScreen* s) { return s->availableGeometry().contains(place); });
        if (onScreen && place.width() >= least.width() && place.height() >= least.height())
            setGeometry(place);
    }

    connect(form_.SpltBtn, &QPushButton::clicked, this, &TZendril2MainForm::SpltBtnClick);
    connect(form_.MergBtn, &QPushButton::clicked, this, &TZendril2MainForm::MergBtnClick);
    connect(form_.BackBtn, &QPushButton::clicked, this, &TZendril2MainForm::BackBtnClick);

    SetMessageDialogOwner(form_.MainPanel);
    Loaded();
    FormCreate();
    WireRooms(*this, rooms_);
}

TZendril2MainForm::~TZendril2MainForm() {
    // The split plan is freed by its owner among the children.
    TracePoint(trace::FormDestroy);
}

void TZendril2MainForm::FormCreate() {
    TracePoint(trace::FormCreate);
    // The state starts zeroed (its initialisers); the plan starts empty with
    // its owner, the split panel.
    setAcceptDrops(true);
}

void TZendril2MainForm::Loaded() {
    TracePoint(trace::Loaded);
    QFont nameFont = form_.NameLbl->font();
    nameFont.setPointSize(14);
    nameFont.setBold(true);
    form_.NameLbl->setFont(nameFont);
    // The links and the start panel's layout are the start panel's.
}

bool TZendril2MainForm::OperationRunning() const {
    TracePoint(trace::OperationRunning);
    return operation_.Running();
}

bool TZendril2MainForm::ModeSwitchEnabled() const {
    return form_.BackBtn->isEnabled();
}

void TZendril2MainForm::SetModeSwitchEnabled(bool enabled) {
    form_.BackBtn->setEnabled(enabled);
}

void TZendril2MainForm::SetCommandLine(const QStringList& arguments) {
    TracePoint(trace::SetCommandLine);
    arguments_ = arguments;
}

void TZendril2MainForm::SpltBtnClick() {
    TracePoint(trace::SpltBtnClick);
    form_.MainPanel->hide();
    form_.MergePanel->hide();
    form_.MergBtn->hide();
    form_.SpltBtn->hide();
    form_.SplitPanel->show();
    form_.BackBtn->show();
    FocusPanel(form_.SplitPanel);
}

void TZendril2MainForm::MergBtnClick() {
    TracePoint(trace::MergBtnClick);
    form_.MainPanel->hide();
    form_.SplitPanel->hide();
    form_.MergBtn->hide();
    form_.SpltBtn->hide();
    form_.MergePanel->show();
    form_.BackBtn->show();
    FocusPanel(form_.MergePanel);
}

void TZendril2MainForm::BackBtnClick() {
    TracePoint(trace::BackBtnClick);
    form_.SplitPanel->hide();
    form_.MergePanel->hide();
    form_.BackBtn->hide();
    form_.MainPanel->show();
    form_.MergBtn->show();
    form_.SpltBtn->show();
    FocusPanel(form_.MainPanel);
}

void TZendril2MainForm::FocusPanel(QWidget* panel) {
    TracePoint(trace::FocusPanel);
    // The button that switched is hidden now, and Qt would hand its focus on
    // along the tab order, to the header's link; the user came for the panel.
    if (QWidget* first = NextTabStop(panel))
        first->setFocus(Qt::OtherFocusReason);
}

void TZendril2MainForm::OpenFileByType(const QString& path) {
    TracePoint(trace::OpenFileByType);
    const std::string name = path.toStdString();
    if (IsPartFileName(name)) {
        MergBtnClick();
        form_.MSrcTxt->setText(QString::fromStdString(ReplaceExtension(name, ".ZDP")));
    } else {
        SpltBtnClick();
        form_.SSrcTxt->setText(path);
    }
}

bool TZendril2MainForm::AcceptsDrag(const QMimeData* data) const {
    TracePoint(trace::AcceptsDrag);
    // A running split or merge reads the panel's boxes: a drop must not
    // switch the mode or rewrite them under it.
    return !OperationRunning() && !FirstLocalFile(data).isEmpty();
}

void TZendril2MainForm::DropFileTargetDrop(const QMimeData* data) {
    TracePoint(trace::DropFileTargetDrop);
    if (OperationRunning())
        return;
    const QString file = FirstLocalFile(data);
    if (file.isEmpty() || !FileExists(file.toStdString()))
        return;
    OpenFileByType(file);
}

void TZendril2MainForm::dragEnterEvent(QDragEnterEvent* event) {
    TracePoint(trace::DragEnter);
    if ((event->possibleActions() & Qt::CopyAction) && AcceptsDrag(event->mimeData())) {
        event->setDropAction(Qt::CopyAction);
        event->accept();
    } else {
        event->ignore();
    }
}

void TZendril2MainForm::dragMoveEvent(QDragMoveEvent* event) {
    TracePoint(trace::DragMove);
    if ((event->possibleActions() & Qt::CopyAction) && AcceptsDrag(event->mimeData())) {
        event->setDropAction(Qt::CopyAction);
        event->accept();
    } else {
        event->ignore();
    }
}

void TZendril2MainForm::dropEvent(QDropEvent* event) {
    TracePoint(trace::DropEvent);
    if (!(event->possibleActions() & Qt::CopyAction)) {
        event->ignore();
        return;
    }
    event->setDropAction(Qt::CopyAction);
    event->accept();
    DropFileTargetDrop(event->mimeData());
}

void TZendril2MainForm::changeEvent(QEvent* event) {
    TracePoint(trace::ChangeEvent);
    QWidget::changeEvent(event);
    if (event->type() == QEvent::ActivationChange && isActiveWindow())
        FormActivate();
}

void TZendril2MainForm::showEvent(QShowEvent* event) {
    TracePoint(trace::ShowEvent);
    QWidget::showEvent(event);
    // Without a window manager, or with focus-stealing prevention, a new
    // window may never be activated; the start-up work must not wait for it.
    if (!activated_)
        QTimer::singleShot(0, this, &TZendril2MainForm::FormActivate);
}

bool TZendril2MainForm::RunCommandLineVerb(const QString& verb) {
    TracePoint(trace::RunCommandLine);
    // Each verb's action runs with the window disabled; the program ends
    // once every one has finished (one may wait for an elevated copy).
    verbPending_ = true;
    const bool ran = rooms_.RunVerbs(
        verb, [this] { setEnabled(false); },
        [this] {
            verbPending_ = false;
            QMetaObject::invokeMethod(qApp, &QCoreApplication::quit, Qt::QueuedConnection);
        });
    if (!ran)
        verbPending_ = false;
    return ran;
}

void TZendril2MainForm::FormActivate() {
    TracePoint(trace::FormActivate);
    if (activated_)
        return;
    activated_ = true;

    const QString first = arguments_.value(0);
    RunCommandLineVerb(first.toLower());
    // A verb still waiting keeps the window disabled until the program ends.
    if (!verbPending_)
        setEnabled(true);
    // Anything that is neither a verb nor an existing file is ignored.
    if (!first.isEmpty() && FileExists(first.toStdString()))
        OpenFileByType(QFileInfo(first).absoluteFilePath());
    ReadSettings();
    rooms_.RunFirstActivation();
}

void TZendril2MainForm::ReadSettings() {
    TracePoint(trace::ReadSettings);
    rooms_.ReadSettings();
}

void TZendril2MainForm::SaveSettings() {
    TracePoint(trace::SaveSettings);
    rooms_.SaveSettings();
    settings::Open().setValue(settings::WindowPlace.Name(), geometry());
}

void TZendril2MainForm::FormClose() {
    TracePoint(trace::FormClose);
    SaveSettings();
}

void TZendril2MainForm::closeEvent(QCloseEvent* event) {
    TracePoint(trace::CloseEvent);
    if (!closed_) {
        if (!rooms_.MayClose()) {
            event->ignore();
            return;
        }
        closed_ = true;
        emit closing();
        rooms_.RunClosing();
        FormClose();
    }
    event->accept();
}

}  // namespace zendril
