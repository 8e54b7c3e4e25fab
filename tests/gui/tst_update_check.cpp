// The update check against a real HTTP server on 127.0.0.1 that each test
// starts and scripts: what the site serves decides what the window hears.
#include <QFrame>
#include <QPointer>
#include <QPushButton>
#include <QSettings>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QSignalSpy>
#include <QTest>
#include <map>
#include <memory>

#include "app/main_window.h"
#include "core/text/messages.h"
#include "online/update_check.h"
#include "ui/dialogs.h"
#include "ui/links.h"

using namespace zendril;

namespace {

// Lies outside the results 0, 1 and 2 that the tests expect from a check, so a table row can
// demand silence; Check uses -2 and -3 for runs that went wrong.
constexpr int kNoMessage = -1;

// Answers every request the way the test says and remembers what it was asked.
class LocalSite : public QObject {
  public:
    // Silent is also the starting state, so an unscripted site reads the request and never
    // replies. The Answer fetched in firstActivationOffersTheDownload is a different type, the
    // dialog's.
    enum class Answer { File, Endless, Silent };

    LocalSite() {
        // Port 0 lets the system pick a free port, so the site cannot collide with another server;
        // Address and Port report the one chosen.
        if (!server_.listen(QHostAddress::LocalHost, 0))
            qFatal("cannot listen on 127.0.0.1");
        connect(&server_, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket* socket = server_.nextPendingConnection()) Accept(socket);
        });
    }

    // The trailing slash matters: paths are appended to it directly, as in the download address
    // expected further down.
    QString Address() const {
        return QStringLiteral("http://127.0.0.1:%1/").arg(server_.serverPort());
    }
    quint16 Port() const { return server_.serverPort(); }

    // Script the site before the check can reach it, since Respond reads these fields when the
    // request arrives.
    void ServeFile(const QByteArray& body, int status = 200) {
        answer_ = Answer::File;
        body_ = body;
        status_ = status;
    }
    // A 200 answer that starts with body and never ends.
    void ServeEndless(const QByteArray& body) {
        answer_ = Answer::Endless;
        body_ = body;
    }
    void StaySilent() { answer_ = Answer::Silent; }

    // Turns true once the first request's whole header block has been parsed, not when the client
    // merely connects.
    bool Asked() const { return !requestLine_.isEmpty(); }
    QByteArray RequestLine() const { return requestLine_; }
    // Names are lower-cased here and when stored, so the lookup ignores case. A missing header
    // reads as empty.
    QByteArray Header(const QByteArray& name) const {
        const auto found = headers_.find(name.toLower());
        return found == headers_.end() ? QByteArray() : found->second;
    }
    // Counted for endless answers only, headers included; it stays 0 for the other kinds.
    qint64 BytesSent() const { return sent_; }
    bool ClientLeft() const { return clientLeft_; }

  private:
    void Accept(QTcpSocket* socket) {
        socket->setParent(this);
        // A request may arrive in several pieces. The lambda's shared copy keeps them together
        // between readyRead signals, one buffer for each connection.
        auto buffer = std::make_shared<QByteArray>();
        // Also fires when this side closes after a File answer, so the flag proves that the client
        // left only for Endless and Silent.
        connect(socket, &QTcpSocket::disconnected, this, [this] { clientLeft_ = true; });
        connect(socket, &QTcpSocket::readyRead, this, [this, socket, buffer] {
            *buffer += socket->readAll();
            const qsizetype end = buffer->indexOf("\r\n\r\n");
            // Waits for the blank line that ends the headers. After the first complete request
            // nothing more is recorded or answered, whichever connection it comes from.
            if (end < 0 || Asked())
                return;
            const QList<QByteArray> lines = buffer->left(end).split('\n');
            requestLine_ = lines.value(0).trimmed();
            for (qsizetype i = 1; i < lines.size(); ++i) {
                const qsizetype colon = lines[i].indexOf(':');
                // Skips lines with no colon (-1) or no name before it (0). A repeated header keeps
                // its last value.
                if (colon > 0)
                    headers_[lines[i].left(colon).trimmed().toLower()] =
                        lines[i].mid(colon + 1).trimmed();
            }
            Respond(socket);
        });
    }

    void Respond(QTcpSocket* socket) {
        switch (answer_) {
            case Answer::Silent:
                // The socket stays open, so the client can only time out or be destroyed.
                return;
            case Answer::File:
                socket->write("HTTP/1.1 " + QByteArray::number(status_) +
                              " Status\r\nContent-Type: text/plain\r\nContent-Length: " +
                              QByteArray::number(body_.size()) + "\r\nConnection: close\r\n\r\n" +
                              body_);
                // Qt sends what is still buffered before closing, so the body is not cut short.
                socket->disconnectFromHost();
                return;
            case Answer::Endless: {
                // With no Content-Length the body lasts until the connection closes, so the client
                // cannot tell where it ends.
                socket->write("HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\n\r\n" + body_);
                // More as soon as the last piece is out, for as long as the
                // client reads; a bound keeps a failing test from filling memory.
                const QByteArray filler(16 * 1024, 'x');
                // Writing the head sets off the first bytesWritten, and each drained filler then
                // triggers the next. The filler is captured by value because Respond has long
                // returned by then.
                connect(socket, &QTcpSocket::bytesWritten, this, [this, socket, filler](qint64 n) {
                    sent_ += n;
                    if (socket->state() == QAbstractSocket::ConnectedState &&
                        socket->bytesToWrite() == 0 && sent_ < 256 * 1024 * 1024)
                        socket->write(filler);
                });
                return;
            }
        }
    }

    QTcpServer server_;
    Answer answer_ = Answer::Silent;
    QByteArray body_;
    int status_ = 200;
    QByteArray requestLine_;
    std::map<QByteArray, QByteArray> headers_;
    qint64 sent_ = 0;
    bool clientLeft_ = false;
};

