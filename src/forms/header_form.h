// The header above the panels: banner, name, links, year and the mode buttons.
#pragma once

class QFrame;
class QLabel;
class QPushButton;
class QWidget;

namespace zendril {

// Members in creation order; the translation walk relies on it.
struct HeaderForm {
    QLabel* BanrImg = nullptr;
    QLabel* NameLbl = nullptr;
    QLabel* MNmeLbl = nullptr;
    QLabel* SiteLbl = nullptr;
    QLabel* YearLbl = nullptr;
    QLabel* FreeLbl = nullptr;
    QFrame* LineBvl = nullptr;

    // Mode buttons, created after the panels
    QPushButton* SpltBtn = nullptr;
    QPushButton* MergBtn = nullptr;
    QPushButton* BackBtn = nullptr;
};

// The header is made in two steps: its pictures and labels before the
// panels, its mode buttons after them (the translation walk depends on it).
void BuildHeaderForm(QWidget* window, HeaderForm& form);
void BuildModeButtons(QWidget* window, HeaderForm& form);

}  // namespace zendril
