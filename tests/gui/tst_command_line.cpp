// The window program asked for its version or help from a terminal: it
// answers on standard output and ends, with no display and no window.
#include <sys/resource.h>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <QTest>

class CommandLineTest : public QObject {
    Q_OBJECT

    struct Answer {
        int exitCode = -1;
        QString out;
        QString err;
    };

    static Answer Run(const QStringList& arguments, const QString& home = {}) {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        if (!home.isEmpty()) {
            environment.insert(QStringLiteral("HOME"), home);
            for (const char* name : {"XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_DESKTOP_DIR"})
                environment.remove(QLatin1String(name));
        }
        // No display at all: a window could not open, so any attempt fails.
        environment.remove(QStringLiteral("DISPLAY"));
        environment.remove(QStringLiteral("WAYLAND_DISPLAY"));
        environment.remove(QStringLiteral("QT_QPA_PLATFORM"));
        QProcess process;
        process.setProcessEnvironment(environment);
        process.start(QStringLiteral(ZENDRIL_PROGRAM_PATH), arguments);
        Answer answer;
        if (!process.waitForFinished(60000)) {
            process.kill();
            process.waitForFinished();
            return answer;
        }
        if (process.exitStatus() == QProcess::NormalExit)
            answer.exitCode = process.exitCode();
        answer.out = QString::fromUtf8(process.readAllStandardOutput());
        answer.err = QString::fromUtf8(process.readAllStandardError());
        return answer;
    }

  private slots:
    void version_data() {
        QTest::addColumn<QString>("flag");
        QTest::newRow("long") << "--version";
        QTest::newRow("short") << "-V";
    }
    void version() {
        QFETCH(QString, flag);
        const Answer answer = Run({flag});
        QCOMPARE(answer.exitCode, 0);
        QCOMPARE(answer.out, QStringLiteral("zendril 2.2\n"));
        QCOMPARE(answer.err, QString());
    }

    void helpNamesTheFlagsAndTheFile() {
        const Answer answer = Run({QStringLiteral("--help")});
        QCOMPARE(answer.exitCode, 0);
        QVERIFY(answer.out.startsWith(QStringLiteral("Usage: zendril [FILE]\n")));
        QVERIFY(answer.out.contains(QStringLiteral("--version")));
        QVERIFY(answer.out.contains(QStringLiteral("zendril-cli")));
        QCOMPARE(answer.err, QString());
    }

    // Without a display a second argument that is not a process id is said
    // on standard error after the verb, and the exit code is 1.
    void verbWithABadProcessId_data() {
        QTest::addColumn<QString>("processId");
        QTest::newRow("word") << "notanumber";
        QTest::newRow("sign") << "+12";
        QTest::newRow("zero") << "0";
    }
    void verbWithABadProcessId() {
        QFETCH(QString, processId);
        QTemporaryDir home;
        QVERIFY(home.isValid());
        const Answer answer = Run({QStringLiteral("uninstallme"), processId}, home.path());
        QCOMPARE(answer.exitCode, 1);
        QVERIFY2(answer.err.contains(QStringLiteral("Zendril 2.2 was successfully uninstalled.")),
                 qPrintable(answer.err));
        QVERIFY2(answer.err.contains(QStringLiteral("\"%1\" is not a process id").arg(processId)),
                 qPrintable(answer.err));
    }

    void versionToAFullDeviceIsAnError() {
        QProcess process;
        process.setStandardOutputFile(QStringLiteral("/dev/full"));
        process.start(QStringLiteral(ZENDRIL_PROGRAM_PATH), {QStringLiteral("--version")});
        QVERIFY(process.waitForFinished(60000));
        QCOMPARE(process.exitStatus(), QProcess::NormalExit);
        QCOMPARE(process.exitCode(), 1);
    }

    // Past a file-size limit (ulimit -f) a write fails like one to a full
    // disk instead of the limit's signal killing the program mid-write.
    void versionPastAFileSizeLimitIsAnError() {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        QProcess process;
        process.setStandardOutputFile(dir.filePath(QStringLiteral("out")));
        process.setChildProcessModifier([] {
            rlimit limit{};
            ::getrlimit(RLIMIT_FSIZE, &limit);
            limit.rlim_cur = 0;
            ::setrlimit(RLIMIT_FSIZE, &limit);
        });
        process.start(QStringLiteral(ZENDRIL_PROGRAM_PATH), {QStringLiteral("--version")});
        QVERIFY(process.waitForFinished(60000));
        QCOMPARE(process.exitStatus(), QProcess::NormalExit);
        QCOMPARE(process.exitCode(), 1);
        QCOMPARE(QFileInfo(dir.filePath(QStringLiteral("out"))).size(), qint64(0));
    }
};

QTEST_GUILESS_MAIN(CommandLineTest)
#include "tst_command_line.moc"
