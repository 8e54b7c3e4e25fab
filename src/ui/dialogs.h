// Message dialogs and file dialogs, each with a test hook so that tests answer
// them without a window appearing.
#pragma once

#include <QSize>
#include <QString>
#include <QStringList>
#include <deque>
#include <optional>
#include <vector>

#include "core/engine/host.h"
#include "core/text/trace.h"
#include "ui/file_dialog_request.h"

class QFileDialog;
class QFont;
class QWidget;

namespace zendril {

// Shows text with the type's icon and title and one button per member of
// buttonSet, in the start panel's reading order, after a beep. Returns the
// button pressed; closing the dialog otherwise answers Cancel when offered,
// else No, else OK. "\r" in text breaks the line. Call on the window thread.
// ringWhenShown, when given, receives the breadcrumb ring as it stood when the
// dialog appeared, its own entry the newest: whatever the window records
// while the dialog is open is not in it.
Answer ShowMessageDialog(const QString& text, DialogType type, ButtonSet buttonSet,
                         TraceSnapshot* ringWhenShown = nullptr);
Answer ShowMessageDialog(const std::string& text, DialogType type, ButtonSet buttonSet,
                         TraceSnapshot* ringWhenShown = nullptr);

// The widget whose reading order the dialogs take (the start panel); its
// window parents them unless a modal window is open, which then does.
void SetMessageDialogOwner(QWidget* owner);

struct RecordedDialog {
    QString text;
    DialogType type;
    ButtonSet buttons;
    Answer answer;
};

// While answers are queued, ShowMessageDialog shows nothing, records what it
// would have shown and returns the next answer.
class MessageDialogTestHook {
  public:
    static void SetNextAnswers(std::vector<Answer> answers);
    static void SetNextAnswer(Answer answer) { SetNextAnswers({answer}); }
    // When set, every dialog without a queued answer gets this one (tests
    // that must never block).
    static void SetDefaultAnswer(std::optional<Answer> answer);
    static const std::vector<RecordedDialog>& Shown();
    static void Clear();
    static bool Active();
    static Answer Take(const QString& text, DialogType type, ButtonSet buttons);
};

// The open and save dialogs. An empty result means cancelled.
class FileDialogs {
  public:
    // Opens at the size the user last gave a file dialog (kept in the
    // settings), at first at WholeColumnsSize.
    static QString Run(QWidget* parent, const FileDialogRequest& request);
    // Gives dialog request's title, filters, mode and start, as Run shows it.
    static void SetUp(QFileDialog& dialog, const FileDialogRequest& request);
    // A size that shows every column of the detail list in font.
    static QSize WholeColumnsSize(const QFont& font);
};

class FileDialogTestHook {
  public:
    // Each queued answer is returned by the next dialog (an empty string
    // stands for Cancel).
    static void SetNextAnswers(QStringList answers);
    static void SetNextAnswer(const QString& answer) { SetNextAnswers({answer}); }
    static const std::vector<FileDialogRequest>& Shown();
    static void Clear();
    static bool Active();
    static QString Take(const FileDialogRequest& request);
};

}  // namespace zendril
