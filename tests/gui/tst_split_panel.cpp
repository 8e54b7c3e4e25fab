// The split panel driven offscreen (the engine host has tests of its own).
#include <sys/stat.h>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QProgressBar>
#include <QPushButton>
#include <QSemaphore>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QTreeView>
#include <atomic>
#include <cerrno>
#include <memory>

#include "app/main_window.h"
#include "core/clock/clock.h"
#include "core/engine/part_status.h"
#include "core/format/header.h"
#include "core/format/part_name.h"
#include "core/text/format.h"
#include "core/text/messages.h"
#include "core/text/own_texts.h"
#include "helpers/split_files.h"
#include "split/split_panel.h"
#include "split/split_part_model.h"
#include "ui/dialogs.h"
#include "ui/engine_host.h"
#include "ui/run_controller.h"

using namespace zendril;
using namespace zendril::test;

namespace {

QByteArray ReadFile(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

// A window in split mode with its split panel.
struct Fixture {
    Fixture() : window(std::make_unique<TZendril2MainForm>()) {
        window->SpltBtnClick();
        panel = window->findChild<SplitPanel*>();
        QVERIFY(panel);
    }
    MainForm& f() { return window->Form(); }
    QTreeView* list() { return window->Form().SPrtLst; }
    // What the list shows, read through the view's model as the view reads it.
    QAbstractItemModel* rows() { return list()->model(); }
    int RowCount() { return rows()->rowCount(); }
    QStringList Column(int column) {
        QStringList texts;
        for (int row = 0; row < RowCount(); ++row)
            texts << rows()->index(row, column).data().toString();
        return texts;
    }
    Qt::CheckState CheckState(int row) {
        return static_cast<Qt::CheckState>(rows()->index(row, 0).data(Qt::CheckStateRole).toInt());
    }
    // Stands for a status a run left in the row.
    void SetStatus(int row, PartStatus status) { panel->Model()->SetStatus(row, status); }
    void Source(const QString& path) { f().SSrcTxt->setText(path); }
    void AddAll(const QString& size) {
        f().SPrtCmb->setEditText(size);
        panel->SPrtAdAClick();
    }
    void Add(const QString& size) {
        f().SPrtCmb->setEditText(size);
        panel->SPrtAddClick();
    }
    // A verified plan of two parts over a 2 MiB source, overwriting, whose
    // worker waits at its first block until the returned gate is released.
    std::shared_ptr<QSemaphore> GatedPlan(const QString& source) {
        WriteFile(source, PatternBytes(2 << 20));
        Source(source);
        f().SOvwChk->setChecked(true);
        AddAll("1.5 MB");
        auto gate = std::make_shared<QSemaphore>();
        auto first = std::make_shared<std::atomic<bool>>(true);
        panel->Host().SetClock([gate, first] {
            if (first->exchange(false))
                gate->acquire();
            return SystemTickCount();
        });
        return gate;
    }
    void Check(int row, bool checked = true) {
        QVERIFY(rows()->setData(rows()->index(row, 0), checked ? Qt::Checked : Qt::Unchecked,
                                Qt::CheckStateRole));
    }
    void Highlight(int row) {
        const QModelIndex index = rows()->index(row, 0);
        list()->setCurrentIndex(index);
        list()->selectionModel()->select(index,
                                         QItemSelectionModel::Select | QItemSelectionModel::Rows);
    }
    int Highlighted() {
        const QModelIndexList selected = list()->selectionModel()->selectedRows();
        return selected.isEmpty() ? -1 : selected.first().row();
    }
    // Clicks a split button and waits for the run and what follows it.
    bool Run(QPushButton* button) {
        QSignalSpy done(panel, &SplitPanel::splitFinished);
        button->click();
        return done.count() > 0 || done.wait(20000);
    }

    std::unique_ptr<TZendril2MainForm> window;
    SplitPanel* panel = nullptr;
};

}  // namespace

class TestSplitPanel : public QObject {
    Q_OBJECT

  private slots:
    void initTestCase() {
        // Before the first QSettings: the window saves its sizes on closing.
        qputenv("XDG_CONFIG_HOME", config_.path().toUtf8());
    }

    void init() {
        MessageDialogTestHook::Clear();
        FileDialogTestHook::Clear();
        // Any dialog a test does not expect is answered, never shown.
        MessageDialogTestHook::SetDefaultAnswer(result::OK);
    }

