// The merge panel's design: source, destination, the part list and the run controls.
#pragma once

#include "ui/file_dialog_request.h"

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
struct MergeForm {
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
    QPushButton* MVerBtn = nullptr;  // checks the set, writes nothing
    QPushButton* MRepBtn = nullptr;  // rebuilds the set's lost and damaged parts
    QPushButton* MBtnPaR = nullptr;
    QPushButton* MBtnCnc = nullptr;
    QTimer* MElpTim = nullptr;
    // Above the progress bar: what the run does beyond its rows (rebuilding
    // parts); an own text set at run time.
    QLabel* MStsLbl = nullptr;

    // File dialogs (titles and filters; the start path is set when shown)
    FileDialogRequest MSrcDlg;
    FileDialogRequest MDstDlg;
    FileDialogRequest MPrtDlg;
};

// Creates the panel and its controls as children of window.
void BuildMergeForm(QWidget* window, MergeForm& form);

}  // namespace zendril
