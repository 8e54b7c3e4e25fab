// Installing, removing and associating in a temporary root: the files the
// installer writes, checked with the freedesktop tools; the install states
// and the buttons that follow them; the verbs run by the program itself
// without a display, as root and as a plain user; the hand-back socket.
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>
#include <QAccessible>
#include <QDate>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QLocalServer>
#include <QLocalSocket>
#include <QProcess>
#include <QPushButton>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <cstring>

#include "app/application.h"
#include "app/main_window.h"
#include "core/text/messages.h"
#include "core/text/translation_text.h"
#include "install/association.h"
#include "install/desktop_text.h"
#include "install/elevation.h"
#include "install/install_room.h"
#include "install/installer.h"
#include "install/shell_folders.h"
#include "install/shell_items.h"
#include "install/verbs.h"
#include "online/error_report.h"
#include "translation/translation_room.h"
#include "translation/walk.h"
#include "ui/dialogs.h"

using namespace zendril;
using namespace install_names;

// Lets a VerbOutcome travel in a QVariant. QSignalSpy stores signal arguments that way, and the
// hand-back tests read them again with value<VerbOutcome>().
Q_DECLARE_METATYPE(zendril::VerbOutcome)

namespace {

// Takes the place of the message dialogs for tests that drive an Installer directly: each report
// is kept for checking and answered at once, so no dialog has to be clicked.
class RecordingReporter : public InstallReporter {
  public:
    // A report whose button set contains Yes gets the preset answer, any other gets OK. The
    // roll-back question with YesNo therefore returns No unless a test sets answer, while a plain
    // "installed" message returns OK.
    Answer Report(const std::vector<MessageId>& messages, DialogType type, ButtonSet buttonSet,
                  const QString& detail) override {
        shown.push_back({messages, type, buttonSet, detail});
        return (buttonSet & buttons::Yes) ? answer : result::OK;
    }
    struct Shown {
        std::vector<MessageId> messages;
        DialogType type;
        ButtonSet buttons;
        QString detail;
    };
    // Kept in the order of arrival, so back() is the latest report. Tests that count them use a
    // fresh reporter.
    std::vector<Shown> shown;
    Answer answer = result::No;
};

// A file that is missing or cannot be opened gives the same empty result as an empty file, so
// tests that need the difference also ask QFileInfo::exists.
QByteArray Read(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Creates the parent folders and replaces an existing file. A failed or short write aborts the
// whole test program, because tests running on a wrong set-up would give misleading results.
void Write(const QString& path, const QByteArray& data) {
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(data) != data.size())
        qFatal("cannot write %s", qPrintable(path));
}

// Runs a tool; its exit code, with its output in output.
int Run(const QString& program, const QStringList& arguments,
        const QProcessEnvironment& environment, QString* output = nullptr) {
    // The result is -1 when the tool cannot be started, needs more than 120 seconds or crashes, so
    // it cannot be mistaken for an exit code. In the first two cases output stays untouched.
    QProcess process;
    process.setProcessEnvironment(environment);
    process.start(program, arguments);
    if (!process.waitForFinished(120000))
        return -1;
    // Standard output comes first and standard error after it, whatever the order in time, so a
    // caller finds a message on whichever stream it was printed.
    if (output)
        *output =
            QString::fromUtf8(process.readAllStandardOutput() + process.readAllStandardError())
                .trimmed();
    return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
}

// Returns the value from the first group that has the key, without regard to the group's name, and
// a null string when none has it. The value is still in its escaped form; callers that need the
// plain text pass it through UnescapeKeyFileValue.
QString Entry(const QString& path, const char* key) {
    const KeyFileGroups groups = ParseKeyFile(QString::fromUtf8(Read(path)));
    for (const auto& [group, values] : groups)
        if (const auto it = values.find(QLatin1String(key)); it != values.end())
            return it->second;
    return {};
}

// --- the stand-in for pkexec ---------------------------------------------
//
// The window starts this test program with kStandInFlag where it would start
// pkexec. The stand-in passes what it was asked to run over a socket to the
// test (StandInPolkit), which decides as the polkit daemon would: it runs the
// program's verb as root, with root's own home, no display and no XDG_*
// variables, and PKEXEC_UID set to the user who asked; or it declines. The
// stand-in ends with the verb's exit code, as pkexec does, so the window
// sees the helper end exactly when pkexec would.
constexpr char kStandInFlag[] = "--elevation-stand-in";
// main looks for this flag as the first argument and takes the next one as the list of steps for
// RunWindowAsUser.
constexpr char kWindowFlag[] = "--window-as-user";
// Used as the user id and as the group id. The setpriv arguments in the tests below spell the same
// number out, so a change here has to be made there too.
constexpr int kPlainUser = 65534;
// What an all-users verb tells a plain user.
constexpr char kNoPrivilege[] = "You do not have the proper privilege level.";

// Sends the words after the flag as one Base64 line each and closes the request with an empty
// line. Base64 contains no line break, so a word with a newline in it cannot be split in two. For
// the program, "install", a process id and a token, that makes four lines and the empty one.
int StandInElevationHelper(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QLocalSocket daemon;
    daemon.connectToServer(qEnvironmentVariable("ZENDRIL_TEST_POLKIT"));
    if (!daemon.waitForConnected(30000))
        return 127;
    QByteArray request;
    for (int i = 2; i < argc; ++i) request += QByteArray(argv[i]).toBase64() + '\n';
    daemon.write(request + '\n');
    daemon.waitForBytesWritten(30000);
    // Waits without a time limit, since the verb may itself be waiting for an answer from the
    // window. The loop ends when a full line has come or when the socket closes.
    while (!daemon.canReadLine() && daemon.waitForReadyRead(-1)) {
    }
    // A connection closed without a reply leaves an empty line, which is not a number, so the
    // helper ends with 127 as it does when it cannot connect at all.
    bool ok = false;
    const int code = daemon.readLine().trimmed().toInt(&ok);
    return ok ? code : 127;
}

// Lives in the test's own event loop: a helper connects, Accept hooks it up, Read takes its
// request, and Reply sends an exit code, either at once, after the root process has ended or after
// the scripted lines. A test sets mode and script before the window asks, must keep its event loop
// turning meanwhile, and reads the recorded members afterwards.
class StandInPolkit : public QObject {
  public:
    enum class Mode {
        Run,      // authorised: the program runs as root
        Decline,  // the user cancelled the prompt: exit 126, nothing runs
        Script,   // plays the elevated copy itself: sends scripted lines
    };

    // Takes the environment by value and keeps it as the base for each root run. A failure to
    // listen is not reported here, which is why tests ask Listening().
    StandInPolkit(const QString& path, QProcessEnvironment rootEnvironment)
        : root_(std::move(rootEnvironment)) {
        // The test runs as root while the window and its helper run as a plain user, so the socket
        // has to admit other users. The option takes effect only if set before listen().
        server_.setSocketOptions(QLocalServer::WorldAccessOption);
        // A socket file left at this path by an earlier server would make listen() fail.
        QLocalServer::removeServer(path);
        server_.listen(path);
        connect(&server_, &QLocalServer::newConnection, this, &StandInPolkit::Accept);
    }
    bool Listening() const { return server_.isListening(); }

    Mode mode = Mode::Run;
    // Script mode: each line on its own connection to the requester.
    std::vector<QByteArray> script;
    QByteArrayList answers;         // what the requester answered the script
    // Filled in Run mode alone; declined, refused and scripted requests leave no entry.
    std::vector<QStringList> runs;  // verb and arguments, as run
    // Noted for each complete request, before it is decided whether the request is carried out.
    std::vector<uid_t> askedBy;
    QString rootErrors;  // standard error of the verbs run as root
    // Counts replies, refusals included, and counts one even if the helper has already gone.
    int served = 0;

  private:
    // One newConnection signal may stand for several waiting helpers, so the queue is emptied.
    // Each helper socket deletes itself once it is disconnected.
    void Accept() {
        while (QLocalSocket* helper = server_.nextPendingConnection()) {
            connect(helper, &QLocalSocket::readyRead, this, [this, helper] { Read(helper); });
            connect(helper, &QLocalSocket::disconnected, helper, &QObject::deleteLater);
        }
    }

    // A request can arrive in pieces. peek leaves the bytes in the buffer, so the function simply
    // returns until the empty line that ends the request is there, and the next readyRead looks at
    // the whole again.
    void Read(QLocalSocket* helper) {
        if (!helper->peek(1 << 16).contains("\n\n"))
            return;
        // From here on the request is being served, and bytes arriving later must not start it a
        // second time.
        disconnect(helper, &QLocalSocket::readyRead, this, nullptr);
        QStringList request;
        for (const QByteArray& line : helper->readAll().split('\n'))
            if (!line.isEmpty())
                request << QString::fromUtf8(QByteArray::fromBase64(line));
        // The user id comes from the kernel's record of the connected process and not from the
        // request, so the sender cannot choose it.
        ucred peer{};
        socklen_t size = sizeof peer;
        getsockopt(int(helper->socketDescriptor()), SOL_SOCKET, SO_PEERCRED, &peer, &size);
        askedBy.push_back(peer.uid);
        // Drops the first word, the program the window named. The window names the test program,
        // since that is its own file, but what runs as root below is the program at
        // ZENDRIL_PROGRAM_PATH.
        const QStringList verb = request.mid(1);
        // Only this project's program with a verb and a requester, never
        // whatever the request names.
        const bool sound = verb.size() == 3 && IsInstallVerb(verb[0]) && ParseProcessId(verb[1]) &&
                           ParseRequester(verb[1], verb[2]);
        // Only the users this test starts windows as may ask.
        const bool known = peer.uid == 0 || peer.uid == uid_t(kPlainUser);
        // One exit for everything that must not run: a malformed request, an unknown user or the
        // Decline mode. The helper then ends with 126, the code pkexec uses when the user
        // dismisses the prompt.
        if (!sound || !known || mode == Mode::Decline)
            return Reply(helper, 126);
        // The requester can be dereferenced without another check, because the soundness test
        // above has already parsed the same two words.
        if (mode == Mode::Script)
            return PlayCopy(helper, *ParseRequester(verb[1], verb[2]), 0);
        runs.push_back(verb);
        // A copy of the base environment, so that the PKEXEC_UID of one request does not stay for
        // the next.
        QProcessEnvironment env = root_;
        env.insert("PKEXEC_UID", QString::number(peer.uid));
        // Started without waiting. The copy may need an answer from a window, and in some tests
        // that window lives in this very process, so a blocking wait here would hold up both.
        auto* copy = new QProcess(this);
        copy->setProcessEnvironment(env);
        // The helper gets its reply when the root process has ended, so the window sees pkexec end
        // no earlier than the verb. The error output is collected first, while the process object
        // still exists.
        connect(copy, &QProcess::finished, this, [this, copy, helper](int code) {
            rootErrors += QString::fromUtf8(copy->readAllStandardError());
            copy->deleteLater();
            Reply(helper, code);
        });
        copy->start(ZENDRIL_PROGRAM_PATH, verb);
    }