    // The three control states and the size labels as a plan is built.
    void planBuildingAndControlStates() {
        Fixture x;
        MainForm& f = x.f();
        const QString source = dir_.filePath("plan.bin");
        WriteFile(source, PatternBytes(100));
        WriteFile(dir_.filePath("empty.bin"), {});
        auto planControls = [&] {
            return f.SPrtCmb->isEnabled() && f.SPrtAdd->isEnabled() && f.SPrtAdA->isEnabled() &&
                   f.SPrtLst->isEnabled() && f.SPrtDel->isEnabled() && f.SOvwChk->isEnabled();
        };
        auto ready = [&] { return f.SBtnAll->isEnabled() && f.SBtnSel->isEnabled(); };

        x.Source(dir_.filePath("missing.bin"));
        QCOMPARE(f.SSzeVal->text(), Text(msg::FileNotFound));
        QCOMPARE(f.SDstTxt->text(), dir_.filePath("missing.bin") + ".ZDP#");
        QVERIFY(!planControls());
        QVERIFY(!ready());
        // What is wrong with a source that is no file with data.
        QVERIFY(QDir().mkpath(dir_.filePath("folder.bin")));
        QVERIFY(::mkfifo(QFile::encodeName(dir_.filePath("fifo.bin")).constData(), 0644) == 0 ||
                errno == EEXIST);
        const struct {
            QString source;
            OwnTextId text;
            QString name;
        } unusable[] = {
            {dir_.filePath("empty.bin"), own::SourceEmpty, "empty.bin"},
            {dir_.filePath("folder.bin"), own::SourceIsFolder, "folder.bin"},
            {dir_.filePath("fifo.bin"), own::SourceNotRegular, "fifo.bin"},
            {"/dev/zero", own::SourceNotRegular, "zero"},
        };
        for (const auto& u : unusable) {
            x.Source(u.source);
            QCOMPARE(f.SSzeVal->text(),
                     QString::fromStdString(OwnTextWithPath(u.text, u.name.toStdString())));
            QVERIFY(!planControls());
        }

        x.Source(source);
        QVERIFY(x.panel->SizeValid());
        QCOMPARE(f.SSzeVal->text(), QString("100 Bytes + 14 Bytes"));
        QCOMPARE(f.SRmnVal->text(), QString("114 Bytes"));
        QVERIFY(planControls());
        QVERIFY(!ready());

        x.AddAll("30 Bytes");
        QCOMPARE(x.Column(0), (QStringList{"ZDP", "ZDP0", "ZDP1", "ZDP2"}));
        QCOMPARE(x.Column(1), (QStringList{"30 Bytes", "30 Bytes", "30 Bytes", "27 Bytes"}));
        QCOMPARE(x.panel->Plan().Sizes(), (std::vector<int64_t>{30, 30, 30, 27}));
        QCOMPARE(f.SSzeVal->text(), QString("100 Bytes + 17 Bytes"));
        QCOMPARE(f.SRmnVal->text(), QString("0 Bytes"));
        QVERIFY(ready());
        QCOMPARE(f.SPrtCmb->itemText(f.SPrtCmb->count() - 1), Text(msg::Remaining));

        // Verification off for a complete verified plan: 4 bytes too many.
        f.SVerChk->click();
        QCOMPARE(f.SRmnVal->text(), QString("-4 Bytes"));
        QVERIFY(!ready());
        f.SVerChk->click();
        QVERIFY(ready());
        // No pattern, no split.
        f.SDstTxt->clear();
        QVERIFY(!ready());
        // The plan survives a change of source; the remaining size follows.
        x.Source(dir_.filePath("missing.bin"));
        QCOMPARE(x.RowCount(), 4);
        QVERIFY(!planControls());
    }

    // Typing in the source box looks the name up once the typing pauses, not
    // at every key; a click that comes first looks it up before it runs.
    void typedSourceIsLookedUpOnceTypingPauses() {
        Fixture x;
        MainForm& f = x.f();
        const QString first = dir_.filePath("typed-a.bin");
        const QString second = dir_.filePath("typed-b.bin");
        WriteFile(first, PatternBytes(100));
        WriteFile(second, PatternBytes(200));
        x.Source(first);
        QCOMPARE(f.SSzeVal->text(), QString("100 Bytes + 14 Bytes"));

        f.SSrcTxt->selectAll();
        QTest::keyClicks(f.SSrcTxt, second);
        QCOMPARE(f.SSrcTxt->text(), second);
        // No prefix of the name is a file: a look-up at every key would
        // have said so, and the last one would have found the new size.
        QCOMPARE(f.SSzeVal->text(), QString("100 Bytes + 14 Bytes"));
        QTRY_COMPARE(f.SSzeVal->text(), QString("200 Bytes + 14 Bytes"));
        x.AddAll("100 Bytes");
        QVERIFY(f.SBtnAll->isEnabled());

        // Split All right after typing a name that is no file: nothing runs.
        f.SSrcTxt->selectAll();
        QTest::keyClicks(f.SSrcTxt, dir_.filePath("typed-missing.bin"));
        QVERIFY(f.SBtnAll->isEnabled());
        x.panel->SBtnAllClick();
        QVERIFY(!x.panel->Running());
        QCOMPARE(f.SSzeVal->text(), Text(msg::FileNotFound));
        QVERIFY(!f.SBtnAll->isEnabled());
        QVERIFY(MessageDialogTestHook::Shown().empty());
        QVERIFY(!QFileInfo::exists(dir_.filePath("typed-missing.bin.ZDP")));

        // Leaving the box looks the name up at once.
        f.SSrcTxt->selectAll();
        QTest::keyClicks(f.SSrcTxt, first);
        QFocusEvent leave(QEvent::FocusOut, Qt::TabFocusReason);
        QCoreApplication::sendEvent(f.SSrcTxt, &leave);
        QVERIFY(x.panel->SizeValid());
        QVERIFY(f.SSzeVal->text().startsWith("100 Bytes + "));
    }

