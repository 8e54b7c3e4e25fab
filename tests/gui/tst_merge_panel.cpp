// The merge panel driven offscreen through the real window: the header read,
// the part list, the destination rules, and whole merges on the engine host.
#include <QApplication>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QDir>
#include <QDropEvent>
#include <QFile>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QTreeView>
#include <QUrl>
#include <random>

#include <sys/stat.h>

#include "app/main_window.h"
#include "core/engine/merge_engine.h"
#include "core/format/header.h"
#include "helpers/set_files.h"
#include "merge/merge_panel.h"
#include "merge/merge_part_model.h"
#include "ui/dialogs.h"
#include "ui/engine_host.h"
#include "ui/run_controller.h"

using namespace zendril;
using namespace zendril::test;

namespace {}  // namespace

// Drives the merge panel inside a real main window, against files written to a temporary folder,
// and checks labels, rows, dialogs and the bytes left on disk. A new window is built and destroyed
// around each test, while the folder path and the static dialog hooks last for the whole run and
// so are emptied between tests. Dialog answers are queued before the action that opens the dialog,
// because the hooks reply at once and record what was shown. Setting the source text updates the
// panel synchronously, so those checks follow directly, whereas merges, focus and layout need the
// event loop to run first.
class TestMergePanel : public QObject {
    Q_OBJECT

  private:
    QTemporaryDir dir_;
    std::unique_ptr<TZendril2MainForm> window_;
    // Borrowed from window_, which owns the panel as a child: the pointer is stale once cleanup()
    // has reset the window and valid again when init() has looked it up.
    MergePanel* panel_ = nullptr;

