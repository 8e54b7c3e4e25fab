// The main window: its controls, modes, opening files by type (command line
// and drops), the first activation, saved part sizes, links and dialogs.
#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFrame>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QProgressBar>
#include <QPushButton>
#include <QSettings>
#include <QSignalSpy>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <QTreeView>
#include <atomic>
#include <cstdlib>
#include <functional>
#include <memory>

#include "app/main_window.h"
#include "core/text/messages.h"
#include "translation/walk.h"
#include "ui/dialogs.h"
#include "ui/links.h"
#include "ui/run_controller.h"

using namespace zendril;

namespace {

// Two QSettings objects with the same pair of names share their values within a process, so a test
// sees what a window has stored without waiting for the file. The names must be the ones the
// window uses, or seeded values would never reach it. Returning by value works although QSettings
// can't be copied, since the object is built in place at the caller.
QSettings Settings() {
    return QSettings(QStringLiteral("ravok"), QStringLiteral("Zendril2"));
}

QStringList ComboEntries(const QComboBox* combo) {
    QStringList entries;
    for (int i = 0; i < combo->count(); ++i) entries << combo->itemText(i);
    return entries;
}

// The fixed entries at the head of the size box, at indexes 0 to 4. Saved sizes follow from index
// 5 and "Remaining" closes the list, so a box with n saved sizes has 5 + n + 1 entries. The count
// checks below (6, 7) rest on this.
const QStringList kPresets = {QStringLiteral("1,457,664 Bytes (3.5\" Floppy)"),
                              QStringLiteral("98,078 KB (ZIP-100)"),
                              QStringLiteral("185 MB (Mini CD)"), QStringLiteral("650 MB (CD)"),
                              QStringLiteral("4.37 GB (DVD)")};

// Each string is parsed as a URL, so a local path has to come in as a file URL, made with
// QUrl::fromLocalFile. The caller owns the result and must keep it alive while a drag or drop
// event points to it.
std::unique_ptr<QMimeData> UriList(const QStringList& urls) {
    auto data = std::make_unique<QMimeData>();
    QList<QUrl> list;
    for (const QString& u : urls) list << QUrl(u);
    data->setUrls(list);
    return data;
}

// What the window shows, as ModeOf reads it from the panels. The window itself is never asked for
// this type; it exists so that data rows can name an expected mode.
enum class Mode { Main, Split, Merge };

// Starts a run on one of the window's run controllers ("SplitRun" or
// "MergeRun") that goes on until it is cancelled, counting its rounds.
// started: it says so first, as an engine does once its start checks pass,
// so that Pause and Cancel can be pressed.
RunController* StartEndlessRun(TZendril2MainForm& w, const char* name,
                               std::shared_ptr<std::atomic<int>> rounds = nullptr,
                               bool started = false) {
    // The controllers are found by object name among the window's children. An unknown name gives
    // null, which ends in a null result here, so callers check the returned pointer before going
    // on.
    auto* run = w.findChild<RunController*>(QLatin1String(name));
    if (!rounds)
        rounds = std::make_shared<std::atomic<int>>(0);
    // The lambda holds its own copies of the shared counter and the flag, because the work goes on
    // after this function has returned. With a reference to the caller's pointer, the worker could
    // count into a variable that is gone.
    if (!run || !run->Start([rounds, started](Host& h) {
            if (started)
                h.RunStarted();
            // Nothing but a cancel request ends this loop. A test that starts a run therefore has
            // to request the cancel itself and then wait until OperationRunning() is false.
            while (!h.CancelRequested()) {
                // Counted after the cancel check and before the wait, so a higher number proves
                // that the check was passed once more. A paused run stops adding to it after the
                // round it is in.
                ++*rounds;
                // A cancel during a pause must make this call return, or the loop would never get
                // back to its condition. The Escape test depends on that when it cancels a paused
                // run.
                h.WaitWhilePaused();
                // Keeps the loop from taking a whole processor core while the test thread handles
                // events.
                QThread::msleep(1);
            }
            return 0;
        }))
        return nullptr;
    return run;
}

// isVisibleTo(&w) tells whether a panel would show if the window did, so this works for windows
// that were never shown, where isVisible() would be false throughout. Split is looked at first and
// Main is what remains, so two panels visible at once would go unnoticed here; modeSwitches counts
// the panels for that reason.
Mode ModeOf(TZendril2MainForm& w) {
    const MainForm& f = w.Form();
    if (f.SplitPanel->isVisibleTo(&w))
        return Mode::Split;
    if (f.MergePanel->isVisibleTo(&w))
        return Mode::Merge;
    return Mode::Main;
}

}  // namespace

// Lets Mode travel in a QVariant, which test data columns need. The macro must stand at global
// scope, outside the unnamed namespace, and before the first addColumn<Mode>.
Q_DECLARE_METATYPE(Mode)

class TestMainWindow : public QObject {
    Q_OBJECT

  private:
    // Holds the settings file for the whole run. Being a member, the folder lasts until the test
    // object is destroyed and is then removed with its contents.
    QTemporaryDir config_;
    // Shared by the tests and not emptied between them. Names that a test needs to be absent, such
    // as gone.ZDP, missing.bin and gone, must therefore not be created by another test.
    QTemporaryDir files_;