    // Works through the script by calling itself with the next index. With three lines it is
    // entered for 0, 1 and 2, and the call with 3 finds nothing left and lets the helper end with
    // 0, so the window sees the run finish after the last line.
    void PlayCopy(QLocalSocket* helper, const Requester& requester, size_t line) {
        if (line >= script.size())
            return Reply(helper, 0);
        auto* copy = new QLocalSocket(this);
        copy->setSocketOptions(QLocalSocket::AbstractNamespaceOption);
        // Connected before the handler that closes the socket. Qt calls slots in the order they
        // were connected, so the answer is read before the connection is shut.
        connect(copy, &QLocalSocket::readyRead, copy, [this, copy] { answers << copy->readAll(); });
        // Whether refused, dropped or done, the next line goes on its own
        // connection.
        connect(copy, &QLocalSocket::stateChanged, this,
                [this, copy, helper, requester, line](QLocalSocket::LocalSocketState state) {
                    // The signal also comes for the connecting, connected and closing states; only
                    // the final one means that this line is finished.
                    if (state != QLocalSocket::UnconnectedState)
                        return;
                    // Cuts the connections to this object first, so that a further state change
                    // cannot start the next line twice. The socket is deleted later because its
                    // own signal is still being handled.
                    copy->disconnect(this);
                    copy->deleteLater();
                    // Goes back to the event loop before the next connection is opened, which
                    // keeps the calls from nesting inside a socket's signal handler.
                    QTimer::singleShot(0, this, [this, helper, requester, line] {
                        PlayCopy(helper, requester, line + 1);
                    });
                });
        connect(copy, &QLocalSocket::readyRead, copy, &QLocalSocket::disconnectFromServer);
        copy->connectToServer(HandBackName(requester));
        // Script entries carry their own line break; nothing is added here, so a test can also
        // send lines that break the format.
        copy->write(script[line]);
    }

    // Writes the code as a decimal line, "126\n" for a refusal, which the helper turns back into
    // its own exit code.
    void Reply(QLocalSocket* helper, int code) {
        ++served;
        if (helper->state() == QLocalSocket::ConnectedState)
            helper->write(QByteArray::number(code) + '\n');
    }

    QLocalServer server_;
    QProcessEnvironment root_;
};

// The window of a standard user, run by this program started as that user
// with kWindowFlag and a list of steps: "mine" installs for the user,
// "install" and "uninstall" click the all-users buttons, "menu" runs the menu
// entry's verb "uninstallmn" in the window, "terminal" runs it without a
// display. Each step waits for its elevated copy to end. Prints each dialog
// shown ("dialog: " and its text, line breaks as "|"), the installer buttons,
// and the exit code of "terminal".
int RunWindowAsUser(const QString& steps) {
    ElevationTestHook::SetHelper(QCoreApplication::applicationFilePath(), {kStandInFlag});
    const QString answer = qEnvironmentVariable("ZENDRIL_TEST_ANSWER");
    // The answer applies to each dialog of the run. Rows without a roll-back question leave the
    // variable empty and get OK.
    MessageDialogTestHook::SetDefaultAnswer(answer == "yes"  ? result::Yes
                                            : answer == "no" ? result::No
                                                             : result::OK);
    TZendril2MainForm window;
    const MainForm& f = window.Form();
    auto* room = window.findChild<InstallRoom*>("InstallRoom");
    // Created before any step is clicked, so an elevated run that ends quickly is not missed.
    QSignalSpy ended(room, &InstallRoom::elevatedRunFinished);
    QStringList printed;
    for (const QString& step : steps.split(',')) {
        if (step == "mine") {
            // Installing for oneself needs no other rights and is done when click() returns, so
            // there is nothing to wait for.
            f.MIFMBtn->click();
        } else if (step == "install" || step == "uninstall") {
            (step == "install" ? f.MInsBtn : f.MUInBtn)->click();
            // wait() turns the event loop, which the window needs to hear from its elevated copy.
            // A timeout becomes an extra line of output and makes the comparison in the test fail.
            if (!ended.wait(120000))
                printed << "timed out";
        } else if (step == "menu") {
            // The verb is handled at the window's activation, so the command line has to be in
            // place before FormActivate runs. It is started by a timer so that it runs inside the
            // event loop entered below, as at a normal start.
            window.SetCommandLine({"uninstallmn"});
            QTimer::singleShot(0, &window, &TZendril2MainForm::FormActivate);
            // Ends the loop if the verb does not do so within 120 seconds, so a hang shows up as
            // "timed out" in the output.
            QTimer::singleShot(120000, [&printed] {
                printed << "timed out";
                QCoreApplication::quit();
            });
            QCoreApplication::exec();
        } else if (step == "terminal") {
            // Without these variables the process looks like one started from a bare terminal. The
            // window built earlier keeps its platform, which was chosen when the application
            // object was made.
            qunsetenv("DISPLAY");
            qunsetenv("WAYLAND_DISPLAY");
            printed << QString("exit: %1").arg(RunVerbWithoutDisplay({"zendril", "uninstallmn"}));
        }
    }
    // The test splits the output at line breaks, so a message with several paragraphs must stay on
    // one line. The roll-back question, for example, appears with "|" between its two sentences.
    for (const RecordedDialog& shown : MessageDialogTestHook::Shown())
        std::printf("dialog: %s\n", qPrintable(QString(shown.text).replace('\r', '|')));
    QString buttons;
    // One digit for each button, in the order install, uninstall, install for me, uninstall for
    // me, associate. isEnabledTo leaves the state of the window itself out, so "01111" tells about
    // the buttons alone.
    for (QPushButton* b : {f.MInsBtn, f.MUInBtn, f.MIFMBtn, f.MUFMBtn, f.MExtBtn})
        buttons += b->isEnabledTo(&window) ? '1' : '0';
    std::printf("buttons: %s\n", qPrintable(buttons));
    // Exit codes and timeouts are printed last, after the dialogs and the buttons; the expected
    // lists in the test data follow this order.
    for (const QString& line : printed) std::printf("%s\n", qPrintable(line));
    return 0;
}

}  // namespace

// The tests share one temporary folder whose parts stand for the system's root, the user's folders
// and root's home. The Installer in this process and the programs started by the tests find them
// through the same environment variables. init empties the folders and sets the hooks again, so a
// test may rely on nothing another one left behind.
class TestInstall : public QObject {
    Q_OBJECT

  private:
    // Created for the current user alone. Tests that start a process as another user open it for a
    // while and close it again.
    QTemporaryDir temp_;
    // Set once in initTestCase. The folders themselves do not exist until something is written,
    // and many tests use the absence of root_ as proof that an operation touched nothing.
    QString root_, data_, config_, desktop_;
    // The program that "runs": a small file in a folder whose name needs
    // quoting in every way an Exec line knows.
    QString program_;

    QString SystemShare() const { return root_ + "/usr/local/share"; }
    // Lies beside root_ and not inside it, since listening there must not create the folder whose
    // absence some tests check.
    QString PolkitPath() const { return temp_.filePath("polkit"); }
    QString RootHome() const { return temp_.filePath("roothome"); }
    QString UserHome() const { return temp_.filePath("user"); }

    // What pkexec leaves a program it runs: no display, no XDG_* variables,
    // root's own home; the temporary root stands for the system's folders.
    QProcessEnvironment RootEnvironment() const {
        // Built up from nothing instead of copied from this process, so no display and no XDG_*
        // variable of the test can slip in.
        QProcessEnvironment env;
        env.insert("PATH", "/usr/sbin:/usr/bin:/sbin:/bin");
        env.insert("HOME", RootHome());
        env.insert("USER", "root");
        env.insert("LOGNAME", "root");
        // Keeps verbs that really run as root inside the temporary folder; without it they would
        // write to the system's own folders.
        env.insert("ZENDRIL_SYSTEM_ROOT", root_);
        // The list above leaves these options out, so a program built with sanitizers would
        // otherwise run as root with different settings from the test.
        PassSanitizerOptions(env);
        return env;
    }

    static void PassSanitizerOptions(QProcessEnvironment& env) {
        // A variable that is not set is left out, because inserting it would hand the program an
        // empty value instead of none.
        for (const char* name : {"ASAN_OPTIONS", "LSAN_OPTIONS", "UBSAN_OPTIONS"})
            if (qEnvironmentVariableIsSet(name))
                env.insert(name, qEnvironmentVariable(name));
    }

    // The window of this process asks the stand-in instead of pkexec.
    void ElevateThroughStandIn() {
        // init has switched on the recording of requests and pretended administrator rights. Both
        // are turned round here, so that a click really starts the helper process.
        ElevationTestHook::Stop();
        ElevationTestHook::SetAdmin(false);
        ElevationTestHook::SetHelper(QCoreApplication::applicationFilePath(), {kStandInFlag});
        qputenv("ZENDRIL_TEST_POLKIT", PolkitPath().toUtf8());
    }
    // Where an all-users installation puts the program, seen from the temporary root.
    QString P() const { return root_ + "/opt/ravok/Zendril/zendril"; }

    // Unlike RootEnvironment this starts from the environment of the test and takes the two
    // display variables out, so the program follows its path without a window. The XDG_* folders
    // are passed on, because the current user's files are checked too.
    QProcessEnvironment ProgramEnvironment() const {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.remove("DISPLAY");
        env.remove("WAYLAND_DISPLAY");
        env.insert("ZENDRIL_SYSTEM_ROOT", root_);
        env.insert("XDG_DATA_HOME", data_);
        env.insert("XDG_CONFIG_HOME", config_);
        env.insert("XDG_DESKTOP_DIR", desktop_);
        return env;
    }

    // Every desktop entry under folder passes desktop-file-validate.
    void ValidateEntries(const QString& folder) {
        if (QStandardPaths::findExecutable("desktop-file-validate").isEmpty())
            QSKIP("desktop-file-validate is not installed (desktop-file-utils)");
        QDirIterator it(folder, {"*.desktop"}, QDir::Files, QDirIterator::Subdirectories);
        int count = 0;
        while (it.hasNext()) {
            const QString entry = it.next();
            QString output;
            QVERIFY2(Run("desktop-file-validate", {entry}, ProgramEnvironment(), &output) == 0,
                     qPrintable(entry + ": " + output));
            ++count;
        }
        // An empty or missing folder would pass without a single entry having been checked, so at
        // least one is demanded.
        QVERIFY(count > 0);
    }

  private slots:
    void initTestCase() {
        QVERIFY(temp_.isValid());
        root_ = temp_.filePath("root");
        data_ = temp_.filePath("home/data");
        config_ = temp_.filePath("home/config");
        desktop_ = temp_.filePath("home/Desk top");
        // Before the first QSettings: its folder is fixed on first use.
        qputenv("ZENDRIL_SYSTEM_ROOT", root_.toUtf8());
        qputenv("XDG_DATA_HOME", data_.toUtf8());
        qputenv("XDG_CONFIG_HOME", config_.toUtf8());
        qputenv("XDG_DESKTOP_DIR", desktop_.toUtf8());
        // The expected addresses below are those the program uses when no other site is set, so a
        // value inherited from the caller's environment has to go.
        qunsetenv("ZENDRIL_SITE");
        qRegisterMetaType<VerbOutcome>();
    }

    void init() {
        for (const QString& folder :
             {root_, temp_.filePath("home"), temp_.filePath("prog"), RootHome(), UserHome()})
            QDir(folder).removeRecursively();
        // Holds an apostrophe, double quotes, a percent sign, a dollar, backquotes, a backslash
        // and blanks. Each installation test thereby checks the quoting as well.
        program_ = temp_.filePath("prog/it's \"50%\" $HOME `x` a\\b/zendril");
        Write(program_, "#!/bin/sh\n# stands for the program\n");
        MessageDialogTestHook::Clear();
        // Tests begin as if run by an administrator, whoever runs them. With the hook started,
        // requests for elevation are recorded and can be counted.
        ElevationTestHook::SetAdmin(true);
        ElevationTestHook::Start();
    }

    void cleanup() {
        // Takes back the helper, the default answer and the pretended rights, because Qt Test
        // calls cleanup after a failed test too and the next one must not inherit them.
        ElevationTestHook::SetHelper({}, {});
        MessageDialogTestHook::SetDefaultAnswer(std::nullopt);
        MessageDialogTestHook::Clear();
        ElevationTestHook::SetAdmin(std::nullopt);
        ElevationTestHook::Stop();
    }