// Stands in for the window: keeps every result posted to it.
class Receiver : public QObject {
  public:
    std::vector<int> results;

  protected:
    bool event(QEvent* event) override {
        // The type is compared first because the static_cast below does no checking of its own.
        if (event->type() == static_cast<QEvent::Type>(kUpdateCheckedMessage)) {
            results.push_back(static_cast<UpdateCheckedEvent*>(event)->WParam());
            return true;
        }
        return QObject::event(event);
    }
};

// Runs one check of version 2.2.0.0 to its end; the result posted, or
// kNoMessage when none was.
int Check(Receiver& receiver, const UpdateCheckLimits& limits = {}) {
    // The check deletes itself when done, and the QPointer then turns null instead of dangling.
    QPointer<TCheckUpdateThread> check = StartUpdateCheck(QStringLiteral("zendril"), 2, 2, 0, 0,
                                                          &receiver, kUpdateCheckedMessage, limits);
    if (check) {
        QSignalSpy gone(check.data(), &QObject::destroyed);
        // Waiting runs the event loop, which the local site needs too, as it answers from this
        // same thread.
        if (!gone.wait(10000))
            return -2;  // the check never ended
    }
    // The result may still be queued when the check is gone; delivering it now keeps it from being
    // mistaken for no message.
    QCoreApplication::sendPostedEvents(&receiver);
    if (receiver.results.size() > 1)
        return -3;  // more than one message
    return receiver.results.empty() ? kNoMessage : receiver.results.front();
}

}  // namespace

class TestUpdateCheck : public QObject {
    Q_OBJECT

    QTemporaryDir config_;

  private slots:
    void initTestCase() {
        QVERIFY(config_.isValid());
        // Must precede the first QSettings use: on Linux this puts the settings that init() clears
        // in the temporary directory, not in the user's own.
        qputenv("XDG_CONFIG_HOME", config_.path().toUtf8());
        qputenv("ZENDRIL_TEST", "1");
    }

    void init() {
        QSettings(QStringLiteral("ravok"), QStringLiteral("Zendril2")).clear();
        MessageDialogTestHook::Clear();
        UrlOpenTestHook::Start();
    }

    void cleanup() {
        // Runs after each test and data row, so no later test inherits the address of a site that
        // is gone.
        qunsetenv("ZENDRIL_SITE");
        MessageDialogTestHook::Clear();
        UrlOpenTestHook::Stop();
    }

