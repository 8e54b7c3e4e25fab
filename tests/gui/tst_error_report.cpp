// Exceptions that escape event handlers, on the window's thread, on another
// thread's event loop and on an engine's worker, all end in one report that
// asks, may open the report address, and ends the program.
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QSemaphore>
#include <QSignalSpy>
#include <QThread>
#include <QTimer>
#include <QSemaphore>
#include <QSignalSpy>
#include <QTest>
#include <cerrno>
#include <stdexcept>
#include <system_error>

#include "app/application.h"
#include "core/text/trace.h"
#include "online/error_report.h"
#include "ui/dialogs.h"
#include "ui/links.h"
#include "ui/operation_flag.h"
#include "ui/run_controller.h"
#include "helpers/run_stand_ins.h"

using namespace zendril;
using zendril::test::BackButton;

namespace {

// This is the first value Qt leaves to applications, so no event that Qt itself sends to a Thrower
// can set off its action.
constexpr QEvent::Type kThrow = QEvent::User;

// Throws whatever it is told to from its event handler.
class Thrower : public QObject {
  public:
    // Must be set before a kThrow event arrives: calling an empty std::function throws
    // std::bad_function_call, and the report would then name that instead of the error under test.
    std::function<void()> action;

  protected:
    // An exception from the action leaves through this function into Qt's delivery code, so
    // "return true" is reached only when the action returns. Other events go on to QObject::event,
    // which runs the queued call and the deferred deletion that the worker thread test relies on.
    bool event(QEvent* event) override {
        if (event->type() == kThrow) {
            action();
            return true;
        }
        return QObject::event(event);
    }
};

const char kQuestionEnd[] = "\rDo you want to report this error?";
// The report's own question leaves the two message texts (id 1, twice) and
// the dialog (id 6) as the newest entries of an emptied ring.
const char kTrailAfterQuestion[] = "0x0+0x0+0x0+0x0+0x0+0x0+0x0+0x0+2x1+1x6";

}  // namespace

// Each test makes a handler, timer or engine throw and then reads three recorders: the dialogs
// shown, the addresses opened and the requests to end the program. With the end hook started a
// request is merely counted, so the test function can go on and check what happened.
class TestErrorReport : public QObject {
    Q_OBJECT

    const QString site_ = QStringLiteral("http://127.0.0.1:9/");

  private slots:
    void initTestCase() { qputenv("ZENDRIL_SITE", site_.toUtf8()); }

    // The expected trail has ten places, eight of them empty. A trace point left by an earlier
    // test would fill one of the eight, so the ring is emptied before each test.
    void init() {
        MessageDialogTestHook::Clear();
        UrlOpenTestHook::Start();
        ProgramEndTestHook::Start();
        ClearTraceRing();
    }

    void cleanup() {
        MessageDialogTestHook::Clear();
        UrlOpenTestHook::Stop();
        ProgramEndTestHook::Stop();
    }

    void answers_data() {
        QTest::addColumn<Answer>("answer");
        QTest::addColumn<QStringList>("opened");
        QTest::newRow("No") << result::No << QStringList();
        // The escaped full stop (%2E) reaches the browser as ".": web
        // addresses treat the two as the same, and QUrl keeps the plain form.
        QTest::newRow("Yes") << result::Yes
                             << QStringList{site_ +
                                            "errep.php?p=zendril_2_2&m=std%3A%3Aruntime_error%"
                                            "3ADisk+full.&i=" +
                                            kTrailAfterQuestion};
    }

    // sendEvent delivers at once, so the question, its answer, the opened address and the request
    // to end are all recorded by the time it returns.
    void answers() {
        QFETCH(Answer, answer);
        QFETCH(QStringList, opened);
        Thrower thrower;
        thrower.action = [] { throw std::runtime_error("Disk full."); };
        MessageDialogTestHook::SetNextAnswer(answer);
        QEvent event(kThrow);
        QCoreApplication::sendEvent(&thrower, &event);

        // Checked before front() is called, since front() on an empty list is undefined; a failed
        // QCOMPARE leaves the function here.
        QCOMPARE(MessageDialogTestHook::Shown().size(), size_t{1});
        const RecordedDialog& shown = MessageDialogTestHook::Shown().front();
        QCOMPARE(shown.text, QStringLiteral("Unexpected error:\rDisk full.") + kQuestionEnd);
        QCOMPARE(shown.type, DialogType::Error);
        QCOMPARE(shown.buttons, buttons::YesNo);
        QStringList got;
        for (const QUrl& url : UrlOpenTestHook::Opened())
            got << QString::fromLatin1(url.toEncoded());
        QCOMPARE(got, opened);
        QCOMPARE(ProgramEndTestHook::Requests(), 1);
        QVERIFY(ProgramEnding());
    }