    QString Path(const QString& name) const { return dir_.filePath(name); }
    MainForm& F() { return window_->Form(); }
    // Asks the model by row number and not through an index, so it also suits rows the view has
    // not fetched yet.
    QString Status(int row) { return panel_->Model()->Status(row); }
    QString Cell(int row, int column) {
        return panel_->Model()->index(row, column).data().toString();
    }
    // Texts in the order shown since init() cleared the hook. Comparing the whole list therefore
    // also proves that no further dialog appeared.
    QStringList Dialogs() const {
        QStringList texts;
        for (const RecordedDialog& d : MessageDialogTestHook::Shown()) texts << d.text;
        return texts;
    }
    // Presses Merge and waits until the run has ended or paused itself.
    void Merge(bool expectPause = false) {
        // Both spies are connected before the click, since a signal sent earlier would not be
        // counted. A failed check in this helper returns from the helper alone; the calling test
        // goes on to its next line.
        QSignalSpy finished(panel_->Host(), &EngineHost::finished);
        QSignalSpy paused(panel_->Host(), &EngineHost::pauseEntered);
        QVERIFY(F().MBtnAll->isEnabled());
        QTest::mouseClick(F().MBtnAll, Qt::LeftButton);
        if (expectPause) {
            QTRY_COMPARE_WITH_TIMEOUT(paused.count(), 1, 10000);
        } else {
            // The wait keeps the event loop turning, which the run needs to report back to the
            // window. A run that hangs fails here after 10 seconds.
            QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 1, 10000);
        }
    }
    // What a run has to put back however it ended: refused, declined or failed. Call it after
    // Merge() has returned, as during a run these values differ.
    void ExpectIdle() {
        QVERIFY(!window_->OperationRunning());
        QVERIFY(!F().MBtnPaR->isEnabled());
        QVERIFY(!F().MBtnCnc->isEnabled());
        QCOMPARE(F().MBtnPaR->text(), QStringLiteral("Pause"));
        QCOMPARE(F().MPrgrss->value(), 0);
        QCOMPARE(F().MTimElp->text(), QStringLiteral("00:00:00"));
        QCOMPARE(F().MTimRmn->text(), QStringLiteral("00:00:00"));
        QVERIFY(!F().MElpTim->isActive());
        // The casts give the braced list one element type, which the loop needs because the
        // widgets are of different classes. The object name in the message tells which of them
        // stayed disabled.
        for (QWidget* w : {static_cast<QWidget*>(F().MBtnAll), static_cast<QWidget*>(F().MSrcTxt),
                           static_cast<QWidget*>(F().MDstTxt), static_cast<QWidget*>(F().MSrcBrw),
                           static_cast<QWidget*>(F().MDstBrw), static_cast<QWidget*>(F().MSzeVal),
                           static_cast<QWidget*>(F().BackBtn)})
            QVERIFY2(w->isEnabled(), qPrintable(w->objectName()));
    }

  private slots:
    void initTestCase() {
        QVERIFY(dir_.isValid());
        // Set before the first window exists, because init() runs after this: configuration paths
        // that follow this variable then lie in the temporary folder and not in the user's own.
        qputenv("XDG_CONFIG_HOME", dir_.filePath("config").toUtf8());
    }

    void init() {
        // The hooks are static and outlive the window. Without clearing them, an answer left
        // unused by one test would reply to a dialog of the next, and old texts would show up in
        // Dialogs().
        MessageDialogTestHook::Clear();
        FileDialogTestHook::Clear();
        // No dialog may ever block a test: unanswered ones say OK / Cancel.
        MessageDialogTestHook::SetDefaultAnswer(result::OK);
        FileDialogTestHook::SetNextAnswers({});
        window_ = std::make_unique<TZendril2MainForm>();
        window_->SetCommandLine({});
        panel_ = window_->findChild<MergePanel*>();
        QVERIFY(panel_);
        // Every test starts with the merge panel open. The drop cases of anyPartOpensItsSet() go
        // back first, to see that the drop opens it by itself.
        window_->MergBtnClick();
    }

    void cleanup() {
        // The window goes first, so that nothing of it still works in the folder while that is
        // deleted. removeRecursively() takes the folder itself too, and it is made again because
        // dir_ serves all tests.
        window_.reset();
        QDir(dir_.path()).removeRecursively();
        QDir().mkpath(dir_.path());
    }

    void startsEmpty() {
        QCOMPARE(F().MSzeVal->text(), QStringLiteral("File not found"));
        QCOMPARE(panel_->Model()->rowCount(), 0);
        QVERIFY(!F().MPrtLst->isEnabled());
        QVERIFY(!F().MBtnAll->isEnabled());
        QCOMPARE(F().MPrtLst->model(), panel_->Model());
        QCOMPARE(panel_->Model()->headerData(2, Qt::Horizontal).toString(),
                 QStringLiteral("Status"));
        // Captions can be renamed (a translation does).
        QVERIFY(panel_->Model()->setHeaderData(1, Qt::Horizontal, QStringLiteral("Taille")));
        QCOMPARE(panel_->Model()->headerData(1, Qt::Horizontal).toString(),
                 QStringLiteral("Taille"));
    }

    // The rows cut one header shorter and shorter. A full version 2 header has 13 bytes: the
    // version, three for the part count with the lowest first, eight for the total size and one
    // verify flag. So left(9) ends inside the size, and left(12) lacks just the flag and gets a
    // label of its own.
    void headerReadStates_data() {
        QTest::addColumn<QByteArray>("first");
        QTest::addColumn<QString>("label");
        QTest::addColumn<QStringList>("rows");
        QTest::newRow("none") << QByteArray() << "File not found" << QStringList();
        QTest::newRow("0 bytes") << QByteArray("") << "File read error" << QStringList();
        // The length is passed because the bytes contain a zero, at which a plain C string would
        // end.
        QTest::newRow("3 bytes") << QByteArray("\x02\x01\x00", 3) << "File read error"
                                 << QStringList();
        QTest::newRow("short size")
            << Header(2, 5, true).left(9) << "File read error" << QStringList();
        QTest::newRow("no verify flag")
            << Header(2, 5, true).left(12) << "Incomplete header" << QStringList();
        QTest::newRow("version 3")
            << QByteArray("\x03\x01\x00\x00", 4) << "Newer or Invalid file" << QStringList();
        // Four bytes are a whole header in version 1. It holds a count, here 2, but no total size,
        // hence "Unknown" beside two listed parts.
        QTest::newRow("version 1")
            << QByteArray("\x01\x02\x00\x00", 4) << "Unknown" << QStringList{"ZDP", "ZDP0"};
        // 1,457,664 / 1,048,576 is 1.390, shown as 1.39 MB. The first part has no number, so three
        // parts end at ZDP1.
        QTest::newRow("version 2") << Header(3, 1457664, true) << "1.39 MB (1,457,664 Bytes)"
                                   << QStringList{"ZDP", "ZDP0", "ZDP1"};
        QTest::newRow("no parts") << Header(0, 0, false) << "0 Bytes" << QStringList();
    }

    void headerReadStates() {
        QFETCH(QByteArray, first);
        QFETCH(QString, label);
        QFETCH(QStringList, rows);
        // A null array stands for no file at all. QByteArray("") is empty but not null, so it
        // writes a file of 0 bytes, and that reads as an error and not as a missing file.
        if (!first.isNull())
            WriteBytes(Path("x.ZDP"), first);
        F().MSrcTxt->setText(Path("x.ZDP#"));
        QCOMPARE(F().MSzeVal->text(), label);
        QStringList captions;
        for (int r = 0; r < panel_->Model()->rowCount(); ++r) captions << Cell(r, 0);
        QCOMPARE(captions, rows);
        // Validity follows from the label: a size text, "0 Bytes" included, or the "Unknown" of
        // version 1. None of the error labels contains "Bytes".
        const bool valid = label == "Unknown" || label.contains("Bytes");
        QCOMPARE(panel_->SourceValid(), valid);
        QCOMPARE(F().MPrtLst->isEnabled(), valid);
        // The destination was proposed, so a valid source is ready to merge
        // (also a set of no parts).
        QCOMPARE(F().MDstTxt->text(), Path("x"));
        QCOMPARE(F().MBtnAll->isEnabled(), valid);
        QCOMPARE(F().MPrgrss->isEnabled(), valid);
        QCOMPARE(F().MTimElp->isEnabled(), valid);

        F().MDstTxt->clear();
        QVERIFY(!F().MBtnAll->isEnabled());
    }

    void emptySourceKeepsTheHeaderFields() {
        WriteBytes(Path("e.ZDP"), Header(3, 4321, true));
        F().MSrcTxt->setText(Path("e.ZDP#"));
        // A reference to the panel's live state, not a snapshot: the same variable is read after
        // each change of the source below.
        const MergeState& state = panel_->State();
        QCOMPARE(int(state.MergeVersion), 2);
        QCOMPARE(state.MergePartCount, 3);
        QCOMPARE(state.MergeTotalSize, int64_t{4321});

        // An emptied box says "File not found" and lists nothing, but what
        // the last header said stays.
        F().MSrcTxt->clear();
        QCOMPARE(F().MSzeVal->text(), QStringLiteral("File not found"));
        QVERIFY(!panel_->SourceValid());
        QCOMPARE(panel_->Model()->rowCount(), 0);
        QVERIFY(!F().MPrtLst->isEnabled());
        QVERIFY(!F().MBtnAll->isEnabled());
        QCOMPARE(int(state.MergeVersion), 2);
        QCOMPARE(state.MergePartCount, 3);
        QCOMPARE(state.MergeTotalSize, int64_t{4321});
        QCOMPARE(F().MDstTxt->text(), QString());
        QVERIFY(!panel_->DestinationChosen());

        // A name that is not there clears them.
        F().MSrcTxt->setText(Path("none.ZDP#"));
        QCOMPARE(int(state.MergeVersion), 0);
        QCOMPARE(state.MergePartCount, 0);
        QCOMPARE(state.MergeTotalSize, int64_t{0});
    }

    // Row 0 is s.ZDP and row n is s.ZDP(n-1), so the part in the other folder, s.ZDP2, belongs to
    // row 3. The column shows each file's own size: 13 header bytes + 2000 = 2,013, and not the
    // total of 10 that the header announces.
    void sizesAndColumns() {
        WriteBytes(Path("s.ZDP"), Header(4, 10, false) + QByteArray(2000, 'a'));
        WriteBytes(Path("s.ZDP0"), QByteArray());
        WriteBytes(Path("other/s.ZDP2"), QByteArray(10, 'b'));
        F().MSrcTxt->setText(Path("s.ZDP#"));
        QCOMPARE(Cell(0, 1), QStringLiteral("1.97 KB (2,013 Bytes)"));
        // An existing part of 0 bytes is listed as "Access Denied", which keeps it apart from one
        // that is not there.
        QCOMPARE(Cell(1, 1), QStringLiteral("Access Denied"));
        QCOMPARE(Cell(2, 1), QStringLiteral("Not Found"));
        QCOMPARE(Cell(3, 1), QStringLiteral("Not Found"));
        // The extra folder adds to the set's own folder and does not replace it: row 0 keeps its
        // size though other/ has no s.ZDP, and row 3 is now found. The path is passed with its
        // closing slash.
        panel_->RefreshMergePartSizes(Path("other/"));
        QCOMPARE(Cell(0, 1), QStringLiteral("1.97 KB (2,013 Bytes)"));
        QCOMPARE(Cell(3, 1), QStringLiteral("10 Bytes"));

        panel_->Model()->SetStatus(0, "Done");
        panel_->Model()->SetStatus(3, "Corrupted Part");
        QHeaderView* header = F().MPrtLst->header();
        emit header->sectionClicked(0);
        emit header->sectionClicked(1);
        QCOMPARE(Cell(0, 2), QStringLiteral("Done"));
        emit header->sectionClicked(2);
        QCOMPARE(Cell(0, 2), QString());
        QCOMPARE(Cell(3, 2), QString());
        panel_->Model()->SetStatus(1, "Done");
        panel_->MPrtLstColumnRightClick(2);
        QCOMPARE(Cell(1, 2), QString());

        window_->show();
        QVERIFY(QTest::qWaitForWindowExposed(window_.get()));
        // Real clicks on the header: left on Size does nothing, left or
        // right on Status empties the column.
        auto at = [header](int column) {
            // The middle of a column in the header viewport's coordinates, which is where the
            // mouse events below are sent.
            return QPoint(header->sectionViewportPosition(column) + header->sectionSize(column) / 2,
                          header->height() / 2);
        };
        panel_->Model()->SetStatus(2, "Done");
        QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, at(1));
        QCOMPARE(Cell(2, 2), QStringLiteral("Done"));
        QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, at(2));
        QCOMPARE(Cell(2, 2), QString());
        panel_->Model()->SetStatus(2, "Done");
        // A right click reaches the header as a context-menu request.
        QContextMenuEvent rightClick(QContextMenuEvent::Mouse, at(2),
                                     header->viewport()->mapToGlobal(at(2)));
        QApplication::sendEvent(header->viewport(), &rightClick);
        QCOMPARE(Cell(2, 2), QString());
        window_->resize(700, 600);
        // The size column takes what the two fixed columns leave, less 2 pixels: a viewport 500
        // wide gives 500 - 50 - 110 - 2 = 338. The comparison is retried because the new layout
        // comes through the event loop.
        QTRY_COMPARE(F().MPrtLst->columnWidth(1), F().MPrtLst->viewport()->width() - 50 - 110 - 2);
        QCOMPARE(F().MPrtLst->columnWidth(0), 50);
        QCOMPARE(F().MPrtLst->columnWidth(2), 110);
    }

    void browseAndPatternCompletion() {
        // One answer for each dialog opened below, used in order; the empty one stands for a
        // cancelled dialog, which must leave the box alone.
        FileDialogTestHook::SetNextAnswers({Path("a.ZDP"), Path("movie.avi"), QString()});
        QTest::mouseClick(F().MSrcBrw, Qt::LeftButton);
        QCOMPARE(F().MSrcTxt->text(), Path("a.ZDP#"));
        QCOMPARE(FileDialogTestHook::Shown().back().title, QStringLiteral("Part Files"));
        // Names and patterns alternate between the bars, and semicolons separate the patterns of
        // one entry. The bracket pattern is what brings in the numbered parts.
        QCOMPARE(FileDialogTestHook::Shown().back().filter,
                 QStringLiteral("ZDP Files (*.ZDP)|*.ZDP;*.ZDP[0-9]*|All Files|*"));
        QCOMPARE(FileDialogTestHook::Shown().back().startPath, QString());
        // Enter in the box opens the dialog too, starting from the text.
        F().MSrcTxt->setFocus();
        QTest::keyClick(F().MSrcTxt, Qt::Key_Return);
        QCOMPARE(F().MSrcTxt->text(), Path("movie.avi.ZDP#"));
        QCOMPARE(FileDialogTestHook::Shown().back().startPath, Path("a.ZDP#"));
        QTest::mouseClick(F().MSrcBrw, Qt::LeftButton);  // cancelled
        QCOMPARE(F().MSrcTxt->text(), Path("movie.avi.ZDP#"));

        // Leaving the box completes what was typed; a lower-case pattern
        // stays as it is.
        F().MSrcTxt->setText(Path("typed.bin"));
        panel_->MSrcTxtExit();
        QCOMPARE(F().MSrcTxt->text(), Path("typed.bin.ZDP#"));
        F().MSrcTxt->setText(Path("x.zdp#"));
        panel_->MSrcTxtExit();
        QCOMPARE(F().MSrcTxt->text(), Path("x.zdp#"));

        // Opening a menu (the box's own, to paste) or switching to another
        // window does not leave the box: the text being typed stays as it
        // is. Moving on completes it.
        F().MSrcTxt->setText(Path("half"));
        for (Qt::FocusReason reason : {Qt::PopupFocusReason, Qt::ActiveWindowFocusReason}) {
            // The event is sent to the box directly and the real focus does not move, so the
            // reason it carries is what decides whether the text gets completed.
            QFocusEvent away(QEvent::FocusOut, reason);
            QApplication::sendEvent(F().MSrcTxt, &away);
            QCOMPARE(F().MSrcTxt->text(), Path("half"));
        }
        QFocusEvent toNext(QEvent::FocusOut, Qt::TabFocusReason);
        QApplication::sendEvent(F().MSrcTxt, &toNext);
        QCOMPARE(F().MSrcTxt->text(), Path("half.ZDP#"));
    }

    // However a user names a part of a set (typed and left with Tab, chosen
    // in the Browse dialog, dropped on the window), the panel shows the set
    // of its first part; a name that is no part finds nothing, as before.
    void anyPartOpensItsSet_data() {
        QTest::addColumn<QString>("how");
        QTest::addColumn<QString>("named");
        QTest::addColumn<QString>("source");  // the box afterwards; empty: "film.bin.ZDP#"
        QTest::addColumn<bool>("found");
        for (const char* how : {"typed", "browsed", "dropped"}) {
            // Compared as strings because how is a plain char pointer here, and == on two of those
            // would compare addresses.
            const bool dropped = QLatin1String(how) == QLatin1String("dropped");
            // A drop opens the set by the first part's name (opening by type).
            const QString set = dropped ? QStringLiteral("film.bin.ZDP") : QString();
            for (const char* part : {"film.bin.ZDP3", "film.bin.ZDP", "film.bin.ZDP0"})
                QTest::addRow("%s %s", how, part) << how << part << set << true;
        }
        for (const char* how : {"typed", "browsed"}) {
            QTest::addRow("%s unsplit file", how) << how << "notes.txt"
                                                  << "notes.txt.ZDP#" << false;
            QTest::addRow("%s part with another extension", how)
                << how << "film.bin.ZDP3.txt"
                << "film.bin.ZDP3.txt.ZDP#" << false;
        }
        // The pattern is made from the name alone, so gone.ZDP2 becomes gone.ZDP# although no
        // gone.ZDP exists. The set then counts as not found, even with one of its parts on disk.
        QTest::addRow("typed part of a set without its first part") << "typed"
                                                                    << "gone.ZDP2"
                                                                    << "gone.ZDP#" << false;
    }

    void anyPartOpensItsSet() {
        QFETCH(QString, how);
        QFETCH(QString, named);
        QFETCH(QString, source);
        QFETCH(bool, found);
        const QByteArray data = RandomData(500, 3);
        // Five parts of 100 bytes: film.bin.ZDP and then ZDP0 to ZDP3. That gives the 500 bytes,
        // the five rows and ZDP3 in row 4 checked at the end.
        WriteSet(Path("film.bin"), data, {100, 100, 100, 100, 100});
        WriteBytes(Path("notes.txt"), "notes");
        WriteBytes(Path("film.bin.ZDP3.txt"), "notes");
        WriteBytes(Path("gone.ZDP2"), "a part whose set lost its first part");
        if (source.isEmpty())
            source = "film.bin.ZDP#";

        window_->show();
        QVERIFY(QTest::qWaitForWindowActive(window_.get()));
        if (how == "typed") {
            F().MSrcTxt->setFocus();
            QTRY_VERIFY(F().MSrcTxt->hasFocus());
            QTest::keyClicks(F().MSrcTxt, Path(named));
            QTest::keyClick(F().MSrcTxt, Qt::Key_Tab);
            QVERIFY(!F().MSrcTxt->hasFocus());
        } else if (how == "browsed") {
            FileDialogTestHook::SetNextAnswers({Path(named)});
            QTest::mouseClick(F().MSrcBrw, Qt::LeftButton);
            QCOMPARE(FileDialogTestHook::Shown().size(), size_t(1));
        } else {
            window_->BackBtnClick();
            // The drag events keep just a pointer to this object, so it has to outlive both of
            // them.
            QMimeData mime;
            mime.setUrls({QUrl::fromLocalFile(Path(named))});
            // As a drag arrives: it enters, moves, and is dropped.
            QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &mime, Qt::LeftButton,
                                  Qt::NoModifier);
            QApplication::sendEvent(window_.get(), &enter);
            QVERIFY(enter.isAccepted());
            QDropEvent drop(QPointF(10, 10), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
            QApplication::sendEvent(window_.get(), &drop);
            QVERIFY(drop.isAccepted());
            QVERIFY(F().MergePanel->isVisible());
        }

        QCOMPARE(F().MSrcTxt->text(), Path(source));
        if (found) {
            QCOMPARE(F().MSzeVal->text(), QStringLiteral("500 Bytes"));
            QCOMPARE(panel_->Model()->rowCount(), 5);
            QCOMPARE(Cell(4, 0), QStringLiteral("ZDP3"));
            QCOMPARE(F().MDstTxt->text(), Path("film.bin"));
            QVERIFY(F().MBtnAll->isEnabled());
        } else {
            QCOMPARE(F().MSzeVal->text(), QStringLiteral("File not found"));
            QCOMPARE(panel_->Model()->rowCount(), 0);
            QVERIFY(!F().MBtnAll->isEnabled());
        }
    }

    // The source dialog's first filter keeps its name and lists every part
    // of a set, in any letter case, and nothing else.
    void browseFilterShowsEveryPart() {
        const QString folder = Path("parts");
        for (const char* name :
             {"film.ZDP", "film.ZDP0", "film.ZDP9", "film.ZDP10", "film.zdp11", "film",
              "film.ZDP.sha256", "film.ZDP.vol00+01.par2", "film.ZDPX", "notes.txt"})
            WriteBytes(folder + "/" + name, "x");
        QFileDialog dialog(nullptr, QString(), folder);
        // Qt's own dialog, the one without a desktop's (as here); its list
        // is what the user sees.
        dialog.setOption(QFileDialog::DontUseNativeDialog);
        auto* files = dialog.findChild<QFileSystemModel*>();
        QVERIFY(files);
        FileDialogs::SetUp(dialog, F().MSrcDlg);

        auto* types = dialog.findChild<QComboBox*>(QStringLiteral("fileTypeCombo"));
        QVERIFY(types);
        QStringList shownTypes;
        for (int i = 0; i < types->count(); ++i) shownTypes << types->itemText(i);
        QCOMPARE(shownTypes, (QStringList{"ZDP Files (*.ZDP)", "All Files (*)"}));

        // Reads the names the dialog's file model lists now. They are sorted here so that the
        // comparison does not hang on the model's own order; the sort goes by character code,
        // which puts ZDP10 before ZDP9 and capitals before small letters.
        const auto listed = [&] {
            QStringList names;
            const QModelIndex root = files->index(folder);
            for (int row = 0; row < files->rowCount(root); ++row)
                names << files->index(row, 0, root).data().toString();
            names.sort();
            return names;
        };
        // The file model reads the folder in the background, so the list is asked for again until
        // it fits.
        QTRY_COMPARE(listed(), (QStringList{"film.ZDP", "film.ZDP0", "film.ZDP10", "film.ZDP9",
                                            "film.zdp11"}));
        dialog.selectNameFilter(dialog.nameFilters().at(1));
        QTRY_COMPARE(listed().size(), 10);
    }

    // The proposal comes from the source text alone; none of these paths need exist. Once the user
    // has chosen a destination, its folder is kept and the name still follows the source:
    // /out/film.avi and then the source /b/clip.mkv.ZDP# give /out/clip.mkv.
    void destinationFollowsTheSource() {
        F().MSrcTxt->setText("/a/movie.avi.ZDP#");
        QCOMPARE(F().MDstTxt->text(), QStringLiteral("/a/movie.avi"));
        QVERIFY(!panel_->DestinationChosen());
        FileDialogTestHook::SetNextAnswers({"/out/film.avi"});
        QTest::mouseClick(F().MDstBrw, Qt::LeftButton);
        QCOMPARE(FileDialogTestHook::Shown().back().title, QStringLiteral("Merge to..."));
        QCOMPARE(FileDialogTestHook::Shown().back().startPath, QStringLiteral("/a/movie.avi"));
        QVERIFY(panel_->DestinationChosen());
        F().MSrcTxt->setText("/b/clip.mkv.ZDP#");
        QCOMPARE(F().MDstTxt->text(), QStringLiteral("/out/clip.mkv"));
        QVERIFY(panel_->DestinationChosen());
    }

    // A version 1 set has nothing to verify the merge by: the replace
    // question says so first.
    void oldSetSaysInTheReplaceQuestionThatItCannotBeVerified() {
        const QByteArray data = RandomData(3000, 3);
        // Version 1 with a count of 2. Only the first part starts with a header; the second holds
        // nothing but data.
        QByteArray first("\x01\x02\x00\x00", 4);
        WriteBytes(Path("v1.ZDP"), first + data.left(1500));
        WriteBytes(Path("v1.ZDP0"), data.mid(1500));
        WriteBytes(Path("v1"), "old");
        F().MSrcTxt->setText(Path("v1.ZDP#"));
        QCOMPARE(F().MSzeVal->text(), QStringLiteral("Unknown"));

        // Declining ends the run before anything is written, yet the host still reports it as
        // finished, which Merge() waits for.
        MessageDialogTestHook::SetNextAnswer(result::No);
        Merge();
        QCOMPARE(Dialogs(),
                 QStringList{"\"" + Path("v1.ZDP") +
                             "\" belongs to a set of the old kind (version 1): it has "
                             "no check bytes and no total size, so the merged file "
                             "cannot be verified.\r\"" +
                             Path("v1") + "\" already exists.\rDo you want to replace it?"});
        QCOMPARE(MessageDialogTestHook::Shown()[0].type, DialogType::Warning);
        QCOMPARE(ReadBytes(Path("v1")), QByteArray("old"));
        ExpectIdle();
    }

    // A pipe as the destination is refused at once; the panel comes back
    // and nothing waits for a reader.
    void pipeAsDestinationIsRefused() {
        WriteSet(Path("p"), RandomData(3000, 4), {1500, 1500});
        // Opening a pipe for writing normally blocks until someone reads from it. A merge that
        // tried would hang, and the wait in Merge() would run out.
        QVERIFY(mkfifo(QFile::encodeName(Path("fifo")).constData(), 0600) == 0);
        F().MSrcTxt->setText(Path("p.ZDP#"));
        F().MDstTxt->setText(Path("fifo"));
        MessageDialogTestHook::SetNextAnswer(result::Yes);
        Merge();
        QCOMPARE(Dialogs().last(), "\"" + Path("fifo") +
                                       "\" is not a regular file (a pipe, socket or block "
                                       "device); the merged file must be written to a regular "
                                       "file.");
        // No part has a status, so the refusal came before the first part was dealt with.
        QCOMPARE(Status(0), QString());
        ExpectIdle();
    }

    // "Yes" lets a merge replace the file, but only a sound merge does: over
    // a broken set the old file stays as it was, and nothing else is left.
    void replaceOverABrokenSetKeepsTheOldFile() {
        const QByteArray data = RandomData(3000, 6);
        WriteSet(Path("b/r"), data, {1000, 1000, 1000});
        QByteArray middle = ReadBytes(Path("b/r.ZDP0"));
        // One flipped bit in the second part, which is row 1. The size stays the same, so the
        // damage shows in the content and not in the length.
        middle[5] = char(middle[5] ^ 1);
        WriteBytes(Path("b/r.ZDP0"), middle);
        WriteBytes(Path("keep/r"), "old");
        F().MSrcTxt->setText(Path("b/r.ZDP#"));
        F().MDstTxt->setText(Path("keep/r"));

        // Answers the replace question; dialogs after it get the default OK from init().
        MessageDialogTestHook::SetNextAnswer(result::Yes);
        Merge();
        QCOMPARE(Status(1), QStringLiteral("Corrupted Part"));
        QCOMPARE(ReadBytes(Path("keep/r")), QByteArray("old"));
        // The listing includes hidden files, so a half-written result left beside the old file
        // would be seen. The set lies in another folder so that its parts do not appear here.
        QCOMPARE(
            QDir(Path("keep")).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
            QStringList{"r"});
        QCOMPARE(Dialogs().last(),
                 "\"" + Path("keep/r") + "\" was not replaced; it is as it was before the merge.");
        ExpectIdle();
    }

    void hugeAnnouncedPartCountStaysCheap() {
        // 16777215 is 2^24 - 1, the most a three-byte count can hold, and 1LL << 40 bytes is
        // exactly 1 TB. The file itself has 13 + 100 = 113 bytes, which is what row 0 shows.
        WriteBytes(Path("huge.ZDP"), Header(16777215, 1LL << 40, true) + QByteArray(100, 'h'));
        window_->show();
        QVERIFY(QTest::qWaitForWindowExposed(window_.get()));
        F().MSrcTxt->setText(Path("huge.ZDP#"));
        QCoreApplication::processEvents();
        MergePartModel* model = panel_->Model();
        QCOMPARE(model->AnnouncedRows(), int64_t{16777215});
        QCOMPARE(F().MSzeVal->text(), QStringLiteral("1.00 TB (1,099,511,627,776 Bytes)"));
        // The view takes a batch or two of rows, whatever was announced.
        QVERIFY(model->rowCount() <= 2 * MergePartModel::kFetchBatch);
        // Each lookup asks for the size of one part. The bound shows that the cost follows the
        // rows fetched and not the 16.7 million announced.
        QVERIFY(model->SizeLookups() < 200);
        QCOMPARE(Cell(0, 1), QStringLiteral("113 Bytes"));
        // Scrolling to the end of what is there brings the next rows.
        const int before = model->rowCount();
        // Reaching the end makes the view ask the model for more rows. The upper bound below
        // checks that it gets a few batches and not the whole list.
        F().MPrtLst->scrollToBottom();
        QCoreApplication::processEvents();
        QVERIFY(model->rowCount() > before);
        QVERIFY(model->rowCount() <= 6 * MergePartModel::kFetchBatch);
        QVERIFY(model->SizeLookups() < 400);
        // Statuses of rows far beyond the view cost no more than a number.
        model->SetStatus(16777214, "Done");
        QCOMPARE(model->Status(16777214), QStringLiteral("Done"));
        // Another keystroke reads the header again and starts from scratch.
        F().MSrcTxt->setText(Path("huge.ZDP"));
        QCOMPARE(model->AnnouncedRows(), int64_t{16777215});
        QCOMPARE(model->Status(16777214), QString());
        QVERIFY(model->SizeLookups() < 200);
    }
};

// Supplies main() with an application object and runs the private slots as tests, each once per
// row of its _data slot if it has one. The moc file is included below because a Q_OBJECT class
// declared in a .cpp file needs its generated code in the same file.
QTEST_MAIN(TestMergePanel)
#include "tst_merge_panel.moc"
