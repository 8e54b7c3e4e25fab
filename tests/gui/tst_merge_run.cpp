// The merge panel's runs on the engine host, on a bare panel: its own form
// and doors, no window (the window's own part in a run, the Back button and
// closing, is tested with the window). Also built with ThreadSanitizer.
#include <QAccessible>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSemaphore>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QTreeView>
#include <atomic>
#include <memory>
#include <random>

#include "core/clock/clock.h"
#include "core/engine/run_problem.h"
#include "core/format/header.h"
#include "core/format/part_name.h"
#include "core/integrity/par2_create.h"
#include "core/integrity/par2_format.h"
#include "core/integrity/sha256_list.h"
#include "core/text/messages.h"
#include "core/text/own_texts.h"
#include "forms/merge_form.h"
#include "helpers/set_files.h"
#include "merge/merge_panel.h"
#include "merge/merge_part_model.h"
#include "ui/dialogs.h"
#include "ui/engine_host.h"
#include "ui/operation_flag.h"
#include "ui/panel_doors.h"
#include "ui/run_controller.h"
#include "helpers/run_stand_ins.h"

using namespace zendril;
using namespace zendril::test;

namespace {

}  // namespace

class TestMergeRun : public QObject {
    Q_OBJECT

  private:
    QTemporaryDir dir_;
    std::unique_ptr<QWidget> window_;
    MergeForm form_;
    OperationFlag operation_;
    BackButton back_;
    MergePanel* panel_ = nullptr;

