#include "forms/main_form.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QStandardItemModel>
#include <QStyle>
#include <QTimer>
#include <QTreeView>

#include "core/text/messages.h"
#include "core/text/trace.h"
#include "core/text/trace_ids.h"
#include "effectbutton/list_buttons.h"
#include "effectbutton/travok_button.h"
#include "forms/anchors.h"
#include "forms/banner.h"

namespace zendril {
namespace {

// Row metrics of the design: edit boxes and combo box 23 high, buttons 25,
// one-line labels 17; labels sit 3 pixels lower than the box beside them.
constexpr int kMargin = 8;
constexpr int kBoxHeight = 23;
constexpr int kButtonHeight = 25;
constexpr int kLabelHeight = 17;

QString Text(int index) {
    return QString::fromStdString(MessageText(index));
}

template <typename T>
T* Make(QWidget* parent, const char* name, QRect geometry, Anchors anchors = kAnchorTopLeft) {
    T* control = new T(parent);
    control->setObjectName(QLatin1String(name));
    control->setGeometry(geometry);
    if (anchors != kAnchorTopLeft)
        SetAnchors(control, anchors);
    return control;
}

QLabel* MakeLabel(QWidget* parent, const char* name, const QString& text, QRect geometry,
                  Anchors anchors = kAnchorTopLeft) {
    QLabel* label = Make<QLabel>(parent, name, geometry, anchors);
    label->setText(text);
    label->setTextFormat(Qt::PlainText);
    return label;
}

QLabel* MakeWrappedLabel(QWidget* parent, const char* name, const QString& text, QRect geometry,
                         Anchors anchors) {
    QLabel* label = MakeLabel(parent, name, text, geometry, anchors);
    label->setWordWrap(true);
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    return label;
}

QPushButton* MakeButton(QWidget* parent, const char* name, const QString& text, QRect geometry,
                        Anchors anchors = kAnchorTopLeft) {
    QPushButton* button = Make<QPushButton>(parent, name, geometry, anchors);
    button->setText(text);
    button->setAutoDefault(false);
    return button;
}

QLineEdit* MakeEdit(QWidget* parent, const char* name, QRect geometry) {
    QLineEdit* edit = Make<QLineEdit>(parent, name, geometry, kAnchorTopWide);
    // Paths read left to right whatever the interface language.
    edit->setLayoutDirection(Qt::LeftToRight);
    return edit;
}

QCheckBox* MakeCheck(QWidget* parent, const char* name, const QString& text, QRect geometry,
                     bool checked) {
    QCheckBox* check = Make<QCheckBox>(parent, name, geometry, kAnchorBottomLeft);
    check->setText(text);
    check->setChecked(checked);
    return check;
}

// The effect buttons beside the part list; they carry no caption (a caption
// would take a line of the translation text), only their picture.
QAbstractButton* MakeListButton(QWidget* parent, const char* name, const QString& hint, int top,
                                ListButtonPicture picture) {
    TravokButton* button = NewListButton(parent, QLatin1String(name), picture);
    button->setGeometry(QRect(kFormWidth - kMargin - 32, top, 32, 32));
    SetAnchors(button, kAnchorTopRight);
    button->setToolTip(hint);
    return button;
}

QProgressBar* MakeProgress(QWidget* parent, const char* name, QRect geometry) {
    QProgressBar* bar = Make<QProgressBar>(parent, name, geometry, kAnchorBottomWide);
    bar->setRange(0, 100);
    bar->setValue(0);
    bar->setTextVisible(false);
    bar->setEnabled(false);
    return bar;
}

QLabel* MakeTimeLabel(QWidget* parent, const char* name, QRect geometry, Anchors anchors,
                      Qt::Alignment alignment) {
    QLabel* label = MakeLabel(parent, name, QStringLiteral("00:00:00"), geometry, anchors);
    label->setAlignment(alignment | Qt::AlignVCenter);
    label->setEnabled(false);
    return label;
}

QTimer* MakeTimer(QObject* parent, const char* name) {
    QTimer* timer = new QTimer(parent);
    timer->setObjectName(QLatin1String(name));
    timer->setInterval(1000);
    return timer;
}

QFrame* MakePanel(QWidget* window, const char* name, bool visible) {
    QFrame* panel =
        Make<QFrame>(window, name, QRect(0, kHeaderHeight, kFormWidth, kPanelHeight), kAnchorAll);
    panel->setFrameShape(QFrame::NoFrame);
    panel->setVisible(visible);
    return panel;
}

// Creation order follows the design (the translation walk depends on it);
// keyboard focus instead follows the controls as they stand on screen.
void ChainTabOrder(std::initializer_list<QWidget*> controls) {
    QWidget* previous = nullptr;
    for (QWidget* control : controls) {
        if (previous)
            QWidget::setTabOrder(previous, control);
        previous = control;
    }
}

// Both part lists: report view, whole-row selection, no editing, headers that
// report clicks (the panels act on column clicks), widths kept by the
// panels' resize handlers rather than by stretching.
void SetUpPartList(QTreeView* list) {
    list->setRootIsDecorated(false);
    list->setItemsExpandable(false);
    list->setUniformRowHeights(true);
    list->setAllColumnsShowFocus(true);
    list->setSelectionBehavior(QAbstractItemView::SelectRows);
    list->setSelectionMode(QAbstractItemView::SingleSelection);
    list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    list->header()->setStretchLastSection(false);
    list->header()->setSectionsClickable(true);
    list->header()->setSectionsMovable(false);
    list->setEnabled(false);
}

void BuildHeader(QWidget* window, MainForm& f) {
    f.BanrImg = Make<QLabel>(window, "BanrImg", QRect(0, 0, 100, 81));
    f.BanrImg->setPixmap(DrawBanner(window->devicePixelRatioF()));

    f.NameLbl = MakeLabel(window, "NameLbl", QStringLiteral("Zendril 2.2"), QRect(108, 8, 200, 24));
    f.NameLbl->setLayoutDirection(Qt::LeftToRight);
    // Author credit and site address come from the link settings (set by the window).
    f.MNmeLbl = MakeLabel(window, "MNmeLbl", QString(), QRect(108, 38, 200, kLabelHeight));
    f.SiteLbl = MakeLabel(window, "SiteLbl", QString(), QRect(108, 58, 200, kLabelHeight));
    f.SiteLbl->setLayoutDirection(Qt::LeftToRight);

    f.YearLbl = MakeLabel(window, "YearLbl", QStringLiteral("October 2012"),
                          QRect(kFormWidth - kMargin - 150, 8, 150, kLabelHeight), kAnchorTopRight);
    f.YearLbl->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    f.FreeLbl =
        MakeLabel(window, "FreeLbl", QStringLiteral("Freeware"),
                  QRect(kFormWidth - kMargin - 150, 26, 150, kLabelHeight), kAnchorTopRight);
    f.FreeLbl->setAlignment(Qt::AlignRight | Qt::AlignVCenter);

    f.LineBvl = Make<QFrame>(window, "LineBvl", QRect(0, kHeaderHeight - 4, kFormWidth, 2),
                             Anchors(Anchor::Left) | Anchor::Top | Anchor::Right);
    f.LineBvl->setFrameShape(QFrame::HLine);
    f.LineBvl->setFrameShadow(QFrame::Sunken);
}

void BuildSplitPanel(QWidget* window, MainForm& f) {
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
    const int listBottom = remainTop - 6;

    f.SSrcLbl = MakeLabel(p, "SSrcLbl", QStringLiteral("Source File:"),
                          QRect(kMargin, srcTop + 3, boxLeft - kMargin, kLabelHeight));
    f.SDstLbl = MakeLabel(p, "SDstLbl", QStringLiteral("Destination File:"),
                          QRect(kMargin, dstTop + 3, boxLeft - kMargin, kLabelHeight));
    f.SSzeLbl = MakeLabel(p, "SSzeLbl", QStringLiteral("File Size:"),
                          QRect(kMargin, sizeTop, boxLeft - kMargin, kLabelHeight));
    f.SSzeVal = MakeLabel(p, "SSzeVal", Text(msg::FileNotFound),
                          QRect(boxLeft, sizeTop, valueWidth, kLabelHeight), kAnchorTopWide);
    f.SSzeVal->setLayoutDirection(Qt::LeftToRight);
    f.SPrtLbl = MakeLabel(p, "SPrtLbl", QStringLiteral("Part Size:"),
                          QRect(kMargin, partTop + 3, boxLeft - kMargin, kLabelHeight));
    f.SRmnLbl =
        MakeLabel(p, "SRmnLbl", QStringLiteral("Remaining Size:"),
                  QRect(kMargin, remainTop, boxLeft - kMargin, kLabelHeight), kAnchorBottomLeft);
    f.SRmnVal = MakeLabel(p, "SRmnVal", Text(msg::FileNotFound),
                          QRect(boxLeft, remainTop, valueWidth, kLabelHeight), kAnchorBottomWide);
    f.SRmnVal->setLayoutDirection(Qt::LeftToRight);

    const int addAllLeft = kFormWidth - kMargin - 72;
    const int addLeft = addAllLeft - 4 - 72;
    const int savLeft = addLeft - 6 - 10;
    f.SPrtSav = MakeLabel(p, "SPrtSav", QStringLiteral("*"),
                          QRect(savLeft, partTop + 3, 10, kLabelHeight), kAnchorTopRight);
    f.SPrtSav->setToolTip(QStringLiteral("Click to add/remove items."));
    f.SPrtSav->setAlignment(Qt::AlignCenter);
    f.SPrtSav->setCursor(Qt::PointingHandCursor);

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

    f.SPrtCmb = Make<QComboBox>(
        p, "SPrtCmb", QRect(boxLeft, partTop, savLeft - 6 - boxLeft, kBoxHeight), kAnchorTopWide);
    f.SPrtCmb->setEditable(true);
    // Enter adds the size to the plan; it must not grow the list.
    f.SPrtCmb->setInsertPolicy(QComboBox::NoInsert);
    f.SPrtCmb->setLayoutDirection(Qt::LeftToRight);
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
    f.SPrtLst = Make<QTreeView>(
        p, "SPrtLst", QRect(kMargin, listTop, sideLeft - 6 - kMargin, listBottom - listTop),
        kAnchorAll);
    SetUpPartList(f.SPrtLst);
    // Stands in until the split panel installs its own model, so the columns
    // show from the start.
    auto* splitPlaceholder = new QStandardItemModel(0, 3, f.SPrtLst);
    splitPlaceholder->setHorizontalHeaderLabels(
        {QStringLiteral("Ext."), QStringLiteral("Size"), QStringLiteral("Status")});
    f.SPrtLst->setModel(splitPlaceholder);
    f.SPrtLst->header()->setMinimumSectionSize(75);
    f.SPrtLst->setColumnWidth(0, 75);
    f.SPrtLst->setColumnWidth(1, 231);
    f.SPrtLst->setColumnWidth(2, 110);

    f.SPrtMUp = MakeListButton(p, "SPrtMUp", QStringLiteral("Move Up"), listTop,
                               ListButtonPicture::ArrowUp);
    f.SPrtMDn = MakeListButton(p, "SPrtMDn", QStringLiteral("Move Down"), listTop + 36,
                               ListButtonPicture::ArrowDown);
    f.SPrtDel = MakeListButton(p, "SPrtDel", QStringLiteral("Delete"), listTop + 72,
                               ListButtonPicture::Cross);

    f.SPrgrss = MakeProgress(
        p, "SPrgrss", QRect(kMargin + 66, progressTop + 1, kFormWidth - 2 * (kMargin + 66), 16));

    const int runWidth = 100;
    f.SBtnSel = MakeButton(p, "SBtnSel", QStringLiteral("Split Selected"),
                           QRect(kMargin, buttonTop, runWidth, kButtonHeight), kAnchorBottomLeft);
    f.SBtnAll = MakeButton(p, "SBtnAll", QStringLiteral("Split All"),
                           QRect(kMargin + runWidth + 6, buttonTop, runWidth, kButtonHeight),
                           kAnchorBottomLeft);
    f.SOvwChk = MakeCheck(p, "SOvwChk", QStringLiteral("Overwrite Existing Files"),
                          QRect(252, checkTop, kFormWidth - kMargin - 252, 19), false);
    f.SBtnPaR = MakeButton(p, "SBtnPaR", Text(msg::Pause),
                           QRect(kFormWidth - kMargin - 2 * 88 - 6, buttonTop, 88, kButtonHeight),
                           kAnchorBottomRight);
    f.SBtnCnc = MakeButton(p, "SBtnCnc", QStringLiteral("Cancel"),
                           QRect(kFormWidth - kMargin - 88, buttonTop, 88, kButtonHeight),
                           kAnchorBottomRight);
    f.SVerChk = MakeCheck(p, "SVerChk", QStringLiteral("Verify Files While Merging"),
                          QRect(kMargin, checkTop, 240, 19), true);
    f.SElpTim = MakeTimer(p, "SElpTim");

    ChainTabOrder({f.SSrcTxt, f.SSrcBrw, f.SDstTxt, f.SDstBrw, f.SPrtCmb, f.SPrtAdd, f.SPrtAdA,
                   f.SPrtLst, f.SPrtMUp, f.SPrtMDn, f.SPrtDel, f.SVerChk, f.SOvwChk, f.SBtnSel,
                   f.SBtnAll, f.SBtnPaR, f.SBtnCnc});

    // Until a usable source is named only the source and destination boxes
    // and the verification switch take input.
    for (QWidget* w : std::initializer_list<QWidget*>{
             f.SPrtLbl, f.SPrtCmb, f.SPrtSav, f.SPrtAdd, f.SPrtAdA, f.SPrtLst, f.SRmnLbl, f.SRmnVal,
             f.SPrtMUp, f.SPrtMDn, f.SPrtDel, f.SOvwChk, f.SPrgrss, f.STimRmn, f.STimElp, f.SBtnSel,
             f.SBtnAll, f.SBtnPaR, f.SBtnCnc})
        w->setEnabled(false);
}

void BuildStartPanel(QWidget* window, MainForm& f) {
    QFrame* p = f.MainPanel = MakePanel(window, "MainPanel", true);
    // Lefts and widths of the buttons and of MTNmLbl are set by the window's
    // MainPanelResize; these are the values it gives at the designed size.
    const int w = (kFormWidth - 32) / 4;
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
    f.MTNmLbl = MakeLabel(p, "MTNmLbl", QString(), QRect(kMargin, 306, leftWidth, kLabelHeight));

    f.MInsBtn =
        MakeButton(p, "MInsBtn", QStringLiteral("Install"), QRect(kMargin, 154, w, kButtonHeight));
    f.MUInBtn =
        MakeButton(p, "MUInBtn", QStringLiteral("Uninstall"), QRect(w + 16, 154, w, kButtonHeight));
    f.MIFMBtn = MakeButton(p, "MIFMBtn", QStringLiteral("Install (only for me)"),
                           QRect(kMargin, 184, leftWidth, kButtonHeight));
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
    f.MEngBtn->setVisible(false);
    ChainTabOrder({f.MHlpBtn, f.MInsBtn, f.MUInBtn, f.MExtBtn, f.MIFMBtn, f.MUFMBtn, f.MDwdBtn,
                   f.MTrsBtn, f.MEngBtn});
}

void BuildMergePanel(QWidget* window, MainForm& f) {
    QFrame* p = f.MergePanel = MakePanel(window, "MergePanel", false);
    const int boxLeft = 112;
    const int buttonWidth = 80;
    const int browseLeft = kFormWidth - kMargin - buttonWidth;
    const int boxWidth = browseLeft - 6 - boxLeft;
    const int srcTop = 8, dstTop = 38, sizeTop = 68, listTop = 90;
    const int buttonTop = kPanelHeight - kMargin - kButtonHeight;
    const int progressTop = buttonTop - 26;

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
    f.MSzeVal = MakeLabel(p, "MSzeVal", Text(msg::FileNotFound),
                          QRect(boxLeft, sizeTop, kFormWidth - kMargin - boxLeft, kLabelHeight),
                          kAnchorTopWide);
    f.MSzeVal->setLayoutDirection(Qt::LeftToRight);

    f.MPrtLst = Make<QTreeView>(
        p, "MPrtLst", QRect(kMargin, listTop, kFormWidth - 2 * kMargin, progressTop - 8 - listTop),
        kAnchorAll);
    SetUpPartList(f.MPrtLst);
    // Stands in until the merge panel installs its own model, so the columns
    // show from the start.
    auto* placeholder = new QStandardItemModel(0, 3, f.MPrtLst);
    placeholder->setHorizontalHeaderLabels(
        {QStringLiteral("Ext."), QStringLiteral("Size"), QStringLiteral("Status")});
    f.MPrtLst->setModel(placeholder);
    f.MPrtLst->header()->setMinimumSectionSize(50);
    f.MPrtLst->setColumnWidth(0, 50);
    f.MPrtLst->setColumnWidth(1, 281);
    f.MPrtLst->setColumnWidth(2, 110);

    f.MTimElp = MakeTimeLabel(p, "MTimElp", QRect(kMargin, progressTop, 60, 18), kAnchorBottomLeft,
                              Qt::AlignLeft);
    f.MPrgrss = MakeProgress(
        p, "MPrgrss", QRect(kMargin + 66, progressTop + 1, kFormWidth - 2 * (kMargin + 66), 16));
    f.MTimRmn = MakeTimeLabel(p, "MTimRmn", QRect(kFormWidth - kMargin - 60, progressTop, 60, 18),
                              kAnchorBottomRight, Qt::AlignRight);

    f.MBtnAll = MakeButton(p, "MBtnAll", QStringLiteral("Merge"),
                           QRect(kMargin, buttonTop, 100, kButtonHeight), kAnchorBottomLeft);
    f.MBtnPaR = MakeButton(p, "MBtnPaR", Text(msg::Pause),
                           QRect(kFormWidth - kMargin - 2 * 88 - 6, buttonTop, 88, kButtonHeight),
                           kAnchorBottomRight);
    f.MBtnCnc = MakeButton(p, "MBtnCnc", QStringLiteral("Cancel"),
                           QRect(kFormWidth - kMargin - 88, buttonTop, 88, kButtonHeight),
                           kAnchorBottomRight);
    f.MElpTim = MakeTimer(p, "MElpTim");

    ChainTabOrder(
        {f.MSrcTxt, f.MSrcBrw, f.MDstTxt, f.MDstBrw, f.MPrtLst, f.MBtnAll, f.MBtnPaR, f.MBtnCnc});

    for (QWidget* w : std::initializer_list<QWidget*>{f.MBtnAll, f.MBtnPaR, f.MBtnCnc})
        w->setEnabled(false);
}

void BuildModeButtons(QWidget* window, MainForm& f) {
    const int top = kHeaderHeight - 4 - 6 - kButtonHeight;  // just above the line
    const int width = 80;
    const int mergeLeft = kFormWidth - kMargin - width;
    f.SpltBtn =
        MakeButton(window, "SpltBtn", QStringLiteral("Split"),
                   QRect(mergeLeft - 6 - width, top, width, kButtonHeight), kAnchorTopRight);
    f.MergBtn = MakeButton(window, "MergBtn", QStringLiteral("Merge"),
                           QRect(mergeLeft, top, width, kButtonHeight), kAnchorTopRight);
    f.BackBtn = MakeButton(window, "BackBtn", QStringLiteral("Back"),
                           QRect(mergeLeft, top, width, kButtonHeight), kAnchorTopRight);
    f.BackBtn->setVisible(false);
}

void SetUpDialogs(MainForm& f) {
    f.SSrcDlg = {QStringLiteral("File to Split"), QStringLiteral("All Files|*"), {}, false, true};
    f.SDstDlg = {
        QStringLiteral("Part Files"), QStringLiteral("ZDP Files (*.ZDP)|*.ZDP"), {}, true, false};
    f.MSrcDlg = {QStringLiteral("Part Files"),
                 QStringLiteral("ZDP Files (*.ZDP)|*.ZDP|All Files|*"),
                 {},
                 false,
                 true};
    f.MDstDlg = {QStringLiteral("Merge to..."), QStringLiteral("All Files|*"), {}, true, false};
    f.MPrtDlg = {QStringLiteral("Missing Part"), QString(), {}, false, true};
}

}  // namespace

void BuildMainForm(QWidget* window, MainForm& form) {
    TracePoint(trace::BuildForm);
    window->resize(kFormWidth, kFormHeight);
    BuildHeader(window, form);
    BuildSplitPanel(window, form);
    BuildStartPanel(window, form);
    BuildMergePanel(window, form);
    BuildModeButtons(window, form);
    SetUpDialogs(form);
}

}  // namespace zendril