    // Browse dialogs, Enter in the boxes, and the destination's user-chosen mark.
    void browseAndTheDestinationMark() {
        Fixture x;
        MainForm& f = x.f();
        const QString source = dir_.filePath("browse.bin");
        WriteFile(source, PatternBytes(10));

        FileDialogTestHook::SetNextAnswer(source);
        QTest::keyClick(f.SSrcTxt, Qt::Key_Return);
        QCOMPARE(FileDialogTestHook::Shown().back().title, QString("File to Split"));
        QCOMPARE(f.SSrcTxt->text(), source);
        QCOMPARE(f.SDstTxt->text(), source + ".ZDP#");
        QVERIFY(!x.panel->DestinationChosen());

        // Typed, then completed on leaving the box: the mark stays set, and
        // a new source keeps the chosen folder.
        f.SDstTxt->setText("/elsewhere/out");
        QVERIFY(x.panel->DestinationChosen());
        // The box's context menu or another window taking the focus is no exit.
        for (Qt::FocusReason reason : {Qt::PopupFocusReason, Qt::ActiveWindowFocusReason}) {
            QFocusEvent out(QEvent::FocusOut, reason);
            QCoreApplication::sendEvent(f.SDstTxt, &out);
            QCOMPARE(f.SDstTxt->text(), QString("/elsewhere/out"));
        }
        QFocusEvent out(QEvent::FocusOut, Qt::TabFocusReason);
        QCoreApplication::sendEvent(f.SDstTxt, &out);
        QCOMPARE(f.SDstTxt->text(), QString("/elsewhere/out.ZDP#"));
        QVERIFY(x.panel->DestinationChosen());
        // A folder, typed with its "/" or named as it exists, holds parts
        // named after the source.
        for (const QString& folder : {QString("/elsewhere/"), dir_.path()}) {
            f.SDstTxt->setText(folder);
            QCoreApplication::sendEvent(f.SDstTxt, &out);
            QCOMPARE(f.SDstTxt->text(),
                     QDir::cleanPath(folder) + QStringLiteral("/browse.bin.ZDP#"));
        }
        f.SDstTxt->setText("/elsewhere/out.ZDP#");
        x.Source(dir_.filePath("other.bin"));
        QCOMPARE(f.SDstTxt->text(), QString("/elsewhere/other.bin.ZDP#"));

        FileDialogTestHook::SetNextAnswer("/chosen/set.zdp");
        QTest::keyClick(f.SDstTxt, Qt::Key_Return);
        const FileDialogRequest& asked = FileDialogTestHook::Shown().back();
        QCOMPARE(asked.title, QString("Part Files"));
        QVERIFY(asked.save);
        QCOMPARE(asked.startPath, QString("/elsewhere/other.bin.ZDP#"));
        QCOMPARE(f.SDstTxt->text(), QString("/chosen/set.zdp#"));
        // A cancelled dialog changes nothing.
        FileDialogTestHook::SetNextAnswer(QString());
        x.panel->SDstBrwClick();
        QCOMPARE(f.SDstTxt->text(), QString("/chosen/set.zdp#"));

        // Without a usable source the size label keeps saying why.
        QCOMPARE(f.SSzeVal->text(), Text(msg::FileNotFound));
        f.SVerChk->click();
        QCOMPARE(f.SSzeVal->text(), Text(msg::FileNotFound));
    }

