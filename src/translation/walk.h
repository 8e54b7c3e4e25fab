// The translation text gives one line per translatable text, in a fixed
// order: the main window's controls in creation order (caption, then hint),
// the split list's column captions, four dialog titles, the message table and
// the editor's captions. Nothing in a line names its text; the order alone
// does, so the same list of entries serves the start-up step, the editor's
// grid and the files it writes.
#pragma once

#include <QString>
#include <QStringList>
#include <functional>
#include <vector>

#include "ui/file_dialog_request.h"

class QAbstractItemView;
class QWidget;

namespace zendril {

// The fixed table the walk gives with the program's own texts: the lines of a
// whole translation, header included, and the line of message text 0 (message
// text i is on the line after it by i).
inline constexpr size_t kTranslationLineCount = 116;
inline constexpr size_t kFirstMessageLine = 45;

struct TranslationEntry {
    QString name;  // objectName, ".hint" for a hint; "SPrtLst.0", "msg.12", a dialog's name
    std::function<QString()> get;
    std::function<void(const QString&)> set;
};

// What the walk reads and writes, besides the main window's own controls.
struct TranslationTargets {
    QWidget* window = nullptr;
    QAbstractItemView* splitList = nullptr;  // SPrtLst
    // SSrcDlg, SDstDlg, MDstDlg, MPrtDlg
    std::vector<std::pair<QString, FileDialogRequest*>> dialogs;
    // TLngLbl, TEmlLbl, TRTLChk, TInfLbl, TSndLbl, TLodBtn, TSavBtn, TMakBtn
    std::vector<QWidget*> editorCaptions;
};

// The entries whose texts are translatable as the controls stand now. Taken
// once, from the built-in texts, so a translation that empties a text cannot
// change which line belongs to which text.
std::vector<TranslationEntry> TranslationEntries(const TranslationTargets& targets,
                                                 const QStringList& skipped);

// The program's own texts (refusals, reasons, warnings), one entry each in
// index order. They follow the walk's entries as optional lines: a
// translation that leaves them out, or stops part-way, keeps the rest in
// English, and a program that knows only the walk ignores them.
std::vector<TranslationEntry> OwnTextEntries();

// The names of the main window's entries (the first part of the walk).
QStringList TranslationWalk(const QWidget* window);

// A control's caption (label, button or check box text).
QString Caption(const QWidget* control);
void SetCaption(QWidget* control, const QString& text);

// Hints are shown as plain text whatever they contain: a translation cannot
// put markup into a tooltip.
QString Hint(const QWidget* control);
void SetHint(QWidget* control, const QString& text);

}  // namespace zendril