    // Creates the parent folders first, so "set/data.zdp" works at once. A second call with the
    // same name just writes the same four bytes again. Failure ends the program through qFatal,
    // since the QVERIFY macros return without a value and can't be used in a function that returns
    // a string. The data reaches the disk when the QFile goes out of scope.
    QString MakeFile(const QString& name) {
        const QString path = files_.filePath(name);
        QDir().mkpath(QFileInfo(path).path());
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly))
            qFatal("cannot create %s", qPrintable(path));
        file.write("data");
        return path;
    }

    // The returned path has no slash at its end. Stored folders are compared in that form, while
    // the start paths of the Browse dialogs carry a final slash, which the tests add themselves.
    QString MakeFolder(const QString& name) {
        const QString path = files_.filePath(name);
        QDir().mkpath(path);
        return path;
    }

    // Where each Browse dialog of the two panels opens when its box is
    // empty: split source, split destination, merge source, merge
    // destination. The dialogs are cancelled.
    static QStringList BrowseStarts(TZendril2MainForm& w) {
        // The order of the clicks is the order of the returned list, so callers can compare all
        // four paths at once. Afterwards the window is left in merge mode with the four boxes
        // empty.
        const MainForm& f = w.Form();
        // Drops the requests recorded earlier in the same test, so that the list read at the end
        // holds just the four dialogs opened here.
        FileDialogTestHook::Clear();
        FileDialogTestHook::SetNextAnswers({});
        for (QLineEdit* box : {f.SSrcTxt, f.SDstTxt, f.MSrcTxt, f.MDstTxt}) box->clear();
        w.SpltBtnClick();
        QTest::mouseClick(f.SSrcBrw, Qt::LeftButton);
        QTest::mouseClick(f.SDstBrw, Qt::LeftButton);
        w.MergBtnClick();
        QTest::mouseClick(f.MSrcBrw, Qt::LeftButton);
        QTest::mouseClick(f.MDstBrw, Qt::LeftButton);
        QStringList starts;
        for (const FileDialogRequest& shown : FileDialogTestHook::Shown())
            starts << shown.startPath;
        return starts;
    }

    // A click where a person clicks a check box: on its box.
    static void ClickCheck(QCheckBox* check) {
        // A QCheckBox reacts only to clicks within its indicator and label, and the widget may be
        // much wider than both. The middle of the widget, QTest's default target, could therefore
        // miss. The style is asked for the indicator's rectangle because its place and size differ
        // between styles.
        QStyleOptionButton option;
        option.initFrom(check);
        const QRect box =
            check->style()->subElementRect(QStyle::SE_CheckBoxIndicator, &option, check);
        QTest::mouseClick(check, Qt::LeftButton, Qt::NoModifier, box.center());
    }

  private slots:
    // Runs once, ahead of the other tests. If a temporary folder can't be made, the failure here
    // makes Qt Test skip the tests, so none of them goes on with an empty path.
    void initTestCase() {
        QVERIFY(config_.isValid() && files_.isValid());
        // Before the first QSettings: its folder is fixed on first use.
        qputenv("XDG_CONFIG_HOME", config_.path().toUtf8());
        // A value inherited from the shell would change the site that the first tests see.
        qunsetenv("ZENDRIL_SITE");
    }

    // Runs before each test and each data row. A window stores its settings on closing, so without
    // the clear one row would start with the choices of the row before. The _data functions run
    // earlier than this, so they can't seed settings.
    void init() {
        Settings().clear();
        UrlOpenTestHook::Start();
        MessageDialogTestHook::Clear();
    }

    // Qt Test calls this also after a failed check, which leaves the test function early. What
    // must not leak into the next test is therefore undone here and not at the end of the test
    // itself.
    void cleanup() {
        FileDialogTestHook::Clear();
        UrlOpenTestHook::Stop();
        MessageDialogTestHook::Clear();
        qunsetenv("ZENDRIL_SITE");
    }

    // Looks at the window straight after construction, with no show() and no FormActivate(), so
    // these are the designed values before saved settings come in. Visibility is asked with
    // isVisibleTo for that reason.
    void windowAndInitialControls() {
        TZendril2MainForm w;
        const MainForm& f = w.Form();
        QCOMPARE(w.objectName(), QStringLiteral("Zendril2MainForm"));
        QCOMPARE(w.windowTitle(), QStringLiteral("Zendril 2.2"));
        QCOMPARE(w.size(), QSize(505, 505));
        QCOMPARE(w.minimumSize(), QSize(500, 490));
        QCOMPARE(w.font().pixelSize(), 11);
        QCOMPARE(f.NameLbl->font().pointSize(), 14);
        QVERIFY(f.NameLbl->font().bold());
        for (QLabel* link : {f.MNmeLbl, f.SiteLbl}) {
            QVERIFY(link->font().underline());
            QCOMPARE(link->foregroundRole(), QPalette::Link);
            QCOMPARE(link->cursor().shape(), Qt::PointingHandCursor);
        }
        // The three panels lie in the same place below the 88 pixel high head of the window: 88 +
        // 417 = 505, the full height. Only one of them can sensibly be visible at a time.
        for (QFrame* panel : {f.MainPanel, f.SplitPanel, f.MergePanel})
            QCOMPARE(panel->geometry(), QRect(0, 88, 505, 417));
        QCOMPARE(ModeOf(w), Mode::Main);
        QVERIFY(!f.BackBtn->isVisibleTo(&w));
        QVERIFY(!f.MEngBtn->isVisibleTo(&w));
        // Back takes the place of the merge button, so the two must never be shown together;
        // modeSwitches checks that for each change of mode.
        QCOMPARE(f.BackBtn->geometry(), f.MergBtn->geometry());

        QCOMPARE(ComboEntries(f.SPrtCmb), kPresets + QStringList{QStringLiteral("Remaining")});
        QVERIFY(f.SPrtCmb->isEditable());
        QCOMPARE(f.SPrtCmb->currentText(), kPresets[0]);
        QVERIFY(f.SVerChk->isChecked() && f.SVerChk->isEnabled());
        QVERIFY(!f.SOvwChk->isChecked());
        QCOMPARE(f.SSzeVal->text(), QStringLiteral("File not found"));
        QCOMPARE(f.MSzeVal->text(), QStringLiteral("File not found"));
        for (QLabel* time : {f.STimRmn, f.STimElp, f.MTimRmn, f.MTimElp})
            QCOMPARE(time->text(), QStringLiteral("00:00:00"));
        for (QProgressBar* bar : {f.SPrgrss, f.MPrgrss}) {
            QCOMPARE(bar->minimum(), 0);
            QCOMPARE(bar->maximum(), 100);
        }
        // Once started, the timers fire every 1000 ms. They stand still in an idle window.
        for (QTimer* timer : {f.SElpTim, f.MElpTim}) {
            QCOMPARE(timer->interval(), 1000);
            QVERIFY(!timer->isActive());
        }
        // Before a source is chosen only the boxes, their buttons and the
        // verification switch take input.
        for (QWidget* on :
             std::initializer_list<QWidget*>{f.SSrcTxt, f.SSrcBrw, f.SDstTxt, f.SDstBrw, f.SVerChk,
                                             f.MSrcTxt, f.MSrcBrw, f.MDstTxt, f.MDstBrw})
            QVERIFY2(on->isEnabled(), qPrintable(on->objectName()));
        // QVERIFY2 puts the control's object name into the failure text, as the loop alone would
        // not tell which of them was enabled.
        for (QWidget* off : std::initializer_list<QWidget*>{
                 f.SPrtCmb, f.SPrtAdd, f.SPrtAdA, f.SPrtLst, f.SPrtSav, f.SPrtMUp,
                 f.SPrtMDn, f.SPrtDel, f.SOvwChk, f.SShaChk, f.SBtnSel, f.SBtnAll,
                 f.SBtnPaR, f.SBtnCnc, f.SPrgrss, f.MPrtLst, f.MBtnAll, f.MVerBtn,
                 f.MRepBtn, f.MBtnPaR, f.MBtnCnc, f.MPrgrss, f.MTimRmn, f.MTimElp})
            QVERIFY2(!off->isEnabled(), qPrintable(off->objectName()));

        QCOMPARE(f.SPrtLst->model()->columnCount(), 3);
        QCOMPARE(f.SPrtLst->model()->headerData(2, Qt::Horizontal).toString(),
                 QStringLiteral("Status"));
        QCOMPARE(f.MPrtLst->model()->headerData(1, Qt::Horizontal).toString(),
                 QStringLiteral("Size"));
        QCOMPARE(f.SDstDlg.filter, QStringLiteral("ZDP Files (*.ZDP)|*.ZDP"));
        QVERIFY(f.SDstDlg.save && f.MDstDlg.save && !f.MSrcDlg.save);
    }

    // A translation assigns its lines by position, so the translatable texts
    // must come in the designed order and no stray text may take a line.
    void creationOrderGivesTranslationLines() {
        TZendril2MainForm w;
        // The result lists object names in the order of the walk; the ending ".hint" marks a
        // control that takes part with its hint. A translatable control added too early moves
        // every later one down a line: before SSrcBrw, the tenth, it would take line ten and give
        // each following control its neighbour's text.
        const QStringList lines = TranslationWalk(&w);
        const QStringList expected = {
            "MNmeLbl",      "YearLbl",      "FreeLbl",      "SSrcLbl", "SDstLbl", "SSzeLbl",
            "SPrtLbl",      "SRmnLbl",      "SPrtSav.hint", "SSrcBrw", "SPrtAdd", "SPrtAdA",
            "SPrtMUp.hint", "SPrtMDn.hint", "SPrtDel.hint", "SBtnSel", "SBtnAll", "SOvwChk",
            "SBtnCnc",      "SVerChk",      "MDscLbl",      "MInsLbl", "MTrsLbl", "MInsBtn",
            "MUInBtn",      "MIFMBtn",      "MUFMBtn",      "MExtBtn", "MHlpBtn", "MTrsBtn",
            "MDwdBtn",      "SpltBtn",      "MergBtn",      "BackBtn"};
        QCOMPARE(lines, expected);
        // Comparing just the end is enough to catch a long text that was cut short.
        QVERIFY(w.Form().MInsLbl->text().endsWith(
            "You can also associate ZDP files with this program without installing software."));
    }

    // An action is a list of steps separated by commas, clicked in turn. The last two rows check
    // that Back leads to the start panel from either mode and brings both mode buttons back.
    void modeSwitches_data() {
        QTest::addColumn<QString>("action");
        QTest::addColumn<Mode>("mode");
        QTest::addColumn<bool>("modeButtons");  // SpltBtn and MergBtn shown, BackBtn hidden
        QTest::newRow("split") << "split" << Mode::Split << false;
        QTest::newRow("merge") << "merge" << Mode::Merge << false;
        QTest::newRow("split then back") << "split,back" << Mode::Main << true;
        QTest::newRow("merge then back") << "merge,back" << Mode::Main << true;
    }

    void modeSwitches() {
        QFETCH(QString, action);
        QFETCH(Mode, mode);
        QFETCH(bool, modeButtons);
        TZendril2MainForm w;
        const MainForm& f = w.Form();
        f.SSrcTxt->setText("kept");
        for (const QString& step : action.split(',')) {
            // Any word other than "split" and "merge" presses Back, so a misspelt step in a data
            // row would not be reported.
            QPushButton* button = step == "split"   ? f.SpltBtn
                                  : step == "merge" ? f.MergBtn
                                                    : f.BackBtn;
            button->click();
        }
        QCOMPARE(ModeOf(w), mode);
        // ModeOf stops at the first visible panel, so a second one left open has to be caught by
        // counting.
        const int panelsShown = int(f.MainPanel->isVisibleTo(&w)) +
                                int(f.SplitPanel->isVisibleTo(&w)) +
                                int(f.MergePanel->isVisibleTo(&w));
        QCOMPARE(panelsShown, 1);
        QCOMPARE(f.SpltBtn->isVisibleTo(&w), modeButtons);
        QCOMPARE(f.MergBtn->isVisibleTo(&w), modeButtons);
        QCOMPARE(f.BackBtn->isVisibleTo(&w), !modeButtons);
        QCOMPARE(f.SSrcTxt->text(), QStringLiteral("kept"));  // a switch changes no text
    }

    void mainPanelResize_data() {
        QTest::addColumn<int>("width");
        QTest::addColumn<bool>("whileHidden");  // resized in split mode, then Back
        // w = (width - 32) div 4; expected lefts and widths worked out by hand.
        QTest::addColumn<int>("w");
        // The rows follow from w. The wide button starts at 2w + 24 (a margin and two gaps of 8,
        // two columns) and ends 8 short of the edge; leftWidth is 2w + 8. For 505: 473 div 4 =
        // 118, extLeft 260, extWidth 505 - 8 - 260 = 237, leftWidth 244. For 711: 679 div 4 = 169
        // with 3 left over, extLeft 362, extWidth 341, leftWidth 346. The leftover pixels go to
        // the right column.
        QTest::addColumn<int>("extLeft");
        QTest::addColumn<int>("extWidth");
        QTest::addColumn<int>("leftWidth");
        QTest::newRow("designed 505") << 505 << false << 118 << 260 << 237 << 244;
        QTest::newRow("wide 800") << 800 << false << 192 << 408 << 384 << 392;
        QTest::newRow("odd 711 while hidden") << 711 << true << 169 << 362 << 341 << 346;
    }

    void mainPanelResize() {
        QFETCH(int, width);
        QFETCH(bool, whileHidden);
        QFETCH(int, w);
        QFETCH(int, extLeft);
        QFETCH(int, extWidth);
        QFETCH(int, leftWidth);
        TZendril2MainForm window;
        const MainForm& f = window.Form();
        // A hidden widget gets its resize event only when it is shown, so the layout can be tested
        // only in a window that is really on the screen.
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // In this row the start panel is hidden during the resize and must take the new width when
        // Back shows it again. A layout made only for the visible panel would keep the old
        // columns.
        if (whileHidden)
            window.SpltBtnClick();
        window.resize(width, 600);
        if (whileHidden)
            window.BackBtnClick();
        // The size can arrive some events later, so this check waits. Those after it can compare
        // at once, because the columns are expected to be set along with the panel's width.
        QTRY_COMPARE(f.MainPanel->width(), width);
        QCOMPARE(f.MainPanel->height(), 600 - 88);

        QCOMPARE(f.MInsBtn->width(), w);
        QCOMPARE(f.MUInBtn->x(), w + 16);
        QCOMPARE(f.MUInBtn->width(), w);
        QCOMPARE(f.MExtBtn->x(), extLeft);
        QCOMPARE(f.MExtBtn->width(), extWidth);
        QCOMPARE(f.MIFMBtn->width(), leftWidth);
        QCOMPARE(f.MUFMBtn->x(), leftWidth + 16);
        QCOMPARE(f.MUFMBtn->width(), extWidth);
        for (QWidget* c : std::initializer_list<QWidget*>{f.MHlpBtn, f.MDwdBtn, f.MTNmLbl})
            QCOMPARE(c->width(), leftWidth);
        for (QWidget* c : std::initializer_list<QWidget*>{f.MTrsBtn, f.MEngBtn}) {
            QCOMPARE(c->x(), leftWidth + 16);
            QCOMPARE(c->width(), extWidth);
        }
        // The right column ends where the window's margin begins.
        QCOMPARE(f.MExtBtn->geometry().right() + 1, width - 8);
    }

    // From the designed 505 x 505 to 700 x 650 the window gains 195 and 145 pixels. The list must
    // take all of both, and the Cancel button must move by the same amounts without the list
    // growing over it.
    void splitPanelGrows() {
        TZendril2MainForm window;
        const MainForm& f = window.Form();
        window.SpltBtnClick();
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // Measured after the window is exposed and before the resize, so the differences below
        // start from the laid out state.
        const QSize list = f.SPrtLst->size();
        const QPoint cancel = f.SBtnCnc->pos();
        window.resize(700, 650);
        QTRY_COMPARE(f.SPrtLst->width(), list.width() + 195);
        QCOMPARE(f.SPrtLst->height(), list.height() + 145);
        QCOMPARE(f.SBtnCnc->pos(), cancel + QPoint(195, 145));
        // QRect::right() is x + width - 1, so the 1 is added to get the true edge, which lies 8
        // pixels inside the window.
        QCOMPARE(f.SSrcBrw->geometry().right() + 1, 700 - 8);
    }

    // A part of a set, whatever its number or letter case, opens the merge panel with the name
    // ending in ".ZDP"; other files go to the split panel unchanged. The expected .ZDP file need
    // not exist on disk: where case matters, "x.zDp7" is the file and "x.ZDP" only the text in the
    // box. The last row makes sure that the extension is taken from the file name and not from a
    // folder.
    void openByType_data() {
        QTest::addColumn<QString>("file");  // created under the temporary folder
        QTest::addColumn<Mode>("mode");
        QTest::addColumn<QString>("expected");  // source text, relative to that folder
        QTest::newRow("first part") << "set/data.zdp" << Mode::Merge << "set/data.ZDP";
        QTest::newRow("later part") << "set/data.ZDP3" << Mode::Merge << "set/data.ZDP";
        QTest::newRow("two digits") << "x.zdp12" << Mode::Merge << "x.ZDP";
        QTest::newRow("mixed case") << "x.zDp7" << Mode::Merge << "x.ZDP";
        QTest::newRow("pattern") << "x.ZDP#" << Mode::Merge << "x.ZDP";
        QTest::newRow("short extension") << "x.zd" << Mode::Split << "x.zd";
        QTest::newRow("other file") << "movie.avi" << Mode::Split << "movie.avi";
        QTest::newRow("no extension") << "notes" << Mode::Split << "notes";
        QTest::newRow("dot in folder only") << "a.zdp/notes" << Mode::Split << "a.zdp/notes";
    }

    void openByType() {
        QFETCH(QString, file);
        QFETCH(Mode, mode);
        QFETCH(QString, expected);
        // The file has to exist, since arguments and drops that name a missing file open nothing.
        const QString path = MakeFile(file);
        const QString want = files_.filePath(expected);

        // From the command line.
        {
            TZendril2MainForm w;
            // The arguments must be set before the activation, because the first activation is
            // what acts on them and it does so just once.
            w.SetCommandLine({path});
            w.FormActivate();
            QCOMPARE(ModeOf(w), mode);
            QLineEdit* source = mode == Mode::Merge ? w.Form().MSrcTxt : w.Form().SSrcTxt;
            QCOMPARE(source->text(), want);
            QVERIFY(w.Form().BackBtn->isVisibleTo(&w));
        }
        // From a drop, through the window's drop event, from another mode.
        {
            TZendril2MainForm w;
            // Starts from the opposite mode, so a drop that did nothing would fail the mode check
            // below.
            if (mode == Mode::Split)
                w.MergBtnClick();
            else
                w.SpltBtnClick();
            auto data = UriList({QUrl::fromLocalFile(path).toString()});
            // The drag offers both copy and move. The window has to settle on copy, as a source
            // that is told "move" may delete the file once the drop is done.
            QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction | Qt::MoveAction, data.get(),
                                  Qt::LeftButton, Qt::NoModifier);
            // sendEvent delivers at once, so the event can be examined right after the call.
            QCoreApplication::sendEvent(&w, &enter);
            QVERIFY(enter.isAccepted());
            QCOMPARE(enter.dropAction(), Qt::CopyAction);
            QDropEvent drop(QPointF(10, 10), Qt::CopyAction | Qt::MoveAction, data.get(),
                            Qt::LeftButton, Qt::NoModifier);
            QCoreApplication::sendEvent(&w, &drop);
            QCOMPARE(drop.dropAction(), Qt::CopyAction);
            QCOMPARE(ModeOf(w), mode);
            QLineEdit* source = mode == Mode::Merge ? w.Form().MSrcTxt : w.Form().SSrcTxt;
            QCOMPARE(source->text(), want);
        }
    }

    // None of these arguments may leave the start panel or fill a source box. The folder row names
    // something that exists, so a mere check for existence would not be enough.
    void commandLineIgnoresOtherArguments_data() {
        QTest::addColumn<QString>("argument");
        QTest::newRow("missing file") << files_.filePath("gone.ZDP");
        QTest::newRow("unknown word") << "frobnicate";
        QTest::newRow("folder") << files_.path();
        QTest::newRow("empty") << "";
    }

    void commandLineIgnoresOtherArguments() {
        QFETCH(QString, argument);
        TZendril2MainForm w;
        w.SetCommandLine({argument});
        w.FormActivate();
        QCOMPARE(ModeOf(w), Mode::Main);
        QVERIFY(w.Form().SSrcTxt->text().isEmpty() && w.Form().MSrcTxt->text().isEmpty());
        QVERIFY(w.isEnabled());
    }

    void commandLineRelativePathIsMadeAbsolute() {
        MakeFile("rel/part.ZDP1");
        const QString previous = QDir::currentPath();
        QDir::setCurrent(files_.filePath("rel"));
        TZendril2MainForm w;
        w.SetCommandLine({"part.ZDP1"});
        w.FormActivate();
        // Restored after the activation, since the relative name has to be resolved while "rel" is
        // the current folder, and before the comparison, since a failed QCOMPARE leaves the
        // function and would leave the later tests in that folder.
        QDir::setCurrent(previous);
        QCOMPARE(w.Form().MSrcTxt->text(), files_.filePath("rel/part.ZDP"));
    }

    // Links to the web are passed over, and the first local file decides alone. If that file is
    // missing nothing is opened, even when a good one follows it.
    void dropTakesFirstLocalFileOnly_data() {
        QTest::addColumn<QStringList>("names");  // "~/" = the temporary folder
        QTest::addColumn<QString>("opened");     // split source afterwards; empty = nothing
        QTest::newRow("two files") << QStringList{"~/one.bin", "~/two.bin"} << "~/one.bin";
        QTest::newRow("web link first")
            << QStringList{"https://ravok.example/x.bin", "~/two.bin"} << "~/two.bin";
        QTest::newRow("first missing") << QStringList{"~/missing.bin", "~/two.bin"} << "";
        QTest::newRow("no files") << QStringList{"https://ravok.example/x.bin"} << "";
        QTest::newRow("nothing") << QStringList{} << "";
    }

    void dropTakesFirstLocalFileOnly() {
        QFETCH(QStringList, names);
        QFETCH(QString, opened);
        MakeFile("one.bin");
        MakeFile("two.bin");
        QStringList urls;
        // "~/one.bin" loses its first two characters, is placed under the temporary folder and
        // becomes a file URL. Other strings, such as web links, are passed on unchanged.
        for (const QString& n : names)
            urls << (n.startsWith("~/") ? QUrl::fromLocalFile(files_.filePath(n.mid(2))).toString()
                                        : n);
        TZendril2MainForm w;
        auto data = UriList(urls);
        w.DropFileTargetDrop(data.get());
        if (opened.isEmpty()) {
            QCOMPARE(ModeOf(w), Mode::Main);
            QVERIFY(w.Form().SSrcTxt->text().isEmpty());
        } else {
            QCOMPARE(ModeOf(w), Mode::Split);
            QCOMPARE(w.Form().SSrcTxt->text(), files_.filePath(opened.mid(2)));
        }
    }

    void dropIgnoredWhileOperationRuns() {
        // A part file would switch the window to merge mode, so an accepted drop would show in the
        // mode as well as in the boxes.
        const QString part = MakeFile("busy.ZDP");
        TZendril2MainForm w;
        w.SpltBtnClick();
        w.Form().SSrcTxt->setText("running source");
        RunController* run = StartEndlessRun(w, "SplitRun");
        QVERIFY(run);
        QVERIFY(w.OperationRunning());
        auto data = UriList({QUrl::fromLocalFile(part).toString()});

        QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, data.get(), Qt::LeftButton,
                              Qt::NoModifier);
        QCoreApplication::sendEvent(&w, &enter);
        QVERIFY(!enter.isAccepted());
        // Calls the drop handler past the refused drag, so the handler has to check for a running
        // operation by itself.
        w.DropFileTargetDrop(data.get());
        QCOMPARE(ModeOf(w), Mode::Split);
        QCOMPARE(w.Form().SSrcTxt->text(), QStringLiteral("running source"));
        QVERIFY(w.Form().MSrcTxt->text().isEmpty());

        // Sets the request directly on the run's host, so no Cancel question comes up.
        run->Host().SetCancelRequested(true);
        QTRY_VERIFY_WITH_TIMEOUT(!w.OperationRunning(), 10000);
        // The same data is taken now, which shows that the run was the reason for the refusal and
        // not the file.
        w.DropFileTargetDrop(data.get());
        QCOMPARE(ModeOf(w), Mode::Merge);
    }

    void dragOfTextOnlyIsRefused() {
        TZendril2MainForm w;
        QMimeData text;
        text.setText("just words");
        QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &text, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(&w, &enter);
        QVERIFY(!enter.isAccepted());
    }

    // One saved size gives 5 + 1 + 1 = 7 entries. The test then takes back the visible results and
    // activates again, both directly and by hiding and showing the window. A second pass would
    // reopen the file and could add the saved size once more.
    void firstActivationRunsOnce() {
        const QString file = MakeFile("once.bin");
        {
            QSettings s = Settings();
            s.setValue("ExtraPartSizeC", 1);
            s.setValue("ExtraPartSize0", "10 MB");
        }
        TZendril2MainForm w;
        w.SetCommandLine({file});
        // Showing the window starts the work even if it is never activated.
        w.show();
        QTRY_COMPARE(ModeOf(w), Mode::Split);
        QCOMPARE(w.Form().SPrtCmb->count(), 7);

        w.BackBtnClick();
        w.Form().SSrcTxt->clear();
        w.FormActivate();
        w.hide();
        w.show();
        // Gives work that show() may have queued the chance to run, since otherwise the checks
        // below could pass too early.
        QCoreApplication::processEvents();
        QCOMPARE(ModeOf(w), Mode::Main);
        QVERIFY(w.Form().SSrcTxt->text().isEmpty());
        QCOMPARE(w.Form().SPrtCmb->count(), 7);
    }

    // Two sizes are loaded, the list is changed as a user could change it, and closing must store
    // the result so that a second window shows the same. The value beyond the stored count must
    // not appear.
    void savedSizesRoundTrip() {
        {
            QSettings s = Settings();
            s.setValue("ExtraPartSizeC", 2);
            s.setValue("ExtraPartSize0", "10 MB");
            s.setValue("ExtraPartSize1", "20 MB");
            s.setValue("ExtraPartSize2", "stale, beyond the count");
            s.setValue("PartSize", "20 MB");
        }
        {
            TZendril2MainForm w;
            w.SetCommandLine({});
            w.FormActivate();
            QComboBox* sizes = w.Form().SPrtCmb;
            QCOMPARE(ComboEntries(sizes), (kPresets + QStringList{"10 MB", "20 MB", "Remaining"}));
            QCOMPARE(sizes->currentText(), QStringLiteral("20 MB"));

            // Index 5 is the first saved size, after the presets at 0 to 4.
            sizes->removeItem(5);  // "10 MB" deleted, "3 GB" saved
            // The box now has 7 entries, so the new one goes to index 6 and pushes "Remaining" to
            // 7. "Remaining" must stay last, as the saved sizes are those between it and the
            // presets.
            sizes->insertItem(sizes->count() - 1, "3 GB");
            sizes->setEditText("700 MB");
            w.close();
        }
        QSettings s = Settings();
        // The keys are numbered anew from 0 on saving: "20 MB" moves from ExtraPartSize1 to
        // ExtraPartSize0, and no gap is left by the deleted size.
        QCOMPARE(s.value("ExtraPartSizeC").toInt(), 2);
        QCOMPARE(s.value("ExtraPartSize0").toString(), QStringLiteral("20 MB"));
        QCOMPARE(s.value("ExtraPartSize1").toString(), QStringLiteral("3 GB"));
        QCOMPARE(s.value("PartSize").toString(), QStringLiteral("700 MB"));

        TZendril2MainForm again;
        again.SetCommandLine({});
        again.FormActivate();
        QCOMPARE(ComboEntries(again.Form().SPrtCmb),
                 (kPresets + QStringList{"20 MB", "3 GB", "Remaining"}));
        QCOMPARE(again.Form().SPrtCmb->currentText(), QStringLiteral("700 MB"));
    }

    // Only ExtraPartSize0 is stored, so a count that is too high must yield that one size and 7
    // entries, without blank ones and without stepping through two thousand million keys. A
    // negative, unreadable or missing count yields 6, with no saved size. An empty part size
    // leaves the first preset as the text.
    void damagedSavedSizes_data() {
        QTest::addColumn<QVariant>("count");
        QTest::addColumn<QString>("partSize");
        QTest::addColumn<int>("entries");
        QTest::addColumn<QString>("text");
        QTest::newRow("huge count") << QVariant(2147483647) << "" << 7 << kPresets[0];
        QTest::newRow("count beyond values") << QVariant(5) << "" << 7 << kPresets[0];
        QTest::newRow("negative count") << QVariant(-3) << "" << 6 << kPresets[0];
        QTest::newRow("not a number") << QVariant("many") << "" << 6 << kPresets[0];
        QTest::newRow("no count, part size")
            << QVariant() << "185 MB (Mini CD)" << 6 << "185 MB (Mini CD)";
    }

    void damagedSavedSizes() {
        QFETCH(QVariant, count);
        QFETCH(QString, partSize);
        QFETCH(int, entries);
        QFETCH(QString, text);
        {
            QSettings s = Settings();
            // An invalid QVariant stands for a count that is not stored at all, which differs from
            // storing an empty value.
            if (count.isValid())
                s.setValue("ExtraPartSizeC", count);
            s.setValue("ExtraPartSize0", "1 GB");
            s.setValue("PartSize", partSize);
        }
        TZendril2MainForm w;
        w.SetCommandLine({});
        w.FormActivate();
        QCOMPARE(w.Form().SPrtCmb->count(), entries);
        QCOMPARE(w.Form().SPrtCmb->itemText(entries - 1), QStringLiteral("Remaining"));
        QCOMPARE(w.Form().SPrtCmb->currentText(), text);
    }

    // Closing during a run asks the Cancel question first: No keeps the
    // window and the run, Yes cancels the run and closes.
    void closingDuringRunAsksFirst_data() {
        QTest::addColumn<QString>("run");
        QTest::newRow("split") << "SplitRun";
        QTest::newRow("merge") << "MergeRun";
    }

    void closingDuringRunAsksFirst() {
        QFETCH(QString, run);
        TZendril2MainForm w;
        w.show();
        // The signal must come only when the window really closes. It is counted after each
        // answer: 0 after No, still just 1 after Yes.
        QSignalSpy closing(&w, &TZendril2MainForm::closing);
        auto rounds = std::make_shared<std::atomic<int>>(0);
        // The temporary byte array lives until the end of the whole statement, so the pointer
        // stays valid during the call.
        RunController* controller = StartEndlessRun(w, run.toLatin1().constData(), rounds);
        QVERIFY(controller);
        MessageDialogTestHook::Clear();
        MessageDialogTestHook::SetNextAnswer(result::No);
        // close() returns false when the window refuses its close event, as it must after No.
        QVERIFY(!w.close());
        QCOMPARE(MessageDialogTestHook::Shown().size(), size_t{1});
        QCOMPARE(MessageDialogTestHook::Shown().back().text,
                 QString::fromStdString(MessageText(msg::ConfirmCancel)));
        QCOMPARE(closing.count(), 0);
        QVERIFY(w.isVisible());
        QVERIFY(!controller->CancelRequested());
        // The run goes on past the answer: two more rounds have begun, so the
        // worker has looked at the cancel request since.
        const int seen = *rounds;
        QTRY_VERIFY_WITH_TIMEOUT(*rounds > seen + 1, 10000);
        QVERIFY(w.OperationRunning());

        MessageDialogTestHook::SetNextAnswer(result::Yes);
        QVERIFY(w.close());
        QCOMPARE(closing.count(), 1);
        // Closing only requests the cancel. The worker ends a little later, so the test waits for
        // it before the window is destroyed.
        QVERIFY(controller->CancelRequested());
        QTRY_VERIFY_WITH_TIMEOUT(!w.OperationRunning(), 10000);
        QVERIFY(Settings().contains("PartSize"));
    }

    // Escape during a run (paused here) asks the Cancel question as the
    // Cancel button does: No leaves the run paused, Yes cancels it. Without
    // a run Escape asks nothing.
    void escapeDuringRunAsksTheCancelQuestion_data() {
        QTest::addColumn<QString>("run");
        QTest::newRow("split") << "SplitRun";
        QTest::newRow("merge") << "MergeRun";
    }

    void escapeDuringRunAsksTheCancelQuestion() {
        QFETCH(QString, run);
        TZendril2MainForm w;
        w.SetCommandLine({});
        const bool split = run == "SplitRun";
        // The panel of the run has to be in front, as its Pause button is clicked below.
        split ? w.SpltBtnClick() : w.MergBtnClick();
        w.show();
        // Key events need the active window, so exposure alone is not enough here.
        QVERIFY(QTest::qWaitForWindowActive(&w));
        QPushButton* pause = split ? w.Form().SBtnPaR : w.Form().MBtnPaR;
        MessageDialogTestHook::Clear();
        MessageDialogTestHook::SetDefaultAnswer(result::No);
        QTest::keyClick(&w, Qt::Key_Escape);
        QVERIFY(MessageDialogTestHook::Shown().empty());

        // Passes true so that the run reports its start. Without that report the Pause button
        // would stay disabled and the wait below would time out.
        RunController* controller = StartEndlessRun(w, run.toLatin1().constData(), nullptr, true);
        QVERIFY(controller);
        QTRY_VERIFY(pause->isEnabled());
        QTest::mouseClick(pause, Qt::LeftButton);
        QVERIFY(controller->Paused());

        MessageDialogTestHook::SetNextAnswer(result::No);
        QTest::keyClick(&w, Qt::Key_Escape);
        QCOMPARE(MessageDialogTestHook::Shown().size(), size_t{1});
        QCOMPARE(MessageDialogTestHook::Shown().back().text,
                 QString::fromStdString(MessageText(msg::ConfirmCancel)));
        // The buttons are compared too, as the question must offer the same choice whether it
        // comes from Escape or from the Cancel button.
        QCOMPARE(MessageDialogTestHook::Shown().back().buttons, buttons::YesNo);
        QVERIFY(!controller->CancelRequested());
        QVERIFY(controller->Paused());
        QVERIFY(w.OperationRunning());

        MessageDialogTestHook::SetNextAnswer(result::Yes);
        QTest::keyClick(&w, Qt::Key_Escape);
        // The list keeps growing within the test: one question from the first Escape, one from the
        // second.
        QCOMPARE(MessageDialogTestHook::Shown().size(), size_t{2});
        QVERIFY(controller->CancelRequested());
        QTRY_VERIFY_WITH_TIMEOUT(!w.OperationRunning(), 10000);
        // Takes the default answer back, so that a later test has to prepare its own.
        MessageDialogTestHook::SetDefaultAnswer(std::nullopt);
    }

    // The split panel's choices, the four boxes' folders and the window's
    // place, chosen by keyboard and mouse, are kept when the window closes
    // and are back at the next start.
    void choicesOutliveTheWindow() {
        // Four different folders, so that two boxes sharing or swapping a stored value would be
        // noticed.
        const QString sources = MakeFolder("kept/sources");
        const QString parts = MakeFolder("kept/parts");
        const QString sets = MakeFolder("kept/sets");
        const QString merged = MakeFolder("kept/merged");
        QRect place;
        {
            TZendril2MainForm w;
            w.SetCommandLine({});
            w.show();
            QVERIFY(QTest::qWaitForWindowActive(&w));
            const MainForm& f = w.Form();
            w.SpltBtnClick();
            // The choices wait for a source to split.
            const QString source = MakeFile("kept/sources/film.bin");
            f.SSrcTxt->setFocus();
            QTest::keyClicks(f.SSrcTxt, source);
            // Enabling the choices may take a moment after the last typed character, so the test
            // waits before it uses them.
            QTRY_VERIFY(f.SRecCmb->isEnabled());
            // The recovery box, closed, two steps down with the arrow key.
            f.SRecCmb->setFocus();
            QTest::keyClick(f.SRecCmb, Qt::Key_Down);
            QTest::keyClick(f.SRecCmb, Qt::Key_Down);
            QCOMPARE(f.SRecCmb->currentIndex(), 2);
            ClickCheck(f.SShaChk);
            ClickCheck(f.SOvwChk);
            // This box starts checked and the other two unchecked. All three thus end up different
            // from their defaults, and a value that was not stored would show in the second
            // window.
            f.SVerChk->setFocus();
            QTest::keyClick(f.SVerChk, Qt::Key_Space);
            QVERIFY(f.SShaChk->isChecked() && f.SOvwChk->isChecked() && !f.SVerChk->isChecked());

            // The answers are used up in the order in which the dialogs open: split destination,
            // merge source, merge destination. The named files need not exist, as what is kept is
            // their folder. The split source folder comes from the typed path.
            FileDialogTestHook::SetNextAnswers(
                {parts + "/film.bin", sets + "/film.bin.ZDP3", merged + "/film.bin"});
            QTest::mouseClick(f.SDstBrw, Qt::LeftButton);
            w.MergBtnClick();
            QTest::mouseClick(f.MSrcBrw, Qt::LeftButton);
            QTest::mouseClick(f.MDstBrw, Qt::LeftButton);
            // A part picked in the dialog has its number replaced by "#", so it stands for the
            // whole set. A part from the command line or a drop becomes plain ".ZDP" instead.
            QCOMPARE(f.MSrcTxt->text(), sets + "/film.bin.ZDP#");

            w.move(40, 30);
            w.resize(600, 520);
            // Read back from the window and not written out as numbers, since the window system
            // may adjust the wish.
            place = w.geometry();
            QVERIFY(w.close());
        }
        {
            QSettings s = Settings();
            QCOMPARE(s.value("RecoveryChoice").toInt(), 2);
            QCOMPARE(s.value("Sha256List").toString(), QStringLiteral("true"));
            QCOMPARE(s.value("OverwriteExisting").toString(), QStringLiteral("true"));
            QCOMPARE(s.value("VerifyFiles").toString(), QStringLiteral("false"));
            QCOMPARE(s.value("SplitSourceFolder").toString(), sources);
            QCOMPARE(s.value("SplitDestinationFolder").toString(), parts);
            QCOMPARE(s.value("MergeSourceFolder").toString(), sets);
            QCOMPARE(s.value("MergeDestinationFolder").toString(), merged);
        }

        TZendril2MainForm w;
        w.SetCommandLine({});
        // The place is back before the activation, so the window doesn't jump when it appears. The
        // other choices are checked after it.
        QCOMPARE(w.geometry(), place);
        w.FormActivate();
        const MainForm& f = w.Form();
        QCOMPARE(f.SRecCmb->currentIndex(), 2);
        QVERIFY(f.SShaChk->isChecked() && f.SOvwChk->isChecked() && !f.SVerChk->isChecked());
        // BrowseStarts empties the boxes first, so these paths can come only from the stored
        // folders.
        QCOMPARE(BrowseStarts(w),
                 (QStringList{sources + "/", parts + "/", sets + "/", merged + "/"}));
    }

    // A stored value of the wrong type, out of range, or a folder that is
    // gone leaves its control as it starts without settings.
    void unusableStoredChoicesKeepTheDefaults_data() {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QVariant>("value");
        const QString file = MakeFile("kept/plain.txt");
        // The number rows lie below the range, above it, or beyond 32 bits. The switches accept
        // just the words "true" and "false", not "yes" or "1", and as a string, not a list or a
        // byte array. A folder must be absolute and exist as a folder; plain.txt is a file. The
        // rectangles are smaller than the minimum of 500 x 490, off the screen, far too large or
        // of negative size.
        const QList<std::pair<const char*, QVariant>> rows = {
            {"RecoveryChoice", QStringLiteral("4")},
            {"RecoveryChoice", QStringLiteral("-1")},
            {"RecoveryChoice", QStringLiteral("two")},
            {"RecoveryChoice", QStringLiteral("99999999999")},
            {"RecoveryChoice", QStringList{"1", "2"}},
            {"Sha256List", QStringLiteral("yes")},
            {"Sha256List", QStringLiteral("1")},
            {"Sha256List", QStringList{"true", "true"}},
            {"OverwriteExisting", QStringLiteral("maybe")},
            {"OverwriteExisting", QByteArray("true")},
            {"VerifyFiles", QStringLiteral("0")},
            {"VerifyFiles", QString()},
            {"SplitSourceFolder", files_.filePath("gone")},
            {"SplitDestinationFolder", QStringLiteral("relative/folder")},
            {"MergeSourceFolder", file},
            {"MergeDestinationFolder", QStringList{files_.path(), files_.path()}},
            {"WindowPlace", QStringLiteral("not a place")},
            {"WindowPlace", QByteArray("\x01\xd9\xd0\xcb and then garbage")},
            {"WindowPlace", QSize(600, 600)},
            {"WindowPlace", 42},
            {"WindowPlace", QRect(10, 10, 100, 100)},
            {"WindowPlace", QRect(-20000, 30000, 505, 505)},
            {"WindowPlace", QRect(0, 0, 100000, 100000)},
            {"WindowPlace", QRect(10, 10, -600, -600)},
        };
        // The same key occurs in several rows, so a running number makes the row names distinct.
        int row = 0;
        for (const auto& [key, value] : rows)
            QTest::addRow("%d %s", ++row, key) << QString::fromLatin1(key) << value;
    }

    void unusableStoredChoicesKeepTheDefaults() {
        QFETCH(QString, key);
        QFETCH(QVariant, value);
        // Taken from a window built before the bad value is stored. This gives the default place
        // on whatever screen the test runs on.
        const QRect centred = TZendril2MainForm().geometry();
        Settings().setValue(key, value);
        TZendril2MainForm w;
        w.SetCommandLine({});
        w.FormActivate();
        const MainForm& f = w.Form();
        // Every control is checked in each row, not just the one whose key was spoiled, so a bad
        // value must not disturb its neighbours either.
        QCOMPARE(w.geometry(), centred);
        QCOMPARE(w.size(), QSize(505, 505));
        QCOMPARE(f.SRecCmb->currentIndex(), 0);
        QVERIFY(!f.SShaChk->isChecked() && !f.SOvwChk->isChecked() && f.SVerChk->isChecked());
        QCOMPARE(BrowseStarts(w), QStringList(4, QString()));
    }

    // Without a run, closing asks nothing.
    void closingIdleAsksNothing() {
        TZendril2MainForm w;
        w.show();
        MessageDialogTestHook::Clear();
        QVERIFY(w.close());
        QVERIFY(MessageDialogTestHook::Shown().empty());
    }

    // The window is never shown here. The close event still comes, so the question, the cancel and
    // the saving must work without a visible window.
    void closingDuringRunCancelsIt() {
        TZendril2MainForm w;
        QSignalSpy closing(&w, &TZendril2MainForm::closing);
        RunController* run = StartEndlessRun(w, "MergeRun");
        QVERIFY(run);
        MessageDialogTestHook::SetNextAnswer(result::Yes);
        w.close();
        QCOMPARE(closing.count(), 1);
        QVERIFY(run->CancelRequested());
        QTRY_VERIFY_WITH_TIMEOUT(!w.OperationRunning(), 10000);
        QVERIFY(Settings().contains("PartSize"));
    }

    // The two links are drawn in the theme's link colour: light on a dark
    // theme, also when the theme changes while the window is open.
    void linksTakeThePaletteLinkColour() {
        // The palette belongs to the whole application, so it is kept and put back at the end for
        // the tests that follow.
        const QPalette before = QApplication::palette();
        QPalette dark(QColor(0x30, 0x30, 0x30));
        dark.setColor(QPalette::Window, QColor(0x20, 0x20, 0x20));
        dark.setColor(QPalette::WindowText, QColor(0xe0, 0xe0, 0xe0));
        dark.setColor(QPalette::Link, QColor(0x7a, 0xc8, 0xff));
        QApplication::setPalette(dark);
        // Tells whether the label has at least one pixel close to the colour. Each channel may
        // differ by up to 7, so for a red of 0x7a (122) anything from 115 to 129 counts. Smoothed
        // letter edges blend with the background, but one pixel in the full colour is enough.
        const auto drawnIn = [](QLabel* label, const QColor& colour) {
            const QImage image = label->grab().toImage();
            for (int y = 0; y < image.height(); ++y)
                for (int x = 0; x < image.width(); ++x)
                    if (const QColor c = image.pixelColor(x, y);
                        std::abs(c.red() - colour.red()) < 8 &&
                        std::abs(c.green() - colour.green()) < 8 &&
                        std::abs(c.blue() - colour.blue()) < 8)
                        return true;
            return false;
        };
        {
            TZendril2MainForm w;
            w.show();
            QVERIFY(QTest::qWaitForWindowExposed(&w));
            for (QLabel* link : {w.Form().MNmeLbl, w.Form().SiteLbl}) {
                QVERIFY(drawnIn(link, QColor(0x7a, 0xc8, 0xff)));
                QVERIFY(!drawnIn(link, QColor(Qt::blue)));
            }
            QPalette other = dark;
            other.setColor(QPalette::Link, QColor(0xff, 0xa0, 0x40));
            QApplication::setPalette(other);
            // Repainting follows the palette change through the event loop, so the new colour is
            // waited for.
            QTRY_VERIFY(drawnIn(w.Form().SiteLbl, QColor(0xff, 0xa0, 0x40)));
        }
        QApplication::setPalette(before);
    }

    // Empty strings mean that nothing is set. The override is given with its scheme, while the
    // label is expected to show the bare host and port. The first two addresses are alike because
    // the help and download buttons open the same page.
    void links_data() {
        QTest::addColumn<QString>("siteOverride");  // ZENDRIL_SITE
        QTest::addColumn<QString>("mailSetting");   // Links/AuthorMail
        QTest::addColumn<QString>("siteShown");
        QTest::addColumn<QStringList>("opened");  // MHlpBtn, MDwdBtn, SiteLbl, MNmeLbl
        QTest::newRow("built-in") << ""
                                  << ""
                                  << "ravok.example"
                                  << QStringList{"https://ravok.example/computer.php?id=zendril",
                                                 "https://ravok.example/computer.php?id=zendril",
                                                 "https://ravok.example/",
                                                 "mailto:zendril@ravok.example"};
        QTest::newRow("environment and settings")
            << "http://127.0.0.1:8123"
            << "me@ravok.example"
            << "127.0.0.1:8123"
            << QStringList{"http://127.0.0.1:8123/computer.php?id=zendril",
                           "http://127.0.0.1:8123/computer.php?id=zendril",
                           "http://127.0.0.1:8123/", "mailto:me@ravok.example"};
    }

    void links() {
        QFETCH(QString, siteOverride);
        QFETCH(QString, mailSetting);
        QFETCH(QString, siteShown);
        QFETCH(QStringList, opened);
        // Empty values are left out instead of being set, so the first row tests missing entries
        // and not blank ones. Both are set before the window is built, so it can take them up from
        // the start.
        if (!siteOverride.isEmpty())
            qputenv("ZENDRIL_SITE", siteOverride.toUtf8());
        if (!mailSetting.isEmpty())
            Settings().setValue("Links/AuthorMail", mailSetting);
        TZendril2MainForm w;
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        QCOMPARE(w.Form().SiteLbl->text(), siteShown);
        // The order of the clicks must match the order of the addresses in the data rows, since
        // the lists are compared as a whole.
        QTest::mouseClick(w.Form().MHlpBtn, Qt::LeftButton);
        QTest::mouseClick(w.Form().MDwdBtn, Qt::LeftButton);
        QTest::mouseClick(w.Form().SiteLbl, Qt::LeftButton);
        QTest::mouseClick(w.Form().MNmeLbl, Qt::LeftButton);
        QStringList got;
        for (const QUrl& url : UrlOpenTestHook::Opened()) got << url.toString();
        QCOMPARE(got, opened);
    }

    // Every start-panel feature now has its room, so its buttons are usable
    // (MEngBtn stays hidden until a translation is built in). The
    // installer's buttons follow the install states, tested with the
    // installer.
    void translationButtonsAreEnabled() {
        TZendril2MainForm w;
        const MainForm& f = w.Form();
        // isEnabled() does not depend on visibility, so MEngBtn can be checked although it is
        // hidden.
        for (QPushButton* b : {f.MTrsBtn, f.MEngBtn})
            QVERIFY2(b->isEnabled(), qPrintable(b->objectName()));
        QVERIFY(!f.MEngBtn->isVisibleTo(&w));
        QVERIFY(f.MHlpBtn->isEnabled());
        QVERIFY(f.MDwdBtn->isEnabled());
    }

    void messageDialogsThroughHook() {
        TZendril2MainForm w;  // makes the start panel the dialogs' owner
        // One answer for each of the three calls below, used up in this order.
        MessageDialogTestHook::SetNextAnswers({result::Yes, result::No, result::OK});
        QCOMPARE(
            ShowMessageDialog(QStringLiteral("Replace?"), DialogType::Confirmation, buttons::YesNo),
            result::Yes);
        QCOMPARE(ShowMessageDialog(QStringLiteral("Report?"), DialogType::Error, buttons::YesNo),
                 result::No);
        QCOMPARE(ShowMessageDialog(QStringLiteral("Done."), DialogType::Information, buttons::OK),
                 result::OK);
        const auto& shown = MessageDialogTestHook::Shown();
        QCOMPARE(shown.size(), size_t(3));
        QCOMPARE(shown[1].text, QStringLiteral("Report?"));
        QCOMPARE(shown[1].type, DialogType::Error);
        // The set for Yes and No has the two lowest bits (1 + 2 = 3) and OK has the third (4), so
        // the sets can be told apart and combined as flags.
        QCOMPARE(shown[1].buttons.Bits(), 3);
        QCOMPARE(shown[2].type, DialogType::Information);
        QCOMPARE(shown[2].buttons.Bits(), 4);
    }
};

// Creates the QApplication that widgets need and runs the private slots as tests. The .moc file
// must be included after it, as the Q_OBJECT class is declared in a source file and not in a
// header.
QTEST_MAIN(TestMainWindow)
#include "tst_main_window.moc"
