#include "ui/dialogs.h"

#include <QApplication>
#include <QFileDialog>
#include <QMessageBox>
#include <QPointer>
#include <QWidget>
#include <mutex>

#include "core/text/trace.h"
#include "core/text/trace_ids.h"

namespace zendril {
namespace {

QPointer<QWidget> gOwner;

struct MessageHookState {
    std::deque<int> answers;
    std::optional<int> fallback;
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
        case DialogType::Warning: return QStringLiteral("Warning");
        case DialogType::Error: return QStringLiteral("Error");
        case DialogType::Information: return QStringLiteral("Information");
        case DialogType::Confirmation: return QStringLiteral("Confirm");
        case DialogType::Custom: break;
    }
    return QApplication::applicationDisplayName();
}

QMessageBox::Icon IconFor(DialogType type) {
    switch (type) {
        case DialogType::Warning: return QMessageBox::Warning;
        case DialogType::Error: return QMessageBox::Critical;
        case DialogType::Information: return QMessageBox::Information;
        case DialogType::Confirmation: return QMessageBox::Question;
        case DialogType::Custom: break;
    }
    return QMessageBox::NoIcon;
}

// "Name (*.EXT)|*.EXT|All Files|*" becomes Qt's "Name (*.EXT);;All Files (*)".
QString QtFilter(const QString& filter) {
    const QStringList pieces = filter.split('|');
    QStringList out;
    for (int i = 0; i + 1 < pieces.size(); i += 2) {
        QString name = pieces[i];
        const QString patterns = QString(pieces[i + 1]).replace(';', ' ');
        if (!name.contains('(')) name += " (" + patterns + ")";
        out << name;
    }
    return out.join(";;");
}

}  // namespace

void SetMessageDialogOwner(QWidget* owner) { gOwner = owner; }

int ShowMessageDialog(const std::string& text, DialogType type, int buttonSet) {
    return ShowMessageDialog(QString::fromStdString(text), type, buttonSet);
}

int ShowMessageDialog(const QString& text, DialogType type, int buttonSet) {
    TracePoint(trace::ShowMessageDialog);
    if (MessageDialogTestHook::Active()) return MessageDialogTestHook::Take(text, type, buttonSet);

    QMessageBox box(IconFor(type), TitleFor(type), QString(text).replace('\r', '\n'),
                    QMessageBox::NoButton, gOwner ? gOwner->window() : nullptr);
    struct Choice {
        int bit;
        QMessageBox::StandardButton button;
        int result;
    };
    static constexpr Choice kChoices[] = {
        {buttons::Yes, QMessageBox::Yes, result::Yes},
        {buttons::No, QMessageBox::No, result::No},
        {buttons::OK, QMessageBox::Ok, result::OK},
        {buttons::Cancel, QMessageBox::Cancel, result::Cancel},
    };
    for (const Choice& c : kChoices) {
        if (buttonSet & c.bit) box.addButton(c.button);
    }
    // A path or an address in a message can be copied from it.
    box.setTextInteractionFlags(Qt::TextSelectableByMouse);
    if (gOwner) box.setLayoutDirection(gOwner->layoutDirection());
    QApplication::beep();
    box.exec();
    const auto pressed = box.standardButton(box.clickedButton());
    for (const Choice& c : kChoices) {
        if (pressed == c.button) return c.result;
    }
    // Closed with Escape or the title bar: Cancel when offered, else No, else OK.
    if (buttonSet & buttons::Cancel) return result::Cancel;
    if (buttonSet & buttons::No) return result::No;
    return result::OK;
}

void MessageDialogTestHook::SetNextAnswers(std::vector<int> answers) {
    auto& hook = MessageHook();
    hook.answers.insert(hook.answers.end(), answers.begin(), answers.end());
}

void MessageDialogTestHook::SetDefaultAnswer(std::optional<int> answer) {
    MessageHook().fallback = answer;
}

const std::vector<RecordedDialog>& MessageDialogTestHook::Shown() { return MessageHook().shown; }

void MessageDialogTestHook::Clear() { MessageHook() = MessageHookState{}; }

bool MessageDialogTestHook::Active() {
    const auto& hook = MessageHook();
    return !hook.answers.empty() || hook.fallback.has_value();
}

int MessageDialogTestHook::Take(const QString& text, DialogType type, int buttons) {
    auto& hook = MessageHook();
    int answer;
    if (!hook.answers.empty()) {
        answer = hook.answers.front();
        hook.answers.pop_front();
    } else {
        answer = hook.fallback.value_or(result::OK);
    }
    hook.shown.push_back({text, type, buttons, answer});
    return answer;
}

QString FileDialogs::Run(QWidget* parent, const FileDialogRequest& request) {
    if (FileDialogTestHook::Active()) return FileDialogTestHook::Take(request);
    QFileDialog dialog(parent, request.title, request.startPath, QtFilter(request.filter));
    dialog.setAcceptMode(request.save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    dialog.setFileMode(request.save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
    dialog.setOption(QFileDialog::ReadOnly, false);
    if (!request.startPath.isEmpty()) dialog.selectFile(request.startPath);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return {};
    return dialog.selectedFiles().first();
}

void FileDialogTestHook::SetNextAnswers(QStringList answers) {
    auto& hook = FileHook();
    hook.active = true;
    for (const QString& a : answers) hook.answers.push_back(a);
}

const std::vector<FileDialogRequest>& FileDialogTestHook::Shown() { return FileHook().shown; }

void FileDialogTestHook::Clear() { FileHook() = FileHookState{}; }

bool FileDialogTestHook::Active() { return FileHook().active; }

QString FileDialogTestHook::Take(const FileDialogRequest& request) {
    auto& hook = FileHook();
    hook.shown.push_back(request);
    if (hook.answers.empty()) return {};
    QString answer = hook.answers.front();
    hook.answers.pop_front();
    return answer;
}

}  // namespace zendril