    // A space is written as "+", so a real plus has to become %2B: "a+b: " turns into "a%2Bb%3A+".
    // Accented letters are escaped byte by byte as UTF-8, which makes "é" into %C3%A9.
    void messageReachesTheAddressOnlyEscaped_data() {
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("escaped");
        QTest::newRow("line breaks") << "first\r\nsecond"
                                     << "first%0D%0Asecond";
        QTest::newRow("accents") << QStringLiteral("caf\u00e9 \u00fc") << "caf%C3%A9+%C3%BC";
        QTest::newRow("punctuation") << "a+b: 100% (c&d=e)?#"
                                     << "a%2Bb%3A+100%25+%28c%26d%3De%29%3F%23";
    }

    void messageReachesTheAddressOnlyEscaped() {
        QFETCH(QString, message);
        QFETCH(QString, escaped);
        Thrower thrower;
        const std::string text = message.toStdString();
        thrower.action = [text] { throw std::invalid_argument(text); };
        MessageDialogTestHook::SetNextAnswer(result::Yes);
        QEvent event(kThrow);
        QCoreApplication::sendEvent(&thrower, &event);
        QCOMPARE(MessageDialogTestHook::Shown().front().text,
                 "Unexpected error:\r" + message + kQuestionEnd);
        QCOMPARE(UrlOpenTestHook::Opened().size(), size_t{1});
        QCOMPARE(QString::fromLatin1(UrlOpenTestHook::Opened().front().toEncoded()),
                 site_ + "errep.php?p=zendril_2_2&m=std%3A%3Ainvalid_argument%3A" + escaped +
                     "&i=" + kTrailAfterQuestion);
    }

    // Whatever the window records while the question is open (event filters,
    // change events, timers) stays out of the trail: the question's own
    // entries are its newest.
    void trailEndsWithTheQuestion_data() {
        // The trail has ten places, so the ten ids 900 to 909 would push out both of the
        // question's entries if points recorded while it is open were counted.
        QTest::addColumn<QList<int>>("recordedWhileOpen");
        QTest::newRow("nothing") << QList<int>{};
        QTest::newRow("one change event") << QList<int>{900};
        QTest::newRow("a filter, many times") << QList<int>{901, 901, 901, 901};
        QTest::newRow("ten handlers")
            << QList<int>{900, 901, 902, 903, 904, 905, 906, 907, 908, 909};
    }

