// The split panel driven offscreen, and the window's engine host under it.
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>
#include <atomic>

#include "app/dialogs.h"
#include "app/engine_host.h"
#include "core/text/messages.h"

using namespace zendril;

class TestSplitPanel : public QObject {
    Q_OBJECT

  private slots:
    void init() {
        MessageDialogTestHook::Clear();
        FileDialogTestHook::Clear();
    }

    // Reports arrive on the window's thread, in order, and finished() last.
    void engineHostReportsInOrder() {
        EngineHost host;
        QStringList seen;
        connect(&host, &EngineHost::rowStatusChanged, this, [&](qint64 row, const QString& text) {
            QCOMPARE(QThread::currentThread(), qApp->thread());
            seen << QString("%1:%2").arg(row).arg(text);
        });
        connect(&host, &EngineHost::runStarted, this, [&] { seen << "started"; });
        QSignalSpy finished(&host, &EngineHost::finished);
        MessageDialogTestHook::SetNextAnswer(result::OK);
        QVERIFY(host.Start([](Host& h) {
            h.RunStarted();
            h.RowStatus(0, "10%");
            h.RowStatus(0, "Done");
            h.RowStatus(1, "Done");
            return h.ShowMessage("all done", DialogType::Information, buttons::OK) == result::OK
                       ? 7
                       : 0;
        }));
        QVERIFY(!host.Start([](Host&) { return 0; }));
        QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 1, 10000);
        QCOMPARE(finished.at(0).at(0).toInt(), 7);
        QCOMPARE(seen, (QStringList{"started", "0:Done", "1:Done"}));
        QCOMPARE(MessageDialogTestHook::Shown().size(), size_t{1});
        QCOMPARE(MessageDialogTestHook::Shown()[0].text, QString("all done"));
        QVERIFY(!host.Running());
    }

    // Pause holds the worker until Resume; Cancel during a pause ends it.
    void engineHostPauseAndCancel() {
        EngineHost host;
        std::atomic<int> blocks{0};
        QSignalSpy finished(&host, &EngineHost::finished);
        host.SetPaused(true);  // cleared by Start
        QVERIFY(host.Start([&](Host& h) {
            while (!h.CancelRequested()) {
                ++blocks;
                h.WaitWhilePaused();
                QThread::msleep(1);
            }
            return 1;
        }));
        QTRY_VERIFY_WITH_TIMEOUT(blocks > 2, 10000);
        host.SetPaused(true);
        const int frozen = blocks + 1;  // one block may be on its way
        QTest::qWait(50);
        QVERIFY(blocks <= frozen);
        QCOMPARE(finished.count(), 0);
        // Cancel answered No: still paused, still running.
        MessageDialogTestHook::SetNextAnswer(result::No);
        SBtnCncClick(host);
        QTest::qWait(20);
        QCOMPARE(finished.count(), 0);
        QVERIFY(!host.CancelFlag());
        MessageDialogTestHook::SetNextAnswer(result::Yes);
        SBtnCncClick(host);
        QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 1, 10000);
        const RecordedDialog& asked = MessageDialogTestHook::Shown().back();
        QCOMPARE(asked.text, QString::fromStdString(MessageText(msg::ConfirmCancel)));
        QCOMPARE(asked.type, DialogType::Confirmation);
        QCOMPARE(asked.buttons, buttons::YesNo);
    }

    // Closing while the worker waits for a dialog answer: no deadlock, the
    // run ends declined.
    void engineHostCloseWhileAsking() {
        std::atomic<int> answer{-1};
        {
            EngineHost host;
            QVERIFY(host.Start([&](Host& h) {
                answer = h.ShowMessage("question", DialogType::Confirmation, buttons::YesNo);
                return 0;
            }));
            QThread::msleep(20);  // the request is queued, never served
            host.CancelAndWait();
        }
        QCOMPARE(answer.load(), result::No);
    }
};

QTEST_MAIN(TestSplitPanel)
#include "tst_split_panel.moc"
