// The split panel's design: source, destination, part sizes, the plan list and the run controls.
#pragma once

#include "ui/file_dialog_request.h"

class QAbstractButton;
class QCheckBox;
class QComboBox;
class QFrame;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QTimer;
class QTreeView;
class QWidget;

namespace zendril {

// Members in creation order; the translation walk relies on it.
struct SplitForm {
    QFrame* SplitPanel = nullptr;
    QLabel* SSrcLbl = nullptr;
    QLabel* SDstLbl = nullptr;
    QLabel* SSzeLbl = nullptr;
    QLabel* SSzeVal = nullptr;
    QLabel* SPrtLbl = nullptr;
    QLabel* SRmnLbl = nullptr;
    QLabel* SRmnVal = nullptr;
    QLabel* SPrtSav = nullptr;
    QLabel* STimElp = nullptr;
    QLabel* STimRmn = nullptr;
    QLineEdit* SSrcTxt = nullptr;
    QPushButton* SSrcBrw = nullptr;
    QLineEdit* SDstTxt = nullptr;
    QPushButton* SDstBrw = nullptr;
    QComboBox* SPrtCmb = nullptr;
    QPushButton* SPrtAdd = nullptr;
    QPushButton* SPrtAdA = nullptr;
    QTreeView* SPrtLst = nullptr;
    QAbstractButton* SPrtMUp = nullptr;
    QAbstractButton* SPrtMDn = nullptr;
    QAbstractButton* SPrtDel = nullptr;
    QProgressBar* SPrgrss = nullptr;
    QPushButton* SBtnSel = nullptr;
    QPushButton* SBtnAll = nullptr;
    QCheckBox* SOvwChk = nullptr;
    QPushButton* SBtnPaR = nullptr;
    QPushButton* SBtnCnc = nullptr;
    QCheckBox* SVerChk = nullptr;
    QTimer* SElpTim = nullptr;
    QCheckBox* SShaChk = nullptr;
    // Recovery files Split All writes beside the parts (kRecoveryChoices).
    QComboBox* SRecCmb = nullptr;
    // Above the list's bottom row of controls: what the run does beyond its
    // rows (left), and before a split with recovery the size its recovery
    // files will take (right). Their texts are own texts, set at run time.
    QLabel* SStsLbl = nullptr;
    QLabel* SRecSze = nullptr;

    // File dialogs (titles and filters; the start path is set when shown)
    FileDialogRequest SSrcDlg;
    FileDialogRequest SDstDlg;
};

// The items of SRecCmb, in order: none, then the parts that may be lost, or
// a percentage of the set.
struct RecoveryChoice {
    int parts = 0;    // > 0: survive the loss of this many parts
    int percent = 0;  // > 0: recovery data worth this much of the set
};
inline constexpr RecoveryChoice kRecoveryChoices[] = {{0, 0}, {1, 0}, {2, 0}, {0, 10}};
// The item's text, from the program's own texts.
QString RecoveryChoiceText(const RecoveryChoice& choice);

// Creates the panel and its controls as children of window.
void BuildSplitForm(QWidget* window, SplitForm& form);

}  // namespace zendril