    // Expected results: 0 when the check failed, 1 when up to date, 2 when a newer version is
    // offered, kNoMessage when nothing is posted.
    void serverText_data() {
        QTest::addColumn<QByteArray>("served");
        QTest::addColumn<int>("status");
        QTest::addColumn<int>("expected");
        QTest::newRow("same version") << QByteArray("2.2.0.0") << 200 << 1;
        QTest::newRow("same version, line break") << QByteArray("2.2.0.0\r\n") << 200 << 1;
        QTest::newRow("newer minor") << QByteArray("2.3.0.0") << 200 << 2;
        QTest::newRow("newer build") << QByteArray("2.2.0.1\r\n") << 200 << 2;
        QTest::newRow("newer build, Linux line end") << QByteArray("2.2.0.1\n") << 200 << 2;
        // The minor field decides: 1 is below 2, so the larger fields after it do not count.
        QTest::newRow("older minor") << QByteArray("2.1.9.9") << 200 << kNoMessage;
        QTest::newRow("no dot") << QByteArray("3") << 200 << kNoMessage;
        QTest::newRow("first field no number") << QByteArray("x.2.0.1") << 200 << 2;
        QTest::newRow("negative major") << QByteArray("-1.0.0.0") << 200 << 2;
        QTest::newRow("negative release") << QByteArray("2.2.-1.0") << 200 << 2;
        QTest::newRow("negative build") << QByteArray("2.2.0.-1") << 200 << 2;
        // An empty body with status 200 counts as up to date, not as a failed check.
        QTest::newRow("empty file") << QByteArray() << 200 << 1;
        // The body names a newer version, yet the status alone makes the result 0.
        QTest::newRow("error page") << QByteArray("2.3.0.0") << 404 << 0;
        QTest::newRow("server error") << QByteArray("2.3.0.0") << 500 << 0;
    }

    void serverText() {
        QFETCH(QByteArray, served);
        QFETCH(int, status);
        QFETCH(int, expected);
        LocalSite site;
        site.ServeFile(served, status);
        qputenv("ZENDRIL_SITE", site.Address().toUtf8());
        Receiver receiver;
        QCOMPARE(Check(receiver), expected);
        // Needed because 0 is also what an unreachable site gives; this proves that the result
        // came from the served answer.
        QVERIFY(site.Asked());
    }

    void requestCarriesAgentAndAccept() {
        LocalSite site;
        site.ServeFile("2.2.0.0");
        qputenv("ZENDRIL_SITE", site.Address().toUtf8());
        Receiver receiver;
        QCOMPARE(Check(receiver), 1);
        QCOMPARE(site.RequestLine(), QByteArray("GET /zendril/update.dat HTTP/1.1"));
        QCOMPARE(site.Header("User-Agent"), QByteArray("ravok Update"));
        QCOMPARE(site.Header("Accept"), QByteArray("*/*"));
    }

    void closedPortGivesNotChecked() {
        quint16 port = 0;
        {
            // Listening briefly yields a port that was free; leaving the scope closes it, so the
            // connection finds nobody there.
            LocalSite gone;
            port = gone.Port();
        }
        qputenv("ZENDRIL_SITE", QStringLiteral("http://127.0.0.1:%1/").arg(port).toUtf8());
        Receiver receiver;
        QCOMPARE(Check(receiver), 0);
    }

    void endlessAnswerIsCutAtTheCap() {
        LocalSite site;
        site.ServeEndless("2.3.0.0\r\n");
        qputenv("ZENDRIL_SITE", site.Address().toUtf8());
        Receiver receiver;
        // The default cap of 64 KiB: the check ends on its own, with the
        // version from the beginning of what it read.
        QCOMPARE(Check(receiver), 2);
        // The disconnect reaches the site through the event loop and may come after the check has
        // ended, hence the polling.
        QTRY_VERIFY_WITH_TIMEOUT(site.ClientLeft(), 5000);
        // The lower bound shows that the check read up to its cap; the upper one shows that the
        // client stopped the flow, not the site's own limit.
        QVERIFY(site.BytesSent() >= 64 * 1024);
        QVERIFY(site.BytesSent() < 256 * 1024 * 1024);
    }

    void silentServerTimesOut() {
        LocalSite site;
        site.StaySilent();
        qputenv("ZENDRIL_SITE", site.Address().toUtf8());
        Receiver receiver;
        UpdateCheckLimits limits;
        // Far below the 10 seconds Check waits, so a timeout that fails to work shows up as -2
        // instead of 0.
        limits.timeoutMs = 200;
        QCOMPARE(Check(receiver, limits), 0);
        QVERIFY(site.Asked());
    }

