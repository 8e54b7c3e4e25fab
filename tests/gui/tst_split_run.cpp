// The split panel's runs on the engine host, on a bare panel: its own form
// and doors, no window (the window's own part in a run, the Back button and
// closing, is tested with the window). Also built with ThreadSanitizer.
#include <QAccessible>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSemaphore>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QTreeView>
#include <atomic>
#include <memory>

#include "core/clock/clock.h"
#include "core/format/part_name.h"
#include "core/integrity/sha256_list.h"
#include "core/run/run_messages.h"
#include "core/text/format.h"
#include "core/text/messages.h"
#include "core/text/own_texts.h"
#include "forms/split_form.h"
#include "helpers/split_files.h"
#include "split/split_panel.h"
#include "ui/accessibility.h"
#include "ui/dialogs.h"
#include "ui/engine_host.h"
#include "ui/operation_flag.h"
#include "ui/panel_doors.h"
#include "ui/run_controller.h"
#include "helpers/run_stand_ins.h"

using namespace zendril;
using namespace zendril::test;

namespace {

// A split panel on its own form, with the doors a window would give it.
struct Fixture {
    Fixture() : window(std::make_unique<QWidget>()) {
        BuildSplitForm(window.get(), form);
        panel = new SplitPanel(form, PanelDoors{window.get(), operation, back}, window.get());
        form.SplitPanel->show();
        panel->Host().SetWorkerAsleep([this] { asleep.release(); });
    }
    SplitForm& f() { return form; }
    QStringList Column(int column) {
        QAbstractItemModel* rows = form.SPrtLst->model();
        QStringList texts;
        for (int row = 0; row < rows->rowCount(); ++row)
            texts << rows->index(row, column).data().toString();
        return texts;
    }
    // A verified plan of two parts over a 2 MiB source, overwriting, whose
    // worker waits at its first block until the returned gate is released.
    std::shared_ptr<QSemaphore> GatedPlan(const QString& source) {
        WriteFile(source, PatternBytes(2 << 20));
        form.SSrcTxt->setText(source);
        form.SOvwChk->setChecked(true);
        form.SPrtCmb->setEditText("1.5 MB");
        panel->SPrtAdAClick();
        auto gate = std::make_shared<QSemaphore>();
        auto first = std::make_shared<std::atomic<bool>>(true);
        panel->Host().SetClock([gate, first] {
            if (first->exchange(false))
                gate->acquire();
            return SystemTickCount();
        });
        return gate;
    }
    // True once the worker has gone to sleep in a pause or a held run since
    // the last call.
    bool Asleep() { return asleep.tryAcquire(1, 10000); }
    // Wakes a paused worker once without changing anything, so that its next
    // sleep comes after everything done so far.
    void Nudge() {
        asleep.tryAcquire(asleep.available());
        panel->Host().SetPaused(true);
    }

    std::unique_ptr<QWidget> window;
    SplitForm form;
    OperationFlag operation;
    BackButton back;
    SplitPanel* panel = nullptr;
    QSemaphore asleep;
};

}  // namespace

class TestSplitRun : public QObject {
    Q_OBJECT

  private slots:
    void initTestCase() {
        // Before the first QSettings: the file dialogs keep their sizes there.
        qputenv("XDG_CONFIG_HOME", config_.path().toUtf8());
        InstallAccessibility();
    }

    void init() {
        MessageDialogTestHook::Clear();
        FileDialogTestHook::Clear();
        // Any dialog a test does not expect is answered, never shown.
        MessageDialogTestHook::SetDefaultAnswer(result::OK);
    }

    // Pause holds the copy and the clock; Cancel answered No goes on; Yes
    // ends the run with the part "Canceled" and no final message.
    void pauseResumeAndCancel_data() {
        QTest::addColumn<bool>("confirm");
        QTest::newRow("cancel answered no") << false;
        QTest::newRow("cancel answered yes") << true;
    }