    void addRefusalsAndTheRemainingEntry() {
        Fixture x;
        MainForm& f = x.f();
        WriteFile(dir_.filePath("add.bin"), PatternBytes(100));
        x.Source(dir_.filePath("add.bin"));
        x.Add("abc");
        x.Add("200");
        x.Add("0");
        QCOMPARE(x.RowCount(), 0);
        const auto& shown = MessageDialogTestHook::Shown();
        QCOMPARE(shown.size(), size_t{3});
        QCOMPARE(shown[0].text, Text(msg::SizeInvalid));
        QCOMPARE(shown[1].text, Text(msg::SizeGreaterThanRemaining));
        QCOMPARE(shown[2].text, Text(msg::SizeNotPositive));
        QCOMPARE(shown[0].type, DialogType::Error);
        QCOMPARE(shown[0].buttons, buttons::OK);

        x.Add("60");
        // The Remaining entry picked from the list shows the size it stood for.
        f.SPrtCmb->setCurrentIndex(f.SPrtCmb->count() - 1);
        x.panel->SPrtAddClick();
        QCOMPARE(x.Column(1), (QStringList{"60", "55 Bytes"}));
        QCOMPARE(f.SRmnVal->text(), QString("0 Bytes"));

        // Enter in the size box adds and selects the text.
        x.panel->SPrtDelClick();  // nothing checked or highlighted: the plan is emptied
        QCOMPARE(x.RowCount(), 0);
        f.SPrtCmb->setEditText("10");
        QTest::keyClick(f.SPrtCmb->lineEdit(), Qt::Key_Return);
        QCOMPARE(x.Column(1), QStringList{"10"});
        QCOMPARE(f.SPrtCmb->lineEdit()->selectedText(), QString("10"));
    }

    void savedSizesLabel() {
        Fixture x;
        QComboBox* sizes = x.f().SPrtCmb;
        const int count = sizes->count();
        sizes->setEditText("700 MB");
        // Without a usable source the label is disabled and takes no click.
        QTest::mouseClick(x.f().SPrtSav, Qt::LeftButton);
        QCOMPARE(sizes->count(), count);
        WriteFile(dir_.filePath("sav.bin"), PatternBytes(10));
        x.Source(dir_.filePath("sav.bin"));
        QTest::mouseClick(x.f().SPrtSav, Qt::LeftButton);
        QCOMPARE(sizes->count(), count + 1);
        QCOMPARE(sizes->itemText(count - 1), QString("700 MB"));
        QCOMPARE(sizes->itemText(count), Text(msg::Remaining));
        sizes->setEditText("700 mb");
        x.panel->SPrtSavClick();
        QCOMPARE(sizes->count(), count);
        sizes->setEditText("650 MB (CD)");
        x.panel->SPrtSavClick();
        QCOMPARE(sizes->count(), count);
        QCOMPARE(sizes->currentText(), QString("650 MB (CD)"));
    }

    void deleteMoveAndColumnClicks() {
        Fixture x;
        WriteFile(dir_.filePath("rows.bin"), PatternBytes(1000));
        x.Source(dir_.filePath("rows.bin"));
        for (const char* size : {"100", "200", "300", "400"}) x.Add(size);
        for (int row = 0; row < 4; ++row) x.SetStatus(row, PartStatus::Of(PartState::Percent, row));

        // Move: sizes move, statuses clear, check boxes and captions stay.
        x.Check(1);
        x.Highlight(1);
        x.panel->SPrtMDnClick();
        QCOMPARE(x.Column(1), (QStringList{"100", "300", "200", "400"}));
        QCOMPARE(x.Column(2), (QStringList{"0%", "", "", "3%"}));
        QCOMPARE(x.Highlighted(), 2);
        QCOMPARE(x.CheckState(1), Qt::Checked);
        QCOMPARE(x.panel->Plan().Sizes(), (std::vector<int64_t>{100, 300, 200, 400}));
        x.panel->SPrtMUpClick();
        x.panel->SPrtMUpClick();
        QCOMPARE(x.panel->Plan().Sizes(), (std::vector<int64_t>{200, 100, 300, 400}));
        QCOMPARE(x.Highlighted(), 0);
        x.panel->SPrtMUpClick();  // nothing above the first row
        QCOMPARE(x.panel->Plan().Sizes(), (std::vector<int64_t>{200, 100, 300, 400}));

        // Column clicks: Ext. checks all, then unchecks all.
        x.panel->SPrtLstColumnClick(0);
        for (int row = 0; row < 4; ++row) QCOMPARE(x.CheckState(row), Qt::Checked);
        x.panel->SPrtLstColumnRightClick(0);
        for (int row = 0; row < 4; ++row) QCOMPARE(x.CheckState(row), Qt::Unchecked);
        // Status: checked rows, else the highlighted row, else all; right: all.
        for (int row = 0; row < 4; ++row) x.SetStatus(row, PartStatus::Of(PartState::Failed));
        x.Check(3);
        x.panel->SPrtLstColumnClick(2);
        QCOMPARE(x.Column(2), (QStringList{"Failed", "Failed", "Failed", ""}));
        x.Check(3, false);
        x.Highlight(1);
        x.panel->SPrtLstColumnClick(2);
        QCOMPARE(x.Column(2), (QStringList{"Failed", "", "Failed", ""}));
        x.list()->clearSelection();
        x.panel->SPrtLstColumnClick(2);
        QCOMPARE(x.Column(2), (QStringList{"", "", "", ""}));
        for (int row = 0; row < 4; ++row) x.SetStatus(row, PartStatus::Of(PartState::Failed));
        x.Check(0);
        x.panel->SPrtLstColumnRightClick(2);
        QCOMPARE(x.Column(2), (QStringList{"", "", "", ""}));

        // Delete two checked rows: the rest renumbered from ZDP.
        x.Check(2);
        x.panel->SPrtDelClick();
        QCOMPARE(x.Column(0), (QStringList{"ZDP", "ZDP0"}));
        QCOMPARE(x.Column(1), (QStringList{"100", "400"}));
        QCOMPARE(x.panel->Plan().PlannedTotal(), 500);
        // Nothing checked: the highlighted row goes, the highlight stays in place.
        x.Highlight(1);
        x.panel->SPrtDelClick();
        QCOMPARE(x.Column(1), QStringList{"100"});
        QCOMPARE(x.Highlighted(), 0);
        // The highlighted row among the checked ones: the highlight goes to
        // the row now at its place, not to the one the list picks.
        for (const char* size : {"10", "20", "30"}) x.Add(size);
        x.Highlight(1);
        x.Check(0);
        x.Check(1);
        x.panel->SPrtDelClick();
        QCOMPARE(x.Column(1), (QStringList{"20", "30"}));
        QCOMPARE(x.Highlighted(), 1);
        // Nothing checked or highlighted: the plan is emptied.
        x.Add("5");
        x.list()->clearSelection();
        x.panel->SPrtDelClick();
        QCOMPARE(x.RowCount(), 0);
        QCOMPARE(x.panel->Plan().Count(), 0);
        QCOMPARE(x.f().SRmnVal->text(), QString("1,014 Bytes"));
    }

