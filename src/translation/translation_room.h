// The translation room: the editor window, the built-in translation applied
// at start-up, and the start panel's translation controls (the translator
// credit MTNmLbl and its mail link, MTrsBtn, MEngBtn).
#pragma once

#include <QObject>
#include <QString>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "translation/walk.h"
#include "ui/links.h"

class QAbstractItemView;
class QLabel;
class QPushButton;
class QWidget;

namespace zendril {

class TZendril2TranslationForm;

// The built-in translation's lines when programPath carries a sound one of
// at least lineCount lines (a readable flag line included); nothing when it
// carries none. A damaged one is reported on standard error and ignored.
std::optional<std::vector<std::string>> ReadBuiltInTranslation(const QString& programPath,
                                                               size_t lineCount);

// Without any window (an installer verb run without a display): only the
// message texts of the built-in translation are applied, so the texts the
// verb writes (part-type names, the menu caption) are in its language.
void ApplyBuiltInMessageTexts(const QString& programPath);

// What the room receives of the main window.
struct TranslationDoors {
    QWidget* window = nullptr;  // its controls are walked in creation order
    QWidget* mainPanel = nullptr;
    QAbstractItemView* splitList = nullptr;
    QAbstractItemView* mergeList = nullptr;
    // SSrcDlg, SDstDlg, MDstDlg, MPrtDlg, in this order.
    std::vector<std::pair<QString, FileDialogRequest*>> dialogs;
    QLabel* MTNmLbl = nullptr;
    QPushButton* MEngBtn = nullptr;
    // Puts the administrator marks back on the buttons that need them.
    std::function<void()> refreshShieldMarks;
};

class TranslationRoom : public QObject {
    Q_OBJECT

  public:
    // programPath: the running program file, read at start-up and copied by
    // Make. links: where the editor invites translators to send their work.
    TranslationRoom(const TranslationDoors& doors, const QString& programPath,
                    const LinkSettings& links, QObject* parent);

    TZendril2TranslationForm* Editor() const { return editor_; }
    const std::vector<TranslationEntry>& Entries() const { return entries_; }
    // Tests start "another program file" this way.
    void SetProgramPath(const QString& path);

    // Reads the program file's trailer and, when it carries a sound
    // translation, applies it to both windows and the message table. A
    // damaged one is ignored whole: the program starts in English.
    void ApplyBuiltInTranslation();

    void MTrsBtnClick();
    void MEngBtnClick();
    void MTNmLblClick();
    // The translator's address from the built-in translation.
    const QString& TranslatorAddress() const { return translatorAddress_; }

  private:
    void ApplyLines(const std::vector<std::string>& lines, bool rightToLeft);
    void CopyTwins();
    // The credit takes the focus and shows the hand only while it is a link.
    void ShowCreditLink();

    TranslationDoors doors_;
    QString programPath_;
    TZendril2TranslationForm* editor_ = nullptr;
    std::vector<TranslationEntry> entries_;
    std::vector<TranslationEntry> ownEntries_;
    QString translatorAddress_;
};

}  // namespace zendril