    QString Path(const QString& name) const { return dir_.filePath(name); }
    MergeForm& F() { return form_; }
    QString Status(int row) { return panel_->Model()->Status(row); }
    QString Cell(int row, int column) {
        return panel_->Model()->index(row, column).data().toString();
    }
    QStringList Dialogs() const {
        QStringList texts;
        for (const RecordedDialog& d : MessageDialogTestHook::Shown()) texts << d.text;
        return texts;
    }
    // Presses Merge and waits until the run has ended or paused itself.
    void Merge(bool expectPause = false) {
        QSignalSpy finished(panel_->Host(), &EngineHost::finished);
        QSignalSpy paused(panel_->Host(), &EngineHost::pauseEntered);
        QVERIFY(F().MBtnAll->isEnabled());
        QTest::mouseClick(F().MBtnAll, Qt::LeftButton);
        if (expectPause) {
            QTRY_COMPARE_WITH_TIMEOUT(paused.count(), 1, 10000);
        } else {
            QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 1, 10000);
        }
    }
    void ExpectIdle() {
        QVERIFY(!operation_.Running());
        QVERIFY(back_.enabled);
        QVERIFY(!F().MBtnPaR->isEnabled());
        QVERIFY(!F().MBtnCnc->isEnabled());
        QCOMPARE(F().MBtnPaR->text(), QStringLiteral("Pause"));
        QCOMPARE(F().MPrgrss->value(), 0);
        QCOMPARE(F().MTimElp->text(), QStringLiteral("00:00:00"));
        QCOMPARE(F().MTimRmn->text(), QStringLiteral("00:00:00"));
        QVERIFY(!F().MElpTim->isActive());
        for (QWidget* w : {static_cast<QWidget*>(F().MBtnAll), static_cast<QWidget*>(F().MSrcTxt),
                           static_cast<QWidget*>(F().MDstTxt), static_cast<QWidget*>(F().MSrcBrw),
                           static_cast<QWidget*>(F().MDstBrw), static_cast<QWidget*>(F().MSzeVal)})
            QVERIFY2(w->isEnabled(), qPrintable(w->objectName()));
    }

  private slots:
    void initTestCase() {
        QVERIFY(dir_.isValid());
        qputenv("XDG_CONFIG_HOME", dir_.filePath("config").toUtf8());
    }

    void init() {
        MessageDialogTestHook::Clear();
        FileDialogTestHook::Clear();
        // No dialog may ever block a test: unanswered ones say OK / Cancel.
        MessageDialogTestHook::SetDefaultAnswer(result::OK);
        FileDialogTestHook::SetNextAnswers({});
        window_ = std::make_unique<QWidget>();
        form_ = MergeForm{};
        operation_ = OperationFlag{};
        back_.enabled = true;
        BuildMergeForm(window_.get(), form_);
        panel_ = new MergePanel(form_, PanelDoors{window_.get(), operation_, back_}, window_.get());
        form_.MergePanel->show();
    }

    void cleanup() {
        window_.reset();
        QDir(dir_.path()).removeRecursively();
        QDir().mkpath(dir_.path());
    }

    void mergeRoundTrip() {
        const QByteArray data = RandomData(300000, 1);
        WriteSet(Path("set/data.bin"), data, {100000, 100000, 100000});
        F().MSrcTxt->setText(Path("set/data.bin.ZDP#"));
        QCOMPARE(F().MDstTxt->text(), Path("set/data.bin"));
        Merge();
        QCOMPARE(ReadBytes(Path("set/data.bin")), data);
        for (int row = 0; row < 3; ++row) QCOMPARE(Status(row), QStringLiteral("Done"));
        QCOMPARE(Dialogs(), QStringList{"Operation was done successfully."});
        QCOMPARE(MessageDialogTestHook::Shown()[0].type, DialogType::Information);
        ExpectIdle();
    }

    // Merge All reads the first part again: a set split anew under the same
    // name since it was named is merged as it is now, and one whose first
    // part is gone is not merged at all (the panel shows why).
    void firstPartReadAgainAtMerge() {
        WriteSet(Path("set/data.bin"), RandomData(300000, 1), {100000, 100000, 100000});
        F().MSrcTxt->setText(Path("set/data.bin.ZDP#"));
        QCOMPARE(panel_->Model()->rowCount(), 3);

        const QByteArray again = RandomData(5000, 2);
        WriteSet(Path("set/data.bin"), again, {3000, 2000});
        Merge();
        QCOMPARE(ReadBytes(Path("set/data.bin")), again);
        QCOMPARE(panel_->Model()->rowCount(), 2);
        QCOMPARE(Dialogs(), QStringList{"Operation was done successfully."});

        MessageDialogTestHook::Clear();
        QVERIFY(QFile::remove(Path("set/data.bin")));
        QVERIFY(QFile::remove(Path("set/data.bin.ZDP")));
        QVERIFY(F().MBtnAll->isEnabled());
        QTest::mouseClick(F().MBtnAll, Qt::LeftButton);
        QVERIFY(!operation_.Running());
        QCOMPARE(F().MSzeVal->text(), QStringLiteral("File not found"));
        QVERIFY(!F().MBtnAll->isEnabled());
        QVERIFY(!F().MPrtLst->isEnabled());
        QVERIFY(Dialogs().isEmpty());
        QVERIFY(!QFile::exists(Path("set/data.bin")));
    }

    // A SHA-256 list beside the first part is used without any setting: a
    // sound set ends verified, a part whose bytes moved (its check byte
    // still matches) is named by its row.
    void sha256ListBesideTheSet_data() {
        QTest::addColumn<bool>("swapped");
        QTest::newRow("sound") << false;
        QTest::newRow("bytes swapped in a part") << true;
    }

    void sha256ListBesideTheSet() {
        QFETCH(bool, swapped);
        const QByteArray data = RandomData(30000, 3);
        WriteSet(Path("h/data.bin"), data, {10000, 10000, 10000});
        const QStringList names = {"data.bin.ZDP", "data.bin.ZDP0", "data.bin.ZDP1"};
        std::vector<Sha256Entry> entries;
        for (const QString& name : names) {
            const QByteArray part = ReadBytes(Path("h/" + name));
            entries.push_back(
                {name.toStdString(), Sha256Of(part.constData(), static_cast<size_t>(part.size()))});
        }
        entries.push_back(
            {"data.bin", Sha256Of(data.constData(), static_cast<size_t>(data.size()))});
        QCOMPARE(WriteSha256List(Path("h/data.bin.ZDP.sha256").toStdString(), entries,
                                 ListReplace::Never),
                 0);
        if (swapped) {
            QByteArray part = ReadBytes(Path("h/data.bin.ZDP0"));
            int at = 100;
            while (part[at] == part[at + 1]) ++at;
            std::swap(part[at], part[at + 1]);
            WriteBytes(Path("h/data.bin.ZDP0"), part);
        }
        F().MSrcTxt->setText(Path("h/data.bin.ZDP#"));
        Merge();
        const QString sha = QString::fromStdString(OwnText(own::Sha256MismatchRow));
        QCOMPARE(Status(0), QStringLiteral("Done"));
        QCOMPARE(Status(1), swapped ? sha : QStringLiteral("Done"));
        QCOMPARE(Status(2), QStringLiteral("Done"));
        const std::string end =
            swapped ? MessageText(msg::DoneButCorrupted) + "\r" + OwnText(own::Sha256Differs)
                    : MessageText(msg::Success) + "\r" + OwnText(own::Sha256Verified);
        QCOMPARE(Dialogs(), QStringList{QString::fromStdString(end)});
        ExpectIdle();
    }

    void replaceQuestion() {
        const QByteArray data = RandomData(5000, 2);
        WriteSet(Path("r"), data, {5000});
        WriteBytes(Path("r"), "old");
        F().MSrcTxt->setText(Path("r.ZDP#"));

        MessageDialogTestHook::SetNextAnswer(result::No);
        Merge();
        QCOMPARE(Dialogs(),
                 QStringList{"\"" + Path("r") + "\" already exists.\rDo you want to replace it?"});
        QCOMPARE(MessageDialogTestHook::Shown()[0].buttons, buttons::YesNo);
        QCOMPARE(ReadBytes(Path("r")), QByteArray("old"));
        QCOMPARE(Status(0), QString());
        ExpectIdle();

        MessageDialogTestHook::Clear();
        MessageDialogTestHook::SetDefaultAnswer(result::OK);
        MessageDialogTestHook::SetNextAnswer(result::Yes);
        Merge();
        QCOMPARE(ReadBytes(Path("r")), data);
        QCOMPARE(Status(0), QStringLiteral("Done"));
    }

    void missingPartPickedElsewhere() {
        const QByteArray data = RandomData(4000, 3);
        WriteSet(Path("m"), data, {1000, 1000, 1000, 1000});
        QDir().mkpath(Path("disk2"));
        QVERIFY(QFile::rename(Path("m.ZDP1"), Path("disk2/renamed")));
        QVERIFY(QFile::rename(Path("m.ZDP2"), Path("disk2/m.ZDP2")));
        F().MSrcTxt->setText(Path("m.ZDP#"));
        QCOMPARE(Cell(3, 1), QStringLiteral("Not Found"));

        FileDialogTestHook::Clear();
        FileDialogTestHook::SetNextAnswers({Path("disk2/renamed")});
        Merge();
        QCOMPARE(FileDialogTestHook::Shown().size(), size_t{1});
        const FileDialogRequest& asked = FileDialogTestHook::Shown()[0];
        QCOMPARE(asked.title, QStringLiteral("Missing Part"));
        QCOMPARE(asked.filter, QStringLiteral("ZDP1|*.ZDP1|All Files|*"));
        QCOMPARE(asked.startPath, Path("m.ZDP1"));
        QCOMPARE(ReadBytes(Path("m")), data);
        // The Size column looked into the folder the part came from.
        QCOMPARE(Cell(3, 1), QStringLiteral("1,001 Bytes"));
        for (int row = 0; row < 4; ++row) QCOMPARE(Status(row), QStringLiteral("Done"));
    }

    // Parts lost and damaged are rebuilt from the recovery files beside the
    // set before anyone is asked; their rows say "Repaired".
    // Writes recovery files for the set at base that survive the loss of
    // lostParts of its parts.
    void ProtectSet(const QString& base, int parts, uint32_t lostParts) {
        par2::CreateOptions options;
        for (int row = 0; row < parts; ++row) {
            options.inputs.push_back(
                Path(base + QString::fromStdString(PartExtension(row))).toStdString());
        }
        options.folder = dir_.path().toStdString();
        options.baseName = base.toStdString() + ".ZDP";
        options.amount = {par2::RecoveryAmount::Kind::LostFiles, lostParts};
        QCOMPARE(par2::CreateRecoveryFiles(options).status, par2::CreateStatus::Done);
    }

    void recoveryFilesRepairBeforeAsking() {
        const QByteArray data = RandomData(40000, 9);
        WriteSet(Path("p"), data, {10000, 10000, 10000, 10000});
        ProtectSet("p", 4, 2);
        QVERIFY(QFile::remove(Path("p.ZDP1")));
        QByteArray damaged = ReadBytes(Path("p.ZDP2"));
        damaged[5000] = static_cast<char>(damaged[5000] ^ 0x40);
        WriteBytes(Path("p.ZDP2"), damaged);

        F().MSrcTxt->setText(Path("p.ZDP#"));
        QCOMPARE(Cell(2, 1), QStringLiteral("Not Found"));
        FileDialogTestHook::SetNextAnswers({});
        Merge();
        QCOMPARE(FileDialogTestHook::Shown().size(), size_t{0});
        QCOMPARE(ReadBytes(Path("p")), data);
        QCOMPARE((QStringList{Status(0), Status(1), Status(2), Status(3)}),
                 (QStringList{"Done", "Done", "Repaired", "Repaired"}));
        // The rebuilt part's size shows where "Not Found" stood.
        QCOMPARE(Cell(2, 1), QStringLiteral("9.77 KB (10,001 Bytes)"));
        // The end says which files of the set were written.
        QCOMPARE(Dialogs(),
                 QStringList{"Operation was done successfully.\r" +
                             QString::fromStdString(OwnTextWithPath(
                                 own::RepairedParts,
                                 (Path("p.ZDP1") + ", " + Path("p.ZDP2")).toStdString()))});
        ExpectIdle();
    }

    // Recovery files that are not this set's, or that disagree with parts
    // sound by their own evidence, rebuild nothing and write no file: one
    // row of each kind (the command line's tests hold every case).
    void hostileRecoveryFilesWriteNothing_data() {
        QTest::addColumn<QString>("kind");
        QTest::newRow("a file of the folder described too") << "foreign";
        QTest::newRow("an earlier split of the same part size") << "stale";
        QTest::newRow("damage the check byte misses") << "plusminus";
        QTest::newRow("slices of 2^62 bytes") << "flood";
    }
    void hostileRecoveryFilesWriteNothing() {
        QFETCH(QString, kind);
        const QByteArray data = RandomData(40000, 21);
        const QByteArray victim = RandomData(10000, 22);
        QFile::remove(Path("h"));
        QFile::remove(Path("h.merged"));
        for (int row = 0; row < 4; ++row)
            QFile::remove(Path("h" + QString::fromStdString(PartExtension(row))));
        for (const QString& name : QDir(dir_.path()).entryList({"h.ZDP*.par2"}, QDir::Files))
            QVERIFY(QFile::remove(Path(name)));
        WriteBytes(Path("victim.txt"), victim);
        OwnTextId said = own::RecoveryDisagrees;
        if (kind == "foreign") {
            WriteSet(Path("h"), data, {10000, 10000, 10000, 10000});
            const std::string create = "cd '" + dir_.path().toStdString() +
                                       "' && par2 create -q -n1 -r40 h.ZDP.par2 h.ZDP h.ZDP0 "
                                       "h.ZDP1 h.ZDP2 victim.txt >/dev/null 2>&1";
            QCOMPARE(std::system(create.c_str()), 0);
            // A damaged part calls for a repair, which would have rewritten
            // the file of the folder too.
            QByteArray damaged = ReadBytes(Path("h.ZDP0"));
            damaged[300] = static_cast<char>(damaged[300] ^ 0x10);
            WriteBytes(Path("h.ZDP0"), damaged);
            WriteBytes(Path("victim.txt"), RandomData(10000, 23));
            said = own::RecoveryForeignNames;
        } else if (kind == "stale") {
            WriteSet(Path("h"), RandomData(40000, 24), {10000, 10000, 10000, 10000});
            ProtectSet("h", 4, 4);
            WriteSet(Path("h"), data, {10000, 10000, 10000, 10000});
            QByteArray damaged = ReadBytes(Path("h.ZDP1"));
            damaged[300] = static_cast<char>(damaged[300] ^ 0x10);
            WriteBytes(Path("h.ZDP1"), damaged);
        } else if (kind == "flood") {
            // An index whose main packet claims slices of 2^62 bytes for a
            // part it describes wrongly: nothing is hashed for long, and the
            // set merges as it is.
            WriteSet(Path("h"), data, {10000, 10000, 10000, 10000});
            const QByteArray part = ReadBytes(Path("h.ZDP0"));
            par2::FileDescription file;
            file.name = "h.ZDP0";
            file.length = static_cast<uint64_t>(part.size());
            file.md5First16k = par2::Md5Of(part.constData(), static_cast<size_t>(part.size()));
            file.fileId = par2::MakeFileId(file.md5First16k, file.length, file.name);
            const std::vector<uint8_t> main = par2::MainBody(uint64_t{1} << 62, {file.fileId});
            const par2::Id16 setId = par2::Md5Of(main.data(), main.size());
            QByteArray index;
            for (const std::vector<uint8_t>& packet :
                 {par2::MakePacket(setId, par2::PacketType::Main, main),
                  par2::MakePacket(setId, par2::PacketType::FileDescription,
                                   par2::FileDescriptionBody(file)),
                  par2::MakePacket(setId, par2::PacketType::SliceChecksums,
                                   par2::SliceChecksumBody(file.fileId, {par2::SliceChecksum{}}))})
                index.append(reinterpret_cast<const char*>(packet.data()),
                             static_cast<qsizetype>(packet.size()));
            WriteBytes(Path("h.ZDP.par2"), index);
            said = own::RecoveryOtherSplit;
        } else {
            WriteSet(Path("h"), data, {10000, 10000, 10000, 10000});
            ProtectSet("h", 4, 1);
            QByteArray damaged = ReadBytes(Path("h.ZDP1"));
            damaged[300] = static_cast<char>(damaged[300] + 1);
            damaged[900] = static_cast<char>(damaged[900] - 1);
            WriteBytes(Path("h.ZDP1"), damaged);
        }
        const QByteArray victimBefore = ReadBytes(Path("victim.txt"));
        QMap<QString, QByteArray> parts;
        for (int row = 0; row < 4; ++row) {
            const QString name = Path("h" + QString::fromStdString(PartExtension(row)));
            if (QFile::exists(name))
                parts[name] = ReadBytes(name);
        }

        F().MSrcTxt->setText(Path("h.ZDP#"));
        F().MDstTxt->setText(Path("h.merged"));
        Merge();
        QCOMPARE(ReadBytes(Path("victim.txt")), victimBefore);
        for (auto it = parts.cbegin(); it != parts.cend(); ++it)
            QCOMPARE(ReadBytes(it.key()), it.value());
        // Never a sound merge of wrong data: the foreign set's merge is
        // corrupted by the damaged part, the disagreeing ones do not begin,
        // and the sound set beside junk merges as it is.
        if (kind == "flood")
            QCOMPARE(ReadBytes(Path("h.merged")), data);
        else if (kind == "foreign")
            QVERIFY(QFile::exists(Path("h.merged")) && ReadBytes(Path("h.merged")) != data);
        else
            QVERIFY(!QFile::exists(Path("h.merged")));
        const QString text = QString::fromStdString(OwnText(said));
        const QString start = text.left(text.indexOf('%') < 0 ? 30 : text.indexOf('%'));
        QVERIFY2(Dialogs().join('\n').contains(start), qPrintable(Dialogs().join('\n')));
        ExpectIdle();
    }

    // A lost first part leaves no header to read: with the set's recovery
    // files beside it the size label says so and Merge All rebuilds it,
    // then the rows show; when they cannot, nothing is written.
    void lostFirstPartIsRebuilt_data() {
        QTest::addColumn<QStringList>("lost");
        QTest::addColumn<bool>("rebuilt");
        QTest::newRow("first part") << QStringList{"p.ZDP"} << true;
        QTest::newRow("first part cut short") << QStringList{"p.ZDP:5"} << true;
        QTest::newRow("more than the recovery covers")
            << QStringList{"p.ZDP", "p.ZDP0", "p.ZDP1"} << false;
    }
    void lostFirstPartIsRebuilt() {
        QFETCH(QStringList, lost);
        QFETCH(bool, rebuilt);
        const QByteArray data = RandomData(40000, 3);
        WriteSet(Path("p"), data, {10000, 10000, 10000, 10000});
        ProtectSet("p", 4, 1);
        for (const QString& part : lost) {
            const QStringList nameAndSize = part.split(':');
            if (nameAndSize.size() == 2) {
                QFile file(Path(nameAndSize[0]));
                QVERIFY(file.resize(nameAndSize[1].toInt()));
            } else {
                QVERIFY(QFile::remove(Path(part)));
            }
        }

        F().MSrcTxt->setText(Path("p.ZDP#"));
        QCOMPARE(F().MSzeVal->text(), QStringLiteral("Lost or damaged; recovery files found"));
        QCOMPARE(panel_->Model()->rowCount(), 0);
        Merge();
        if (rebuilt) {
            QCOMPARE(ReadBytes(Path("p")), data);
            QCOMPARE(F().MSzeVal->text(), QStringLiteral("39.06 KB (40,000 Bytes)"));
            QCOMPARE(panel_->Model()->rowCount(), 4);
            QCOMPARE((QStringList{Status(0), Status(1), Status(2), Status(3)}),
                     (QStringList{"Repaired", "Done", "Done", "Done"}));
            QCOMPARE(Dialogs(), QStringList{"Operation was done successfully.\r" +
                                            QString::fromStdString(OwnTextWithPath(
                                                own::RepairedParts, Path("p.ZDP").toStdString()))});
        } else {
            QVERIFY(!QFile::exists(Path("p")));
            // Why the recovery files did not help, with the refusal.
            QCOMPARE(Dialogs(),
                     QStringList{Path("p.ZDP") + ": File not found\r" +
                                 QString::fromStdString(OwnText(own::RecoveryTooLittle))});
        }
        ExpectIdle();
    }

    // Rebuilding a lost part comes before the merge's start and takes as
    // long as reading the set: Pause and Cancel work during it. The run is
    // paused at once, so the worker waits inside the rebuild.
    void pauseAndCancelDuringTheRepairBeforeTheStart_data() {
        QTest::addColumn<bool>("cancel");
        QTest::newRow("canceled") << true;
        QTest::newRow("resumed") << false;
    }
    void pauseAndCancelDuringTheRepairBeforeTheStart() {
        QFETCH(bool, cancel);
        const int part = 8 << 20;  // long enough a rebuild that the pause comes first
        const QByteArray data = RandomData(3 * part, 11);
        WriteSet(Path("r"), data, {part, part, part});
        ProtectSet("r", 3, 1);
        QVERIFY(QFile::remove(Path("r.ZDP0")));
        F().MSrcTxt->setText(Path("r.ZDP#"));
        const QStringList before = QDir(dir_.path()).entryList(QDir::Files | QDir::Hidden);

        QSignalSpy repairing(panel_->Host(), &EngineHost::repairStarted);
        QSignalSpy started(&panel_->Run(), &RunController::started);
        QSignalSpy finished(panel_->Host(), &EngineHost::finished);
        QTest::mouseClick(F().MBtnAll, Qt::LeftButton);
        panel_->Run().PauseClick();
        QTRY_COMPARE_WITH_TIMEOUT(repairing.count(), 1, 10000);
        QVERIFY(F().MBtnPaR->isEnabled() && F().MBtnCnc->isEnabled());
        QCOMPARE(F().MBtnPaR->text(), QStringLiteral("Resume"));
        QVERIFY(!F().MBtnAll->isEnabled() && !F().MSrcTxt->isEnabled() && !back_.enabled);
        QCOMPARE(started.count(), 0);

        if (cancel) {
            MessageDialogTestHook::SetNextAnswer(result::Yes);
            QTest::mouseClick(F().MBtnCnc, Qt::LeftButton);
            QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 1, 10000);
            // Nothing rebuilt, nothing merged, no temporary left.
            QCOMPARE(started.count(), 0);
            QCOMPARE(QDir(dir_.path()).entryList(QDir::Files | QDir::Hidden), before);
            QCOMPARE(Dialogs(), QStringList{"Are you sure you want to cancel operation?"});
        } else {
            QTest::mouseClick(F().MBtnPaR, Qt::LeftButton);
            QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 1, 10000);
            QCOMPARE(started.count(), 1);
            QCOMPARE(ReadBytes(Path("r")), data);
            QCOMPARE((QStringList{Status(0), Status(1), Status(2)}),
                     (QStringList{"Done", "Repaired", "Done"}));
            QCOMPARE(Dialogs(),
                     QStringList{"Operation was done successfully.\r" +
                                 QString::fromStdString(OwnTextWithPath(
                                     own::RepairedParts, Path("r.ZDP0").toStdString()))});
        }
        ExpectIdle();
    }

    void declinedMissingPartPausesAndResumes() {
        const QByteArray data = RandomData(3000, 4);
        WriteSet(Path("p"), data, {1000, 1000, 1000});
        const QByteArray third = ReadBytes(Path("p.ZDP1"));
        QFile::remove(Path("p.ZDP1"));
        F().MSrcTxt->setText(Path("p.ZDP#"));

        Merge(/*expectPause=*/true);
        QTRY_COMPARE(F().MBtnPaR->text(), QStringLiteral("Resume"));
        QTRY_COMPARE(Status(2), QStringLiteral("Not Found"));
        QCOMPARE(Dialogs(), QStringList{"\"" + Path("p.ZDP1") + "\" not found."});
        QVERIFY(operation_.Running());
        QVERIFY(F().MBtnPaR->isEnabled() && F().MBtnCnc->isEnabled());
        QVERIFY(!F().MBtnAll->isEnabled() && !F().MSrcTxt->isEnabled() && !back_.enabled);
        QVERIFY(!F().MElpTim->isActive());

        // The timer counts only while running.
        panel_->MElpTimTimer();
        QCOMPARE(F().MTimElp->text(), QStringLiteral("00:00:01"));

        WriteBytes(Path("p.ZDP1"), third);
        QSignalSpy finished(panel_->Host(), &EngineHost::finished);
        QTest::mouseClick(F().MBtnPaR, Qt::LeftButton);
        QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 1, 10000);
        QCOMPARE(ReadBytes(Path("p")), data);
        QCOMPARE(Status(2), QStringLiteral("Done"));
        QCOMPARE(Dialogs().last(), QStringLiteral("Operation was done successfully."));
        ExpectIdle();
    }

    // Two parts lost and recovery for one: the merge asks for the first;
    // once it is put back, Resume rebuilds the other from the recovery files
    // instead of asking for it.
    void resumeTriesTheRecoveryFilesAgain() {
        const QByteArray data = RandomData(3000, 12);
        WriteSet(Path("v"), data, {1000, 1000, 1000});
        ProtectSet("v", 3, 1);
        const QByteArray second = ReadBytes(Path("v.ZDP0"));
        QVERIFY(QFile::remove(Path("v.ZDP0")));
        QVERIFY(QFile::remove(Path("v.ZDP1")));
        F().MSrcTxt->setText(Path("v.ZDP#"));
        FileDialogTestHook::SetNextAnswers({});

        Merge(/*expectPause=*/true);
        QTRY_COMPARE(Status(1), QStringLiteral("Not Found"));
        WriteBytes(Path("v.ZDP0"), second);
        QSignalSpy finished(panel_->Host(), &EngineHost::finished);
        QTest::mouseClick(F().MBtnPaR, Qt::LeftButton);
        QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 1, 10000);
        QCOMPARE(FileDialogTestHook::Shown().size(), size_t{1});
        QCOMPARE(ReadBytes(Path("v")), data);
        QCOMPARE((QStringList{Status(0), Status(1), Status(2)}),
                 (QStringList{"Done", "Done", "Repaired"}));
        QCOMPARE(Dialogs().last(), "Operation was done successfully.\r" +
                                       QString::fromStdString(OwnTextWithPath(
                                           own::RepairedParts, Path("v.ZDP1").toStdString())));
        ExpectIdle();
    }

    // A list line misstated for a sound part (the whole file's line finds the
    // merged file right): the end names the list, not a corrupted file.
    void listLineThatDisagreesWithASoundPart() {
        const QByteArray data = RandomData(30000, 13);
        WriteSet(Path("h/data.bin"), data, {10000, 10000, 10000});
        const QStringList names = {"data.bin.ZDP", "data.bin.ZDP0", "data.bin.ZDP1"};
        std::vector<Sha256Entry> entries;
        for (const QString& name : names) {
            const QByteArray part = ReadBytes(Path("h/" + name));
            entries.push_back(
                {name.toStdString(), Sha256Of(part.constData(), static_cast<size_t>(part.size()))});
        }
        entries[1].digest[0] ^= 1;
        entries.push_back(
            {"data.bin", Sha256Of(data.constData(), static_cast<size_t>(data.size()))});
        const std::string list = Path("h/data.bin.ZDP.sha256").toStdString();
        QCOMPARE(WriteSha256List(list, entries, ListReplace::Never), 0);
        F().MSrcTxt->setText(Path("h/data.bin.ZDP#"));
        Merge();
        const QString sha = QString::fromStdString(OwnText(own::Sha256MismatchRow));
        QCOMPARE((QStringList{Status(0), Status(1), Status(2)}),
                 (QStringList{"Done", sha, "Done"}));
        RunProblem problem = Problem(ProblemKind::Sha256ListDisagrees, list);
        problem.otherPath = Path("h/data.bin.ZDP0").toStdString();
        QCOMPARE(Dialogs(), QStringList{QString::fromStdString(ProblemText(problem))});
        QCOMPARE(ReadBytes(Path("h/data.bin")), data);
        ExpectIdle();
    }

    // While a lost part is rebuilt the status line names it, paused too, as
    // a screen reader reads it; the end names it as written back into the
    // set, and the line is gone.
    void theRebuildIsSaidWhileItHappens() {
        const int part = 1 << 20;
        const QByteArray data = RandomData(3 * part, 13);
        WriteSet(Path("film.bin"), data, {part, part, part});
        ProtectSet("film.bin", 3, 1);
        QVERIFY(QFile::remove(Path("film.bin.ZDP1")));
        F().MSrcTxt->setText(Path("film.bin.ZDP#"));
        QVERIFY(F().MStsLbl->isHidden());

        // The worker stops at every clock reading until the test lets it
        // take the next, so the rebuild is caught while it runs; a pause
        // then holds it there.
        QSemaphore asleep;
        panel_->Host()->SetWorkerAsleep([&asleep] { asleep.release(); });
        auto steps = std::make_shared<ClockSteps>();
        panel_->Host()->SetClock([steps] { return steps->Reading(); });
        QSignalSpy finished(panel_->Host(), &EngineHost::finished);
        QTest::mouseClick(F().MBtnAll, Qt::LeftButton);

        const QString rebuilding =
            QString::fromStdString(OwnTextWithPath(own::RebuildingStatus, "film.bin.ZDP1"));
        const QString paused =
            QString::fromStdString(OwnTextWithPath(own::PausedStatus, rebuilding.toStdString()));
        QVERIFY(steps->waiting.tryAcquire(1, 10000));
        for (int step = 0; step < 100000; ++step) {
            // What the worker posted before this reading reaches the window.
            for (int round = 0; round < 3; ++round) QCoreApplication::processEvents();
            if (F().MStsLbl->text() == rebuilding)
                break;
            steps->permits.release();
            QVERIFY(steps->waiting.tryAcquire(1, 10000));
        }
        QCOMPARE(F().MStsLbl->text(), rebuilding);
        QVERIFY(!F().MStsLbl->isHidden());
        QVERIFY(F().MBtnPaR->isEnabled());
        QTest::mouseClick(F().MBtnPaR, Qt::LeftButton);
        QCOMPARE(F().MStsLbl->text(), paused);
        steps->Free();
        QVERIFY(asleep.tryAcquire(1, 10000));
        for (int round = 0; round < 3; ++round) QCoreApplication::processEvents();
        QCOMPARE(F().MStsLbl->text(), paused);
        QVERIFY(!F().MStsLbl->isHidden());
        QAccessibleInterface* status = QAccessible::queryAccessibleInterface(F().MStsLbl);
        QVERIFY(status);
        QCOMPARE(status->text(QAccessible::Name), paused);
        // No row of the merge has a status yet: the line speaks for the bar.
        QCOMPARE((QStringList{Status(0), Status(1), Status(2)}), (QStringList{"", "", ""}));

        QTest::mouseClick(F().MBtnPaR, Qt::LeftButton);
        QCOMPARE(F().MStsLbl->text(), rebuilding);
        QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 1, 20000);
        QCOMPARE(ReadBytes(Path("film.bin")), data);
        QCOMPARE(Dialogs(),
                 QStringList{"Operation was done successfully.\r" +
                             QString::fromStdString(OwnTextWithPath(
                                 own::RepairedParts, Path("film.bin.ZDP1").toStdString()))});
        QVERIFY(F().MStsLbl->isHidden());
        ExpectIdle();
    }

    void pauseButtonCaptionAndTimer() {
        const QByteArray data = RandomData(2000, 7);
        WriteSet(Path("q"), data, {1000, 1000});
        QFile::remove(Path("q.ZDP0"));
        F().MSrcTxt->setText(Path("q.ZDP#"));
        Merge(/*expectPause=*/true);
        QTRY_COMPARE(F().MBtnPaR->text(), QStringLiteral("Resume"));
        QVERIFY(panel_->Run().Paused());

        // The engine's answers come back through the event loop, so the
        // button's own effects can be seen right after each press.
        MessageDialogTestHook::SetDefaultAnswer(result::Yes);
        QTest::mouseClick(F().MBtnPaR, Qt::LeftButton);
        QCOMPARE(F().MBtnPaR->text(), QStringLiteral("Pause"));
        QVERIFY(F().MElpTim->isActive());
        QVERIFY(!panel_->Run().Paused());
        QTest::mouseClick(F().MBtnPaR, Qt::LeftButton);
        QCOMPARE(F().MBtnPaR->text(), QStringLiteral("Resume"));
        QVERIFY(!F().MElpTim->isActive());
        QVERIFY(panel_->Run().Paused());

        QSignalSpy finished(panel_->Host(), &EngineHost::finished);
        QTest::mouseClick(F().MBtnCnc, Qt::LeftButton);
        QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 1, 10000);
        ExpectIdle();
        for (QWidget* w : {static_cast<QWidget*>(F().MSrcLbl), static_cast<QWidget*>(F().MDstLbl),
                           static_cast<QWidget*>(F().MSzeLbl)})
            QVERIFY2(w->isEnabled(), qPrintable(w->objectName()));
    }

    void cancelWhilePaused() {
        const QByteArray data = RandomData(3000, 5);
        WriteSet(Path("c"), data, {1000, 1000, 1000});
        QFile::remove(Path("c.ZDP0"));
        F().MSrcTxt->setText(Path("c.ZDP#"));
        Merge(/*expectPause=*/true);

        // No keeps the merge; Yes ends it where it is.
        MessageDialogTestHook::SetNextAnswer(result::No);
        QTest::mouseClick(F().MBtnCnc, Qt::LeftButton);
        QCOMPARE(Dialogs().last(), QStringLiteral("Are you sure you want to cancel operation?"));
        QCOMPARE(MessageDialogTestHook::Shown().back().type, DialogType::Confirmation);
        QVERIFY(operation_.Running());
        QSignalSpy finished(panel_->Host(), &EngineHost::finished);
        QSignalSpy over(panel_, &MergePanel::mergeFinished);
        MessageDialogTestHook::SetNextAnswer(result::Yes);
        QTest::mouseClick(F().MBtnCnc, Qt::LeftButton);
        QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 1, 10000);
        QCOMPARE(over.count(), 1);
        QCOMPARE(Status(0), QStringLiteral("Done"));
        QCOMPARE(Status(1), QStringLiteral("Not Found"));
        QCOMPARE(ReadBytes(Path("c")), data.left(1000));  // the partial file stays
        ExpectIdle();
    }

    void closingEndsARunCleanly() {
        const QByteArray data = RandomData(2000, 6);
        WriteSet(Path("w"), data, {1000, 1000});
        QFile::remove(Path("w.ZDP0"));
        F().MSrcTxt->setText(Path("w.ZDP#"));
        window_->show();
        Merge(/*expectPause=*/true);
        MessageDialogTestHook::SetNextAnswer(result::Yes);
        QVERIFY(panel_->Run().ConfirmClose());
        panel_->Run().CancelOnClose();
        QVERIFY(panel_->Host()->CancelFlag());
        QTRY_VERIFY_WITH_TIMEOUT(!panel_->Host()->Running(), 10000);
        QCOMPARE(ReadBytes(Path("w")), data.left(1000));
    }
};

QTEST_MAIN(TestMergeRun)
#include "tst_merge_run.moc"