    // The Size column takes what the others leave; no column goes below its
    // least width (Ext. 75, Size 150, Status 110).
    void partListColumnWidths() {
        Fixture x;
        QTreeView* list = x.list();
        x.window->show();
        QVERIFY(QTest::qWaitForWindowExposed(x.window.get()));
        x.window->resize(700, 600);
        QTRY_COMPARE(list->columnWidth(1), list->viewport()->width() - 75 - 110 - 2);
        list->setColumnWidth(2, 80);
        QCOMPARE(list->columnWidth(2), 110);
        list->setColumnWidth(1, 100);
        QCOMPARE(list->columnWidth(1), 150);
        // Ext. widened past the list: Size keeps its least width.
        list->setColumnWidth(0, list->viewport()->width());
        x.panel->SPrtLstResize();
        QCOMPARE(list->columnWidth(1), 150);
    }

    // Split All writes the set; the command line writes the same bytes.
    void splitAllMatchesTheCommandLine() {
        Fixture x;
        MainForm& f = x.f();
        const QString source = dir_.filePath("all.bin");
        WriteFile(source, PatternBytes(5000));
        x.Source(source);
        x.Add("1 KB");
        x.AddAll("1500");
        QVERIFY(f.SBtnAll->isEnabled());
        QVERIFY(x.Run(f.SBtnAll));
        QCOMPARE(x.Column(2), (QStringList{"Done", "Done", "Done", "Done"}));
        const auto& shown = MessageDialogTestHook::Shown();
        QCOMPARE(shown.size(), size_t{1});
        QCOMPARE(shown[0].text, Text(msg::Success));
        QCOMPARE(shown[0].type, DialogType::Information);
        // EndSplit put the panel back.
        QVERIFY(f.SBtnAll->isEnabled() && f.SSrcTxt->isEnabled() && f.BackBtn->isEnabled());
        QVERIFY(!f.SBtnPaR->isEnabled() && !f.SBtnCnc->isEnabled());
        QCOMPARE(f.STimElp->text(), QString("00:00:00"));
        QCOMPARE(f.SPrgrss->value(), 0);
        QVERIFY(!x.window->OperationRunning());

        QTemporaryDir cliDir;
        QProcess cli;
        cli.setWorkingDirectory(cliDir.path());
        const QString program = QCoreApplication::applicationDirPath() + "/zendril-cli";
        if (!QFile::exists(program))
            QSKIP("zendril-cli is not built beside this test");
        cli.start(program,
                  {"split", source, "-o", cliDir.filePath("all.bin"), "-s", "1 KB", "-f", "1500"});
        QVERIFY(cli.waitForFinished(20000));
        QCOMPARE(cli.exitCode(), 0);
        for (int i = 0; i < 4; ++i) {
            const QByteArray window = ReadFile(PartOf(source + ".ZDP#", i));
            QVERIFY(!window.isEmpty());
            QCOMPARE(window, ReadFile(PartOf(cliDir.filePath("all.bin.ZDP#"), i)));
        }
        QVERIFY(!QFile::exists(PartOf(source + ".ZDP#", 4)));
    }

