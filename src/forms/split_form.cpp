/*
 * Builds the split panel: a hidden frame with the file rows, the part size row, the part list with
 * its side buttons, and the options and run controls. BuildSplitForm first works out all rows,
 * then creates the controls in an order other code relies on, and at the end sets label buddies,
 * tab order, initial enabling and dialog requests. RecoveryChoiceText supplies the captions of the
 * recovery combo box. No signals are connected here, so the panel shows its initial state until
 * other code drives it.
 */
#include "forms/split_form.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QStandardItemModel>
#include <QTimer>
#include <QTreeView>

#include "core/text/messages.h"
#include "core/text/own_texts.h"
#include "forms/controls.h"

namespace zendril {

using namespace form;

// Turns a choice into its caption in the program's own texts. The tests run in order of
// precedence: a choice with percent 5 reads as 5 percent whatever its parts hold; otherwise one
// part has a wording of its own, larger counts are put into the plural text, and zero or less
// reads as no recovery.
QString RecoveryChoiceText(const RecoveryChoice& choice) {
    if (choice.percent > 0)
        return QString::fromStdString(
            FormatText(OwnText(own::RecoveryChoicePercent), {}, {choice.percent}));
    if (choice.parts == 1)
        return QString::fromStdString(OwnText(own::RecoveryChoiceOnePart));
    if (choice.parts > 1)
        return QString::fromStdString(
            FormatText(OwnText(own::RecoveryChoiceParts), {}, {choice.parts}));
    return QString::fromStdString(OwnText(own::RecoveryChoiceNone));
}

// Expects a window of the designed size, since the panel's own anchors are measured against it.
// The steps depend on each other: a control must exist before it is made a buddy, put in the tab
// chain or disabled.
void BuildSplitForm(QWidget* window, SplitForm& f) {
    // Hidden at first. Its size of 505 x 417 is set before any child is made, because each
    // anchored child records it as the designed parent size.
    QFrame* p = f.SplitPanel = MakePanel(window, "SplitPanel", false);
    const int boxLeft = 112;
    const int buttonWidth = 80;
    const int browseLeft = kFormWidth - kMargin - buttonWidth;
    const int boxWidth = browseLeft - 6 - boxLeft;
    const int valueWidth = kFormWidth - kMargin - boxLeft;

    // Rows from the top: source, destination, file size, part size, list.
    const int srcTop = 8, dstTop = 38, sizeTop = 68, partTop = 90, listTop = 120;
    // Rows from the bottom: buttons, progress, check boxes, remaining size.
    const int buttonTop = kPanelHeight - kMargin - kButtonHeight;  // 384
    const int progressTop = buttonTop - 26;                        // 358
    const int checkTop = progressTop - 24;                         // 334
    const int remainTop = checkTop - 22;                           // 312
    const int statusTop = remainTop - 21;                          // 291
    // The list gets what the rows leave: from 120 to 288, so 168 high. A new row at the bottom
    // shortens it.
    const int listBottom = statusTop - 3;

    f.SSrcLbl = MakeLabel(p, "SSrcLbl", QStringLiteral("Source File:"),
                          QRect(kMargin, srcTop + 3, boxLeft - kMargin, kLabelHeight));
    f.SDstLbl = MakeLabel(p, "SDstLbl", QStringLiteral("Destination File:"),
                          QRect(kMargin, dstTop + 3, boxLeft - kMargin, kLabelHeight));
    f.SSzeLbl = MakeLabel(p, "SSzeLbl", QStringLiteral("File Size:"),
                          QRect(kMargin, sizeTop, boxLeft - kMargin, kLabelHeight));
    // No source is named yet, so both size values start with the "file not found" text.
    f.SSzeVal = MakeLabel(p, "SSzeVal", Text(msg::FileNotFound),
                          QRect(boxLeft, sizeTop, valueWidth, kLabelHeight), kAnchorTopWide);
    // Numbers and units keep their order under a right-to-left interface.
    f.SSzeVal->setLayoutDirection(Qt::LeftToRight);
    f.SPrtLbl = MakeLabel(p, "SPrtLbl", QStringLiteral("Part Size:"),
                          QRect(kMargin, partTop + 3, boxLeft - kMargin, kLabelHeight));
    f.SRmnLbl =
        MakeLabel(p, "SRmnLbl", QStringLiteral("Remaining Size:"),
                  QRect(kMargin, remainTop, boxLeft - kMargin, kLabelHeight), kAnchorBottomLeft);
    // The remaining size ends before the recovery choice at the right of its
    // row; the SHA-256 list's check box sits between the run buttons.
    const int recoveryLeft = kFormWidth - kMargin - 130;
    // Runs from x 112 to 361, 6 short of the recovery combo at 367. It widens with the panel while
    // the combo moves right, so the gap stays the same.
    f.SRmnVal = MakeLabel(p, "SRmnVal", Text(msg::FileNotFound),
                          QRect(boxLeft, remainTop, recoveryLeft - 6 - boxLeft, kLabelHeight),
                          kAnchorBottomWide);
    f.SRmnVal->setLayoutDirection(Qt::LeftToRight);

    // This row is laid out from the right edge inwards: Add All at 425, Add at 349, the star at
    // 333. The combo box gets the rest, 112 to 327.
    const int addAllLeft = kFormWidth - kMargin - 72;
    const int addLeft = addAllLeft - 4 - 72;
    const int savLeft = addLeft - 6 - 10;
    f.SPrtSav = MakeLabel(p, "SPrtSav", QStringLiteral("*"),
                          QRect(savLeft, partTop + 3, 10, kLabelHeight), kAnchorTopRight);
    f.SPrtSav->setToolTip(QStringLiteral("Click to add/remove items."));
    // Replaces the alignment the label came with; the star sits in the middle of its 10 pixels.
    f.SPrtSav->setAlignment(Qt::AlignCenter);
    f.SPrtSav->setCursor(Qt::PointingHandCursor);
    // A control, not a caption: Tab reaches it.
    f.SPrtSav->setFocusPolicy(Qt::StrongFocus);

    f.STimElp = MakeTimeLabel(p, "STimElp", QRect(kMargin, progressTop, 60, 18), kAnchorBottomLeft,
                              Qt::AlignLeft);
    f.STimRmn = MakeTimeLabel(p, "STimRmn", QRect(kFormWidth - kMargin - 60, progressTop, 60, 18),
                              kAnchorBottomRight, Qt::AlignRight);

    f.SSrcTxt = MakeEdit(p, "SSrcTxt", QRect(boxLeft, srcTop, boxWidth, kBoxHeight));
    f.SSrcBrw =
        MakeButton(p, "SSrcBrw", QStringLiteral("Browse..."),
                   QRect(browseLeft, srcTop - 1, buttonWidth, kButtonHeight), kAnchorTopRight);
    f.SDstTxt = MakeEdit(p, "SDstTxt", QRect(boxLeft, dstTop, boxWidth, kBoxHeight));
    f.SDstBrw =
        MakeButton(p, "SDstBrw", QStringLiteral("Browse..."),
                   QRect(browseLeft, dstTop - 1, buttonWidth, kButtonHeight), kAnchorTopRight);

    // Top-wide while the star and both buttons are top-right: when the panel widens, only the
    // combo grows and the others move along with its right end.
    f.SPrtCmb = Make<QComboBox>(
        p, "SPrtCmb", QRect(boxLeft, partTop, savLeft - 6 - boxLeft, kBoxHeight), kAnchorTopWide);
    // Lets the user type a size of their own besides the presets.
    f.SPrtCmb->setEditable(true);
    // Enter adds the size to the plan; it must not grow the list.
    f.SPrtCmb->setInsertPolicy(QComboBox::NoInsert);
    f.SPrtCmb->setLayoutDirection(Qt::LeftToRight);
    // The last entry comes from the message table, unlike the fixed sizes before it, so its
    // wording can vary with the language. Code that wants to recognise it can't compare with a
    // fixed English string.
    f.SPrtCmb->addItems({QStringLiteral("1,457,664 Bytes (3.5\" Floppy)"),
                         QStringLiteral("98,078 KB (ZIP-100)"), QStringLiteral("185 MB (Mini CD)"),
                         QStringLiteral("650 MB (CD)"), QStringLiteral("4.37 GB (DVD)"),
                         Text(msg::Remaining)});
    f.SPrtCmb->setCurrentIndex(0);

    f.SPrtAdd = MakeButton(p, "SPrtAdd", QStringLiteral("Add"),
                           QRect(addLeft, partTop - 1, 72, kButtonHeight), kAnchorTopRight);
    f.SPrtAdA = MakeButton(p, "SPrtAdA", QStringLiteral("Add All"),
                           QRect(addAllLeft, partTop - 1, 72, kButtonHeight), kAnchorTopRight);

    const int sideLeft = kFormWidth - kMargin - 32;
    // Ends at x 459, 6 pixels left of the side buttons. Being anchored on all sides, it takes the
    // panel's growth in both directions and keeps that gap.
    f.SPrtLst = Make<QTreeView>(
        p, "SPrtLst", QRect(kMargin, listTop, sideLeft - 6 - kMargin, listBottom - listTop),
        kAnchorAll);
    SetUpPartList(f.SPrtLst);
    // Stands in until the split panel installs its own model, so the columns
    // show from the start.
    auto* splitPlaceholder = new QStandardItemModel(0, 3, f.SPrtLst);
    // The labels fill the three columns the model was created with; it has no rows.
    splitPlaceholder->setHorizontalHeaderLabels(
        {QStringLiteral("Ext."), QStringLiteral("Size"), QStringLiteral("Status")});
    // The model goes in before the widths, as the header has no sections to size without one. The
    // list doesn't take ownership through this call; the placeholder is freed as its child.
    f.SPrtLst->setModel(splitPlaceholder);
    f.SPrtLst->header()->setMinimumSectionSize(75);
    f.SPrtLst->setColumnWidth(0, 75);
    // 75 + 231 + 110 = 416 of the list's 451 pixels, so the columns fit without horizontal
    // scrolling at the designed size.
    f.SPrtLst->setColumnWidth(1, 231);
    f.SPrtLst->setColumnWidth(2, 110);

    // The three side buttons are 32 high and 36 apart, at y 120, 156 and 192. Anchored top-right,
    // they stay beside the list's top when it grows.
    f.SPrtMUp = MakeListButton(p, "SPrtMUp", QStringLiteral("Move Up"), listTop,
                               ListButtonPicture::ArrowUp);
    f.SPrtMDn = MakeListButton(p, "SPrtMDn", QStringLiteral("Move Down"), listTop + 36,
                               ListButtonPicture::ArrowDown);
    f.SPrtDel = MakeListButton(p, "SPrtDel", QStringLiteral("Delete"), listTop + 72,
                               ListButtonPicture::Cross);

    // Leaves 66 pixels on both sides, 60 for a time label and 6 as gap, and so runs from x 74 to
    // 431.
    f.SPrgrss = MakeProgress(
        p, "SPrgrss", QRect(kMargin + 66, progressTop + 1, kFormWidth - 2 * (kMargin + 66), 16));

    const int runWidth = 100;
    f.SBtnSel = MakeButton(p, "SBtnSel", QStringLiteral("Split Selected"),
                           QRect(kMargin, buttonTop, runWidth, kButtonHeight), kAnchorBottomLeft);
    f.SBtnAll = MakeButton(p, "SBtnAll", QStringLiteral("Split All"),
                           QRect(kMargin + runWidth + 6, buttonTop, runWidth, kButtonHeight),
                           kAnchorBottomLeft);
    // Fills the right part of the check box row, x 252 to 497; the verification box takes 8 to
    // 248. Anchored bottom-left like all boxes from MakeCheck, it doesn't move or widen with the
    // panel's width.
    f.SOvwChk = MakeCheck(p, "SOvwChk", QStringLiteral("Overwrite Existing Files"),
                          QRect(252, checkTop, kFormWidth - kMargin - 252, 19), false);
    f.SBtnPaR = MakeButton(p, "SBtnPaR", Text(msg::Pause),
                           QRect(kFormWidth - kMargin - 2 * 88 - 6, buttonTop, 88, kButtonHeight),
                           kAnchorBottomRight);
    f.SBtnCnc = MakeButton(p, "SBtnCnc", QStringLiteral("Cancel"),
                           QRect(kFormWidth - kMargin - 88, buttonTop, 88, kButtonHeight),
                           kAnchorBottomRight);
    // Made after the run buttons although it stands above them, to keep the creation order; the
    // tab chain below puts it back in its place on screen. It is the only check box here that
    // starts checked.
    f.SVerChk = MakeCheck(p, "SVerChk", QStringLiteral("Verify Files While Merging"),
                          QRect(kMargin, checkTop, 240, 19), true);
    f.SElpTim = MakeTimer(p, "SElpTim");
    // Between Split All and Pause. Its text is one of the program's own
    // texts, set again by the panel when they change; the translation walk
    // leaves it to them.
    const int shaLeft = kMargin + 2 * (runWidth + 6);
    // What is left between Split All and Pause: 309 - 220 = 89 pixels, with 6 free on both sides.
    // A wider run button takes its space from here, and twice, as both buttons use runWidth.
    const int shaWidth = kFormWidth - kMargin - 2 * 88 - 6 - 6 - shaLeft;
    f.SShaChk = MakeCheck(p, "SShaChk", QString::fromStdString(OwnText(own::Sha256Setting)),
                          QRect(shaLeft, buttonTop + 2, shaWidth, 19), false);
    // Keeps the text's id with the widget, as an int so that it fits a plain property value. It
    // must be the same id the caption was made from.
    f.SShaChk->setProperty(kOwnTextProperty, static_cast<int>(own::Sha256Setting));
    SetAnchors(f.SShaChk, kAnchorBottomLeft);
    // Raised by 3 and 21 high, so it spans y 309 to 330 around the label text at 312 and stays
    // clear of the status row above and the check boxes at 334.
    f.SRecCmb = Make<QComboBox>(p, "SRecCmb", QRect(recoveryLeft, remainTop - 3, 130, 21),
                                kAnchorBottomRight);
    // Named before its items: a screen reader asked while they are added
    // takes the combo as it is then.
    f.SRecCmb->setAccessibleName(QStringLiteral("Recovery"));
    // Items are added in table order, so an item's index is also its index in kRecoveryChoices.
    // Sorting or inserting items here would break that match.
    for (const RecoveryChoice& choice : kRecoveryChoices)
        f.SRecCmb->addItem(RecoveryChoiceText(choice));
    f.SRecCmb->setCurrentIndex(0);

    // Shown only while they have something to say; each is read by its text.
    const int statusWidth = 200;
    // Covers x 8 to 208 of the status row, which SRecSze below overlaps; the two must not be
    // visible together.
    f.SStsLbl = MakeLabel(p, "SStsLbl", QString(),
                          QRect(kMargin, statusTop, statusWidth, kLabelHeight), kAnchorBottomLeft);
    f.SStsLbl->setProperty(kOwnTextProperty, static_cast<int>(own::WritingRecoveryStatus));
    f.SStsLbl->setVisible(false);
    // The recovery size is shown only between runs and the status only
    // during one: the size takes the whole row, which a translation needs.
    f.SRecSze = MakeLabel(p, "SRecSze", QString(),
                          QRect(kMargin, statusTop, kFormWidth - 2 * kMargin, kLabelHeight),
                          kAnchorBottomWide);
    // The id is set while the text is still empty, so the label is marked as an own text from the
    // start.
    f.SRecSze->setProperty(kOwnTextProperty, static_cast<int>(own::RecoverySizePlanned));
    f.SRecSze->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    f.SRecSze->setVisible(false);

    // Screen readers name a box by the label whose buddy it is.
    f.SSrcLbl->setBuddy(f.SSrcTxt);
    f.SDstLbl->setBuddy(f.SDstTxt);
    f.SPrtLbl->setBuddy(f.SPrtCmb);
    // The list and the progress bar have no label as buddy, so they are named directly.
    f.SPrtLst->setAccessibleName(QStringLiteral("Parts"));
    f.SPrgrss->setAccessibleName(QStringLiteral("Progress"));

    // Differs from the creation order where the screen does: the star was made before the combo
    // box but follows it here, and the verification box comes before the overwrite box on its
    // left-to-right row. A new control that takes focus has to be added at its place.
    ChainTabOrder({f.SSrcTxt, f.SSrcBrw, f.SDstTxt, f.SDstBrw, f.SPrtCmb, f.SPrtSav, f.SPrtAdd,
                   f.SPrtAdA, f.SPrtLst, f.SPrtMUp, f.SPrtMDn, f.SPrtDel, f.SVerChk, f.SOvwChk,
                   f.SShaChk, f.SRecCmb, f.SBtnSel, f.SBtnAll, f.SBtnPaR, f.SBtnCnc});

    // Until a usable source is named only the source and destination boxes
    // and the verification switch take input.
    for (QWidget* w : std::initializer_list<QWidget*>{
             f.SPrtLbl, f.SPrtCmb, f.SPrtSav, f.SPrtAdd, f.SPrtAdA, f.SPrtLst, f.SRmnLbl,
             f.SRmnVal, f.SPrtMUp, f.SPrtMDn, f.SPrtDel, f.SOvwChk, f.SPrgrss, f.STimRmn,
             f.STimElp, f.SBtnSel, f.SBtnAll, f.SBtnPaR, f.SBtnCnc, f.SShaChk, f.SRecCmb})
        w->setEnabled(false);

    // The filter is written as caption and pattern, split by "|". The flags at the end are
    // reversed between the two requests: this one picks a file to read, the next one names a file
    // to write.
    f.SSrcDlg = {QStringLiteral("File to Split"), QStringLiteral("All Files|*"), {}, false, true};
    f.SDstDlg = {
        QStringLiteral("Part Files"), QStringLiteral("ZDP Files (*.ZDP)|*.ZDP"), {}, true, false};
}

}  // namespace zendril