    // --- the text forms ----------------------------------------------------

    void execLineRoundTrips_data() {
        QTest::addColumn<QString>("path");
        QTest::newRow("plain") << "/opt/ravok/Zendril/zendril";
        QTest::newRow("spaces") << "/home/a b/My Programs/zendril";
        QTest::newRow("quotes") << "/tmp/\"quoted\" and 'single'/zendril";
        // A percent sign starts a field code in an Exec line, so "%f" inside a path has to survive
        // as two plain characters while the real %f is replaced by the file.
        QTest::newRow("percent") << "/tmp/100%f %%u/zendril";
        QTest::newRow("dollar and backquote") << "/tmp/$HOME/`rm -rf x`/$(id)/zendril";
        QTest::newRow("backslashes") << "/tmp/a\\b\\\\c\\\"d\\/zendril";
        QTest::newRow("shell characters") << "/tmp/a;b|c&d>e<f*g?h#i~j=k/zendril";
        // Reading a key file drops blanks after "=", so a leading blank survives only if it is
        // written as an escape.
        QTest::newRow("leading blank") << " /tmp/x";
        QTest::newRow("unicode") << QString::fromUtf8("/tmp/Ordner ü €/zendril");
    }

    // Whatever the path holds, a launcher runs exactly that program with the
    // file, and the validator accepts the entry.
    void execLineRoundTrips() {
        // Goes the whole way and back: the path is quoted into a line, split into words and
        // expanded with a file. The outcome must be three words, the path, "uninstall" and the
        // file, however many blanks or quotes the path has.
        QFETCH(QString, path);
        const std::optional<QString> exec = ExecLine(path, {"uninstall"}, "%f");
        QVERIFY(exec);
        const auto words = SplitExecLine(*exec);
        QVERIFY2(words, qPrintable(*exec));
        QCOMPARE(ExpandExecLine(*words, "/data/x.ZDP3"),
                 QStringList({path, "uninstall", "/data/x.ZDP3"}));

        const QString entry = temp_.filePath("home/round.desktop");
        // The path serves as the entry's Name too, so the escaping of key-file values is tested on
        // the same characters as the Exec quoting.
        DesktopEntry e;
        e.name = path;
        e.exec = *exec;
        Write(entry, DesktopEntryText(e).toUtf8());
        ValidateEntries(temp_.filePath("home"));
        QCOMPARE(UnescapeKeyFileValue(Entry(entry, "Name")), path);
    }

    void execLineRefusesControlCharacters_data() {
        QTest::addColumn<QString>("path");
        // A line break in a path would start a new line in the desktop entry, and what follows it
        // could be read as a key of its own.
        QTest::newRow("newline") << "/tmp/a\nrm -rf ~/zendril";
        QTest::newRow("carriage return") << "/tmp/a\rb";
        QTest::newRow("tab") << "/tmp/a\tb";
        QTest::newRow("escape") << "/tmp/a\x1b[2Jb";
    }

    // The refusal is checked at each level: quoting one word, building the line, and an Installer
    // started from such a path. The two text functions give no value; the Installer returns false.
    void execLineRefusesControlCharacters() {
        QFETCH(QString, path);
        QVERIFY(!QuoteExecArgument(path));
        QVERIFY(!ExecLine("/bin/zendril", {path}));
        // Installing from such a folder writes nothing and says why.
        RecordingReporter reporter;
        Installer installer(reporter, path);
        QVERIFY(!installer.InstallForCurrentUser());
        QCOMPARE(reporter.shown.size(), size_t(1));
        QCOMPARE(reporter.shown[0].messages, std::vector<MessageId>{msg::InstallFailed});
        QVERIFY(reporter.shown[0].detail.contains("cannot be written safely"));
        // The path is refused before anything is created, so neither the user's folders nor, after
        // the attempt to associate, the system root may have come into being.
        QVERIFY(!QFileInfo::exists(data_) && !QFileInfo::exists(desktop_));
        QVERIFY(!installer.AssociateExtension(true, false));
        QVERIFY(!QFileInfo::exists(root_));
    }

    void splitExecLineRejects_data() {
        QTest::addColumn<QString>("line");
        QTest::newRow("open quote") << "\"/bin/zendril %f";
        QTest::newRow("reserved outside quotes") << "/bin/a;rm %f";
        QTest::newRow("dollar outside quotes") << "$HOME/zendril";
        QTest::newRow("field code in quotes") << "\"/bin/zendril\" \"%f\"";
        // A field code counts only as a word of its own; "x%f" would otherwise leave open whether
        // the file is joined to the "x".
        QTest::newRow("field code inside a word") << "/bin/zendril x%f";
        QTest::newRow("unknown escape in quotes") << "\"/bin/\\\\q\"";
        QTest::newRow("bare dollar in quotes") << "\"/bin/$x\"";
        // The percent sign at the very end has no letter after it and is neither a field code nor
        // the doubled form that stands for a plain percent.
        QTest::newRow("lone percent") << "/bin/zendril 50%";
    }

    void splitExecLineRejects() {
        QFETCH(QString, line);
        QVERIFY(!SplitExecLine(line));
    }

    void mnemonicIsDropped_data() {
        QTest::addColumn<QString>("caption");
        QTest::addColumn<QString>("shown");
        QTest::newRow("mark") << "&Merge"
                              << "Merge";
        QTest::newRow("inner mark") << "Zusammen&fügen"
                                    << "Zusammenfügen";
        // Two ampersands are one literal "&", and the single one before "Merge" marks the letter.
        // They have to be read from left to right in pairs, which gives "Split & Merge".
        QTest::newRow("literal ampersand") << "Split && &Merge"
                                           << "Split & Merge";
        // No letter follows the last ampersand, so it marks nothing and stays.
        QTest::newRow("trailing") << "Merge&"
                                  << "Merge&";
    }

    void mnemonicIsDropped() {
        QFETCH(QString, caption);
        QFETCH(QString, shown);
        QCOMPARE(WithoutMnemonic(caption), shown);
    }

    // The defaults list is shared with other programs: their lines survive.
    void keyFileEditKeepsOthers() {
        // The text has a comment, two foreign groups, a foreign type in the group to be edited,
        // and our type twice. Each is a different way in which a careless rewrite would lose or
        // double something.
        const QString before =
            "# written by someone\n[Added Associations]\ntext/plain=editor.desktop;\n\n"
            "[Default Applications]\ntext/plain=editor.desktop;\n"
            "application/x-ravok-zdp=old.desktop;\napplication/x-ravok-zdp=older.desktop;\n\n"
            "[Removed Associations]\nimage/png=viewer.desktop;\n";
        // One key exists already and one is new. The two old lines for the first become one line
        // with the new value, and the second is added to the same group.
        const QString after = SetKeyFileValues(before, "Default Applications",
                                               {{"application/x-ravok-zdp", "new.desktop;"},
                                                {"application/x-ravok-zdp0", "new.desktop;"}});
        const KeyFileGroups groups = ParseKeyFile(after);
        QCOMPARE(groups.at("Default Applications"),
                 (std::map<QString, QString>{{"text/plain", "editor.desktop;"},
                                             {"application/x-ravok-zdp", "new.desktop;"},
                                             {"application/x-ravok-zdp0", "new.desktop;"}}));
        QCOMPARE(groups.at("Added Associations").at("text/plain"), "editor.desktop;");
        QCOMPARE(groups.at("Removed Associations").at("image/png"), "viewer.desktop;");
        QVERIFY(after.startsWith("# written by someone\n"));
        // The parser takes the first of several equal keys, so the map compared above would not
        // show a leftover second line; the raw text has to be searched for it.
        QVERIFY(!after.contains("older.desktop"));
        // A missing group is added; running it twice changes nothing more.
        const QString fresh = SetKeyFileValues({}, "Default Applications", {{"a/b", "c;"}});
        QCOMPARE(fresh, QString("[Default Applications]\na/b=c;\n"));
        // Setting a value that is already there returns the text unchanged, character for
        // character, so repeated association does not make the file grow.
        QCOMPARE(SetKeyFileValues(after, "Default Applications",
                                  {{"application/x-ravok-zdp", "new.desktop;"}}),
                 after);
    }

