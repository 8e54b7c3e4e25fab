#include "app/main_window.h"

#include <QAbstractButton>
#include <QCloseEvent>
#include <QComboBox>
#include <QCoreApplication>
#include <QDragEnterEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QFontDatabase>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QMouseEvent>
#include <QPushButton>
#include <QScreen>
#include <QSettings>
#include <QTimer>
#include <QUrl>

#include "ui/dialogs.h"
#include "core/format/part_name.h"
#include "core/fs/file.h"
#include "core/text/trace.h"
#include "core/text/trace_ids.h"

// --- Panel controllers: each panel adds its include here. ---
#include "merge/merge_panel.h"
#include "split/split_panel.h"
// -----------------------------------------------------------

namespace zendril {
namespace {

// Entries of SPrtCmb that are not saved sizes: five presets before them and
// the Remaining entry after them.
constexpr int kPresetCount = 5;
constexpr int kFixedEntryCount = kPresetCount + 1;

QSettings PartSizeSettings() {
    return QSettings(QStringLiteral("ravok"), QStringLiteral("Zendril2"));
}

QString ExtraPartSizeKey(int index) {
    return QStringLiteral("ExtraPartSize%1").arg(index);
}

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
    setWindowTitle(QStringLiteral("Zendril 2.2"));
    arguments_ = QCoreApplication::arguments().mid(1);
    links_ = ReadLinkSettings();

    QFont font = QFontDatabase::families().contains(QStringLiteral("Tahoma"))
                     ? QFont(QStringLiteral("Tahoma"))
                     : QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    font.setPixelSize(11);
    setFont(font);

    BuildMainForm(this, form_);
    form_.MNmeLbl->setText(links_.author);
    form_.SiteLbl->setText(DisplayAddress(links_.site));
    setMinimumSize(500, 490);
    if (QScreen* screen = this->screen()) {
        QRect frame = frameGeometry();
        frame.moveCenter(screen->availableGeometry().center());
        move(frame.topLeft());
    }

    connect(form_.SpltBtn, &QPushButton::clicked, this, &TZendril2MainForm::SpltBtnClick);
    connect(form_.MergBtn, &QPushButton::clicked, this, &TZendril2MainForm::MergBtnClick);
    connect(form_.BackBtn, &QPushButton::clicked, this, &TZendril2MainForm::BackBtnClick);
    connect(form_.MHlpBtn, &QPushButton::clicked, this, &TZendril2MainForm::MHlpBtnClick);
    connect(form_.MDwdBtn, &QPushButton::clicked, this, &TZendril2MainForm::MDwdBtnClick);
    // Installing, associating and making translations are not part of this
    // build yet: their buttons stay disabled rather than do nothing.
    for (QPushButton* button :
         {form_.MInsBtn, form_.MUInBtn, form_.MIFMBtn, form_.MUFMBtn, form_.MExtBtn, form_.MTrsBtn})
        button->setEnabled(false);
    form_.MainPanel->installEventFilter(this);
    form_.MNmeLbl->installEventFilter(this);
    form_.SiteLbl->installEventFilter(this);

    SetMessageDialogOwner(form_.MainPanel);
    Loaded();
    FormCreate();