    void pauseResumeAndCancel() {
        QFETCH(bool, confirm);
        Fixture x;
        SplitForm& f = x.f();
        const QString source = dir_.filePath("pause.bin");
        // The worker waits at its first block until the test has paused.
        const auto gate = x.GatedPlan(source);
        QSignalSpy done(x.panel, &SplitPanel::splitFinished);
        f.SBtnAll->click();
        QVERIFY(x.operation.Running());
        QVERIFY(!f.SBtnAll->isEnabled() && !x.back.enabled);
        QTRY_VERIFY_WITH_TIMEOUT(f.SBtnPaR->isEnabled(), 10000);
        QVERIFY(f.SElpTim->isActive());
        f.SBtnPaR->click();
        QCOMPARE(f.SBtnPaR->text(), Text(msg::Resume));
        QVERIFY(!f.SElpTim->isActive());
        gate->release();
        const QString part0 = PartOf(source + ".ZDP#", 0);
        // The worker writes its first block, reports the row's first
        // percentage and goes to sleep at the pause; nothing is written
        // until something wakes it.
        QVERIFY(x.Asleep());
        QTRY_VERIFY_WITH_TIMEOUT(x.Column(2).value(0).endsWith('%'), 10000);
        const qint64 held = QFileInfo(part0).size();
        QVERIFY(held > 13);
        QCOMPARE(done.count(), 0);

        MessageDialogTestHook::SetNextAnswer(confirm ? result::Yes : result::No);
        f.SBtnCnc->click();
        QCOMPARE(MessageDialogTestHook::Shown().back().text, Text(msg::ConfirmCancel));
        if (confirm) {
            QVERIFY(done.wait(20000));
            QCOMPARE(x.Column(2), (QStringList{"Canceled", ""}));
            QCOMPARE(MessageDialogTestHook::Shown().size(), size_t{1});
            QCOMPARE(QFileInfo(part0).size(), held);
        } else {
            // The answer woke the worker; it looked again and still holds.
            x.Nudge();
            QVERIFY(x.Asleep());
            QCOMPARE(QFileInfo(part0).size(), held);
            QCoreApplication::processEvents();
            QCOMPARE(done.count(), 0);
            f.SBtnPaR->click();
            QCOMPARE(f.SBtnPaR->text(), Text(msg::Pause));
            QVERIFY(done.wait(20000));
            QCOMPARE(x.Column(2), (QStringList{"Done", "Done"}));
            QCOMPARE(MessageDialogTestHook::Shown().back().text, Text(msg::Success));
        }
        QCOMPARE(f.SBtnPaR->text(), Text(msg::Pause));
        QVERIFY(!f.SBtnPaR->isEnabled());
        QVERIFY(!x.operation.Running());
        QVERIFY(x.back.enabled && f.SBtnAll->isEnabled());
    }

    // Closing the window mid-run (the Cancel question answered Yes) cancels
    // it and joins the worker.
    void closingCancelsTheRun() {
        Fixture x;
        SplitForm& f = x.f();
        const auto gate = x.GatedPlan(dir_.filePath("close.bin"));
        f.SBtnAll->click();
        QTRY_VERIFY_WITH_TIMEOUT(f.SBtnPaR->isEnabled(), 10000);
        f.SBtnPaR->click();
        gate->release();
        MessageDialogTestHook::SetNextAnswer(result::Yes);
        QVERIFY(x.panel->Run().ConfirmClose());
        x.panel->Run().CancelOnClose();
        QSignalSpy done(x.panel, &SplitPanel::splitFinished);
        QVERIFY(done.wait(20000));
        QCOMPARE(x.Column(2).first(), QString("Canceled"));
        QVERIFY(!x.operation.Running());
    }

