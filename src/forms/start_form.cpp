/*
 * Lays out the start panel at its designed size: one frame on the window, then its texts and
 * buttons as children of that frame, each kept in the caller's StartForm. Four numbers worked out
 * from the form width place the buttons in two columns that line up from row to row. Once every
 * control exists, the tab order is chained through them, so that call has to come last.
 */
#include "forms/start_form.h"

#include <QFrame>
#include <QLabel>
#include <QPushButton>

#include "forms/controls.h"

namespace zendril {

using namespace form;

// The controls are made in the order of StartForm's members, not from top to bottom, so a new one
// has to take the same place in both.
void BuildStartForm(QWidget* window, StartForm& f) {
    QFrame* p = f.MainPanel = MakePanel(window, "MainPanel", true);
    // Lefts and widths of the buttons and of MTNmLbl are set by the start panel's
    // MainPanelResize; these are the values it gives at the designed size.
    const int w = (kFormWidth - 32) / 4;
    // The wide column takes what the division by 4 leaves over and ends 8 short of the form's
    // right edge. With a form width of 435, w is 100, wideLeft 224 and wideWidth 203, which ends
    // at 427.
    const int wideLeft = 2 * w + 24;
    const int wideWidth = kFormWidth - 2 * w - 32;
    const int leftWidth = 2 * w + 8;
    const int fullWidth = kFormWidth - 2 * kMargin;

    f.MDscLbl = MakeWrappedLabel(
        p, "MDscLbl",
        QStringLiteral(
            "This is a tool for splitting files into smaller parts, and merging the parts later."),
        QRect(kMargin, 10, fullWidth, 32), kAnchorTopWide);
    f.MInsLbl = MakeWrappedLabel(
        p, "MInsLbl",
        QStringLiteral("This program runs without installation. Installing it for all users "
                       "copies it to the programs folder and adds menu entries; installing it "
                       "only for you adds menu entries for the copy where it lies. You can also "
                       "associate ZDP files with this program without installing software."),
        QRect(kMargin, 88, fullWidth, 60), kAnchorTopWide);
    f.MTrsLbl = MakeWrappedLabel(
        p, "MTrsLbl",
        QStringLiteral("Other translations of this program can be downloaded from our web site. "
                       "You can also make a translation of your own and send it to us."),
        QRect(kMargin, 232, fullWidth, 32), kAnchorTopWide);
    // Starts empty, since the name it shows comes from the translation in use.
    f.MTNmLbl = MakeLabel(p, "MTNmLbl", QString(), QRect(kMargin, 306, leftWidth, kLabelHeight));

    f.MInsBtn =
        MakeButton(p, "MInsBtn", QStringLiteral("Install"), QRect(kMargin, 154, w, kButtonHeight));
    f.MUInBtn =
        MakeButton(p, "MUInBtn", QStringLiteral("Uninstall"), QRect(w + 16, 154, w, kButtonHeight));
    f.MIFMBtn = MakeButton(p, "MIFMBtn", QStringLiteral("Install (only for me)"),
                           QRect(kMargin, 184, leftWidth, kButtonHeight));
    // Its left edge, leftWidth + 16, is the same 2 * w + 24 as wideLeft, so it stands right under
    // MExtBtn.
    f.MUFMBtn = MakeButton(p, "MUFMBtn", QStringLiteral("Uninstall (only for me)"),
                           QRect(leftWidth + 16, 184, wideWidth, kButtonHeight));
    f.MExtBtn = MakeButton(p, "MExtBtn", QStringLiteral("Associate ZDP Extension"),
                           QRect(wideLeft, 154, wideWidth, kButtonHeight));
    f.MHlpBtn = MakeButton(p, "MHlpBtn", QStringLiteral("Online Help"),
                           QRect(kMargin, 46, leftWidth, kButtonHeight));
    f.MTrsBtn = MakeButton(p, "MTrsBtn", QStringLiteral("Make a Translation"),
                           QRect(wideLeft, 270, wideWidth, kButtonHeight));
    f.MDwdBtn = MakeButton(p, "MDwdBtn", QStringLiteral("Download another Translation"),
                           QRect(kMargin, 270, leftWidth, kButtonHeight));
    f.MEngBtn = MakeButton(p, "MEngBtn", QStringLiteral("Main English Translation"),
                           QRect(wideLeft, 302, wideWidth, kButtonHeight));
    // Hidden explicitly, so showing the panel does not bring it up; it needs a call of its own to
    // appear.
    f.MEngBtn->setVisible(false);
    // The translator's credit is a stop of Tab only while it is a link; the
    // tab order takes only controls that take the focus, so it starts as one.
    f.MTNmLbl->setFocusPolicy(Qt::StrongFocus);
    // This follows the rows on screen, not the creation order: Help is made late but comes first.
    // The hidden MEngBtn is chained too, so it has its place once shown.
    ChainTabOrder({f.MHlpBtn, f.MInsBtn, f.MUInBtn, f.MExtBtn, f.MIFMBtn, f.MUFMBtn, f.MDwdBtn,
                   f.MTrsBtn, f.MTNmLbl, f.MEngBtn});
}

}  // namespace zendril