    void trailEndsWithTheQuestion() {
        QFETCH(QList<int>, recordedWhileOpen);
        Thrower thrower;
        thrower.action = [] { throw std::runtime_error("Disk full."); };
        bool answered = false;
        // The real question, so that its modal loop runs.
        QTimer::singleShot(0, this, [&] {
            // This runs inside the box's modal loop, while sendEvent has not yet returned, so the
            // locals captured by reference are alive. Without an active message box it returns and
            // leaves answered false.
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!box)
                return;
            for (int id : recordedWhileOpen) TracePoint(id);
            answered = true;
            // The points have to be recorded before this click, because it closes the box and lets
            // sendEvent return.
            box->button(QMessageBox::Yes)->click();
        });
        QEvent event(kThrow);
        QCoreApplication::sendEvent(&thrower, &event);
        QVERIFY(answered);
        QCOMPARE(UrlOpenTestHook::Opened().size(), size_t{1});
        const QByteArray address = UrlOpenTestHook::Opened().front().toEncoded();
        QVERIFY2(address.endsWith(QByteArray("&i=") + kTrailAfterQuestion), address.constData());
    }

    // Nothing is thrown until QTRY_COMPARE turns the event loop and the timer fires, so here the
    // error comes out of the loop itself and not out of a sendEvent call.
    void postedEventAndTimerAreCaughtToo() {
        MessageDialogTestHook::SetDefaultAnswer(result::No);
        QTimer::singleShot(0, [] { throw std::out_of_range("index 7"); });
        QTRY_COMPARE(ProgramEndTestHook::Requests(), 1);
        QCOMPARE(MessageDialogTestHook::Shown().front().text,
                 QStringLiteral("Unexpected error:\rindex 7") + kQuestionEnd);
    }

    // An int has no what(), so the type name also takes the place of the message: the address
    // carries "int:int" with its colon escaped.
    void notAStandardExceptionIsNamedByItsType() {
        Thrower thrower;
        thrower.action = [] { throw 42; };
        MessageDialogTestHook::SetNextAnswer(result::Yes);
        QEvent event(kThrow);
        QCoreApplication::sendEvent(&thrower, &event);
        QCOMPARE(MessageDialogTestHook::Shown().front().text,
                 QStringLiteral("Unexpected error:\rint") + kQuestionEnd);
        QVERIFY(UrlOpenTestHook::Opened().front().toEncoded().contains("&m=int%3Aint&i="));
    }

    // The state set by the first error is still in force when the second arrives, so the second
    // adds a request to end, making two, but no second dialog.
    void aSecondErrorWhileEndingOnlyEnds() {
        Thrower thrower;
        thrower.action = [] { throw std::runtime_error("first"); };
        MessageDialogTestHook::SetDefaultAnswer(result::No);
        QEvent event(kThrow);
        QCoreApplication::sendEvent(&thrower, &event);
        thrower.action = [] { throw std::runtime_error("second"); };
        QCoreApplication::sendEvent(&thrower, &event);
        QCOMPARE(MessageDialogTestHook::Shown().size(), size_t{1});
        QCOMPARE(ProgramEndTestHook::Requests(), 2);
    }

    void errorOnAnotherThreadIsReportedOnTheWindowThread() {
        QThread worker;
        auto* thrower = new Thrower;
        thrower->action = [] { throw std::runtime_error("from the worker"); };
        // This works because the Thrower has no parent; Qt refuses to move an object that has one.
        // From here on its events, and its deletion after finished, belong to the worker's thread.
        thrower->moveToThread(&worker);
        connect(&worker, &QThread::finished, thrower, &QObject::deleteLater);
        worker.start();
        MessageDialogTestHook::SetDefaultAnswer(result::No);
        QCoreApplication::postEvent(thrower, new QEvent(kThrow));
        // The worker has dealt with the event once it runs this; until the
        // window's thread turns to its queue, nothing is asked.
        QSemaphore handled;
        // Queued after the throwing event for the same receiver and with the same priority, so it
        // cannot run before that event has been handled.
        QMetaObject::invokeMethod(thrower, [&handled] { handled.release(); });
        // Blocks the window's thread without turning its event loop, so a report handed to that
        // thread cannot be shown yet. The QTRY_COMPARE below turns the loop and lets it appear.
        handled.acquire();
        QVERIFY(MessageDialogTestHook::Shown().empty());
        QTRY_COMPARE(MessageDialogTestHook::Shown().size(), size_t{1});
        QCOMPARE(MessageDialogTestHook::Shown().front().text,
                 QStringLiteral("Unexpected error:\rfrom the worker") + kQuestionEnd);
        QCOMPARE(ProgramEndTestHook::Requests(), 1);
        // A QThread must not be destroyed while it is running, so its loop is told to quit and
        // then waited for.
        worker.quit();
        worker.wait();
    }

    // What the engine threw is reported with its own type and message; an
    // error code is only part of an operating-system error, taken where the
    // call failed, never errno as the worker left it.
    void engineErrorRestoresThePanelThenReports_data() {
        // The what() of a system_error holds the given text and the category's message. The
        // expected text asks the same category for ENOSPC, so it does not depend on the C
        // library's wording.
        QTest::addColumn<bool>("systemError");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QByteArray>("className");
        QTest::newRow("operating-system error")
            << true
            << QStringLiteral("write part: ") +
                   QString::fromStdString(std::generic_category().message(ENOSPC))
            << QByteArray("std%3A%3Asystem_error");
        QTest::newRow("logic error, errno left set")
            << false << QStringLiteral("write part") << QByteArray("std%3A%3Alogic_error");
    }

    void engineErrorRestoresThePanelThenReports() {
        QFETCH(bool, systemError);
        QFETCH(QString, message);
        QFETCH(QByteArray, className);
        QWidget panel;
        QPushButton pause, cancel;
        QTimer elapsed;
        QLabel elapsedLabel, remainingLabel;
        QProgressBar progress;
        QLineEdit source;
        OperationFlag operation;
        BackButton back;
        RunControls controls;
        controls.pause = &pause;
        controls.cancel = &cancel;
        controls.elapsedTimer = &elapsed;
        controls.elapsedLabel = &elapsedLabel;
        controls.remainingLabel = &remainingLabel;
        controls.progress = &progress;
        controls.runDisabled = {&source};
        RunController run(controls, PanelDoors{&panel, operation, back});

        // The value 99 stays if finished is never emitted, so the comparison with 0 fails in that
        // case as well. A 0 shows that the panel was released before the question was asked.
        size_t dialogsWhenFinished = 99;
        int outcome = 0;
        connect(&run, &RunController::finished, this, [&](int result, bool) {
            dialogsWhenFinished = MessageDialogTestHook::Shown().size();
            outcome = result;
        });
        MessageDialogTestHook::SetDefaultAnswer(result::Yes);
        QVERIFY(run.Start([systemError](Host& host) -> int {
            host.RunStarted();
            // A later call that failed leaves its errno behind either way.
            errno = EBADF;
            if (systemError)
                throw std::system_error(ENOSPC, std::generic_category(), "write part");
            throw std::logic_error("write part");
        }));
        // Start has already disabled the runDisabled controls when it returns. The checks after
        // the wait show that the field, the back button and the operation flag were all given
        // back.
        QVERIFY(!source.isEnabled());
        QTRY_COMPARE(ProgramEndTestHook::Requests(), 1);
        QCOMPARE(dialogsWhenFinished, size_t{0});
        QCOMPARE(outcome, EngineHost::kUnexpectedEnd);
        QVERIFY(source.isEnabled());
        QVERIFY(back.enabled);
        QVERIFY(!operation.Running());
        QCOMPARE(MessageDialogTestHook::Shown().front().text,
                 "Unexpected error:\r" + message + kQuestionEnd);
        QVERIFY(UrlOpenTestHook::Opened().front().toEncoded().contains("&m=" + className + "%3A"));
    }
};

// The application object has to exist before the tests create widgets, and it has to outlive them,
// so it is built ahead of the test object.
int main(int argc, char** argv) {
    zendril::Application app(argc, argv);
    TestErrorReport test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_error_report.moc"
