/*
 * Creates the header's controls as children of the window and stores them in the HeaderForm. It
 * works in two calls with the panels built in between: BuildHeaderForm makes banner, labels and
 * separator line, BuildModeButtons the Split, Merge and Back buttons. The right-anchored controls
 * take their distances from the window's current size, so it must already have its designed size.
 */
#include "forms/header_form.h"

#include <QFrame>
#include <QLabel>
#include <QPushButton>

#include "core/text/version.h"
#include "forms/banner.h"
#include "forms/controls.h"

namespace zendril {

using namespace form;

void BuildHeaderForm(QWidget* window, HeaderForm& f) {
    f.BanrImg = Make<QLabel>(window, "BanrImg", QRect(0, 0, 100, 81));
    // The banner is drawn for the window's pixel ratio at build time; nothing here redraws it when
    // that ratio changes later.
    f.BanrImg->setPixmap(DrawBanner(window->devicePixelRatioF()));

    f.NameLbl = MakeLabel(window, "NameLbl", QStringLiteral(ZENDRIL_NAME_AND_VERSION),
                          QRect(108, 8, 200, 24));
    // Keeps the name and version in reading order under a right-to-left interface.
    f.NameLbl->setLayoutDirection(Qt::LeftToRight);
    // Author credit and site address come from the link settings (set by the window).
    f.MNmeLbl = MakeLabel(window, "MNmeLbl", QString(), QRect(108, 38, 200, kLabelHeight));
    f.SiteLbl = MakeLabel(window, "SiteLbl", QString(), QRect(108, 58, 200, kLabelHeight));
    f.SiteLbl->setLayoutDirection(Qt::LeftToRight);
    // The two links are controls: Tab reaches them (the tab order needs it
    // from the start).
    for (QLabel* link : {f.MNmeLbl, f.SiteLbl}) link->setFocusPolicy(Qt::StrongFocus);

    f.YearLbl = MakeLabel(window, "YearLbl", QStringLiteral("October 2012"),
                          QRect(kFormWidth - kMargin - 150, 8, 150, kLabelHeight), kAnchorTopRight);
    f.YearLbl->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    f.FreeLbl =
        MakeLabel(window, "FreeLbl", QStringLiteral("Freeware"),
                  QRect(kFormWidth - kMargin - 150, 26, 150, kLabelHeight), kAnchorTopRight);
    f.FreeLbl->setAlignment(Qt::AlignRight | Qt::AlignVCenter);

    // Lies at y 84 to 86, just above the panels at 88, and widens with the window.
    f.LineBvl = Make<QFrame>(window, "LineBvl", QRect(0, kHeaderHeight - 4, kFormWidth, 2),
                             Anchors(Anchor::Left) | Anchor::Top | Anchor::Right);
    f.LineBvl->setFrameShape(QFrame::HLine);
    f.LineBvl->setFrameShadow(QFrame::Sunken);
}

void BuildModeButtons(QWidget* window, HeaderForm& f) {
    // 88 - 4 - 6 - 25 = 53, so the buttons end at 78, 6 pixels above the line.
    const int top = kHeaderHeight - 4 - 6 - kButtonHeight;  // just above the line
    const int width = 80;
    const int mergeLeft = kFormWidth - kMargin - width;
    f.SpltBtn =
        MakeButton(window, "SpltBtn", QStringLiteral("Split"),
                   QRect(mergeLeft - 6 - width, top, width, kButtonHeight), kAnchorTopRight);
    f.MergBtn = MakeButton(window, "MergBtn", QStringLiteral("Merge"),
                           QRect(mergeLeft, top, width, kButtonHeight), kAnchorTopRight);
    // Shares MergBtn's rectangle and is stacked above it, being made later; it starts hidden so
    // that Merge can be seen and clicked.
    f.BackBtn = MakeButton(window, "BackBtn", QStringLiteral("Back"),
                           QRect(mergeLeft, top, width, kButtonHeight), kAnchorTopRight);
    f.BackBtn->setVisible(false);
}

}  // namespace zendril
