#include "ui/dialogs.h"

#include <QApplication>
#include <QDateTime>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontMetrics>
#include <QHeaderView>
#include <QLocale>
#include <QMessageBox>
#include <QPointer>
#include <QScreen>
#include <QTreeView>
#include <QWidget>
#include <mutex>

#include "core/text/trace.h"
#include "core/text/trace_ids.h"
#include "ui/reading_order.h"
#include "ui/settings_keys.h"

namespace zendril {
namespace {

QPointer<QWidget> gOwner;

struct MessageHookState {
    std::deque<Answer> answers;
    std::optional<Answer> fallback;
    std::vector<RecordedDialog> shown;
};
MessageHookState& MessageHook() {
    static MessageHookState state;
    return state;
}

struct FileHookState {
    std::deque<QString> answers;
    bool active = false;
    std::vector<FileDialogRequest> shown;
};
FileHookState& FileHook() {
    static FileHookState state;
    return state;
}

QString TitleFor(DialogType type) {
    switch (type) {
        case DialogType::Warning:
            return QStringLiteral("Warning");
        case DialogType::Error:
            return QStringLiteral("Error");
        case DialogType::Information:
            return QStringLiteral("Information");
        case DialogType::Confirmation:
            return QStringLiteral("Confirm");
        case DialogType::Custom:
            break;
    }
    return QApplication::applicationDisplayName();
}

QMessageBox::Icon IconFor(DialogType type) {
    switch (type) {
        case DialogType::Warning:
            return QMessageBox::Warning;
        case DialogType::Error:
            return QMessageBox::Critical;
        case DialogType::Information:
            return QMessageBox::Information;
        case DialogType::Confirmation:
            return QMessageBox::Question;
        case DialogType::Custom:
            break;
    }
    return QMessageBox::NoIcon;
}

// "Name (*.EXT)|*.EXT;*.EXT[0-9]*|All Files|*": each entry shows its name as
// written (with its patterns where the name gives none), and matches the
// patterns after its "|", which may be more than the name shows (every part
// of a set where the name says *.ZDP). Qt matches the last parenthesised
// list and, hiding the details, shows what stands before it.
QStringList QtNameFilters(const QString& filter) {
    const QStringList pieces = filter.split('|');
    QStringList out;
    for (int i = 0; i + 1 < pieces.size(); i += 2) {
        const QString patterns = QString(pieces[i + 1]).replace(';', ' ');
        QString shown = pieces[i];
        if (!shown.contains('('))
            shown += " (" + patterns + ")";
        out << shown + " (" + patterns + ")";
    }
    return out;
}

// Qt's columns are too narrow for a size with its unit and for a date with
// its time in the program's font: they show "15 Dec...:09:07". A column the
// user made wider (Qt keeps the widths) stays as it is.
void WidenDetailColumns(QFileDialog& dialog) {
    auto* list = dialog.findChild<QTreeView*>(QStringLiteral("treeView"));
    if (!list)
        return;
    const QFontMetrics metrics(list->font());
    const QLocale locale;
    const QString widest[] = {
        {},
        locale.formattedDataSize(Q_INT64_C(1073731824)),  // 1023.99 MiB
        QStringLiteral("ZDP0 File"),
        locale.toString(QDateTime(QDate(2012, 12, 28), QTime(23, 58, 58)), QLocale::ShortFormat),
    };
    QHeaderView* header = list->header();
    const int padding = 3 * metrics.horizontalAdvance(QLatin1Char('x'));
    for (int column = 1; column < header->count() && column < 4; ++column) {
        const int needed = metrics.horizontalAdvance(widest[column]) + padding;
        if (header->sectionSize(column) < needed)
            header->resizeSection(column, needed);
    }
}

}  // namespace

void SetMessageDialogOwner(QWidget* owner) {
    gOwner = owner;
}

Answer ShowMessageDialog(const std::string& text, DialogType type, ButtonSet buttonSet,
                         TraceSnapshot* ringWhenShown) {
    return ShowMessageDialog(QString::fromStdString(text), type, buttonSet, ringWhenShown);
}

Answer ShowMessageDialog(const QString& text, DialogType type, ButtonSet buttonSet,
                         TraceSnapshot* ringWhenShown) {
    TracePoint(trace::ShowMessageDialog);
    if (ringWhenShown)
        *ringWhenShown = CopyTraceRing();
    if (MessageDialogTestHook::Active())
        return MessageDialogTestHook::Take(text, type, buttonSet);

    // Over the window that holds the user now: a question asked from a modal
    // window (the translation editor) must not open behind it or take the
    // main window to the front.
    QWidget* parent = QApplication::activeModalWidget();
    if (!parent && gOwner)
        parent = gOwner->window();
    QMessageBox box(IconFor(type), TitleFor(type), QString(text).replace('\r', '\n'),
                    QMessageBox::NoButton, parent);
    // Paths and translated texts are shown as they are, never as markup.
    box.setTextFormat(Qt::PlainText);
    struct Choice {
        ButtonSet bit;
        QMessageBox::StandardButton button;
        Answer result;
    };
    static constexpr Choice kChoices[] = {
        {buttons::Yes, QMessageBox::Yes, result::Yes},
        {buttons::No, QMessageBox::No, result::No},
        {buttons::OK, QMessageBox::Ok, result::OK},
        {buttons::Cancel, QMessageBox::Cancel, result::Cancel},
    };
    for (const Choice& c : kChoices) {
        if (buttonSet & c.bit)
            box.addButton(c.button);
    }
    // A path or an address in a message can be copied from it.
    box.setTextInteractionFlags(Qt::TextSelectableByMouse);
    // The start panel's reading order, and with it its alignment.
    if (gOwner && ReadingOrderOf(gOwner) != ReadingOrder::LeftToRight) {
        box.setLayoutDirection(Qt::RightToLeft);
        SetReadingOrder(&box, ReadingOrder::RightToLeftAligned);
        ApplyReadingOrder(&box);
    }
    QApplication::beep();
    box.exec();
    const auto pressed = box.standardButton(box.clickedButton());
    for (const Choice& c : kChoices) {
        if (pressed == c.button)
            return c.result;
    }
    // Closed with Escape or the title bar: Cancel when offered, else No, else OK.
    if (buttonSet & buttons::Cancel)
        return result::Cancel;
    if (buttonSet & buttons::No)
        return result::No;
    return result::OK;
}

void MessageDialogTestHook::SetNextAnswers(std::vector<Answer> answers) {
    auto& hook = MessageHook();
    hook.answers.insert(hook.answers.end(), answers.begin(), answers.end());
}

void MessageDialogTestHook::SetDefaultAnswer(std::optional<Answer> answer) {
    MessageHook().fallback = answer;
}

const std::vector<RecordedDialog>& MessageDialogTestHook::Shown() {
    return MessageHook().shown;
}

void MessageDialogTestHook::Clear() {
    MessageHook() = MessageHookState{};
}

bool MessageDialogTestHook::Active() {
    const auto& hook = MessageHook();
    return !hook.answers.empty() || hook.fallback.has_value();
}

Answer MessageDialogTestHook::Take(const QString& text, DialogType type, ButtonSet buttons) {
    auto& hook = MessageHook();
    Answer answer;
    if (!hook.answers.empty()) {
        answer = hook.answers.front();
        hook.answers.pop_front();
    } else {
        answer = hook.fallback.value_or(result::OK);
    }
    hook.shown.push_back({text, type, buttons, answer});
    return answer;
}

QSize FileDialogs::WholeColumnsSize(const QFont& font) {
    // Qt's own size leaves the Size and Date Modified columns behind the
    // edge. Room for the places beside the list, a name of some forty
    // characters, a size, a type and a date with its time, in the dialog's
    // font so that it holds at any scale factor.
    const QFontMetrics metrics(font);
    const int columns = metrics.horizontalAdvance(QString(40, QLatin1Char('x'))) +
                        metrics.horizontalAdvance(QStringLiteral("1,023.99 KiB  ")) +
                        metrics.horizontalAdvance(QStringLiteral("ZDP0 File  ")) +
                        metrics.horizontalAdvance(QStringLiteral("31/12/2012 23:59  "));
    const int places = metrics.horizontalAdvance(QString(18, QLatin1Char('x')));
    return QSize(places + columns + 72, metrics.height() * 34);
}

void FileDialogs::SetUp(QFileDialog& dialog, const FileDialogRequest& request) {
    dialog.setWindowTitle(request.title);
    dialog.setAcceptMode(request.save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    dialog.setFileMode(request.save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
    dialog.setOption(QFileDialog::ReadOnly, false);
    dialog.setOption(QFileDialog::DontConfirmOverwrite, !request.confirmOverwrite);
    dialog.setOption(QFileDialog::HideNameFilterDetails, true);
    dialog.setNameFilters(QtNameFilters(request.filter));
    // A folder is where the dialog opens (a remembered one), a file name is
    // also selected in it.
    if (!request.startPath.isEmpty() && !QFileInfo(request.startPath).isDir())
        dialog.selectFile(request.startPath);
}

QString FileDialogs::Run(QWidget* parent, const FileDialogRequest& request) {
    if (FileDialogTestHook::Active())
        return FileDialogTestHook::Take(request);
    QFileDialog dialog(parent, request.title, request.startPath);
    SetUp(dialog, request);
    // The size the user last gave a file dialog, else one that shows every
    // column. (A desktop's own dialog, where one is used, keeps its own.)
    QSettings settings = settings::Open();
    const QSize kept = settings.value(settings::FileDialogSize.Name()).toSize();
    QSize size = kept.isValid() && !kept.isEmpty() ? kept : WholeColumnsSize(dialog.font());
    if (const QScreen* screen = parent ? parent->screen() : QGuiApplication::primaryScreen())
        size = size.boundedTo(screen->availableGeometry().size());
    dialog.resize(size);
    WidenDetailColumns(dialog);
    const int result = dialog.exec();
    if (dialog.size() != kept)
        settings.setValue(settings::FileDialogSize.Name(), dialog.size());
    if (result != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return {};
    return dialog.selectedFiles().first();
}

void FileDialogTestHook::SetNextAnswers(QStringList answers) {
    auto& hook = FileHook();
    hook.active = true;
    for (const QString& a : answers) hook.answers.push_back(a);
}

const std::vector<FileDialogRequest>& FileDialogTestHook::Shown() {
    return FileHook().shown;
}

void FileDialogTestHook::Clear() {
    FileHook() = FileHookState{};
}

bool FileDialogTestHook::Active() {
    return FileHook().active;
}

QString FileDialogTestHook::Take(const FileDialogRequest& request) {
    auto& hook = FileHook();
    hook.shown.push_back(request);
    if (hook.answers.empty())
        return {};
    QString answer = hook.answers.front();
    hook.answers.pop_front();
    return answer;
}

}  // namespace zendril
