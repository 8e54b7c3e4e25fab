// Installing, removing and associating in a temporary root: the files the
// installer writes, checked with the freedesktop tools; the install states
// and the buttons that follow them; the verbs run by the program itself
// without a display, as root and as a plain user; the hand-back socket.
#include <sys/stat.h>
#include <unistd.h>
#include <QAccessible>
#include <QDate>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QLocalSocket>
#include <QProcess>
#include <QPushButton>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include "app/main_window.h"
#include "core/text/messages.h"
#include "install/association.h"
#include "install/desktop_text.h"
#include "install/elevation.h"
#include "install/install_room.h"
#include "install/installer.h"
#include "install/shell_folders.h"
#include "install/shell_items.h"
#include "ui/dialogs.h"

using namespace zendril;
using namespace install_names;

Q_DECLARE_METATYPE(zendril::VerbOutcome)

namespace {

class RecordingReporter : public InstallReporter {
  public:
    int Report(const std::vector<int>& messages, DialogType type, int buttonSet,
               const QString& detail) override {
        shown.push_back({messages, type, buttonSet, detail});
        return (buttonSet & buttons::Yes) ? answer : result::OK;
    }
    struct Shown {
        std::vector<int> messages;
        DialogType type;
        int buttons;
        QString detail;
    };
    std::vector<Shown> shown;
    int answer = result::No;
};

QByteArray Read(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void Write(const QString& path, const QByteArray& data) {
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(data) != data.size())
        qFatal("cannot write %s", qPrintable(path));
}

// Runs a tool; its exit code, with its output in output.
int Run(const QString& program, const QStringList& arguments,
        const QProcessEnvironment& environment, QString* output = nullptr) {
    QProcess process;
    process.setProcessEnvironment(environment);
    process.start(program, arguments);
    if (!process.waitForFinished(120000))
        return -1;
    if (output)
        *output =
            QString::fromUtf8(process.readAllStandardOutput() + process.readAllStandardError())
                .trimmed();
    return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
}

QString Entry(const QString& path, const char* key) {
    const KeyFileGroups groups = ParseKeyFile(QString::fromUtf8(Read(path)));
    for (const auto& [group, values] : groups)
        if (const auto it = values.find(QLatin1String(key)); it != values.end())
            return it->second;
    return {};
}

}  // namespace

class TestInstall : public QObject {
    Q_OBJECT

  private:
    QTemporaryDir temp_;
    QString root_, data_, config_, desktop_;
    // The program that "runs": a small file in a folder whose name needs
    // quoting in every way an Exec line knows.
    QString program_;

