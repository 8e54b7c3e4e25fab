// The engine host, which runs an engine on a worker thread for the window,
// and the run controller over it, without any panel or window.
#include <QApplication>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QSemaphore>
#include <QSignalSpy>
#include <QThread>
#include <QTimer>
#include <QWidget>
#include <QSignalSpy>
#include <QTest>
#include <atomic>

#include "core/engine/part_status.h"
#include "core/text/messages.h"
#include "ui/dialogs.h"
#include "ui/engine_host.h"
#include "ui/operation_flag.h"
#include "ui/run_controller.h"
#include "helpers/run_stand_ins.h"

using namespace zendril;
using zendril::test::BackButton;

namespace {

QString Text(MessageId id) {
    return QString::fromStdString(MessageText(id));
}

// Counts the times the worker went to sleep until the window wakes it.
struct AsleepCount {
    explicit AsleepCount(EngineHost& host) {
        host.SetWorkerAsleep([this] { asleep.release(); });
    }
    // True once the worker has gone to sleep again since the last call.
    bool Wait() { return asleep.tryAcquire(1, 10000); }
    // Forgets the sleeps so far: the next Wait sees a later one.
    void Drop() { asleep.tryAcquire(asleep.available()); }
    QSemaphore asleep;
};

// A run controller over controls of its own, as a panel gives it.
struct Controls {
    Controls() {
        controls.pause = &pause;
        controls.cancel = &cancel;
        controls.elapsedTimer = &elapsed;
        controls.elapsedLabel = &elapsedLabel;
        controls.remainingLabel = &remainingLabel;
        controls.progress = &progress;
        controls.runDisabled = {&source};
    }
    QWidget panel;
    QPushButton pause, cancel, source;
    QTimer elapsed;
    QLabel elapsedLabel, remainingLabel;
    QProgressBar progress;
    OperationFlag operation;
    BackButton back;
    RunControls controls;
};

}  // namespace

class TestEngineHost : public QObject {
    Q_OBJECT

  private slots:
    void init() {
        MessageDialogTestHook::Clear();
        // Any dialog a test does not expect is answered, never shown.
        MessageDialogTestHook::SetDefaultAnswer(result::OK);
    }