    // The SHA-256 list's check box: named by its own text for a screen
    // reader, usable once a source is, switched by the keyboard, held
    // during a run; a run with it writes the list beside the parts.
    void sha256ListBesideTheParts() {
        Fixture x;
        SplitForm& f = x.f();
        const QString own = QString::fromStdString(OwnText(own::Sha256Setting));
        QAccessibleInterface* named = QAccessible::queryAccessibleInterface(f.SShaChk);
        QVERIFY(named);
        QCOMPARE(named->text(QAccessible::Name), own);
        QVERIFY(!f.SShaChk->isEnabled());
        QVERIFY(!f.SShaChk->isChecked());

        const QString source = dir_.filePath("listed.bin");
        const auto gate = x.GatedPlan(source);
        QVERIFY(f.SShaChk->isEnabled());
        QTest::keyClick(f.SShaChk, Qt::Key_Space);
        QVERIFY(f.SShaChk->isChecked());
        QSignalSpy done(x.panel, &SplitPanel::splitFinished);
        f.SBtnAll->click();
        QVERIFY(!f.SShaChk->isEnabled());
        gate->release();
        QVERIFY(done.wait(20000));
        QCOMPARE(x.Column(2), (QStringList{"Done", "Done"}));
        QVERIFY(f.SShaChk->isEnabled());

        // The parts' lines beside the parts, the whole file's in a list of
        // its own.
        const Sha256ListRead read =
            ReadSha256List((source + ".ZDP.sha256").toStdString(), kAnyListLines);
        QCOMPARE(read.error, 0);
        QCOMPARE(read.list.entries.size(), size_t{2});
        QVERIFY(read.list.Find("listed.bin.ZDP"));
        QVERIFY(read.list.Find("listed.bin.ZDP0"));
        const Sha256ListRead wholeList =
            ReadSha256List((source + ".sha256").toStdString(), kAnyListLines);
        QCOMPARE(wholeList.error, 0);
        QCOMPARE(wholeList.list.entries.size(), size_t{1});
        const QByteArray bytes = PatternBytes(2 << 20);
        const Sha256Entry* whole = wholeList.list.Find("listed.bin");
        QVERIFY(whole);
        QVERIFY(whole->digest == Sha256Of(bytes.constData(), static_cast<size_t>(bytes.size())));
    }

    // The recovery choice: a combo named "Recovery" for screen readers,
    // enabled with the overwrite switch, chosen by keyboard, and written by
    // Split All only.
    void recoveryChoiceWritesRecoveryFilesOnSplitAll() {
        Fixture x;
        SplitForm& f = x.f();
        QAccessibleInterface* combo = QAccessible::queryAccessibleInterface(f.SRecCmb);
        QVERIFY(combo);
        QCOMPARE(combo->text(QAccessible::Name), QStringLiteral("Recovery"));
        QCOMPARE(combo->role(), QAccessible::ComboBox);
        // (Its place in the tab order is checked with the window's.)
        QStringList items;
        for (int i = 0; i < f.SRecCmb->count(); ++i) items << f.SRecCmb->itemText(i);
        QCOMPARE(items, (QStringList{"No Recovery", "Recovery: 1 Part", "Recovery: 2 Parts",
                                     "Recovery: 10 %"}));
        QVERIFY(!f.SRecCmb->isEnabled());

        const QString source = dir_.filePath("rec.bin");
        WriteFile(source, PatternBytes(300000));
        f.SSrcTxt->setText(source);
        QTRY_VERIFY_WITH_TIMEOUT(f.SRecCmb->isEnabled(), 10000);
        f.SPrtCmb->setEditText("100,000");
        x.panel->SPrtAdAClick();
        f.SRecCmb->setFocus();
        QTest::keyClick(f.SRecCmb, Qt::Key_Down);
        QCOMPARE(f.SRecCmb->currentIndex(), 1);

        // Split Selected leaves the recovery out.
        f.SPrtLst->setCurrentIndex(f.SPrtLst->model()->index(0, 0));
        QSignalSpy done(x.panel, &SplitPanel::splitFinished);
        f.SBtnSel->click();
        QVERIFY(done.wait(20000));
        QVERIFY(!QFile::exists(source + ".ZDP.par2"));

        f.SOvwChk->setChecked(true);
        f.SBtnAll->click();
        QVERIFY(done.wait(20000));
        // The success, then what was written beside the parts.
        QVERIFY(MessageDialogTestHook::Shown().back().text.startsWith(Text(msg::Success) + "\r"));
        QVERIFY(QFile::exists(source + ".ZDP.par2"));
        QVERIFY(QFile::exists(source + ".ZDP.vol0+1.par2"));
        QVERIFY(f.SRecCmb->isEnabled());
    }