    QString SystemShare() const { return root_ + "/usr/local/share"; }
    QString P() const { return root_ + "/opt/ravok/Zendril/zendril"; }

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
        qunsetenv("ZENDRIL_SITE");
        qRegisterMetaType<VerbOutcome>();
    }

    void init() {
        for (const QString& folder : {root_, temp_.filePath("home"), temp_.filePath("prog")})
            QDir(folder).removeRecursively();
        program_ = temp_.filePath("prog/it's \"50%\" $HOME `x` a\\b/zendril");
        Write(program_, "#!/bin/sh\n# stands for the program\n");
        MessageDialogTestHook::Clear();
        ElevationTestHook::SetAdmin(true);
        ElevationTestHook::Start();
    }

    void cleanup() {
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
        QTest::newRow("percent") << "/tmp/100%f %%u/zendril";
        QTest::newRow("dollar and backquote") << "/tmp/$HOME/`rm -rf x`/$(id)/zendril";
        QTest::newRow("backslashes") << "/tmp/a\\b\\\\c\\\"d\\/zendril";
        QTest::newRow("shell characters") << "/tmp/a;b|c&d>e<f*g?h#i~j=k/zendril";
        QTest::newRow("leading blank") << " /tmp/x";
        QTest::newRow("unicode") << QString::fromUtf8("/tmp/Ordner ü €/zendril");
    }

    // Whatever the path holds, a launcher runs exactly that program with the
    // file, and the validator accepts the entry.
    void execLineRoundTrips() {
        QFETCH(QString, path);
        const std::optional<QString> exec = ExecLine(path, {"uninstall"}, "%f");
        QVERIFY(exec);
        const auto words = SplitExecLine(*exec);
        QVERIFY2(words, qPrintable(*exec));
        QCOMPARE(ExpandExecLine(*words, "/data/x.ZDP3"),
                 QStringList({path, "uninstall", "/data/x.ZDP3"}));

        const QString entry = temp_.filePath("home/round.desktop");
        DesktopEntry e;
        e.name = path;
        e.exec = *exec;
        Write(entry, DesktopEntryText(e).toUtf8());
        ValidateEntries(temp_.filePath("home"));
        QCOMPARE(UnescapeKeyFileValue(Entry(entry, "Name")), path);
    }

    void execLineRefusesControlCharacters_data() {
        QTest::addColumn<QString>("path");
        QTest::newRow("newline") << "/tmp/a\nrm -rf ~/zendril";
        QTest::newRow("carriage return") << "/tmp/a\rb";
        QTest::newRow("tab") << "/tmp/a\tb";
        QTest::newRow("escape") << "/tmp/a\x1b[2Jb";
    }

    void execLineRefusesControlCharacters() {
        QFETCH(QString, path);
        QVERIFY(!QuoteExecArgument(path));
        QVERIFY(!ExecLine("/bin/zendril", {path}));
        // Installing from such a folder writes nothing and says why.
        RecordingReporter reporter;
        Installer installer(reporter, path);
        QVERIFY(!installer.InstallForCurrentUser());
        QCOMPARE(reporter.shown.size(), size_t(1));
        QCOMPARE(reporter.shown[0].messages, std::vector<int>{msg::InstallFailed});
        QVERIFY(reporter.shown[0].detail.contains("cannot be written safely"));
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
        QTest::newRow("field code inside a word") << "/bin/zendril x%f";
        QTest::newRow("unknown escape in quotes") << "\"/bin/\\\\q\"";
        QTest::newRow("bare dollar in quotes") << "\"/bin/$x\"";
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
        QTest::newRow("literal ampersand") << "Split && &Merge"
                                           << "Split & Merge";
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
        const QString before =
            "# written by someone\n[Added Associations]\ntext/plain=editor.desktop;\n\n"
            "[Default Applications]\ntext/plain=editor.desktop;\n"
            "application/x-ravok-zdp=old.desktop;\napplication/x-ravok-zdp=older.desktop;\n\n"
            "[Removed Associations]\nimage/png=viewer.desktop;\n";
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
        QVERIFY(!after.contains("older.desktop"));
        // A missing group is added; running it twice changes nothing more.
        const QString fresh = SetKeyFileValues({}, "Default Applications", {{"a/b", "c;"}});
        QCOMPARE(fresh, QString("[Default Applications]\na/b=c;\n"));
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
        QTest::newRow("before any group") << "K=w\n[G]\nK=v\n"
                                          << "v";
        QTest::newRow("missing") << "[H]\nK=v\n"
                                 << "";
        QTest::newRow("broken header") << "[G\nK=v\n"
                                       << "";
    }

    void keyFileParsing() {
        QFETCH(QString, text);
        QFETCH(QString, value);
        const KeyFileGroups groups = ParseKeyFile(text);
        const auto group = groups.find("G");
        const QString got =
            group == groups.end() || !group->second.count("K") ? QString() : group->second.at("K");
        QCOMPARE(got, value);
    }

    void keyFileValuesEscape() {
        const QString value = " lead\\back\nnew\ttab\rret";
        QCOMPARE(EscapeKeyFileValue(value), QString("\\slead\\\\back\\nnew\\ttab\\rret"));
        QCOMPARE(UnescapeKeyFileValue(EscapeKeyFileValue(value)), value);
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
        QTest::newRow("relative is invalid") << "XDG_DESKTOP_DIR=\"desk\""
                                             << "";
        QTest::newRow("unquoted") << "XDG_DESKTOP_DIR=$HOME/x"
                                  << "";
        QTest::newRow("other keys only") << "# c\nXDG_MUSIC_DIR=\"$HOME/M\""
                                         << "";
        QTest::newRow("last wins") << "XDG_DESKTOP_DIR=\"/a\"\nXDG_DESKTOP_DIR=\"/b\""
                                   << "/b";
    }

    void desktopFolderFromUserDirs() {
        QFETCH(QString, text);
        QFETCH(QString, folder);
        QCOMPARE(DesktopDirFromUserDirs(text, "/home/u"), folder);
    }

    void mountTable_data() {
        QTest::addColumn<unsigned>("minor");
        QTest::addColumn<QString>("type");
        QTest::addColumn<bool>("network");
        QTest::newRow("local") << 1u << "ext4" << false;
        QTest::newRow("nfs") << 2u << "nfs4" << true;
        QTest::newRow("sshfs") << 3u << "fuse.sshfs" << true;
        QTest::newRow("optional fields") << 4u << "cifs" << true;
        QTest::newRow("local fuse") << 5u << "fuseblk" << false;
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
        const unsigned major = minor == 1 ? 8u : 0u;
        QCOMPARE(MountTypeOfDevice(mountinfo, major, minor), type);
        QCOMPARE(IsNetworkFileSystem(type), network);
    }

    void outcomeWireFormat_data() {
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
        QVERIFY(DeleteFolderTree({}));
        QVERIFY(!DeleteFolderTree(temp_.filePath("home/missing")));
    }

    void deleteOwnItemsKeepsTheUsersFiles() {
        const QString folder = temp_.filePath("home/menu");
        Write(folder + "/ours.desktop", "x");
        Write(folder + "/mine.txt", "user");
        QDir().mkpath(folder + "/theirs.desktop");  // a folder of our name is not ours
        QVERIFY(DeleteOwnItems(folder, {"ours.desktop", "theirs.desktop", "absent.desktop"}));
        QVERIFY(!QFileInfo::exists(folder + "/ours.desktop"));
        QVERIFY(QFileInfo(folder + "/theirs.desktop").isDir());
        QCOMPARE(Read(folder + "/mine.txt"), QByteArray("user"));
        QFile::remove(folder + "/mine.txt");
        QDir().rmdir(folder + "/theirs.desktop");
        Write(folder + "/ours.desktop", "x");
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
        QVERIFY(!a.isEmpty() && !b.isEmpty() && a != b);
        struct stat info;
        QVERIFY(stat(QFile::encodeName(a).constData(), &info) == 0);
        QCOMPARE(info.st_mode & 0777, mode_t(0700));

        const QString folder = temp_.filePath("home/Zendril \"$(touch pwned)\"");
        Write(folder + "/zendril", "program");
        QCOMPARE(QProcess::execute("/bin/sh", {a, folder + "/zendril", folder}), 0);
        QVERIFY(!QFileInfo::exists(folder));
        QVERIFY(!QFileInfo::exists(a));
        QVERIFY(!QFileInfo::exists("pwned") && !QFileInfo::exists(scripts + "/pwned"));
        // A folder with something else in it stays.
        Write(folder + "/zendril", "program");
        Write(folder + "/notes.txt", "user");
        QCOMPARE(QProcess::execute("/bin/sh", {b, folder + "/zendril", folder}), 0);
        QVERIFY(!QFileInfo::exists(folder + "/zendril"));
        QCOMPARE(Read(folder + "/notes.txt"), QByteArray("user"));
    }

    // --- installations ---------------------------------------------------------

    void installForAllUsers() {
        RecordingReporter reporter;
        Installer installer(reporter, program_);
        QCOMPARE(installer.AllUsersInstallState(), 0);
        QVERIFY(installer.InstallForAllUsers());
        QVERIFY(installer.AssociateExtension(false, true));
        QCOMPARE(reporter.shown.size(), size_t(1));
        QCOMPARE(reporter.shown[0].messages, std::vector<int>{msg::Installed});
        QCOMPARE(reporter.shown[0].type, DialogType::Information);

        QCOMPARE(Read(P()), Read(program_));
        QVERIFY(QFileInfo(P()).isExecutable());
        QCOMPARE(QFileInfo(root_ + "/usr/local/bin/zendril").symLinkTarget(), P());
        QCOMPARE(installer.AllUsersInstallState(), 2);
        // The shared Send To entry counts for the current user.
        QCOMPARE(installer.PerUserInstallState(), 1);
        for (int i = 0; i < kIconCount; ++i)
            QVERIFY(QFileInfo::exists(SystemShare() + "/icons/hicolor/48x48/apps/" + IconName(i) +
                                      ".png"));

        const QString entry = SystemShare() + "/ravok/uninstall/ravok Zendril.conf";
        const QString quotedP = "\"" + P() + "\" \"uninstall\"";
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
        for (const auto& [key, value] : values)
            QCOMPARE(UnescapeKeyFileValue(Entry(entry, key)), value);

        ValidateEntries(SystemShare() + "/applications");
        ValidateEntries(data_ + "/applications");
        const QString menu = SystemShare() + "/applications/ravok-zendril/";
        QCOMPARE(Entry(menu + kUninstallEntry, "Exec"), *ExecLine(P(), {"uninstallmn"}));
        QCOMPARE(Entry(menu + kHelpEntry, "URL"), "https://ravok.example/computer.php?id=zendril");
        QCOMPARE(Entry(menu + kContactEntry, "URL"), "mailto:zendril@ravok.example");
        QCOMPARE(Entry(menu + kContactEntry, "Type"), "Link");
        const auto sendTo = SplitExecLine(Entry(data_ + "/applications/" + kSendToEntry, "Exec"));
        QVERIFY(sendTo);
        QCOMPARE(ExpandExecLine(*sendTo, "/d/f.iso"), QStringList({P(), "/d/f.iso"}));
    }

    // The part files are known by the MIME database and open with the merge
    // entry, as the desktop's own tools see it.
    void associationSeenByTheDesktopTools() {
        for (const char* tool : {"xdg-mime", "update-mime-database", "gio"})
            if (QStandardPaths::findExecutable(tool).isEmpty())
                QSKIP(qPrintable(QString("%1 is not installed").arg(tool)));
        RecordingReporter reporter;
        Installer installer(reporter, program_);
        QVERIFY(installer.AssociateExtension(true, false));
        QCOMPARE(reporter.shown.back().messages, std::vector<int>{msg::Associated});
        ValidateEntries(SystemShare() + "/applications");

        QProcessEnvironment env = ProgramEnvironment();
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
        QCOMPARE(command.value(0), P());
        TZendril2MainForm w;
        w.SetCommandLine(command.mid(1));
        w.FormActivate();
        QVERIFY(w.Form().MergePanel->isVisibleTo(&w));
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
        Write(menu + "/my-notes.txt", "user");
        Write(root_ + "/opt/ravok/Zendril/settings.ini", "user");
        Write(root_ + "/usr/local/bin/other-tool", "user");

        QVERIFY(installer.UninstallForAllUsers(true));
        QCOMPARE(reporter.shown.back().messages, std::vector<int>{msg::Uninstalled});
        QCOMPARE(installer.AllUsersInstallState(), 0);
        QCOMPARE(installer.PerUserInstallState(), 0);
        QVERIFY(!QFileInfo::exists(P()));
        QVERIFY(!QFileInfo(root_ + "/usr/local/bin/zendril").isSymLink());
        QVERIFY(!QFileInfo::exists(UninstallEntryPath("Zendril")));
        QVERIFY(!QFileInfo::exists(menu + "/" + kProgramEntry));
        for (const QString& kept :
             {menu + "/my-notes.txt", root_ + "/opt/ravok/Zendril/settings.ini",
              root_ + "/usr/local/bin/other-tool"})
            QCOMPARE(Read(kept), QByteArray("user"));
        for (const QString& association : {MimePackagePath(), MergeEntryPath(), DefaultsListPath()})
            QVERIFY2(QFileInfo::exists(association), qPrintable(association));
        QVERIFY(
            QFileInfo::exists(SystemShare() + "/icons/hicolor/48x48/apps/ravok-zendril-part1.png"));
        QVERIFY(
            !QFileInfo::exists(SystemShare() + "/icons/hicolor/48x48/apps/ravok-zendril-help.png"));
    }

    // A command of our name that is not our link is someone else's program.
    void othersCommandIsKept() {
        Write(root_ + "/usr/local/bin/zendril", "another program");
        RecordingReporter reporter;
        Installer installer(reporter, program_);
        QVERIFY(!installer.InstallForAllUsers());
        QCOMPARE(reporter.shown.back().messages.front(), int(msg::InstallFailed));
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
        QCOMPARE(ExpandExecLine(*words, {}), QStringList{program_});

        // An all-users installation takes the place of the user's: one Send
        // To entry, pointing at P.
        QVERIFY(installer.InstallForAllUsers());
        QCOMPARE(installer.PerUserInstallState(), 1);
        QVERIFY(!QFileInfo::exists(desktop_ + "/" + kDesktopEntry));
        QVERIFY(!QFileInfo::exists(data_ + "/applications/ravok-zendril"));
        const auto sendTo = SplitExecLine(Entry(data_ + "/applications/" + kSendToEntry, "Exec"));
        QCOMPARE(ExpandExecLine(*sendTo, "f"), QStringList({P(), "f"}));

        // Removing "only for me" takes the shared Send To entry; all users'
        // entries stay.
        QVERIFY(installer.UninstallForCurrentUser(true));
        QCOMPARE(installer.PerUserInstallState(), 0);
        QCOMPARE(installer.AllUsersInstallState(), 2);
    }

    void otherVersionCountsAsNotInstalled() {
        RecordingReporter reporter;
        Installer installer(reporter, program_);
        QVERIFY(installer.InstallForAllUsers());
        const QString entry = UninstallEntryPath("Zendril");
        Write(entry, QString::fromUtf8(Read(entry))
                         .replace("DisplayVersion=2.2", "DisplayVersion=2.1")
                         .toUtf8());
        QCOMPARE(installer.AllUsersInstallState(), 1);
    }

    void rollBackQuestion_data() {
        QTest::addColumn<int>("answer");
        QTest::newRow("yes rolls back") << result::Yes;
        QTest::newRow("no keeps") << result::No;
    }

    // An installation that fails while the user's own is in place asks to
    // roll back; Yes removes what was written.
    void rollBackQuestion() {
        QFETCH(int, answer);
        RecordingReporter reporter;
        reporter.answer = answer;
        Installer installer(reporter, program_);
        QVERIFY(installer.InstallForCurrentUser());
        // The all-users menu folder cannot be made: a file stands there.
        Write(SystemShare() + "/applications", "in the way");
        QVERIFY(!installer.InstallForAllUsers());
        const auto& asked = reporter.shown.back();
        QCOMPARE(asked.messages, (std::vector<int>{msg::InstallFailed, msg::RollBack}));
        QCOMPARE(asked.type, DialogType::Error);
        QCOMPARE(asked.buttons, buttons::YesNo);
        QCOMPARE(QFileInfo::exists(P()), answer == result::No);
        // The failure left the user's menu and desktop entries; the shared
        // Send To entry goes with a roll-back.
        QCOMPARE(installer.PerUserInstallState(), answer == result::No ? 2 : 1);
        // Without anything of the user's in place the failure is reported
        // alone (the Send To folder is blocked too).
        installer.UninstallForCurrentUser(false);
        QVERIFY(QDir(data_).removeRecursively());
        Write(data_ + "/applications", "in the way");
        QVERIFY(!installer.InstallForAllUsers());
        QCOMPARE(reporter.shown.back().messages, std::vector<int>{msg::InstallFailed});
        QCOMPARE(reporter.shown.back().buttons, buttons::OK);
    }

    // --- the window --------------------------------------------------------

    void buttonsFollowTheInstallStates() {
        MessageDialogTestHook::SetDefaultAnswer(result::OK);
        TZendril2MainForm w;
        const MainForm& f = w.Form();
        auto* room = w.findChild<InstallRoom*>("InstallRoom");
        QVERIFY(room);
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
        QCOMPARE(states(), QString("10011"));
        f.MUFMBtn->click();
        QCOMPARE(states(), QString("10101"));
        // For all users: the buttons follow the state the files give.
        QVERIFY(room->Install().InstallForAllUsers());
        room->UpdateInstallButtons();
        QCOMPARE(states(), QString("01111"));
        // Any part missing makes the installation partial.
        QFile::remove(root_ + "/usr/local/bin/zendril");
        room->UpdateInstallButtons();
        QCOMPARE(states(), QString("11111"));
        MessageDialogTestHook::SetDefaultAnswer(std::nullopt);
    }

    void buttonsCarryTheAdministratorMark() {
        TZendril2MainForm w;
        const MainForm& f = w.Form();
        for (QPushButton* b : {f.MInsBtn, f.MUInBtn, f.MExtBtn})
            QVERIFY2(!b->icon().isNull(), qPrintable(b->objectName()));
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
        room->MUInBtnClick();  // its button is off while nothing is installed
        f.MExtBtn->click();
        const QString self = QCoreApplication::applicationFilePath();
        const std::vector<QStringList> expected = {
            {self, "install", pid}, {self, "uninstall", pid}, {self, "ext", pid}};
        QCOMPARE(ElevationTestHook::Requests(), expected);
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
        QCOMPARE(MessageDialogTestHook::Shown().size(), size_t(1));
        QCOMPARE(MessageDialogTestHook::Shown().back().text, shown);
    }

    void uninstallmnWithoutRightsAsksOnce() {
        ElevationTestHook::SetAdmin(false);
        TZendril2MainForm w;
        w.SetCommandLine({"uninstallmn"});
        w.FormActivate();
        const std::vector<QStringList> expected = {
            {QCoreApplication::applicationFilePath(), "uninstall"}};
        QCOMPARE(ElevationTestHook::Requests(), expected);
        QVERIFY(MessageDialogTestHook::Shown().empty());
    }

    // --- the program itself, without a display -----------------------------

    void verbsFromATerminal_data() {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("message");
        QTest::newRow("install") << QStringList{"INSTALL"} << 0
                                 << "Zendril 2.2 was successfully installed.";
        QTest::newRow("ext") << QStringList{"Ext"} << 0 << "ZDP extension successfully associated.";
        QTest::newRow("uninstallme")
            << QStringList{"uninstallme"} << 0 << "Zendril 2.2 was successfully uninstalled.";
        QTest::newRow("uninstall")
            << QStringList{"uninstall"} << 0 << "Zendril 2.2 was successfully uninstalled.";
        QTest::newRow("not a process id")
            << QStringList{"ext", "12ab"} << 1 << "\"12ab\" is not a process id";
    }

    void verbsFromATerminal() {
        if (geteuid() != 0)
            QSKIP("the all-users verbs need root; the plain-user case runs below");
        QFETCH(QStringList, arguments);
        QFETCH(int, exitCode);
        QFETCH(QString, message);
        QString output;
        QCOMPARE(Run(ZENDRIL_PROGRAM_PATH, arguments, ProgramEnvironment(), &output), exitCode);
        QVERIFY2(output.contains(message), qPrintable(output));
        if (arguments[0] == "INSTALL") {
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
            QTest::newRow(verb) << verb << 1 << "You do not have the proper privilege level.";
        QTest::newRow("uninstallme")
            << "uninstallme" << 0 << "Zendril 2.2 was successfully uninstalled.";
    }

    void verbsAsAPlainUser() {
        QFETCH(QString, verb);
        QFETCH(int, exitCode);
        QFETCH(QString, message);
        QStringList command = {ZENDRIL_PROGRAM_PATH, verb};
        QString program = ZENDRIL_PROGRAM_PATH;
        if (geteuid() == 0) {
            if (QStandardPaths::findExecutable("setpriv").isEmpty())
                QSKIP("setpriv is not installed");
            // The temporary root stays root's; the user's folders are the
            // user's own.
            QVERIFY(QDir().mkpath(data_ + "/applications") && QDir().mkpath(config_) &&
                    QDir().mkpath(desktop_));
            for (const QString& path : {temp_.path(), temp_.filePath("home"), data_,
                                        data_ + "/applications", config_, desktop_}) {
                chmod(QFile::encodeName(path).constData(), 0755);
                if (path != temp_.path())
                    QVERIFY(chown(QFile::encodeName(path).constData(), 65534, 65534) == 0);
            }
            program = "setpriv";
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
        QVERIFY(!QFileInfo::exists(root_));
        chmod(QFile::encodeName(temp_.path()).constData(), 0700);
    }

    // "ext <pid>": the outcome reaches the window that asked.
    void outcomeReachesTheRequestingWindow() {
        if (geteuid() != 0)
            QSKIP("associating needs root");
        HandBackListener listener;
        QVERIFY(listener.Listening());
        QSignalSpy received(&listener, &HandBackListener::outcomeReceived);
        QString output;
        QCOMPARE(
            Run(ZENDRIL_PROGRAM_PATH, {"ext", QString::number(QCoreApplication::applicationPid())},
                ProgramEnvironment(), &output),
            0);
        QVERIFY(received.count() == 1 || received.wait(30000));
        const VerbOutcome expected{DialogType::Information, {msg::Associated}};
        QCOMPARE(received.at(0).at(0).value<VerbOutcome>(), expected);
    }

    // The window shows what the elevated copy reported, then refreshes.
    void windowShowsTheHandBack() {
        MessageDialogTestHook::SetDefaultAnswer(result::OK);
        ElevationTestHook::SetAdmin(false);
        TZendril2MainForm w;
        w.Form().MExtBtn->click();  // starts listening
        const qint64 pid = QCoreApplication::applicationPid();
        QVERIFY(SendOutcome(pid, {DialogType::Error, {msg::AssociationFailed}}));
        QTRY_VERIFY(!MessageDialogTestHook::Shown().empty());
        QCOMPARE(MessageDialogTestHook::Shown().back().text,
                 QString("ZDP extension association failed."));
        QCOMPARE(MessageDialogTestHook::Shown().back().type, DialogType::Error);
        // A peer sending something else is dropped unread.
        QLocalSocket peer;
        peer.setSocketOptions(QLocalSocket::AbstractNamespaceOption);
        peer.connectToServer(HandBackName(pid));
        QVERIFY(peer.waitForConnected(5000));
        peer.write("2 /etc/shadow\n");
        peer.waitForBytesWritten(5000);
        QVERIFY(SendOutcome(pid, {}));  // "done": only the refresh
        QVERIFY(SendOutcome(pid, {DialogType::Information, {msg::Associated}}));
        QTRY_COMPARE(MessageDialogTestHook::Shown().size(), size_t(2));
        QCOMPARE(MessageDialogTestHook::Shown().back().text,
                 QString("ZDP extension successfully associated."));
        MessageDialogTestHook::SetDefaultAnswer(std::nullopt);
    }
};

QTEST_MAIN(TestInstall)
#include "tst_install.moc"