    // Reports arrive on the window's thread, in order, and finished() last.
    void reportsInOrder() {
        EngineHost host;
        QStringList seen;
        connect(&host, &EngineHost::rowStatusChanged, this, [&](qint64 row, PartStatus status) {
            QCOMPARE(QThread::currentThread(), qApp->thread());
            seen << QString("%1:%2").arg(row).arg(QString::fromStdString(PartStatusText(status)));
        });
        connect(&host, &EngineHost::runStarted, this, [&] { seen << "started"; });
        QSignalSpy finished(&host, &EngineHost::finished);
        MessageDialogTestHook::SetNextAnswer(result::OK);
        QSemaphore reported;
        QVERIFY(host.Start([&reported](EngineHost& h) {
            h.RunStarted();
            h.RowStatus(0, PartStatus::Of(PartState::Percent, 10));
            h.RowStatus(0, PartStatus::Of(PartState::Done));
            h.RowStatus(1, PartStatus::Of(PartState::Done));
            reported.release();
            return h.ShowMessage("all done", DialogType::Information, buttons::OK) == result::OK
                       ? 7
                       : 0;
        }));
        QVERIFY(!host.Start([](Host&) { return 0; }));
        // The window's thread takes no events until the statuses are all
        // reported, so they arrive as one batch and the percentage is folded.
        QVERIFY(reported.tryAcquire(1, 10000));
        QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 1, 10000);
        QCOMPARE(finished.at(0).at(0).toInt(), 7);
        QCOMPARE(seen, (QStringList{"started", "0:Done", "1:Done"}));
        QCOMPARE(MessageDialogTestHook::Shown().size(), size_t{1});
        QCOMPARE(MessageDialogTestHook::Shown()[0].text, QString("all done"));
        QVERIFY(!host.Running());
    }

    // What the engine reports comes out in its order, percentages and
    // progress interleaved with final statuses; a row's percentage followed
    // at once by its next status (or a progress by the next) is folded, a
    // final status never.
    void keepsTheEngineOrder() {
        EngineHost host;
        QStringList seen;
        connect(&host, &EngineHost::rowStatusChanged, this, [&](qint64 row, PartStatus status) {
            seen << QString("%1:%2").arg(row).arg(QString::fromStdString(PartStatusText(status)));
        });
        connect(&host, &EngineHost::progressChanged, this,
                [&](int percent) { seen << QString("p%1").arg(percent); });
        QSignalSpy finished(&host, &EngineHost::finished);
        QSemaphore reported;
        QVERIFY(host.Start([&](Host& h) {
            h.RowStatus(2, PartStatus::Of(PartState::Percent, 40));
            h.RowStatus(2, PartStatus::Of(PartState::Percent, 90));
            h.RowStatus(2, PartStatus::Of(PartState::Done));
            h.Progress(30);
            h.Progress(35);
            h.RowStatus(0, PartStatus::Of(PartState::Failed));
            h.Progress(60);
            h.RowStatus(1, PartStatus::Of(PartState::Percent, 50));
            h.RowStatus(1, PartStatus::Of(PartState::Canceled));
            h.RowStatus(1, PartStatus::Of(PartState::Percent, 10));
            reported.release();
            return 0;
        }));
        // The window's thread is kept busy until everything is reported, so
        // the whole sequence waits in one batch.
        QVERIFY(reported.tryAcquire(1, 10000));
        QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 1, 10000);
        QCOMPARE(seen, (QStringList{"2:Done", "p35", "0:Failed", "p60", "1:Canceled", "1:10%"}));
    }

    // Runs of many parts: whatever the window's thread folds, every row ends
    // with its final status, a row's statuses come in the engine's order
    // (none comes back after a later one), and the end of the run comes
    // after them. blocked: the window's thread takes no report until the
    // worker has had to wait for it, so the reports waiting are bounded.
    void manyRowsEndRight_data() {
        QTest::addColumn<int>("pattern");
        QTest::addColumn<bool>("blocked");
        QTest::addColumn<int>("step");  // rows apart; negative: last row first
        QTest::newRow("all done, window taking") << 0 << false << 1;
        QTest::newRow("all done, window busy") << 0 << true << 1;
        QTest::newRow("every third failed, window busy") << 3 << true << 1;
        QTest::newRow("done and failed in turn, window busy") << 2 << true << 1;
        QTest::newRow("done and failed in turn, window taking") << 2 << false << 1;
        QTest::newRow("every other row, window busy") << 0 << true << 2;
        QTest::newRow("last row first, window busy") << 0 << true << -1;
        QTest::newRow("every other row from the last, window taking") << 3 << false << -2;
    }
    void manyRowsEndRight() {
        QFETCH(int, pattern);
        QFETCH(bool, blocked);
        QFETCH(int, step);
        constexpr int64_t kParts = 3 * EngineHost::kMaxPendingReports + 123;
        const int64_t kRows = kParts * std::abs(step);
        // The part-th row the worker reports; the rows between are never
        // reported and must stay empty.
        auto rowOf = [&](int64_t part) {
            return (step > 0 ? part : kParts - 1 - part) * std::abs(step);
        };
        auto finalOf = [pattern, step](int64_t row) {
            if (row % step != 0)
                return PartStatus{};
            return pattern != 0 && row % pattern == 1 ? PartStatus::Of(PartState::Failed, row % 5)
                                                      : PartStatus::Of(PartState::Done);
        };
        // A row's reports: 0 %, 50 %, then its final status; the place of
        // each in that order is what the window must never see go back.
        auto placeOf = [](PartStatus status) {
            return status.Final() ? 2 : status.value == 0 ? 0 : 1;
        };
        EngineHost host;
        AsleepCount asleep(host);
        std::vector<PartStatus> shown(kRows);
        std::vector<int> place(kRows, -1);
        int64_t finals = 0;
        int64_t wrong = 0;
        int lastProgress = -1;
        connect(&host, &EngineHost::rowStatusChanged, this, [&](qint64 row, PartStatus status) {
            if (row < 0 || row >= kRows || placeOf(status) <= place[row] ||
                (status.Final() && status != finalOf(row))) {
                ++wrong;
                return;
            }
            place[row] = placeOf(status);
            shown[row] = status;
            finals += status.Final() ? 1 : 0;
        });
        connect(&host, &EngineHost::progressChanged, this, [&](int percent) {
            wrong += percent < lastProgress ? 1 : 0;
            lastProgress = percent;
        });
        int64_t finalsAtEnd = -1;
        connect(&host, &EngineHost::finished, this, [&] { finalsAtEnd = finals; });
        std::atomic<int64_t> reported{0};
        QVERIFY(host.Start([&](Host& h) {
            for (int64_t part = 0; part < kParts; ++part) {
                const int64_t row = rowOf(part);
                if (part % 4 != 3) {
                    // Some parts end without a percentage (a part left as
                    // it was).
                    h.RowStatus(row, PartStatus::Of(PartState::Percent, 0));
                    h.RowStatus(row, PartStatus::Of(PartState::Percent, 50));
                }
                h.RowStatus(row, finalOf(row));
                if (part % 100 == 0)
                    h.Progress(static_cast<int>(part * 100 / kParts));
                reported = part + 1;
            }
            h.Progress(100);
            return 0;
        }));
        if (blocked) {
            if (pattern == 0 && step == 1) {
                // Rows that end alike fold into one report: nothing to wait for.
                QTRY_COMPARE_WITH_TIMEOUT(reported.load(), kParts, 10000);
            } else {
                // Rows that end otherwise than the one before, or that do
                // not follow it, take a report each: the worker waits long before its last row.
                QVERIFY(asleep.Wait());
                QVERIFY(reported.load() < kParts);
            }
        }
        QTRY_VERIFY_WITH_TIMEOUT(finalsAtEnd >= 0, 20000);
        QCOMPARE(wrong, int64_t{0});
        QCOMPARE(finalsAtEnd, kParts);
        for (int64_t row = 0; row < kRows; ++row) {
            if (shown[row] != finalOf(row))
                QFAIL(qPrintable(QString("row %1 ends wrong").arg(row)));
        }
        QCOMPARE(lastProgress, 100);
    }

    // A long run of statuses waiting for the window's thread is handed on in
    // shares: input that comes meanwhile is handled before all of them.
    void inputBetweenShares() {
        constexpr int64_t kRows = 50 * EngineHost::kRowsPerEvent;
        EngineHost host;
        int64_t seen = 0;
        connect(&host, &EngineHost::rowStatusChanged, this, [&](qint64, PartStatus) { ++seen; });
        QSignalSpy finished(&host, &EngineHost::finished);
        QSemaphore reported;
        QVERIFY(host.Start([&](Host& h) {
            for (int64_t row = 0; row < kRows; ++row)
                h.RowStatus(row, PartStatus::Of(PartState::Done));
            reported.release();
            return 0;
        }));
        QVERIFY(reported.tryAcquire(1, 10000));
        // Posted after the statuses, as a key press the user makes then.
        int64_t seenAtInput = -1;
        QTimer input;
        input.setSingleShot(true);
        connect(&input, &QTimer::timeout, this, [&] { seenAtInput = seen; });
        input.start(0);
        QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 1, 20000);
        QCOMPARE(seen, kRows);
        QVERIFY(seenAtInput >= 0 && seenAtInput < kRows);
    }

    // A question whose worker stopped waiting (the window closed) must never
    // open afterwards, even though it was already posted to the window.
    void dropsAbandonedQuestions() {
        MessageDialogTestHook::SetDefaultAnswer(result::Yes);
        EngineHost host;
        AsleepCount asleep(host);
        std::atomic<Answer> answer{static_cast<Answer>(-1)};
        QVERIFY(host.Start([&](EngineHost& h) {
            answer = h.ShowMessage("question", DialogType::Confirmation, buttons::YesNo);
            return 0;
        }));
        // The question is posted and the worker waits for its answer; this
        // thread runs no events until the worker has given up waiting.
        QVERIFY(asleep.Wait());
        host.CancelAndWait();
        QCOMPARE(answer.load(), result::No);
        QCoreApplication::processEvents();
        QVERIFY(MessageDialogTestHook::Shown().empty());
    }

    // Pause holds the worker until Resume; Cancel during a pause ends it.
    void pauseAndCancel() {
        EngineHost host;
        AsleepCount asleep(host);
        std::atomic<int> blocks{0};
        QSignalSpy finished(&host, &EngineHost::finished);
        host.SetPaused(true);  // cleared by Start
        QVERIFY(host.Start([&](Host& h) {
            while (!h.CancelRequested()) {
                ++blocks;
                h.WaitWhilePaused();
                QThread::yieldCurrentThread();
            }
            return 1;
        }));
        QTRY_VERIFY_WITH_TIMEOUT(blocks > 2, 10000);
        QVERIFY(!asleep.asleep.available());
        host.SetPaused(true);
        // The worker sleeps at its next look at the pause and makes no block
        // until something wakes it.
        QVERIFY(asleep.Wait());
        const int frozen = blocks;
        // Cancel answered No wakes it (the question holds the run, the answer
        // lets it go): it looks again, still paused, and sleeps on. A second
        // Pause press wakes it once more after the last of that, so its next
        // sleep comes after everything the question changed.
        MessageDialogTestHook::SetNextAnswer(result::No);
        SBtnCncClick(host);
        QVERIFY(!host.CancelFlag());
        asleep.Drop();
        host.SetPaused(true);
        QVERIFY(asleep.Wait());
        QCOMPARE(blocks.load(), frozen);
        QCoreApplication::processEvents();
        QCOMPARE(finished.count(), 0);
        QVERIFY(host.Running());
        MessageDialogTestHook::SetNextAnswer(result::Yes);
        SBtnCncClick(host);
        QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 1, 10000);
        QCOMPARE(blocks.load(), frozen);
        const RecordedDialog& asked = MessageDialogTestHook::Shown().back();
        QCOMPARE(asked.text, Text(msg::ConfirmCancel));
        QCOMPARE(asked.type, DialogType::Confirmation);
        QCOMPARE(asked.buttons, buttons::YesNo);
    }

    // Closing while the worker waits for a dialog answer: no deadlock, the
    // run ends declined, and the question never opens.
    void closeWhileAsking() {
        std::atomic<Answer> answer{static_cast<Answer>(-1)};
        {
            EngineHost host;
            AsleepCount asleep(host);
            QVERIFY(host.Start([&](EngineHost& h) {
                answer = h.ShowMessage("question", DialogType::Confirmation, buttons::YesNo);
                return 0;
            }));
            // The question is posted, never served: the worker waits for it.
            QVERIFY(asleep.Wait());
            host.CancelAndWait();
            QCOMPARE(answer.load(), result::No);
        }
        QCoreApplication::processEvents();
        QVERIFY(MessageDialogTestHook::Shown().empty());
    }

    // Closing during a run asks the Cancel question, the copy held while it
    // is open: No keeps the run going, Yes lets the window close, and the
    // close then cancels the run and joins its worker. Idle, nothing is asked.
    void closingAsksFirstDuringARun_data() {
        QTest::addColumn<bool>("yes");
        QTest::newRow("no") << false;
        QTest::newRow("yes") << true;
    }

    void closingAsksFirstDuringARun() {
        QFETCH(bool, yes);
        Controls c;
        RunController run(c.controls, PanelDoors{&c.panel, c.operation, c.back});
        QVERIFY(run.ConfirmClose());
        QVERIFY(MessageDialogTestHook::Shown().empty());

        std::atomic<int> rounds{0};
        QSignalSpy finished(&run, &RunController::finished);
        QVERIFY(run.Start([&](Host& h) {
            h.RunStarted();
            while (!h.CancelRequested()) {
                ++rounds;
                h.WaitWhilePaused();
                QThread::yieldCurrentThread();
            }
            return 3;
        }));
        QTRY_VERIFY_WITH_TIMEOUT(run.Started(), 10000);
        QVERIFY(c.operation.Running() && !c.back.enabled && !c.source.isEnabled());
        MessageDialogTestHook::SetNextAnswer(yes ? result::Yes : result::No);
        QCOMPARE(run.ConfirmClose(), yes);
        QCOMPARE(MessageDialogTestHook::Shown().size(), size_t{1});
        QCOMPARE(MessageDialogTestHook::Shown().back().text, Text(msg::ConfirmCancel));
        QCOMPARE(run.CancelRequested(), yes);
        if (!yes) {
            // The worker goes on past the answer: two more rounds have begun,
            // so it has looked at the cancel request since.
            const int seen = rounds;
            QTRY_VERIFY_WITH_TIMEOUT(rounds > seen + 1, 10000);
            QVERIFY(run.Running() && c.operation.Running());
            QCOMPARE(finished.count(), 0);
            MessageDialogTestHook::SetNextAnswer(result::Yes);
            QVERIFY(run.ConfirmClose());
        }
        // The window closes: the worker is joined before CancelOnClose
        // returns, and its end reaches the controls through the event loop.
        run.CancelOnClose();
        QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 1, 10000);
        QCOMPARE(finished.at(0).at(0).toInt(), 3);
        QVERIFY(!run.Running() && !c.operation.Running());
        QVERIFY(c.back.enabled && c.source.isEnabled());
    }
};

QTEST_MAIN(TestEngineHost)
#include "tst_engine_host.moc"