    void splitSelectedOneDiskAtATime() {
        Fixture x;
        MainForm& f = x.f();
        const QString source = dir_.filePath("sel.bin");
        WriteFile(source, PatternBytes(400));
        x.Source(source);
        x.AddAll("110");  // 110, 110, 110, 87
        QCOMPARE(x.RowCount(), 4);
        x.Highlight(1);
        QVERIFY(x.Run(f.SBtnSel));
        QCOMPARE(x.Column(2), (QStringList{"", "Done", "", ""}));
        QVERIFY(!QFile::exists(PartOf(source + ".ZDP#", 0)));
        QCOMPARE(ReadFile(PartOf(source + ".ZDP#", 1)).size(), 110);
        QCOMPARE(x.Highlighted(), 2);
        // Rows 0 and 1 done, row 0 highlighted: splitting it again moves on to row 2.
        x.Highlight(0);
        QVERIFY(x.Run(f.SBtnSel));
        QCOMPARE(x.Highlighted(), 2);
        x.Highlight(0);
        QVERIFY(x.Run(f.SBtnSel));
        QCOMPARE(x.Highlighted(), 2);

        // Checked rows: written ones unchecked, the others checked.
        f.SOvwChk->setChecked(true);
        x.Check(2);
        x.Check(3);
        QVERIFY(x.Run(f.SBtnSel));
        QCOMPARE(x.Column(2), (QStringList{"Already Exists", "Done", "Done", "Done"}));
        for (int row = 0; row < 4; ++row) QCOMPARE(x.CheckState(row), Qt::Unchecked);
        // The whole set is the one Split All writes.
        const QByteArray bytes = PatternBytes(400);
        QCOMPARE(ReadFile(PartOf(source + ".ZDP#", 3)).chopped(1), bytes.mid(96 + 109 + 109));
    }

    // Overwrite off: a file that holds what the run would write is the part
    // a run before wrote; any other (a cut-short part, a foreign file, the
    // part of another file of the same size) is an error and stays as it is.
    void overwriteOffLeavesExistingParts() {
        auto withCheckByte = [](const QByteArray& data) {
            return data + static_cast<char>(CheckByte(
                              reinterpret_cast<const uint8_t*>(data.constData()), data.size()));
        };
        const QByteArray part1 = withCheckByte(PatternBytes(100).mid(46));
        uint8_t header[kHeaderSizeV2];
        EncodeHeaderV2(header, 2, 100, true);
        const QByteArray part0 = withCheckByte(PatternBytes(100).left(46))
                                     .prepend(reinterpret_cast<const char*>(header), kHeaderSizeV2);
        QByteArray otherPart0 = part0;
        otherPart0[20] = static_cast<char>(otherPart0[20] ^ 1);
        const struct {
            QByteArray leftover;
            QString row;
            MessageId message;
        } cases[] = {
            {part0, "Already Exists", msg::Success},
            {otherPart0, "Exists, Other Content", msg::DoneWithErrors},
            {QByteArray(60, 'k'), "Exists, Other Content", msg::DoneWithErrors},
            {"keep", "Exists, Other Size", msg::DoneWithErrors},
        };
        for (const auto& c : cases) {
            MessageDialogTestHook::Clear();
            MessageDialogTestHook::SetDefaultAnswer(result::OK);
            Fixture x;
            MainForm& f = x.f();
            const QString source = dir_.filePath("exists.bin");
            QFile::remove(source + ".ZDP0");
            WriteFile(source, PatternBytes(100));
            WriteFile(source + ".ZDP", c.leftover);
            x.Source(source);
            x.AddAll("60");
            QVERIFY(!f.SOvwChk->isChecked());
            QVERIFY(x.Run(f.SBtnAll));
            QCOMPARE(x.Column(2), (QStringList{c.row, "Done"}));
            // The part left as it was is named after the end's sentence.
            QString end = Text(c.message);
            if (c.row == "Already Exists")
                end += "\r" + QString::fromStdString(FormatText(
                                  OwnText(own::PartsLeftAsTheyWere),
                                  {MessageText(msg::AlreadyExists), "exists.bin.ZDP"}, {}));
            QCOMPARE(MessageDialogTestHook::Shown().back().text, end);
            QCOMPARE(ReadFile(source + ".ZDP"), c.leftover);
            QCOMPARE(ReadFile(source + ".ZDP0"), part1);
        }
    }

