// The start panel's design: the description, help, installer and translation buttons.
#pragma once

class QFrame;
class QLabel;
class QPushButton;
class QWidget;

namespace zendril {

// Members in creation order; the translation walk relies on it.
struct StartForm {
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
};

// Creates the panel and its controls as children of window.
void BuildStartForm(QWidget* window, StartForm& form);

}  // namespace zendril
