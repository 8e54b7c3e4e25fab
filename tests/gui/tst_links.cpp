// A link the desktop cannot open shows its address instead of failing
// silently, for every link of the program.
#include <QTemporaryDir>
#include <QTest>

#include "ui/dialogs.h"
#include "ui/links.h"

using namespace zendril;

class TestLinks : public QObject {
    Q_OBJECT

    QTemporaryDir emptyPath_;

  private slots:
    void initTestCase() {
        QVERIFY(emptyPath_.isValid());
        // No browser, no mail program, no xdg-open to find one (the offscreen
        // platform opens nothing anyway).
        qputenv("PATH", emptyPath_.path().toUtf8());
        qunsetenv("BROWSER");
        qunsetenv("DEFAULT_BROWSER");
    }

    void cleanup() { MessageDialogTestHook::Clear(); }

    void unopenedLinkShowsItsAddress_data() {
        QTest::addColumn<QUrl>("url");
        QTest::newRow("web page") << QUrl("https://ravok.example/computer.php?id=zendril");
        QTest::newRow("mail") << QUrl("mailto:zendril@ravok.example");
    }

    void unopenedLinkShowsItsAddress() {
        QFETCH(QUrl, url);
        MessageDialogTestHook::SetNextAnswer(result::OK);
        OpenUrl(url);
        QCOMPARE(MessageDialogTestHook::Shown().size(), size_t{1});
        const RecordedDialog& shown = MessageDialogTestHook::Shown().front();
        QCOMPARE(shown.text, "Could not open \"" + url.toString() +
                                 "\".\rYou can copy the address from this message.");
        QCOMPARE(shown.type, DialogType::Warning);
        QCOMPARE(shown.buttons, buttons::OK);
    }

    // The desktop's launcher starts but cannot open the link (no browser, no
    // mail program): the same message as when there is no launcher at all.
    // A launcher that opens the link is not second-guessed.
    void launcherThatFailsShowsTheAddress_data() {
        QTest::addColumn<QByteArray>("launcher");  // the stand-in's shell commands
        QTest::addColumn<bool>("shown");
        QTest::newRow("no browser") << QByteArray("exit 3") << true;
        QTest::newRow("action failed") << QByteArray("exit 4") << true;
        QTest::newRow("killed") << QByteArray("kill -9 $$") << true;
        QTest::newRow("opened") << QByteArray("exit 0") << false;
    }

    void launcherThatFailsShowsTheAddress() {
        QFETCH(QByteArray, launcher);
        QFETCH(bool, shown);
        QTemporaryDir bin;
        QVERIFY(bin.isValid());
        const QString received = bin.filePath("received");
        QFile script(bin.filePath("xdg-open"));
        QVERIFY(script.open(QIODevice::WriteOnly));
        script.write("#!/bin/sh\nprintf '%s' \"$1\" > '" + received.toUtf8() + "'\n" + launcher +
                     "\n");
        script.close();
        QVERIFY(script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
        const QByteArray path = qgetenv("PATH");
        qputenv("PATH", bin.path().toUtf8());
        MessageDialogTestHook::SetDefaultAnswer(result::OK);

        const QUrl url("https://ravok.example/computer.php?id=zendril");
        OpenUrl(url);
        qputenv("PATH", path);
        QTRY_COMPARE(RunningLinkLaunchers(), 0);

        QFile got(received);
        QVERIFY(got.open(QIODevice::ReadOnly));
        QCOMPARE(got.readAll(), url.toEncoded());
        if (!shown) {
            QVERIFY(MessageDialogTestHook::Shown().empty());
            return;
        }
        QCOMPARE(MessageDialogTestHook::Shown().size(), size_t{1});
        const RecordedDialog& message = MessageDialogTestHook::Shown().front();
        QCOMPARE(message.text, "Could not open \"" + url.toString() +
                                   "\".\rYou can copy the address from this message.");
        QCOMPARE(message.type, DialogType::Warning);
    }

    void recordedLinkShowsNothing() {
        UrlOpenTestHook::Start();
        MessageDialogTestHook::SetDefaultAnswer(result::OK);
        OpenUrl(QUrl("https://ravok.example/"));
        QCOMPARE(UrlOpenTestHook::Opened().size(), size_t{1});
        QVERIFY(MessageDialogTestHook::Shown().empty());
        UrlOpenTestHook::Stop();
    }
};

QTEST_MAIN(TestLinks)
#include "tst_links.moc"