    // Before a split with recovery the panel says what the recovery files
    // will take; while they are written the status line says so (paused
    // too, as a screen reader reads it), and the end names them with the
    // size that was said before.
    void recoveryIsSaidBeforeDuringAndAfter() {
        Fixture x;
        SplitForm& f = x.f();
        const QString source = dir_.filePath("said.bin");
        x.GatedPlan(source);
        // The worker stops at every clock reading until the test lets it
        // take the next, so the recovery step is caught while it runs.
        auto steps = std::make_shared<ClockSteps>();
        x.panel->Host().SetClock([steps] { return steps->Reading(); });
        QVERIFY(f.SRecSze->isHidden());
        QVERIFY(f.SStsLbl->isHidden());
        f.SRecCmb->setFocus();
        QTest::keyClick(f.SRecCmb, Qt::Key_Down);
        QCOMPARE(f.SRecCmb->currentIndex(), 1);
        QVERIFY(!f.SRecSze->isHidden());
        const QString said = f.SRecSze->text();
        QAccessibleInterface* size = QAccessible::queryAccessibleInterface(f.SRecSze);
        QVERIFY(size);
        QCOMPARE(size->text(QAccessible::Name), said);
        QVERIFY2(said.startsWith("Recovery files: "), qPrintable(said));
        // Back to none: nothing to say.
        QTest::keyClick(f.SRecCmb, Qt::Key_Up);
        QVERIFY(f.SRecSze->isHidden());
        QTest::keyClick(f.SRecCmb, Qt::Key_Down);
        QCOMPARE(f.SRecSze->text(), said);

        QSignalSpy done(x.panel, &SplitPanel::splitFinished);
        QTest::mouseClick(f.SBtnAll, Qt::LeftButton);
        // The size line gives its place to the status line during the run.
        QVERIFY(f.SRecSze->isHidden());
        const QString writing = QString::fromStdString(OwnText(own::WritingRecoveryStatus));
        QVERIFY(steps->waiting.tryAcquire(1, 10000));
        for (int step = 0; step < 1000000; ++step) {
            // What the worker posted before this reading reaches the window.
            for (int round = 0; round < 3; ++round) QCoreApplication::processEvents();
            if (f.SStsLbl->text() == writing)
                break;
            // While the parts are copied the line has nothing to say.
            QVERIFY(f.SStsLbl->isHidden());
            steps->permits.release();
            QVERIFY(steps->waiting.tryAcquire(1, 10000));
        }
        QCOMPARE(f.SStsLbl->text(), writing);
        QVERIFY(!f.SStsLbl->isHidden());
        QVERIFY(f.SBtnPaR->isEnabled());
        QTest::mouseClick(f.SBtnPaR, Qt::LeftButton);
        const QString paused =
            QString::fromStdString(OwnTextWithPath(own::PausedStatus, writing.toStdString()));
        QCOMPARE(f.SStsLbl->text(), paused);
        x.Nudge();
        steps->Free();
        QVERIFY(x.Asleep());
        for (int round = 0; round < 3; ++round) QCoreApplication::processEvents();
        QAccessibleInterface* status = QAccessible::queryAccessibleInterface(f.SStsLbl);
        QVERIFY(status);
        QCOMPARE(f.SStsLbl->text(), paused);
        QCOMPARE(status->text(QAccessible::Name), paused);
        QCOMPARE(x.Column(2), (QStringList{"Done", "Done"}));
        QTest::mouseClick(f.SBtnPaR, Qt::LeftButton);
        QCOMPARE(f.SStsLbl->text(), writing);
        QVERIFY(done.wait(20000));
        QVERIFY(f.SStsLbl->isHidden());

        // The size said before is the size written.
        qint64 written = 0;
        QStringList names;
        for (const QString& name :
             {QStringLiteral("said.bin.ZDP.par2"), QStringLiteral("said.bin.ZDP.vol0+1.par2")}) {
            QVERIFY(QFile::exists(dir_.filePath(name)));
            written += QFileInfo(dir_.filePath(name)).size();
            names << name;
        }
        QCOMPARE(said, QString::fromStdString(
                           PlannedRecoveryText(static_cast<uint64_t>(written), 2 << 20)));
        QCOMPARE(MessageDialogTestHook::Shown().back().text,
                 Text(msg::Success) + "\r" +
                     QString::fromStdString(FormatText(
                         OwnText(own::RecoveryFilesWritten),
                         {names.join(", ").toStdString(), FormatSize(true, written)}, {})));
        // Idle again, the size is said again for the next run.
        QVERIFY(!f.SRecSze->isHidden());
        QCOMPARE(f.SRecSze->text(), said);
    }

  private:
    QTemporaryDir config_;
    QTemporaryDir dir_;
};

QTEST_MAIN(TestSplitRun)
#include "tst_split_run.moc"