    // --- Panel controllers: each panel adds its line here, as a child of
    // --- the window, e.g. `new SplitPanel(this);`.
    new SplitPanel(this);
    new MergePanel(this);
    // ------------------------------------------------------------------------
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
    for (QLabel* link : {form_.MNmeLbl, form_.SiteLbl}) {
        QPalette palette = link->palette();
        palette.setColor(QPalette::WindowText, Qt::blue);
        link->setPalette(palette);
        QFont linkFont = link->font();
        linkFont.setUnderline(true);
        link->setFont(linkFont);
        link->setCursor(Qt::PointingHandCursor);
    }
    MainPanelResize();
}

bool TZendril2MainForm::OperationRunning() const {
    TracePoint(trace::OperationRunning);
    return state_.OperationRunning;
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
}

void TZendril2MainForm::MergBtnClick() {
    TracePoint(trace::MergBtnClick);
    form_.MainPanel->hide();
    form_.SplitPanel->hide();
    form_.MergBtn->hide();
    form_.SpltBtn->hide();
    form_.MergePanel->show();
    form_.BackBtn->show();
}

void TZendril2MainForm::BackBtnClick() {
    TracePoint(trace::BackBtnClick);
    form_.SplitPanel->hide();
    form_.MergePanel->hide();
    form_.BackBtn->hide();
    form_.MainPanel->show();
    form_.MergBtn->show();
    form_.SpltBtn->show();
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
    // --- Command-line verbs ("install", "uninstall", "uninstallmn",
    // --- "uninstallme", "ext"): the installer adds them here; each disables
    // --- the window, runs its action and returns true.
    // ------------------------------------------------------------------------
    Q_UNUSED(verb);
    return false;
}

void TZendril2MainForm::FormActivate() {
    TracePoint(trace::FormActivate);
    if (activated_)
        return;
    activated_ = true;

    const QString first = arguments_.value(0);
    RunCommandLineVerb(first.toLower());
    setEnabled(true);
    // Anything that is neither a verb nor an existing file is ignored.
    if (!first.isEmpty() && FileExists(first.toStdString()))
        OpenFileByType(QFileInfo(first).absoluteFilePath());
    ReadSettings();

    // --- Update check: started here. ---
    // -----------------------------------
}

void TZendril2MainForm::ReadSettings() {
    TracePoint(trace::ReadSettings);
    QSettings settings = PartSizeSettings();
    QComboBox* sizes = form_.SPrtCmb;
    bool ok = false;
    const int count = settings.value(QStringLiteral("ExtraPartSizeC")).toInt(&ok);
    // The count is not trusted: reading stops at the first missing value, so
    // a damaged count cannot stall start-up.
    for (int i = 0; ok && i < count; ++i) {
        const QString key = ExtraPartSizeKey(i);
        if (!settings.contains(key))
            break;
        sizes->insertItem(sizes->count() - 1, settings.value(key).toString());
    }
    const QString partSize = settings.value(QStringLiteral("PartSize")).toString();
    if (!partSize.isEmpty())
        sizes->setCurrentText(partSize);
}

void TZendril2MainForm::SaveSettings() {
    TracePoint(trace::SaveSettings);
    QSettings settings = PartSizeSettings();
    const QComboBox* sizes = form_.SPrtCmb;
    settings.setValue(QStringLiteral("PartSize"), sizes->currentText());
    settings.setValue(QStringLiteral("ExtraPartSizeC"),
                      std::max(0, sizes->count() - kFixedEntryCount));
    for (int i = kPresetCount; i < sizes->count() - 1; ++i)
        settings.setValue(ExtraPartSizeKey(i - kPresetCount), sizes->itemText(i));
}

void TZendril2MainForm::FormClose() {
    TracePoint(trace::FormClose);
    SaveSettings();
}

void TZendril2MainForm::closeEvent(QCloseEvent* event) {
    TracePoint(trace::CloseEvent);
    if (!closed_) {
        closed_ = true;
        if (OperationRunning())
            state_.CancelRequested = true;
        emit closing();
        FormClose();
    }
    event->accept();
}

void TZendril2MainForm::MainPanelResize() {
    TracePoint(trace::MainPanelResize);
    MainForm& f = form_;
    const int clientWidth = f.MainPanel->width();
    const int w = (clientWidth - 32) / 4;
    auto place = [](QWidget* control, int left, int width) {
        control->setGeometry(left, control->y(), width, control->height());
    };
    place(f.MInsBtn, f.MInsBtn->x(), w);
    place(f.MUInBtn, w + 16, w);
    place(f.MExtBtn, 2 * w + 24, clientWidth - 2 * w - 32);
    place(f.MIFMBtn, f.MIFMBtn->x(), 2 * w + 8);
    place(f.MUFMBtn, f.MIFMBtn->width() + 16, f.MExtBtn->width());
    for (QWidget* control : {static_cast<QWidget*>(f.MHlpBtn), static_cast<QWidget*>(f.MDwdBtn),
                             static_cast<QWidget*>(f.MTNmLbl)})
        place(control, control->x(), f.MIFMBtn->width());
    for (QWidget* control : {f.MTrsBtn, f.MEngBtn})
        place(control, f.MUFMBtn->x(), f.MUFMBtn->width());
}

bool TZendril2MainForm::eventFilter(QObject* watched, QEvent* event) {
    TracePoint(trace::MainWindowEventFilter);
    if (watched == form_.MainPanel && event->type() == QEvent::Resize) {
        MainPanelResize();
    } else if (event->type() == QEvent::MouseButtonRelease &&
               static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
        QWidget* label = static_cast<QWidget*>(watched);
        if (!label->rect().contains(static_cast<QMouseEvent*>(event)->position().toPoint()))
            return false;
        if (watched == form_.MNmeLbl)
            MNmeLblClick();
        if (watched == form_.SiteLbl)
            SiteLblClick();
    }
    return QWidget::eventFilter(watched, event);
}

void TZendril2MainForm::MNmeLblClick() {
    TracePoint(trace::MNmeLblClick);
    OpenUrl(QUrl(QStringLiteral("mailto:") + links_.authorMail));
}

void TZendril2MainForm::SiteLblClick() {
    TracePoint(trace::SiteLblClick);
    OpenUrl(QUrl(links_.site));
}

// The help page is also where other translations are offered.
static const char kHelpPage[] = "computer.php?id=zendril";

void TZendril2MainForm::MHlpBtnClick() {
    TracePoint(trace::MHlpBtnClick);
    OpenUrl(QUrl(links_.helpSite + QLatin1String(kHelpPage)));
}

void TZendril2MainForm::MDwdBtnClick() {
    TracePoint(trace::MDwdBtnClick);
    OpenUrl(QUrl(links_.helpSite + QLatin1String(kHelpPage)));
}

}  // namespace zendril