    void windowGoneFirstGetsNothing() {
        LocalSite site;
        site.StaySilent();
        qputenv("ZENDRIL_SITE", site.Address().toUtf8());
        auto* receiver = new Receiver;
        QPointer<TCheckUpdateThread> check = StartUpdateCheck(QStringLiteral("zendril"), 2, 2, 0, 0,
                                                              receiver, kUpdateCheckedMessage);
        // Deleting the receiver only after the request has arrived makes sure the check is in the
        // middle of its work.
        QTRY_VERIFY(site.Asked());
        delete receiver;
        // The check went with its window; nothing is left to post.
        QVERIFY(check.isNull());
        QTRY_VERIFY(site.ClientLeft());
    }

    void testsNeverLeaveThisMachine() {
        // The built-in site is not this machine: under the test harness the
        // check reports no connection without sending anything.
        Receiver receiver;
        // cleanup() has unset ZENDRIL_SITE, so the built-in address applies here.
        QCOMPARE(Check(receiver), 0);
    }

    void firstActivationOffersTheDownload_data() {
        QTest::addColumn<QByteArray>("served");
        QTest::addColumn<Answer>("answer");
        QTest::addColumn<bool>("asked");
        QTest::addColumn<bool>("opened");
        QTest::newRow("newer, Yes") << QByteArray("2.3.0.0") << result::Yes << true << true;
        QTest::newRow("newer, No") << QByteArray("2.3.0.0") << result::No << true << false;
        QTest::newRow("up to date") << QByteArray("2.2.0.0") << result::Yes << false << false;
    }

    void firstActivationOffersTheDownload() {
        QFETCH(QByteArray, served);
        QFETCH(Answer, answer);
        QFETCH(bool, asked);
        QFETCH(bool, opened);
        LocalSite site;
        site.ServeFile(served);
        qputenv("ZENDRIL_SITE", site.Address().toUtf8());
        // Set before the window appears, because the dialog can come up as soon as the site has
        // answered.
        MessageDialogTestHook::SetNextAnswer(answer);
        TZendril2MainForm window;
        window.show();
        // Without this wait the search for a running check below could come up empty simply
        // because none had started.
        QTRY_VERIFY(site.Asked());
        if (asked) {
            QTRY_COMPARE(MessageDialogTestHook::Shown().size(), size_t{1});
        } else {
            // The up-to-date result has arrived once the check is gone.
            QTRY_VERIFY(window.findChildren<TCheckUpdateThread*>().isEmpty());
            // Gives a result that is still queued its chance to raise a dialog before the test
            // claims there was none.
            QCoreApplication::processEvents();
            QVERIFY(MessageDialogTestHook::Shown().empty());
            return;
        }
        const RecordedDialog& shown = MessageDialogTestHook::Shown().front();
        QCOMPARE(shown.text, QStringLiteral("A new version of this program is available.\r"
                                            "Do you want to download it now?"));
        QCOMPARE(shown.type, DialogType::Confirmation);
        QCOMPARE(shown.buttons, buttons::YesNo);
        // Comparing the whole list covers both cases: it must be empty after No, and hold exactly
        // one address after Yes.
        std::vector<QUrl> expected;
        if (opened)
            expected.push_back(QUrl(site.Address() + "computer.php?id=zendril"));
        QCOMPARE(UrlOpenTestHook::Opened(), expected);
    }

    void slowSiteDoesNotHoldTheWindow() {
        LocalSite site;
        // Keeps the check pending for the whole test, so everything below happens while it still
        // waits.
        site.StaySilent();
        qputenv("ZENDRIL_SITE", site.Address().toUtf8());
        TZendril2MainForm window;
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QTRY_VERIFY(site.Asked());
        // The site has not answered, yet the window is enabled and works.
        QVERIFY(window.isEnabled());
        // A real click that opens the panel proves that the window handles input, which
        // isEnabled() alone would not.
        QTest::mouseClick(window.Form().SpltBtn, Qt::LeftButton);
        QVERIFY(window.Form().SplitPanel->isVisible());
        QVERIFY(MessageDialogTestHook::Shown().empty());
    }
};

QTEST_MAIN(TestUpdateCheck)
#include "tst_update_check.moc"
