// The translation editor's design: the header boxes, the grid of texts, the
// invitation to send a translation, the three buttons and three dialogs.
#pragma once

#include <QStringList>

#include "ui/file_dialog_request.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QTableWidget;
class QWidget;

namespace zendril {

// Designed client size and least size of the editor window.
inline constexpr int kTranslationFormWidth = 473;
inline constexpr int kTranslationFormHeight = 361;

// Main-window controls whose texts are not translated line by line: kept as
// built (NameLbl, SiteLbl, MEngBtn), set at run time (the time labels), from
// the header (MTNmLbl), or copies of a twin made after the walk.
const QStringList& NoTranslateNames();

// Members in creation order.
struct TranslationForm {
    QLabel* TLngLbl = nullptr;
    QLineEdit* TLngTxt = nullptr;
    QLabel* TEmlLbl = nullptr;
    QLineEdit* TEmlTxt = nullptr;
    QCheckBox* TRTLChk = nullptr;
    QLabel* TInfLbl = nullptr;
    QTableWidget* TStrGrd = nullptr;
    QLabel* TSndLbl = nullptr;
    QPushButton* TLodBtn = nullptr;
    QPushButton* TSavBtn = nullptr;
    QPushButton* TMakBtn = nullptr;
    QListWidget* TNTCLst = nullptr;  // hidden: NoTranslateNames()

    FileDialogRequest TLodDlg;
    FileDialogRequest TSavDlg;
    FileDialogRequest TMakDlg;
};

// Creates the controls as children of window at the designed client size.
// TSndLbl's text names the author's address and the download site, so it is
// given here.
void BuildTranslationForm(QWidget* window, TranslationForm& form, const QString& sendText);

}  // namespace zendril
