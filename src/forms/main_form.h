// The main window's design: every control of the header and of the three
// panels, with its texts, geometry and initial state. Behaviour lives in the
// window (src/app) and the panel controllers (src/split, src/merge).
#pragma once

#include "app/dialogs.h"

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

// Designed client size of the window and of the panel area below the header.
inline constexpr int kFormWidth = 505;
inline constexpr int kFormHeight = 505;
inline constexpr int kHeaderHeight = 88;
inline constexpr int kPanelHeight = kFormHeight - kHeaderHeight;  // 417

// Members are declared in creation order (header, split panel, start panel,
// merge panel, mode buttons); the translation walk relies on that order.
struct MainForm {
    // Header
    QLabel* BanrImg = nullptr;
    QLabel* NameLbl = nullptr;
    QLabel* MNmeLbl = nullptr;
    QLabel* SiteLbl = nullptr;
    QLabel* YearLbl = nullptr;
    QLabel* FreeLbl = nullptr;
    QFrame* LineBvl = nullptr;

    // Split panel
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

    // Start panel
    QFrame* MainPanel = nullptr;
    QLabel* MDscLbl = nullptr;
    QLabel* MInsLbl = nullptr;
    QLabel* MTrsLbl = nullptr;
    QLabel* MTNmLbl = nullptr;
    QPushButton* MInsBtn = nullptr;
    QPushButton* MUInBtn = nullptr;
    QPushButton* MIFMBtn = nullptr;
    QPushButton* MUFMBtn = nullptr;
    QPushButton* MExtBtn = nullptr;
    QPushButton* MHlpBtn = nullptr;
    QPushButton* MTrsBtn = nullptr;
    QPushButton* MDwdBtn = nullptr;
    QPushButton* MEngBtn = nullptr;

    // Merge panel
    QFrame* MergePanel = nullptr;
    QLabel* MSrcLbl = nullptr;
    QLineEdit* MSrcTxt = nullptr;
    QPushButton* MSrcBrw = nullptr;
    QLabel* MDstLbl = nullptr;
    QLineEdit* MDstTxt = nullptr;
    QPushButton* MDstBrw = nullptr;
    QLabel* MSzeLbl = nullptr;
    QLabel* MSzeVal = nullptr;
    QTreeView* MPrtLst = nullptr;
    QLabel* MTimElp = nullptr;
    QProgressBar* MPrgrss = nullptr;
    QLabel* MTimRmn = nullptr;
    QPushButton* MBtnAll = nullptr;
    QPushButton* MBtnPaR = nullptr;
    QPushButton* MBtnCnc = nullptr;
    QTimer* MElpTim = nullptr;

    // Mode buttons (header, created after the panels)
    QPushButton* SpltBtn = nullptr;
    QPushButton* MergBtn = nullptr;
    QPushButton* BackBtn = nullptr;

    // File dialogs (titles and filters; the start path is set when shown)
    FileDialogRequest SSrcDlg;
    FileDialogRequest SDstDlg;
    FileDialogRequest MSrcDlg;
    FileDialogRequest MDstDlg;
    FileDialogRequest MPrtDlg;
};

// Creates every control as a child of window (which should be at its designed
// client size, kFormWidth x kFormHeight) and fills form. Each control's
// objectName is its member name.
void BuildMainForm(QWidget* window, MainForm& form);

}  // namespace zendril