    // A plan of millions of 3-byte parts behind one Add All: every row is
    // there with its caption, size text and check box, and Delete of checked
    // rows at both ends and in the middle keeps the rest in order.
    void millionsOfParts() {
        constexpr int64_t kParts = 3'000'001;  // one 15-byte first part, the rest 3 bytes
        Fixture x;
        MainForm& f = x.f();
        const QString source = dir_.filePath("many.bin");
        {
            QFile file(source);
            QVERIFY(file.open(QIODevice::WriteOnly));
            QVERIFY(file.resize(15 + 3 * (kParts - 1) - kHeaderSizeV2));  // sparse
        }
        x.Source(source);
        f.SVerChk->setChecked(false);
        x.Add("15");
        x.AddAll("3");
        QVERIFY(MessageDialogTestHook::Shown().empty());
        SplitPartModel* model = x.panel->Model();
        const SplitPlan& plan = x.panel->Plan();
        QCOMPARE(model->Rows(), kParts);
        QCOMPARE(f.SRmnVal->text(), QString("0 Bytes"));
        QVERIFY(f.SBtnAll->isEnabled());
        // The view holds a first batch, not millions of rows.
        QVERIFY(x.RowCount() > 0 && x.RowCount() < kParts);
        QCOMPARE(x.Column(0).mid(0, 3), (QStringList{"ZDP", "ZDP0", "ZDP1"}));
        QCOMPARE(x.Column(1).mid(0, 2), (QStringList{"15", "3"}));
        const int64_t last = kParts - 1;
        QCOMPARE(plan.RowText(last), std::string("3"));
        QCOMPARE(plan.PlanNodeSize(last), int64_t{3});

        // A check far down; then the Ext. column checks all and unchecks all.
        const int64_t middle = kParts / 2;
        model->SetChecked(middle, true);
        QVERIFY(model->Checked(middle) && !model->Checked(middle - 1));
        QCOMPARE(model->CheckedCount(), int64_t{1});
        x.panel->SPrtLstColumnClick(0);
        QCOMPARE(model->CheckedCount(), kParts);
        QCOMPARE(x.CheckState(0), Qt::Checked);
        x.panel->SPrtLstColumnClick(0);
        QCOMPARE(model->CheckedCount(), int64_t{0});

        // A status on the last row stays with it through a Delete elsewhere.
        model->SetStatus(last, PartStatus::Of(PartState::Done));
        x.Check(0);
        model->SetChecked(middle, true);
        model->SetChecked(last - 1, true);
        x.panel->SPrtDelClick();
        QCOMPARE(model->Rows(), kParts - 3);
        QCOMPARE(model->CheckedCount(), int64_t{0});
        QCOMPARE(plan.PlannedTotal(), 3 * (kParts - 3));
        QCOMPARE(x.Column(0).first(), QString("ZDP"));
        QCOMPARE(x.Column(1).first(), QString("3"));
        QCOMPARE(model->StatusText(kParts - 4), Text(msg::Done));
        QVERIFY(model->Finished(kParts - 4));
        QCOMPARE(model->StatusText(kParts - 5), QString());
        QCOMPARE(f.SRmnVal->text(), QString("21 Bytes"));
    }

    // A run may leave more different statuses than the table numbers (one
    // error code per row): each row keeps its own through a Delete above it,
    // and clearing the checked rows clears exactly those.
    void statusesBeyondTheTable() {
        Fixture x;
        constexpr int kRows = 400;
        for (int row = 0; row < kRows; ++row) x.panel->AddPlannedPart(QString("1"), 1);
        SplitPartModel* model = x.panel->Model();
        QCOMPARE(model->Rows(), int64_t{kRows});
        auto status = [](int code) { return PartStatus::Of(PartState::CreateError, code); };
        for (int row = 0; row < kRows; ++row) x.SetStatus(row, status(1000 + row));
        for (int row = 0; row < kRows; ++row) QCOMPARE(model->Status(row), status(1000 + row));

        // Every third row goes; the others close up with their statuses.
        std::vector<bool> remove(kRows, false);
        for (int row = 0; row < kRows; row += 3) remove[static_cast<size_t>(row)] = true;
        const int64_t removed = model->RemoveRows(remove);
        QCOMPARE(model->Rows(), int64_t{kRows} - removed);
        std::vector<int> was;  // entry k: the row that row k was before
        for (int row = 0; row < kRows; ++row) {
            if (!remove[static_cast<size_t>(row)])
                was.push_back(row);
        }
        const int kept = static_cast<int>(was.size());
        for (int row = 0; row < kept; ++row) QCOMPARE(model->Status(row), status(1000 + was[row]));

        // A status replaced or cleared in the spill-over stays so.
        const int last = kept - 1;
        x.SetStatus(last, status(7));
        QCOMPARE(model->Status(last), status(7));
        x.SetStatus(last - 1, PartStatus{});
        QCOMPARE(model->Status(last - 1), PartStatus{});

        model->SetChecked(0, true);
        model->SetChecked(last, true);
        model->ClearCheckedStatuses();
        QCOMPARE(model->Status(0), PartStatus{});
        QCOMPARE(model->Status(last), PartStatus{});
        QCOMPARE(model->Status(1), status(1000 + was[1]));
        QCOMPARE(model->Status(last - 2), status(1000 + was[last - 2]));
    }

