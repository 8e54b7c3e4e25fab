// A link the desktop cannot open shows its address instead of failing
// silently, for every link of the program.
#include <QTemporaryDir>
#include <QtTest>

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