    void keyFileParsing_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("value");
        QTest::newRow("plain") << "[G]\nK=v\n"
                               << "v";
        QTest::newRow("blanks around =") << "[G]\nK = v \n"
                                         << "v";
        QTest::newRow("first wins") << "[G]\nK=v\nK=w\n"
                                    << "v";
        QTest::newRow("crlf") << "[G]\r\nK=v\r\n"
                              << "v";
        QTest::newRow("comment") << "[G]\n#K=w\nK=v\n"
                                 << "v";
        // A key above the first header belongs to no group, so it is skipped and the one under [G]
        // is found.
        QTest::newRow("before any group") << "K=w\n[G]\nK=v\n"
                                          << "v";
        QTest::newRow("missing") << "[H]\nK=v\n"
                                 << "";
        // Without the closing bracket no group begins, and the key below has nowhere to belong.
        QTest::newRow("broken header") << "[G\nK=v\n"
                                       << "";
    }

    void keyFileParsing() {
        QFETCH(QString, text);
        QFETCH(QString, value);
        const KeyFileGroups groups = ParseKeyFile(text);
        const auto group = groups.find("G");
        // A missing group and a missing key both end as a null string, which compares equal to the
        // empty text in the table.
        const QString got =
            group == groups.end() || !group->second.count("K") ? QString() : group->second.at("K");
        QCOMPARE(got, value);
    }

    void keyFileValuesEscape() {
        // Only the leading blank becomes "\s"; blanks inside a value need no escape. Backslash,
        // newline, tab and carriage return are each written as two characters.
        const QString value = " lead\\back\nnew\ttab\rret";
        QCOMPARE(EscapeKeyFileValue(value), QString("\\slead\\\\back\\nnew\\ttab\\rret"));
        QCOMPARE(UnescapeKeyFileValue(EscapeKeyFileValue(value)), value);
        // An unknown escape and a backslash at the very end are kept as they stand, so a file
        // written by another program loses nothing when it is read.
        QCOMPARE(UnescapeKeyFileValue("a\\qb\\"), QString("a\\qb\\"));
    }

    void desktopFolderFromUserDirs_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("folder");
        QTest::newRow("home relative") << "XDG_DESKTOP_DIR=\"$HOME/Schreibtisch\"\n"
                                       << "/home/u/Schreibtisch";
        QTest::newRow("absolute") << "XDG_DESKTOP_DIR=\"/data/desk\""
                                  << "/data/desk";
        QTest::newRow("home itself") << "XDG_DESKTOP_DIR=\"$HOME\""
                                     << "/home/u";
        QTest::newRow("escaped quote") << "XDG_DESKTOP_DIR=\"$HOME/a\\\"b\""
                                       << "/home/u/a\"b";
        // A value is accepted if it is absolute or begins with $HOME; this one is neither, and the
        // result is empty.
        QTest::newRow("relative is invalid") << "XDG_DESKTOP_DIR=\"desk\""
                                             << "";
        QTest::newRow("unquoted") << "XDG_DESKTOP_DIR=$HOME/x"
                                  << "";
        QTest::newRow("other keys only") << "# c\nXDG_MUSIC_DIR=\"$HOME/M\""
                                         << "";
        // The last line counts, the opposite of the key-file rule above where the first one does.
        // The file is written as shell assignments, in which a later one replaces an earlier.
        QTest::newRow("last wins") << "XDG_DESKTOP_DIR=\"/a\"\nXDG_DESKTOP_DIR=\"/b\""
                                   << "/b";
    }

    void desktopFolderFromUserDirs() {
        QFETCH(QString, text);
        QFETCH(QString, folder);
        // The home folder is passed in, so the result does not depend on who runs the test.
        QCOMPARE(DesktopDirFromUserDirs(text, "/home/u"), folder);
    }

    void mountTable_data() {
        QTest::addColumn<unsigned>("minor");
        QTest::addColumn<QString>("type");
        QTest::addColumn<bool>("network");
        QTest::newRow("local") << 1u << "ext4" << false;
        QTest::newRow("nfs") << 2u << "nfs4" << true;
        QTest::newRow("sshfs") << 3u << "fuse.sshfs" << true;
        // This mount has two optional fields before the lone hyphen, others have one or none. The
        // type therefore has to be looked up after the hyphen and not at a fixed column.
        QTest::newRow("optional fields") << 4u << "cifs" << true;
        QTest::newRow("local fuse") << 5u << "fuseblk" << false;
        // No line of the table has the device 0:9, so the type is empty, and an empty type counts
        // as local.
        QTest::newRow("not mounted") << 9u << "" << false;
    }

    void mountTable() {
        QFETCH(unsigned, minor);
        QFETCH(QString, type);
        QFETCH(bool, network);
        const QString mountinfo =
            "22 1 8:1 / / rw,relatime shared:1 - ext4 /dev/sda1 rw\n"
            "40 22 0:2 / /mnt/nfs rw - nfs4 server:/export rw\n"
            "41 22 0:3 / /mnt/ssh rw,nosuid - fuse.sshfs u@h:/ rw\n"
            "42 22 0:4 / /mnt/smb rw shared:7 master:3 - cifs //h/s rw\n"
            "43 22 0:5 / /mnt/ntfs rw - fuseblk /dev/sdb1 rw\n"
            "garbage line\n";
        // Only the first line of the table has major number 8; the others, like network mounts in
        // general, use 0 and differ in the minor number.
        const unsigned major = minor == 1 ? 8u : 0u;
        QCOMPARE(MountTypeOfDevice(mountinfo, major, minor), type);
        QCOMPARE(IsNetworkFileSystem(type), network);
    }

    void outcomeWireFormat_data() {
        // A line is either "done" or a dialog type followed by one or two message ids, such as "2
        // 42" for the information that the association succeeded. The reader refuses anything
        // else, a text that is no installer message included.
        QTest::addColumn<QByteArray>("line");
        QTest::addColumn<bool>("valid");
        QTest::newRow("done") << QByteArray("done\n") << true;
        QTest::newRow("information") << QByteArray("2 42\n") << true;
        QTest::newRow("two texts") << QByteArray("1 38 41\n") << true;
        QTest::newRow("not an installer text") << QByteArray("2 26\n") << false;
        QTest::newRow("confirmation type") << QByteArray("3 42\n") << false;
        QTest::newRow("sign") << QByteArray("+2 42\n") << false;
        QTest::newRow("leading zero") << QByteArray("2 042\n") << false;
        QTest::newRow("four words") << QByteArray("1 38 41 58\n") << false;
        QTest::newRow("long") << QByteArray(100, '1') << false;
        QTest::newRow("empty") << QByteArray() << false;
        QTest::newRow("path") << QByteArray("2 /etc/passwd\n") << false;
    }

    void outcomeWireFormat() {
        QFETCH(QByteArray, line);
        QFETCH(bool, valid);
        const std::optional<VerbOutcome> outcome = ParseOutcome(line);
        QCOMPARE(outcome.has_value(), valid);
        // There is one spelling for each outcome, so formatting a parsed line must give the same
        // bytes again. A sign or a leading zero would break this, and the rows with them are
        // refused.
        if (outcome)
            QCOMPARE(FormatOutcome(*outcome), line);
    }

    // --- removal -------------------------------------------------------------

    void deleteFolderTreeStaysInside() {
        const QString tree = temp_.filePath("home/tree");
        const QString outside = temp_.filePath("home/outside");
        Write(tree + "/a/b/file", "x");
        Write(tree + "/top", "x");
        Write(outside + "/keep", "precious");
        // One link points to a folder and one to a file, both outside the tree. Removal has to
        // take the links themselves and leave their targets, which the content check below
        // confirms.
        QVERIFY(QFile::link(outside, tree + "/a/link-to-outside"));
        QVERIFY(QFile::link(outside + "/keep", tree + "/file-link"));
        QVERIFY(DeleteFolderTree(tree));
        QVERIFY(!QFileInfo::exists(tree));
        QCOMPARE(Read(outside + "/keep"), QByteArray("precious"));
        // A tree that is itself a link is not followed.
        const QString linked = temp_.filePath("home/linked");
        QVERIFY(QFile::link(outside, linked));
        QVERIFY(!DeleteFolderTree(linked));
        QCOMPARE(Read(outside + "/keep"), QByteArray("precious"));
        // An empty path means there is nothing to remove and succeeds, whereas a path that names a
        // missing folder is a failure.
        QVERIFY(DeleteFolderTree({}));
        QVERIFY(!DeleteFolderTree(temp_.filePath("home/missing")));
    }

    void deleteOwnItemsKeepsTheUsersFiles() {
        const QString folder = temp_.filePath("home/menu");
        Write(folder + "/ours.desktop", "x");
        Write(folder + "/mine.txt", "user");
        QDir().mkpath(folder + "/theirs.desktop");  // a folder of our name is not ours
        // The call succeeds although one of the names is absent and another is a folder. Neither
        // counts as an error, and the folder is left alone.
        QVERIFY(DeleteOwnItems(folder, {"ours.desktop", "theirs.desktop", "absent.desktop"}));
        QVERIFY(!QFileInfo::exists(folder + "/ours.desktop"));
        QVERIFY(QFileInfo(folder + "/theirs.desktop").isDir());
        QCOMPARE(Read(folder + "/mine.txt"), QByteArray("user"));
        QFile::remove(folder + "/mine.txt");
        QDir().rmdir(folder + "/theirs.desktop");
        Write(folder + "/ours.desktop", "x");
        // With the user's file and the foreign folder gone, our entry is the last thing inside.
        // Removing it leaves the menu folder empty, and then the folder goes too.
        QVERIFY(DeleteOwnItems(folder, {"ours.desktop"}));
        QVERIFY(!QFileInfo::exists(folder));
    }

    // The script gets its paths as arguments: a name with quotes or "$(...)"
    // is removed, not run.
    void selfDeleteScript() {
        const QString scripts = temp_.filePath("home/scripts");
        QVERIFY(QDir().mkpath(scripts));
        const QString a = WriteSelfDeleteScript(scripts, 0);
        const QString b = WriteSelfDeleteScript(scripts, 0);
        // The two scripts need different names, since each is used once below and a second one
        // must not overwrite the first.
        QVERIFY(!a.isEmpty() && !b.isEmpty() && a != b);
        struct stat info;
        QVERIFY(stat(QFile::encodeName(a).constData(), &info) == 0);
        // Only the owner may read, change or run the script.
        QCOMPARE(info.st_mode & 0777, mode_t(0700));

        const QString folder = temp_.filePath("home/Zendril \"$(touch pwned)\"");
        Write(folder + "/zendril", "program");
        // The script receives the program and its folder as two separate arguments, so the shell
        // does not look for quotes or "$(...)" in them.
        QCOMPARE(QProcess::execute("/bin/sh", {a, folder + "/zendril", folder}), 0);
        QVERIFY(!QFileInfo::exists(folder));
        QVERIFY(!QFileInfo::exists(a));
        // If the name had been run as a command, "touch" would have left its file in the working
        // folder or beside the script, so both places are checked.
        QVERIFY(!QFileInfo::exists("pwned") && !QFileInfo::exists(scripts + "/pwned"));
        // A folder with something else in it stays.
        Write(folder + "/zendril", "program");
        // The second script meets a file that is not the program's. It removes the program, fails
        // to empty the folder and leaves the file, yet still ends with 0.
        Write(folder + "/notes.txt", "user");
        QCOMPARE(QProcess::execute("/bin/sh", {b, folder + "/zendril", folder}), 0);
        QVERIFY(!QFileInfo::exists(folder + "/zendril"));
        QCOMPARE(Read(folder + "/notes.txt"), QByteArray("user"));
    }

    // --- installations ---------------------------------------------------------

    void installForAllUsers() {
        // The states run from 0 for nothing installed over 1 for a part to 2 for a complete
        // installation, and they are worked out from the files. The count of reports shows that
        // the association, called this way, adds no message of its own to that of the
        // installation.
        RecordingReporter reporter;
        Installer installer(reporter, program_);
        QCOMPARE(installer.AllUsersInstallState(), 0);
        QVERIFY(installer.InstallForAllUsers());
        QVERIFY(installer.AssociateExtension(false, true));
        QCOMPARE(reporter.shown.size(), size_t(1));
        QCOMPARE(reporter.shown[0].messages, std::vector<MessageId>{msg::Installed});
        QCOMPARE(reporter.shown[0].type, DialogType::Information);

        QCOMPARE(Read(P()), Read(program_));
        QVERIFY(QFileInfo(P()).isExecutable());
        // The command on the search path is a link to the installed program and not a second copy,
        // so both are always the same version.
        QCOMPARE(QFileInfo(root_ + "/usr/local/bin/zendril").symLinkTarget(), P());
        QCOMPARE(installer.AllUsersInstallState(), 2);
        // The shared Send To entry counts for the current user.
        QCOMPARE(installer.PerUserInstallState(), 1);
        // Each icon index must have its file, because the menu entries and the MIME package refer
        // to icons by name and a missing one would go unnoticed.
        for (int i = 0; i < kIconCount; ++i)
            QVERIFY(QFileInfo::exists(SystemShare() + "/icons/hicolor/48x48/apps/" + IconName(i) +
                                      ".png"));

        const QString entry = SystemShare() + "/ravok/uninstall/ravok Zendril.conf";
        const QString quotedP = "\"" + P() + "\" uninstall";
        const std::pair<const char*, QString> values[] = {
            {"DisplayName", "ravok Zendril"},
            {"UninstallString", quotedP},
            {"DisplayVersion", "2.2"},
            {"Publisher", "ravok"},
            {"Comments", "Split files and merge them by this program."},
            {"DisplayIcon", P()},
            {"HelpLink", "https://ravok.example/"},
            {"InstallDate", QDate::currentDate().toString("yyyyMMdd")},
            {"InstallLocation", root_ + "/opt/ravok/Zendril/"},
            {"NoModify", "1"},
            {"NoRepair", "1"},
            {"URLInfoAbout", "https://ravok.example/"},
            {"URLUpdateInfo", "https://ravok.example/"},
        };
        // The values are compared after unescaping, so the table can hold them as plain text,
        // including the quoted path in UninstallString.
        for (const auto& [key, value] : values)
            QCOMPARE(UnescapeKeyFileValue(Entry(entry, key)), value);

        ValidateEntries(SystemShare() + "/applications");
        ValidateEntries(data_ + "/applications");
        const QString menu = SystemShare() + "/applications/ravok-zendril/";
        QCOMPARE(Entry(menu + kUninstallEntry, "Exec"), *ExecLine(P(), {"uninstallmn"}));
        QCOMPARE(Entry(menu + kHelpEntry, "URL"), "https://ravok.example/computer.php?id=zendril");
        QCOMPARE(Entry(menu + kContactEntry, "URL"), "mailto:zendril@ravok.example");
        QCOMPARE(Entry(menu + kContactEntry, "Type"), "Link");
        // The Send To entry is in the user's own data folder even after an all-users installation,
        // but it names the program at P and takes the chosen file as its argument.
        const auto sendTo = SplitExecLine(Entry(data_ + "/applications/" + kSendToEntry, "Exec"));
        QVERIFY(sendTo);
        QCOMPARE(ExpandExecLine(*sendTo, "/d/f.iso"), QStringList({P(), "/d/f.iso"}));
    }

    // The part files are known by the MIME database and open with the merge
    // entry, as the desktop's own tools see it.
    void associationSeenByTheDesktopTools() {
        // All three tools must be there, as a partial check would say little; the test is skipped
        // with the name of the first one missing.
        for (const char* tool : {"xdg-mime", "update-mime-database", "gio"})
            if (QStandardPaths::findExecutable(tool).isEmpty())
                QSKIP(qPrintable(QString("%1 is not installed").arg(tool)));
        RecordingReporter reporter;
        Installer installer(reporter, program_);
        QVERIFY(installer.AssociateExtension(true, false));
        QCOMPARE(reporter.shown.back().messages, std::vector<MessageId>{msg::Associated});
        ValidateEntries(SystemShare() + "/applications");

        QProcessEnvironment env = ProgramEnvironment();
        // The temporary share folder comes before the system's, so the tools find the new package
        // and entry while the standard MIME types are still known.
        env.insert("XDG_DATA_DIRS", SystemShare() + ":/usr/share");
        const QString files = temp_.filePath("home/files");
        // Upper and lower case name the same part; the tenth part is not ours.
        const std::pair<const char*, const char*> cases[] = {
            {"x.ZDP3", "application/x-ravok-zdp3"},
            {"x.zdp3", "application/x-ravok-zdp3"},
            {"x.ZDP", "application/x-ravok-zdp"},
            {"x.ZDP7", "application/x-ravok-zdp7"},
        };
        for (const auto& [name, type] : cases) {
            Write(files + "/" + name, "ZDP part data\x01\x02");
            QString got;
            // The generic query uses file(1), which knows no MIME packages;
            // the desktop's own lookup is the one that counts.
            QProcessEnvironment gnome = env;
            gnome.insert("XDG_CURRENT_DESKTOP", "GNOME");
            QCOMPARE(Run("xdg-mime", {"query", "filetype", files + "/" + name}, gnome, &got), 0);
            QCOMPARE(got, QString(type));
        }
        // The parts are numbered ZDP, ZDP0, ZDP1 and so on, so ZDP7 is the ninth and ZDP8 the
        // tenth, one past the last type. What the tool calls it does not matter as long as it is
        // not one of our types, so the exit code is not compared.
        Write(files + "/x.ZDP8", "ZDP part data\x01\x02");
        QString other;
        QProcessEnvironment gnome = env;
        gnome.insert("XDG_CURRENT_DESKTOP", "GNOME");
        Run("xdg-mime", {"query", "filetype", files + "/x.ZDP8"}, gnome, &other);
        QVERIFY2(!other.startsWith("application/x-ravok"), qPrintable(other));

        for (int i = 0; i < kFileClassCount; ++i) {
            QString got;
            QCOMPARE(Run("xdg-mime", {"query", "default", FileClasses()[i].mimeType}, env, &got),
                     0);
            QCOMPARE(got, QString(kMergeEntryId));
        }
        const QString merge = MergeEntryPath();
        QCOMPARE(Entry(merge, "Name"), "Merge");  // the action's name comes last
        QVERIFY(Read(merge).contains("[Desktop Action merge]\nName=Merge\n"));
        const QString package = QString::fromUtf8(Read(MimePackagePath()));
        // ZDP3 is the fifth in the row ZDP, ZDP0, ZDP1, ZDP2, ZDP3, and the comment and the icon
        // both count from one.
        QVERIFY(package.contains("<comment>5th Part File</comment>"));
        QVERIFY(package.contains("<icon name=\"ravok-zendril-part5\"/>"));
    }

    // Started from the installed copy, the merge entry opens the set.
    void mergeEntryOpensTheSet() {
        RecordingReporter reporter;
        Installer installer(reporter, program_);
        QVERIFY(installer.InstallForAllUsers());
        QVERIFY(installer.AssociateExtension(false, true));
        const QString part = temp_.filePath("home/set of mine/data.ZDP3");
        Write(part, "part");
        const auto words = SplitExecLine(Entry(MergeEntryPath(), "Exec"));
        QVERIFY(words);
        const QStringList command = ExpandExecLine(*words, part);
        // The first word is the program and the rest are its arguments. Only the rest goes to the
        // window, which plays the program that the desktop would start.
        QCOMPARE(command.value(0), P());
        TZendril2MainForm w;
        w.SetCommandLine(command.mid(1));
        w.FormActivate();
        // The window is never shown, so isVisible() would be false for each panel; isVisibleTo
        // asks what would be seen if it were.
        QVERIFY(w.Form().MergePanel->isVisibleTo(&w));
        // The file opened was the ZDP3 part, but the source field shows the name of the first
        // part, from which the whole set is merged.
        QCOMPARE(w.Form().MSrcTxt->text(), temp_.filePath("home/set of mine/data.ZDP"));
    }

    // Uninstalling takes what the installation wrote and nothing else; the
    // association stays.
    void uninstallForAllUsers() {
        RecordingReporter reporter;
        Installer installer(reporter, program_);
        QVERIFY(installer.InstallForAllUsers());
        QVERIFY(installer.AssociateExtension(false, true));
        const QString menu = SystemShare() + "/applications/ravok-zendril";
        // Three files are put right beside installed ones, in the menu folder, the program's
        // folder and the command folder. Their survival shows that removal goes by name and does
        // not clear whole folders.
        Write(menu + "/my-notes.txt", "user");
        Write(root_ + "/opt/ravok/Zendril/settings.ini", "user");
        Write(root_ + "/usr/local/bin/other-tool", "user");

        QVERIFY(installer.UninstallForAllUsers(true));
        QCOMPARE(reporter.shown.back().messages, std::vector<MessageId>{msg::Uninstalled});
        QCOMPARE(installer.AllUsersInstallState(), 0);
        QCOMPARE(installer.PerUserInstallState(), 0);
        QVERIFY(!QFileInfo::exists(P()));
        // Asks for the link itself. exists() follows links, so a link left behind to the removed
        // program would look as if it were gone.
        QVERIFY(!QFileInfo(root_ + "/usr/local/bin/zendril").isSymLink());
        QVERIFY(!QFileInfo::exists(UninstallEntryPath("Zendril")));
        QVERIFY(!QFileInfo::exists(menu + "/" + kProgramEntry));
        for (const QString& kept :
             {menu + "/my-notes.txt", root_ + "/opt/ravok/Zendril/settings.ini",
              root_ + "/usr/local/bin/other-tool"})
            QCOMPARE(Read(kept), QByteArray("user"));
        // The MIME package, the merge entry and the defaults list outlive the program, and so does
        // the icon of the first part, which belongs to the part types. The help icon belongs to
        // the menu alone and is removed.
        for (const QString& association : {MimePackagePath(), MergeEntryPath(), DefaultsListPath()})
            QVERIFY2(QFileInfo::exists(association), qPrintable(association));
        QVERIFY(
            QFileInfo::exists(SystemShare() + "/icons/hicolor/48x48/apps/ravok-zendril-part1.png"));
        QVERIFY(
            !QFileInfo::exists(SystemShare() + "/icons/hicolor/48x48/apps/ravok-zendril-help.png"));
    }

    // A command of our name that is not our link is someone else's program.
    void othersCommandIsKept() {
        // A plain file and not a link to P stands where the command should go. Installing must
        // fail instead of overwriting it, and uninstalling must recognise it as foreign.
        Write(root_ + "/usr/local/bin/zendril", "another program");
        RecordingReporter reporter;
        Installer installer(reporter, program_);
        QVERIFY(!installer.InstallForAllUsers());
        QCOMPARE(reporter.shown.back().messages.front(), msg::InstallFailed);
        installer.UninstallForAllUsers(false);
        QCOMPARE(Read(root_ + "/usr/local/bin/zendril"), QByteArray("another program"));
    }

    void currentUserBesideAllUsers() {
        RecordingReporter reporter;
        Installer installer(reporter, program_);
        QVERIFY(installer.InstallForCurrentUser());
        QCOMPARE(installer.PerUserInstallState(), 2);
        ValidateEntries(data_ + "/applications");
        ValidateEntries(desktop_);
        QVERIFY(QFileInfo(desktop_ + "/" + kDesktopEntry).isExecutable());
        QCOMPARE(Entry(data_ + "/applications/ravok-zendril/" + kUninstallEntry, "Exec"),
                 *ExecLine(program_, {"uninstallme"}));
        const auto words = SplitExecLine(Entry(desktop_ + "/" + kDesktopEntry, "Exec"));
        QVERIFY(words);
        // Expanded without a file, the line must shrink to the program alone; an empty argument
        // left in its place would be a second word.
        QCOMPARE(ExpandExecLine(*words, {}), QStringList{program_});

        // An all-users installation takes the place of the user's: one Send
        // To entry, pointing at P.
        QVERIFY(installer.InstallForAllUsers());
        // The state drops from 2 to 1: the user's menu and desktop entries are gone, and the
        // shared Send To entry is the one part left.
        QCOMPARE(installer.PerUserInstallState(), 1);
        QVERIFY(!QFileInfo::exists(desktop_ + "/" + kDesktopEntry));
        QVERIFY(!QFileInfo::exists(data_ + "/applications/ravok-zendril"));
        const auto sendTo = SplitExecLine(Entry(data_ + "/applications/" + kSendToEntry, "Exec"));
        QCOMPARE(ExpandExecLine(*sendTo, "f"), QStringList({P(), "f"}));

        // Removing "only for me" takes the shared Send To entry; all users'
        // entries stay.
        QVERIFY(installer.UninstallForCurrentUser(true));
        // The Send To entry belongs to both installations. Taking it away brings the user's state
        // to 0 but leaves the all-users state at 2, which shows that the latter does not count it.
        QCOMPARE(installer.PerUserInstallState(), 0);
        QCOMPARE(installer.AllUsersInstallState(), 2);
    }

    void otherVersionCountsAsNotInstalled() {
        RecordingReporter reporter;
        Installer installer(reporter, program_);
        QVERIFY(installer.InstallForAllUsers());
        const QString entry = UninstallEntryPath("Zendril");
        // All files stay in place and just the recorded version changes, which is enough to lower
        // the state from 2 to 1.
        Write(entry, QString::fromUtf8(Read(entry))
                         .replace("DisplayVersion=2.2", "DisplayVersion=2.1")
                         .toUtf8());
        QCOMPARE(installer.AllUsersInstallState(), 1);
    }

    void rollBackQuestion_data() {
        QTest::addColumn<Answer>("answer");
        QTest::newRow("yes rolls back") << result::Yes;
        QTest::newRow("no keeps") << result::No;
    }

    // An installation that fails while the user's own is in place asks to
    // roll back; Yes removes what was written.
    void rollBackQuestion() {
        QFETCH(Answer, answer);
        RecordingReporter reporter;
        reporter.answer = answer;
        Installer installer(reporter, program_);
        QVERIFY(installer.InstallForCurrentUser());
        // The all-users menu folder cannot be made: a file stands there.
        Write(SystemShare() + "/applications", "in the way");
        QVERIFY(!installer.InstallForAllUsers());
        const auto& asked = reporter.shown.back();
        // Failure and question arrive in a single report with two messages, so the user answers
        // one dialog.
        QCOMPARE(asked.messages, (std::vector<MessageId>{msg::InstallFailed, msg::RollBack}));
        QCOMPARE(asked.type, DialogType::Error);
        QCOMPARE(asked.buttons, buttons::YesNo);
        // The program had been copied before the menu folder failed. After No the copy is still
        // there; after Yes it has been removed again.
        QCOMPARE(QFileInfo::exists(P()), answer == result::No);
        // The failure left the user's menu and desktop entries; the shared
        // Send To entry goes with a roll-back.
        QCOMPARE(installer.PerUserInstallState(), answer == result::No ? 2 : 1);
        // Without anything of the user's in place the failure is reported
        // alone (the Send To folder is blocked too).
        installer.UninstallForCurrentUser(false);
        // The whole data folder is removed and a file put where the applications folder belongs,
        // so the Send To entry cannot be written either. With nothing of the user's in place there
        // is nothing to ask about, and the report has an OK button alone.
        QVERIFY(QDir(data_).removeRecursively());
        Write(data_ + "/applications", "in the way");
        QVERIFY(!installer.InstallForAllUsers());
        QCOMPARE(reporter.shown.back().messages, std::vector<MessageId>{msg::InstallFailed});
        QCOMPARE(reporter.shown.back().buttons, buttons::OK);
    }

    // --- the window --------------------------------------------------------

    void buttonsFollowTheInstallStates() {
        MessageDialogTestHook::SetDefaultAnswer(result::OK);
        TZendril2MainForm w;
        const MainForm& f = w.Form();
        auto* room = w.findChild<InstallRoom*>("InstallRoom");
        QVERIFY(room);
        // One digit for each button, in the order install, uninstall, install for me, uninstall
        // for me, associate.
        auto states = [&] {
            QString s;
            for (QPushButton* b : {f.MInsBtn, f.MUInBtn, f.MIFMBtn, f.MUFMBtn, f.MExtBtn})
                s += b->isEnabled() ? '1' : '0';
            return s;
        };
        // Nothing installed: install buttons on, uninstall buttons off.
        QCOMPARE(states(), QString("10101"));
        // Installing for me from the running copy (this test program).
        f.MIFMBtn->click();
        QCOMPARE(MessageDialogTestHook::Shown().back().text,
                 QString("Zendril 2.2 was successfully installed."));
        // Compared with "10101" the last two digits of the user's pair have changed places:
        // installing for me is off and removing it is on.
        QCOMPARE(states(), QString("10011"));
        f.MUFMBtn->click();
        QCOMPARE(states(), QString("10101"));
        // For all users: the buttons follow the state the files give.
        QVERIFY(room->Install().InstallForAllUsers());
        // The installer was called directly and not through a button, so the window has to be told
        // to look at the files again.
        room->UpdateInstallButtons();
        // Uninstalling for me is on although only the all-users installation ran, because the Send
        // To entry it wrote counts as part of the user's state. Installing for me stays on, as
        // that state is not complete.
        QCOMPARE(states(), QString("01111"));
        // Any part missing makes the installation partial.
        QFile::remove(root_ + "/usr/local/bin/zendril");
        room->UpdateInstallButtons();
        // In a partial state both all-users buttons are on, so the user can either repair the
        // installation or remove what is left.
        QCOMPARE(states(), QString("11111"));
        MessageDialogTestHook::SetDefaultAnswer(std::nullopt);
    }

    void buttonsCarryTheAdministratorMark() {
        TZendril2MainForm w;
        const MainForm& f = w.Form();
        for (QPushButton* b : {f.MInsBtn, f.MUInBtn, f.MExtBtn})
            QVERIFY2(!b->icon().isNull(), qPrintable(b->objectName()));
        // These two act on the user's own folders and need no other rights, so a mark on them
        // would promise a prompt that never comes.
        for (QPushButton* b : {f.MIFMBtn, f.MUFMBtn})
            QVERIFY2(b->icon().isNull(), qPrintable(b->objectName()));
        // The mark does not replace the name a screen reader reads.
        QAccessibleInterface* button = QAccessible::queryAccessibleInterface(f.MInsBtn);
        QVERIFY(button);
        QCOMPARE(button->text(QAccessible::Name), QString("Install"));
    }

    // Without rights the buttons ask pkexec for this program with the verb
    // and this process's id, and do nothing themselves.
    void withoutRightsTheButtonsElevate() {
        ElevationTestHook::SetAdmin(false);
        TZendril2MainForm w;
        const MainForm& f = w.Form();
        const QString pid = QString::number(QCoreApplication::applicationPid());
        auto* room = w.findChild<InstallRoom*>("InstallRoom");
        QVERIFY(room);
        f.MInsBtn->click();
        // The slot is called directly, because click() does nothing on a disabled button.
        room->MUInBtnClick();  // its button is off while nothing is installed
        f.MExtBtn->click();
        const QString self = QCoreApplication::applicationFilePath();
        const QStringList verbs = {"install", "uninstall", "ext"};
        QCOMPARE(ElevationTestHook::Requests().size(), size_t(3));
        // Each request is the program's own path, the verb, this process's id and a token. The
        // token must differ from that of the request before, since each request listens under a
        // name of its own.
        for (int i = 0; i < 3; ++i) {
            const QStringList& asked = ElevationTestHook::Requests()[i];
            QCOMPARE(asked.mid(0, 3), QStringList({self, verbs[i], pid}));
            // The token of the hand-back name: 128 random bits, new each time.
            QVERIFY(ParseRequester(pid, asked.value(3)));
            if (i > 0)
                QVERIFY(asked.value(3) != ElevationTestHook::Requests()[i - 1].value(3));
        }
        // The window has only asked. Nothing has been installed by this process, and no dialog has
        // been shown while the requests are merely recorded.
        QVERIFY(!QFileInfo::exists(root_));
        QVERIFY(MessageDialogTestHook::Shown().empty());
    }

    // Verbs at the first activation, compared without letter case.
    void verbsInTheWindow_data() {
        QTest::addColumn<QString>("verb");
        QTest::addColumn<bool>("admin");
        QTest::addColumn<QString>("shown");
        QTest::newRow("EXT") << "EXT" << true << "ZDP extension successfully associated.";
        QTest::newRow("ext without rights")
            << "ext" << false << "You do not have the proper privilege level.";
        QTest::newRow("install without rights")
            << "Install" << false << "You do not have the proper privilege level.";
        // Succeeds without rights and with nothing installed: it touches the user's own files
        // alone, and finding none of them is no error.
        QTest::newRow("uninstallme")
            << "uninstallme" << false << "Zendril 2.2 was successfully uninstalled.";
    }

    void verbsInTheWindow() {
        QFETCH(QString, verb);
        QFETCH(bool, admin);
        QFETCH(QString, shown);
        ElevationTestHook::SetAdmin(admin);
        MessageDialogTestHook::SetDefaultAnswer(result::OK);
        TZendril2MainForm w;
        w.SetCommandLine({verb});
        w.FormActivate();
        MessageDialogTestHook::SetDefaultAnswer(std::nullopt);
        // Exactly one dialog: the verb must not be reported once by the installer and again by the
        // window.
        QCOMPARE(MessageDialogTestHook::Shown().size(), size_t(1));
        QCOMPARE(MessageDialogTestHook::Shown().back().text, shown);
    }

    void uninstallmnWithoutRightsAsksOnce() {
        ElevationTestHook::SetAdmin(false);
        TZendril2MainForm w;
        w.SetCommandLine({"uninstallmn"});
        w.FormActivate();
        // This copy waits for the elevated one, so it names itself.
        QCOMPARE(ElevationTestHook::Requests().size(), size_t(1));
        const QStringList asked = ElevationTestHook::Requests()[0];
        // The menu's verb is turned into plain "uninstall" for the elevated copy.
        QCOMPARE(asked.mid(0, 3),
                 QStringList({QCoreApplication::applicationFilePath(), "uninstall",
                              QString::number(QCoreApplication::applicationPid())}));
        QVERIFY(MessageDialogTestHook::Shown().empty());
    }

    // --- the program itself, without a display -----------------------------

    // Run by root, the all-users verbs do their work; run by a plain user,
    // they are refused with the privilege message and exit 1, writing nothing.
    void verbsFromATerminal_data() {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<bool>("allUsers");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("message");
        QTest::newRow("install") << QStringList{"INSTALL"} << true << 0
                                 << "Zendril 2.2 was successfully installed.";
        QTest::newRow("ext") << QStringList{"Ext"} << true << 0
                             << "ZDP extension successfully associated.";
        QTest::newRow("uninstallme") << QStringList{"uninstallme"} << false << 0
                                     << "Zendril 2.2 was successfully uninstalled.";
        QTest::newRow("uninstall") << QStringList{"uninstall"} << true << 0
                                   << "Zendril 2.2 was successfully uninstalled.";
        // The allUsers column is false here although "ext" is an all-users verb. That keeps the
        // expectation from being replaced for a plain user, so the message about the process id is
        // demanded whoever runs the test.
        QTest::newRow("not a process id")
            << QStringList{"ext", "12ab"} << false << 1 << "\"12ab\" is not a process id";
    }

    void verbsFromATerminal() {
        QFETCH(QStringList, arguments);
        QFETCH(bool, allUsers);
        QFETCH(int, exitCode);
        QFETCH(QString, message);
        // The same rows serve root and a plain user. For the latter the all-users rows get the
        // refusal as expected message and 1 as exit code, replacing the values from the table.
        const bool refused = allUsers && geteuid() != 0;
        if (refused) {
            exitCode = 1;
            message = kNoPrivilege;
        }
        QString output;
        QCOMPARE(Run(ZENDRIL_PROGRAM_PATH, arguments, ProgramEnvironment(), &output), exitCode);
        QVERIFY2(output.contains(message), qPrintable(output));
        if (refused)
            QVERIFY(!QFileInfo::exists(root_));
        // The letter case is that of the row, which identifies it among the others. When the verb
        // really ran, the program must have installed a copy of itself, and the association must
        // lead to this copy and not to the file that was started.
        if (arguments[0] == "INSTALL" && !refused) {
            QCOMPARE(Read(P()), Read(ZENDRIL_PROGRAM_PATH));
            ValidateEntries(SystemShare() + "/applications");
            RecordingReporter reporter;
            QCOMPARE(Installer(reporter, program_).AllUsersInstallState(), 2);
            // The association went to the installed copy.
            const auto words = SplitExecLine(Entry(MergeEntryPath(), "Exec"));
            QCOMPARE(ExpandExecLine(*words, "x").value(0), P());
        }
    }

    // As a plain user: the all-users verbs are refused with the privilege
    // message and exit 1, touching nothing; the user's own verb works.
    void verbsAsAPlainUser_data() {
        QTest::addColumn<QString>("verb");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("message");
        for (const char* verb : {"install", "uninstall", "ext"})
            QTest::newRow(verb) << verb << 1 << kNoPrivilege;
        QTest::newRow("uninstallme")
            << "uninstallme" << 0 << "Zendril 2.2 was successfully uninstalled.";
    }

    void verbsAsAPlainUser() {
        QFETCH(QString, verb);
        QFETCH(int, exitCode);
        QFETCH(QString, message);
        QStringList command = {ZENDRIL_PROGRAM_PATH, verb};
        QString program = ZENDRIL_PROGRAM_PATH;
        // Run by root, the test has to give up its rights to play the plain user, which setpriv
        // does for the started program. Run by a plain user it starts the program directly, and
        // the first word of the command is dropped because program already holds it.
        if (geteuid() == 0) {
            if (QStandardPaths::findExecutable("setpriv").isEmpty())
                QSKIP("setpriv is not installed");
            // The temporary root stays root's; the user's folders are the
            // user's own.
            QVERIFY(QDir().mkpath(data_ + "/applications") && QDir().mkpath(config_) &&
                    QDir().mkpath(desktop_));
            for (const QString& path : {temp_.path(), temp_.filePath("home"), data_,
                                        data_ + "/applications", config_, desktop_}) {
                // The temporary folder is closed to other users, so it and the folders below it
                // are opened for reading and passing through. Only the folders under home change
                // their owner.
                chmod(QFile::encodeName(path).constData(), 0755);
                if (path != temp_.path())
                    QVERIFY(chown(QFile::encodeName(path).constData(), 65534, 65534) == 0);
            }
            program = "setpriv";
            // Ends the options of setpriv, so that nothing after it is taken for one of them.
            command.prepend("--");
            command = QStringList{"--reuid=65534", "--regid=65534", "--clear-groups"} + command;
        } else {
            command.removeFirst();
        }
        QProcessEnvironment env = ProgramEnvironment();
        env.insert("HOME", temp_.filePath("home"));
        QString output;
        QCOMPARE(Run(program, command, env, &output), exitCode);
        QVERIFY2(output.contains(message), qPrintable(output));
        // The temporary folder still belongs to root in the setpriv case, and the refusal must
        // come before any attempt to write, so the system root must not exist.
        QVERIFY(!QFileInfo::exists(root_));
        chmod(QFile::encodeName(temp_.path()).constData(), 0700);
    }

    // "ext <pid> <token>": the outcome reaches the window that asked, which
    // answers before the copy ends; a plain user's copy hands back its refusal.
    void outcomeReachesTheRequestingWindow() {
        const bool root = geteuid() == 0;
        HandBackListener listener;
        QVERIFY(listener.Listening());
        // The spy is set up before the copy starts, so its message cannot arrive unseen.
        QSignalSpy received(&listener, &HandBackListener::outcomeReceived);
        QProcess copy;
        copy.setProcessEnvironment(ProgramEnvironment());
        copy.start(ZENDRIL_PROGRAM_PATH, {"ext", QString::number(listener.Address().processId),
                                          QString::fromLatin1(listener.Address().token)});
        QVERIFY(received.wait(30000));
        const VerbOutcome expected = root
                                         ? VerbOutcome{DialogType::Information, {msg::Associated}}
                                         : VerbOutcome{DialogType::Error, {msg::NoPrivilege}};
        QCOMPARE(received.at(0).at(0).value<VerbOutcome>(), expected);
        // Having handed over its outcome, the copy waits for the answer. It may end only after
        // Answer has been called, and its exit code tells success or refusal even though the
        // window has shown the message.
        QCOMPARE(copy.state(), QProcess::Running);
        listener.Answer(HandBackAnswer::Ok);
        QVERIFY(copy.waitForFinished(30000));
        QCOMPARE(copy.exitCode(), root ? 0 : 1);
    }

    // The copy tells nobody but the user who asked: a listener of another
    // user (here root, for a request of the plain user) hears nothing, and
    // the copy reports on its own standard error instead.
    // Run by a plain user, "another user" is root, and what the copy reports
    // is its refusal.
    void handBackOnlyToTheRequestingUser_data() {
        const bool root = geteuid() == 0;
        QTest::addColumn<QString>("requestingUser");
        QTest::addColumn<bool>("told");
        // The number must differ from the user who runs the test: the plain user's id for root,
        // and 0 for anyone else.
        QTest::newRow("another user listens") << QString::number(root ? kPlainUser : 0) << false;
        QTest::newRow("the user who asked") << QString::number(geteuid()) << true;
    }

    void handBackOnlyToTheRequestingUser() {
        const bool root = geteuid() == 0;
        QFETCH(QString, requestingUser);
        QFETCH(bool, told);
        HandBackListener listener;
        QSignalSpy received(&listener, &HandBackListener::outcomeReceived);
        QSignalSpy closed(&listener, &HandBackListener::peerClosed);
        QProcessEnvironment env = ProgramEnvironment();
        // The copy takes the user who asked from this variable, as pkexec sets it, and compares
        // the owner of the listener with it.
        env.insert("PKEXEC_UID", requestingUser);
        QProcess copy;
        copy.setProcessEnvironment(env);
        copy.start(ZENDRIL_PROGRAM_PATH, {"ext", QString::number(listener.Address().processId),
                                          QString::fromLatin1(listener.Address().token)});
        // In the other case there is no one to answer: the copy finds a foreign listener, says
        // nothing to it and ends by itself.
        if (told) {
            QVERIFY(received.wait(30000));
            listener.Answer(HandBackAnswer::Ok);
        }
        QVERIFY(copy.waitForFinished(30000));
        QCOMPARE(copy.exitCode(), root ? 0 : 1);
        // The closing may have been noticed already while the spy above was waiting, and then no
        // further signal would come, so the count is looked at before waiting.
        QVERIFY(closed.count() > 0 || closed.wait(30000));
        QCOMPARE(received.count(), told ? 1 : 0);
        // The message appears in just one place. If the listener was told, the copy's own error
        // output must not have it; if not, that is where it must be.
        QCOMPARE(QString::fromUtf8(copy.readAllStandardError())
                     .contains(root ? "ZDP extension successfully associated." : kNoPrivilege),
                 !told);
    }

    // Whoever holds a name first cannot keep the window from its result: the
    // name carries 128 random bits, so it cannot be taken before the window
    // listens, and each request listens on a name of its own.
    void takenNameNeverBlocks() {
        const qint64 pid = QCoreApplication::applicationPid();
        QLocalServer squatter;
        squatter.setSocketOptions(QLocalServer::AbstractNamespaceOption);
        // Occupies a name made from the process id alone, which another program could work out in
        // advance. The listeners must come up regardless, because theirs contain a token as well.
        QVERIFY(squatter.listen(QString("ravok-zendril-%1").arg(pid)));
        HandBackListener first, second;
        QVERIFY(first.Listening() && second.Listening());
        QCOMPARE(first.Address().processId, pid);
        QVERIFY(first.Address().token != second.Address().token);
        QVERIFY(ParseRequester(QString::number(pid), first.Address().token));
        QSignalSpy received(&second, &HandBackListener::outcomeReceived);
        // Plays the elevated copy by hand. It addresses the second listener, which shows that two
        // requests of one process can be told apart by their tokens.
        QLocalSocket copy;
        copy.setSocketOptions(QLocalSocket::AbstractNamespaceOption);
        copy.connectToServer(HandBackName(second.Address()));
        QVERIFY(copy.waitForConnected(5000));
        copy.write("2 42\n");
        QVERIFY(received.wait(30000));
        const VerbOutcome expected{DialogType::Information, {msg::Associated}};
        QCOMPARE(received.at(0).at(0).value<VerbOutcome>(), expected);
    }

    void answerWireFormat_data() {
        QTest::addColumn<QByteArray>("line");
        QTest::addColumn<int>("answer");  // -1: none
        QTest::newRow("ok") << QByteArray("ok\n") << int(HandBackAnswer::Ok);
        QTest::newRow("roll back") << QByteArray("rollback\n") << int(HandBackAnswer::RollBack);
        QTest::newRow("other") << QByteArray("yes\n") << -1;
        QTest::newRow("long") << QByteArray(100, 'o') << -1;
        QTest::newRow("empty") << QByteArray() << -1;
    }

    void answerWireFormat() {
        QFETCH(QByteArray, line);
        QFETCH(int, answer);
        const std::optional<HandBackAnswer> parsed = ParseAnswer(line);
        // An unreadable line becomes -1, a value no row uses for a real answer, so both cases fit
        // one comparison.
        QCOMPARE(parsed ? int(*parsed) : -1, answer);
        if (parsed)
            QCOMPARE(FormatAnswer(*parsed), line);
    }

    // The window shows what the elevated copy reported, once per request; a
    // peer sending something else is dropped unread.
    void windowShowsTheHandBack() {
        MessageDialogTestHook::SetDefaultAnswer(result::OK);
        ElevateThroughStandIn();
        StandInPolkit polkit(PolkitPath(), RootEnvironment());
        QVERIFY(polkit.Listening());
        polkit.mode = StandInPolkit::Mode::Script;
        // The first line has a path where a number belongs and is dropped, the second reports that
        // the association failed, and the third would report success. Only the second may show,
        // because the first is malformed and the third comes after the request has had its
        // outcome.
        polkit.script = {"2 /etc/shadow\n", "1 43\n", "2 42\n"};
        TZendril2MainForm w;
        auto* room = w.findChild<InstallRoom*>("InstallRoom");
        QSignalSpy ended(room, &InstallRoom::elevatedRunFinished);
        w.Form().MExtBtn->click();
        QVERIFY(ended.wait(60000));
        QCOMPARE(MessageDialogTestHook::Shown().size(), size_t(1));
        QCOMPARE(MessageDialogTestHook::Shown().back().text,
                 QString("ZDP extension association failed."));
        QCOMPARE(MessageDialogTestHook::Shown().back().type, DialogType::Error);
        // A single "ok" went back, to the connection whose message was shown; the other two
        // connections were closed without an answer.
        QCOMPARE(polkit.answers, QByteArrayList{"ok\n"});
    }

    // A declined prompt: nothing happens, nothing is said, the window goes on.
    void declinedElevationShowsNothing() {
        ElevateThroughStandIn();
        StandInPolkit polkit(PolkitPath(), RootEnvironment());
        polkit.mode = StandInPolkit::Mode::Decline;
        TZendril2MainForm w;
        auto* room = w.findChild<InstallRoom*>("InstallRoom");
        QSignalSpy ended(room, &InstallRoom::elevatedRunFinished);
        w.Form().MInsBtn->click();
        QVERIFY(ended.wait(60000));
        QCOMPARE(polkit.served, 1);
        QVERIFY(MessageDialogTestHook::Shown().empty());
        QVERIFY(!QFileInfo::exists(root_));
        QVERIFY(w.Form().MInsBtn->isEnabled());
    }

    // A standard user's window with the stand-in for pkexec: the elevated copy
    // (root, root's home, no display) does the all-users half, the window the
    // user's own half in the user's own folders, and shows the result.
    void elevatedAsAStandardUser_data() {
        QTest::addColumn<QString>("steps");
        QTest::addColumn<QString>("answer");  // to the roll-back question
        QTest::addColumn<bool>("blocked");    // the all-users menu folder cannot be made
        QTest::addColumn<bool>("declined");
        QTest::addColumn<QStringList>("output");
        QTest::addColumn<bool>("installed");  // P is there, and the Send To entry points at it
        QTest::addColumn<bool>("mineLeft");   // the user's own menu entries are still there
        const QString ok = "dialog: Zendril 2.2 was successfully installed.";
        const QString removed = "dialog: Zendril 2.2 was successfully uninstalled.";
        const QString rollBack =
            "dialog: Zendril 2.2 installation was unsuccessful.|Roll back changes?";
        // "Uninstall (only for me)" stays enabled after an all-users install.
        const QString allUsers = "buttons: 01111", nothing = "buttons: 10101";
        QTest::newRow("install") << "install"
                                 << "" << false << false << QStringList{ok, allUsers} << true
                                 << false;
        QTest::newRow("install replaces mine")
            << "mine,install"
            << "" << false << false << QStringList{ok, ok, allUsers} << true << false;
        QTest::newRow("uninstall")
            << "install,uninstall"
            << "" << false << false << QStringList{ok, removed, nothing} << false << false;
        QTest::newRow("menu entry")
            << "install,menu"
            << "" << false << false << QStringList{ok, removed, nothing} << false << false;
        // This verb runs outside the window, which does not look at the files again. The buttons
        // therefore still read "01111" although the program is gone by then.
        QTest::newRow("menu entry without a display")
            << "install,terminal"
            << "" << false << false << QStringList{ok, allUsers, "exit: 0"} << false << false;
        // After Yes the all-users part is gone, hence "10". The user's menu entries are left but
        // the Send To entry went with the roll-back, so the user's state is partial and both of
        // its buttons are on.
        QTest::newRow("roll back") << "mine,install"
                                   << "yes" << true << false
                                   << QStringList{ok, rollBack, "buttons: 10111"} << false << true;
        // After No the copied program stays, so the all-users state is partial with both buttons
        // on. The user's own installation is still complete, which turns its install button off
        // and gives "11011".
        QTest::newRow("keep") << "mine,install"
                              << "no" << true << false
                              << QStringList{ok, rollBack, "buttons: 11011"} << true << true;
        QTest::newRow("declined") << "install"
                                  << "" << false << true << QStringList{nothing} << false << false;
        QTest::newRow("menu entry declined")
            << "menu"
            << "" << false << true << QStringList{nothing} << false << false;
    }

    void elevatedAsAStandardUser() {
        QFETCH(QString, steps);
        QFETCH(QString, answer);
        QFETCH(bool, blocked);
        QFETCH(bool, declined);
        QFETCH(QStringList, output);
        QFETCH(bool, installed);
        QFETCH(bool, mineLeft);
        if (geteuid() != 0)
            QSKIP("the stand-in runs the verbs as root");
        if (QStandardPaths::findExecutable("setpriv").isEmpty())
            QSKIP("setpriv is not installed");
        QVERIFY(QDir().mkpath(UserHome()) && QDir().mkpath(RootHome()));
        // The user's home must be writable for the window's process, which runs under the plain
        // user's id. Root's home stays with root.
        QVERIFY(chown(QFile::encodeName(UserHome()).constData(), kPlainUser, kPlainUser) == 0);
        // The plain user has to pass through this folder to reach its home and the socket. The
        // guard below closes it again even when a check fails and leaves the function early.
        chmod(QFile::encodeName(temp_.path()).constData(), 0755);
        auto restore =
            qScopeGuard([this] { chmod(QFile::encodeName(temp_.path()).constData(), 0700); });
        if (blocked)
            Write(SystemShare() + "/applications", "in the way");

        StandInPolkit polkit(PolkitPath(), RootEnvironment());
        QVERIFY(polkit.Listening());
        polkit.mode = declined ? StandInPolkit::Mode::Decline : StandInPolkit::Mode::Run;
        // Starts empty, so no XDG_* variable is set and the window works out the user's folders
        // from HOME. That is why the files are looked for under .local/share and Desktop further
        // down.
        QProcessEnvironment env;
        env.insert("PATH", qEnvironmentVariable("PATH"));
        env.insert("HOME", UserHome());
        env.insert("ZENDRIL_SYSTEM_ROOT", root_);
        env.insert("QT_QPA_PLATFORM", "offscreen");
        env.insert("ZENDRIL_TEST", "1");
        env.insert("ZENDRIL_TEST_POLKIT", PolkitPath());
        env.insert("ZENDRIL_TEST_ANSWER", answer);
        PassSanitizerOptions(env);
        QProcess window;
        window.setProcessEnvironment(env);
        QSignalSpy finished(&window, &QProcess::finished);
        window.start("setpriv", {"--reuid=65534", "--regid=65534", "--clear-groups", "--",
                                 QCoreApplication::applicationFilePath(), kWindowFlag, steps});
        QVERIFY(finished.wait(240000));
        const QString errors = QString::fromUtf8(window.readAllStandardError());
        QCOMPARE(window.exitCode(), 0);
        QCOMPARE(QString::fromUtf8(window.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts),
                 output);
        // pkexec tells the copy who asked.
        for (uid_t user : polkit.askedBy) QCOMPARE(user, uid_t(kPlainUser));
        QVERIFY2(!polkit.rootErrors.contains("ERROR"), qPrintable(polkit.rootErrors));
        // Without a display there is no dialog to be listed, so the message has to be on the error
        // output instead.
        if (steps.endsWith("terminal"))
            QVERIFY2(errors.contains("Zendril 2.2 was successfully uninstalled."),
                     qPrintable(errors));

        QCOMPARE(QFileInfo::exists(P()), installed);
        if (installed)
            QCOMPARE(Read(P()), Read(ZENDRIL_PROGRAM_PATH));
        // One Send To entry, the user's own, pointing at P.
        const QString applications = UserHome() + "/.local/share/applications/";
        const QString sendTo = applications + kSendToEntry;
        QCOMPARE(QFileInfo::exists(sendTo), installed);
        if (installed) {
            const auto words = SplitExecLine(Entry(sendTo, "Exec"));
            QVERIFY(words);
            QCOMPARE(ExpandExecLine(*words, "f"), QStringList({P(), "f"}));
            struct stat info;
            QVERIFY(stat(QFile::encodeName(sendTo).constData(), &info) == 0);
            // The elevated copy runs as root, so an entry written by it would belong to root. The
            // owner shows that the window wrote this half itself.
            QCOMPARE(info.st_uid, uid_t(kPlainUser));
        }
        QCOMPARE(QFileInfo::exists(applications + "ravok-zendril/" + kProgramEntry), mineLeft);
        QCOMPARE(QFileInfo::exists(UserHome() + "/Desktop/" + kDesktopEntry), mineLeft);
        // Nothing lands in root's home.
        QVERIFY(QDir(RootHome()).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot));
    }

    // A copy with a built-in translation writes the part-type names and the
    // menu caption in its language also without a display, as under pkexec.
    void translatedCopyWithoutDisplay() {
        // The message texts sit where the walk of the window puts them.
        {
            TZendril2MainForm w;
            auto* translation = w.findChild<TranslationRoom*>("TranslationRoom");
            QVERIFY(translation);
            // The entries do not include the header lines, so the two together must give the
            // number of lines in a translation text. The message index below subtracts the header
            // for the same reason.
            QCOMPARE(translation->Entries().size() + kTranslationHeaderLines,
                     kTranslationLineCount);
            QCOMPARE(translation->Entries()[kFirstMessageLine - kTranslationHeaderLines].name,
                     QString("msg.0"));
        }
        std::vector<std::string> lines = {"Deutsch", "", "0", "Übersetzt von jemandem"};
        // Each remaining line gets a filler, since the text must have its full number of lines;
        // the messages this test looks at are replaced afterwards.
        for (size_t i = lines.size(); i < kTranslationLineCount; ++i)
            lines.push_back("Zeile " + std::to_string(i));
        // Returns a reference into the list, so that assigning to the result changes the line.
        // Message ids count from the first message line.
        auto message = [&](MessageId id) -> std::string& {
            return lines[kFirstMessageLine + static_cast<int>(id)];
        };
        // The ampersand marks a letter in the window. In the merge entry the name must appear
        // without it, as checked at the end.
        message(msg::MergeVerb) = "&Zusammenfügen";
        for (int i = 0; i < 9; ++i)
            message(msg::FirstPartType + i) = "Teildatei " + std::to_string(i + 1);
        message(msg::Associated) = "ZDP-Endung verknüpft.";
        message(msg::NoPrivilege) = "Keine ausreichenden Rechte.";
        const QByteArray image = Read(ZENDRIL_PROGRAM_PATH);
        const std::string text = EncodeTranslationText(lines);
        TranslationTrailer trailer;
        // The copy is the program, the encoded text and the trailer, one after the other. The text
        // thus begins where the program ends, so the offset equals the size of the program file.
        trailer.offset = uint32_t(image.size());
        trailer.signature = TranslationTrailer::kSignature;
        uint8_t bytes[TranslationTrailer::kSize];
        trailer.ToBytes(bytes);
        const QString copy = temp_.filePath("prog/zendril-de");
        Write(copy, image + QByteArray::fromStdString(text) +
                        QByteArray(reinterpret_cast<const char*>(bytes), sizeof bytes));
        // A newly written file is not executable, and the copy has to be both readable and
        // executable to run and to find its text.
        QVERIFY(QFile::setPermissions(copy, QFile::ReadOwner | QFile::ExeOwner));

        QString output;
        if (geteuid() != 0) {
            // A plain user's copy refuses, in its language.
            QCOMPARE(Run(copy, {"ext"}, ProgramEnvironment(), &output), 1);
            QVERIFY2(output.contains("Keine ausreichenden Rechte."), qPrintable(output));
            QVERIFY(!QFileInfo::exists(root_));
            return;
        }
        QCOMPARE(Run(copy, {"ext"}, ProgramEnvironment(), &output), 0);
        QVERIFY2(output.contains("ZDP-Endung verknüpft."), qPrintable(output));
        const QString package = QString::fromUtf8(Read(MimePackagePath()));
        // The fifth type was filled in with i = 4, which gives "Teildatei 5". The next check makes
        // sure that no English name was left among the others.
        QVERIFY2(package.contains("<comment>Teildatei 5</comment>"), qPrintable(package));
        QVERIFY(!package.contains("Part File"));
        QVERIFY(Read(MergeEntryPath()).contains("[Desktop Action merge]\nName=Zusammenfügen\n"));
    }

    // With a display, a second argument that is not a process id is an
    // unexpected error: after the verb, the error report.
    void badProcessIdGoesToTheReport_data() {
        QTest::addColumn<QString>("verb");
        QTest::addColumn<bool>("admin");
        QTest::addColumn<QString>("shown");
        QTest::newRow("ext") << "ext" << true << "ZDP extension successfully associated.";
        QTest::newRow("install without rights")
            << "install" << false << "You do not have the proper privilege level.";
    }

    void badProcessIdGoesToTheReport() {
        QFETCH(QString, verb);
        QFETCH(bool, admin);
        QFETCH(QString, shown);
        ElevationTestHook::SetAdmin(admin);
        MessageDialogTestHook::SetDefaultAnswer(result::No);
        // Neither init nor cleanup deals with this hook, so it is started here, and the guard
        // stops it on each way out of the function.
        ProgramEndTestHook::Start();
        auto stop = qScopeGuard([] { ProgramEndTestHook::Stop(); });
        TZendril2MainForm w;
        w.SetCommandLine({verb, "notanumber"});
        // Through the event loop, as at start-up.
        QTimer::singleShot(0, &w, &TZendril2MainForm::FormActivate);
        QTRY_COMPARE(ProgramEndTestHook::Requests(), 1);
        const auto& dialogs = MessageDialogTestHook::Shown();
        // The verb does its work or is refused first, with its own message, and the complaint
        // about the process id follows as a second dialog in the form of the error report.
        QCOMPARE(dialogs.size(), size_t(2));
        QCOMPARE(dialogs[0].text, shown);
        QVERIFY2(
            dialogs[1].text.startsWith("Unexpected error:\r\"notanumber\" is not a process id"),
            qPrintable(dialogs[1].text));
        QCOMPARE(dialogs[1].buttons, buttons::YesNo);
    }
};

int main(int argc, char** argv) {
    // Comes before the application object is made, because the helper creates a QCoreApplication
    // of its own and a process may have only one.
    if (argc >= 2 && std::strcmp(argv[1], kStandInFlag) == 0)
        return StandInElevationHelper(argc, argv);
    zendril::Application app(argc, argv);
    // The window run does need the full application, so it is checked after that. With any other
    // arguments the tests run and Qt Test reads the command line itself.
    if (argc == 3 && std::strcmp(argv[1], kWindowFlag) == 0)
        return RunWindowAsUser(QString::fromLocal8Bit(argv[2]));
    TestInstall test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_install.moc"
