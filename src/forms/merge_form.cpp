/*
 * Builds the merge panel: a hidden frame below the header with source and destination rows, the
 * part list and the run controls. Positions are worked out from constants, top rows downwards and
 * bottom rows upwards, and the list takes the space between. Controls are created in MergeForm's
 * member order, then linked to labels, chained for Tab and disabled where they need a source
 * first. No signals are connected here.
 */
#include "forms/merge_form.h"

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

void BuildMergeForm(QWidget* window, MergeForm& f) {
    // The panel gets its designed size of 505 x 417 at once, which the children's anchors are
    // measured against.
    QFrame* p = f.MergePanel = MakePanel(window, "MergePanel", false);
    const int boxLeft = 112;
    const int buttonWidth = 80;
    const int browseLeft = kFormWidth - kMargin - buttonWidth;
    // 417 - 6 - 112 = 299: the box ends 6 pixels before the Browse button.
    const int boxWidth = browseLeft - 6 - boxLeft;
    const int srcTop = 8, dstTop = 38, sizeTop = 68, listTop = 90;
    // The bottom rows stack upwards: buttons at 384, progress at 358, status at 337. Changing one
    // of these moves the rows above it and shortens the list.
    const int buttonTop = kPanelHeight - kMargin - kButtonHeight;
    const int progressTop = buttonTop - 26;
    const int statusTop = progressTop - 21;

    f.MSrcLbl = MakeLabel(p, "MSrcLbl", QStringLiteral("Source File:"),
                          QRect(kMargin, srcTop + 3, boxLeft - kMargin, kLabelHeight));
    f.MSrcTxt = MakeEdit(p, "MSrcTxt", QRect(boxLeft, srcTop, boxWidth, kBoxHeight));
    f.MSrcBrw =
        MakeButton(p, "MSrcBrw", QStringLiteral("Browse..."),
                   QRect(browseLeft, srcTop - 1, buttonWidth, kButtonHeight), kAnchorTopRight);
    f.MDstLbl = MakeLabel(p, "MDstLbl", QStringLiteral("Destination File:"),
                          QRect(kMargin, dstTop + 3, boxLeft - kMargin, kLabelHeight));
    f.MDstTxt = MakeEdit(p, "MDstTxt", QRect(boxLeft, dstTop, boxWidth, kBoxHeight));
    f.MDstBrw =
        MakeButton(p, "MDstBrw", QStringLiteral("Browse..."),
                   QRect(browseLeft, dstTop - 1, buttonWidth, kButtonHeight), kAnchorTopRight);
    f.MSzeLbl = MakeLabel(p, "MSzeLbl", QStringLiteral("File Size:"),
                          QRect(kMargin, sizeTop, boxLeft - kMargin, kLabelHeight));
    // With no source named yet, the size starts as the "file not found" text.
    f.MSzeVal = MakeLabel(p, "MSzeVal", Text(msg::FileNotFound),
                          QRect(boxLeft, sizeTop, kFormWidth - kMargin - boxLeft, kLabelHeight),
                          kAnchorTopWide);
    f.MSzeVal->setLayoutDirection(Qt::LeftToRight);

    // Anchored to all four edges, the list takes up the panel's growth: designed from y 90 to 334,
    // it gets 100 higher in a panel 100 higher, while the rows below move down by 100.
    f.MPrtLst = Make<QTreeView>(
        p, "MPrtLst", QRect(kMargin, listTop, kFormWidth - 2 * kMargin, statusTop - 3 - listTop),
        kAnchorAll);
    SetUpPartList(f.MPrtLst);
    // Stands in until the merge panel installs its own model, so the columns
    // show from the start.
    auto* placeholder = new QStandardItemModel(0, 3, f.MPrtLst);
    placeholder->setHorizontalHeaderLabels(
        {QStringLiteral("Ext."), QStringLiteral("Size"), QStringLiteral("Status")});
    // Has to come before the column widths: the header has no sections to size until a model with
    // columns is set. The view doesn't own its model; the placeholder is freed as the list's
    // child.
    f.MPrtLst->setModel(placeholder);
    // Keeps the user from dragging a column narrower than the first one's designed width.
    f.MPrtLst->header()->setMinimumSectionSize(50);
    f.MPrtLst->setColumnWidth(0, 50);
    // The three widths add up to 441 of the list's 489 pixels, so no horizontal scrolling is
    // needed at the designed size.
    f.MPrtLst->setColumnWidth(1, 281);
    f.MPrtLst->setColumnWidth(2, 110);

    f.MTimElp = MakeTimeLabel(p, "MTimElp", QRect(kMargin, progressTop, 60, 18), kAnchorBottomLeft,
                              Qt::AlignLeft);
    // Set in by 66 on both sides: the time labels are 60 wide and leave a gap of 6. The bar runs
    // from x 74 to 431.
    f.MPrgrss = MakeProgress(
        p, "MPrgrss", QRect(kMargin + 66, progressTop + 1, kFormWidth - 2 * (kMargin + 66), 16));
    f.MTimRmn = MakeTimeLabel(p, "MTimRmn", QRect(kFormWidth - kMargin - 60, progressTop, 60, 18),
                              kAnchorBottomRight, Qt::AlignRight);

    f.MBtnAll = MakeButton(p, "MBtnAll", QStringLiteral("Merge"),
                           QRect(kMargin, buttonTop, 100, kButtonHeight), kAnchorBottomLeft);
    // Check and repair a set without merging it. Their captions are own
    // texts, set again by the panel when they change; the translation walk
    // leaves them to them.
    auto ownButton = [p, buttonTop](const char* name, OwnTextId text, int left) {
        QPushButton* button =
            MakeButton(p, name, QString::fromStdString(OwnText(text)),
                       QRect(left, buttonTop, 88, kButtonHeight), kAnchorBottomLeft);
        // Stores the text's id on the button, as an int so that it fits a plain property value;
        // code that meets the widget can tell from it which own text it shows.
        button->setProperty(kOwnTextProperty, static_cast<int>(text));
        return button;
    };
    // The left group ends at x 296 (Merge from 8, Verify from 114, Repair from 208) and Pause
    // starts at 315.
    f.MVerBtn = ownButton("MVerBtn", own::VerifyButton, kMargin + 100 + 6);
    f.MRepBtn = ownButton("MRepBtn", own::RepairButton, kMargin + 100 + 6 + 88 + 6);
    f.MBtnPaR = MakeButton(p, "MBtnPaR", Text(msg::Pause),
                           QRect(kFormWidth - kMargin - 2 * 88 - 6, buttonTop, 88, kButtonHeight),
                           kAnchorBottomRight);
    f.MBtnCnc = MakeButton(p, "MBtnCnc", QStringLiteral("Cancel"),
                           QRect(kFormWidth - kMargin - 88, buttonTop, 88, kButtonHeight),
                           kAnchorBottomRight);
    // Created with its interval but not started.
    f.MElpTim = MakeTimer(p, "MElpTim");

    // Shown only while it has something to say; read by its text.
    f.MStsLbl = MakeLabel(p, "MStsLbl", QString(),
                          QRect(kMargin, statusTop, kFormWidth - 2 * kMargin, kLabelHeight),
                          kAnchorBottomWide);
    // The id is set although the label is still empty, so the property marks it as an own text
    // from the start.
    f.MStsLbl->setProperty(kOwnTextProperty, static_cast<int>(own::RebuildingStatus));
    f.MStsLbl->setVisible(false);

    // Screen readers name a box by the label whose buddy it is.
    f.MSrcLbl->setBuddy(f.MSrcTxt);
    f.MDstLbl->setBuddy(f.MDstTxt);
    // The list and the progress bar have no label to act as buddy, so they get their names
    // directly.
    f.MPrtLst->setAccessibleName(QStringLiteral("Parts"));
    f.MPrgrss->setAccessibleName(QStringLiteral("Progress"));

    ChainTabOrder({f.MSrcTxt, f.MSrcBrw, f.MDstTxt, f.MDstBrw, f.MPrtLst, f.MBtnAll, f.MVerBtn,
                   f.MRepBtn, f.MBtnPaR, f.MBtnCnc});

    // The list, progress bar and time labels were already disabled by their makers, so after this
    // only the source and destination boxes with their Browse buttons take input.
    for (QWidget* w :
         std::initializer_list<QWidget*>{f.MBtnAll, f.MVerBtn, f.MRepBtn, f.MBtnPaR, f.MBtnCnc})
        w->setEnabled(false);

    // The filter is a row of caption and pattern pairs split by "|", with ";" between patterns.
    // The second pattern also takes numbered parts such as set.ZDP12, which *.ZDP alone would
    // miss.
    f.MSrcDlg = {QStringLiteral("Part Files"),
                 QStringLiteral("ZDP Files (*.ZDP)|*.ZDP;*.ZDP[0-9]*|All Files|*"),
                 {},
                 false,
                 true};
    // The two flags are the reverse of those for the source: this dialog names the file to write.
    f.MDstDlg = {QStringLiteral("Merge to..."), QStringLiteral("All Files|*"), {}, true, false};
    f.MPrtDlg = {QStringLiteral("Missing Part"), QString(), {}, false, true};
}

}  // namespace zendril
