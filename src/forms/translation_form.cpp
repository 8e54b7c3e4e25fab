/*
 * Builds the translation editor's window: header boxes on top, a one-column grid of texts in the
 * middle, and the invitation beside three buttons at the bottom. Positions are reckoned from the
 * designed width and height, with the grid taking the height left between the fixed top part and
 * the bottom row. Controls come first, then the tab order, then the settings of the three file
 * dialogs. The list of names exempt from translation is also kept here and copied into a hidden
 * list widget.
 */
#include "forms/translation_form.h"

#include <QCheckBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTableWidget>

#include "forms/controls.h"

namespace zendril {

using namespace form;

// The list is built on the first call and lives until the program ends, so callers may keep the
// reference. Entries must match the controls' object names letter for letter; a renamed control
// has to be renamed here too.
const QStringList& NoTranslateNames() {
    static const QStringList names = {
        "NameLbl", "SiteLbl", "SDstBrw", "MSrcBrw", "MDstBrw", "MSrcLbl", "MDstLbl",
        "SSzeVal", "MSzeVal", "MSzeLbl", "SRmnVal", "STimRmn", "STimElp", "MTimRmn",
        "MTimElp", "SBtnPaR", "MBtnAll", "MBtnPaR", "MBtnCnc", "MTNmLbl", "MEngBtn"};
    return names;
}

void BuildTranslationForm(QWidget* window, TranslationForm& f, const QString& sendText) {
    constexpr int width = kTranslationFormWidth;
    constexpr int height = kTranslationFormHeight;
    // The rectangles below count from the right and bottom edges of this size, so the window takes
    // it before any child is placed.
    window->resize(width, height);
    const int boxLeft = 140;
    const int boxWidth = width - kMargin - boxLeft;
    const int buttonWidth = 72;
    // The button row is worked out from the right: Save starts 78 left of Make (72 wide plus a gap
    // of 6) and Load 156 left of it. Buttons and invitation both end kMargin above the bottom
    // edge.
    const int buttonTop = height - kMargin - kButtonHeight;
    const int makeLeft = width - kMargin - buttonWidth;
    const int saveLeft = makeLeft - 6 - buttonWidth;
    const int loadLeft = saveLeft - 6 - buttonWidth;
    const int sendTop = height - kMargin - 56;  // four wrapped lines
    const int gridTop = 112;
    const int gridBottom = sendTop - 6;

    f.TLngLbl = MakeLabel(window, "TLngLbl", QStringLiteral("Language:"),
                          QRect(kMargin, 11, boxLeft - kMargin, kLabelHeight));
    f.TLngTxt =
        Make<QLineEdit>(window, "TLngTxt", QRect(boxLeft, 8, boxWidth, kBoxHeight), kAnchorTopWide);
    f.TLngTxt->setText(QStringLiteral("English"));
    f.TLngLbl->setBuddy(f.TLngTxt);
    f.TEmlLbl = MakeLabel(window, "TEmlLbl", QStringLiteral("Your E-Mail Address:"),
                          QRect(kMargin, 41, boxLeft - kMargin, kLabelHeight));
    f.TEmlTxt = Make<QLineEdit>(window, "TEmlTxt", QRect(boxLeft, 38, boxWidth, kBoxHeight),
                                kAnchorTopWide);
    f.TEmlTxt->setText(QStringLiteral("Your E-Mail Address"));
    f.TEmlLbl->setBuddy(f.TEmlTxt);
    f.TRTLChk =
        Make<QCheckBox>(window, "TRTLChk", QRect(boxLeft, 66, boxWidth, 19), kAnchorTopWide);
    f.TRTLChk->setText(QStringLiteral("Right to Left Alignment"));
    f.TInfLbl = MakeLabel(window, "TInfLbl",
                          QStringLiteral("To make a translation, translate following texts:"),
                          QRect(kMargin, 92, width - 2 * kMargin, kLabelHeight), kAnchorTopWide);

    // Only the column is set up here; the grid has no rows until they are added.
    f.TStrGrd = Make<QTableWidget>(
        window, "TStrGrd", QRect(kMargin, gridTop, width - 2 * kMargin, gridBottom - gridTop),
        kAnchorAll);
    f.TStrGrd->setColumnCount(1);
    f.TStrGrd->horizontalHeader()->hide();
    f.TStrGrd->verticalHeader()->hide();
    // One line of text per row, so many rows show at once.
    f.TStrGrd->verticalHeader()->setDefaultSectionSize(20);
    f.TStrGrd->setSelectionMode(QAbstractItemView::SingleSelection);
    // Any click or key press on a cell opens it for typing, with no double click needed.
    f.TStrGrd->setEditTriggers(QAbstractItemView::AllEditTriggers);
    f.TStrGrd->setWordWrap(false);
    f.TInfLbl->setBuddy(f.TStrGrd);

    // The width stops 8 short of the Load button, so a longer text has to wrap within the 56
    // pixels of height or it is cut off.
    f.TSndLbl =
        MakeWrappedLabel(window, "TSndLbl", sendText,
                         QRect(kMargin, sendTop, loadLeft - 8 - kMargin, 56), kAnchorBottomWide);
    f.TSndLbl->setCursor(Qt::PointingHandCursor);
    // A link: Tab reaches it (the tab order needs it from the start).
    f.TSndLbl->setFocusPolicy(Qt::StrongFocus);

    f.TLodBtn =
        MakeButton(window, "TLodBtn", QStringLiteral("Load"),
                   QRect(loadLeft, buttonTop, buttonWidth, kButtonHeight), kAnchorBottomRight);
    f.TSavBtn =
        MakeButton(window, "TSavBtn", QStringLiteral("Save"),
                   QRect(saveLeft, buttonTop, buttonWidth, kButtonHeight), kAnchorBottomRight);
    f.TMakBtn =
        MakeButton(window, "TMakBtn", QStringLiteral("Make"),
                   QRect(makeLeft, buttonTop, buttonWidth, kButtonHeight), kAnchorBottomRight);

    // A data holder, not a control to use: it has no size, is hidden and stays out of the tab
    // order.
    f.TNTCLst = Make<QListWidget>(window, "TNTCLst", QRect(0, 0, 0, 0));
    f.TNTCLst->addItems(NoTranslateNames());
    f.TNTCLst->hide();

    ChainTabOrder(
        {f.TLngTxt, f.TEmlTxt, f.TRTLChk, f.TStrGrd, f.TSndLbl, f.TLodBtn, f.TSavBtn, f.TMakBtn});

    // Values go by position, so a change to the order of FileDialogRequest's fields alters their
    // meaning here. Load gives five values and leaves what follows at its default; Save and Make
    // give a sixth.
    f.TLodDlg = {QStringLiteral("Load"),
                 QStringLiteral("Text Files (*.txt)|*.txt|All Files|*"),
                 {},
                 false,
                 true};
    // Save and Make ask about replacing themselves, once the extension is
    // on the name.
    f.TSavDlg = {
        QStringLiteral("Save"), QStringLiteral("Text Files (*.txt)|*.txt"), {}, true, false, false};
    f.TMakDlg = {
        QStringLiteral("Save"), QStringLiteral("Applications (*)|*"), {}, true, false, false};
}

}  // namespace zendril