    void failingCreateAndRefusals() {
        Fixture x;
        MainForm& f = x.f();
        const QString source = dir_.filePath("fail.bin");
        WriteFile(source, PatternBytes(100));
        QVERIFY(QDir().mkpath(source + ".ZDP0"));
        x.Source(source);
        x.AddAll("60");
        QVERIFY(x.Run(f.SBtnAll));
        QCOMPARE(x.Column(2), (QStringList{"Done", "File Create Error (21)"}));
        QCOMPARE(MessageDialogTestHook::Shown().back().text, Text(msg::DoneWithErrors));
        QCOMPARE(MessageDialogTestHook::Shown().back().type, DialogType::Warning);

        struct Refusal {
            QStringList sizes;
            bool verify;
            QString message;
        };
        const QString tooSmall = Text(msg::FirstFileTooSmall);
        const Refusal refusals[] = {
            {{"12", "Remaining"}, true, QString(tooSmall).replace("%d", "13")},
            {{"13", "Remaining"}, true, QString(tooSmall).replace("%d", "14")},
            {{"12", "Remaining"}, false, QString(tooSmall).replace("%d", "13")},
        };
        f.SOvwChk->setChecked(true);
        for (const Refusal& r : refusals) {
            MessageDialogTestHook::Clear();
            MessageDialogTestHook::SetDefaultAnswer(result::OK);
            x.list()->clearSelection();
            x.panel->SPrtDelClick();
            f.SVerChk->setChecked(r.verify);
            for (const QString& size : r.sizes) {
                f.SPrtCmb->setEditText(size);
                if (size == "Remaining")
                    f.SPrtCmb->setCurrentIndex(f.SPrtCmb->count() - 1);
                x.panel->SPrtAddClick();
            }
            QVERIFY(x.Run(f.SBtnAll));
            QCOMPARE(MessageDialogTestHook::Shown().size(), size_t{1});
            QCOMPARE(MessageDialogTestHook::Shown()[0].text, r.message);
            QCOMPARE(x.Column(2), (QStringList{"", ""}));
            QVERIFY(f.SBtnAll->isEnabled());
        }

        // The part pattern names the source itself.
        MessageDialogTestHook::Clear();
        MessageDialogTestHook::SetDefaultAnswer(result::OK);
        const QString self = dir_.filePath("self.ZDP");
        WriteFile(self, PatternBytes(100));
        x.Source(self);
        QCOMPARE(f.SDstTxt->text(), self + ".ZDP#");
        f.SDstTxt->setText(dir_.filePath("self.ZDP#"));
        x.list()->clearSelection();
        x.panel->SPrtDelClick();
        x.AddAll("60");
        QVERIFY(x.Run(f.SBtnAll));
        QVERIFY(MessageDialogTestHook::Shown()[0].text.contains("is the file being split"));
        QCOMPARE(ReadFile(self), PatternBytes(100));

        // The source vanished since the plan was made: nothing starts.
        MessageDialogTestHook::Clear();
        MessageDialogTestHook::SetDefaultAnswer(result::OK);
        x.Source(source);
        QVERIFY(QFile::remove(source));
        QVERIFY(x.Run(f.SBtnAll));
        QCOMPARE(MessageDialogTestHook::Shown()[0].text,
                 Text(msg::NotFoundQuoted).replace("%s", source));
        QCOMPARE(f.SSzeVal->text(), Text(msg::FileNotFound));
        QVERIFY(!f.SBtnAll->isEnabled());
        QVERIFY(!f.SPrtAdd->isEnabled());
        QVERIFY(f.SSrcTxt->isEnabled() && f.BackBtn->isEnabled());
        QVERIFY(!f.SBtnPaR->isEnabled());
    }

  private:
    QTemporaryDir config_;
    QTemporaryDir dir_;
};

QTEST_MAIN(TestSplitPanel)
#include "tst_split_panel.moc"
