// The merge panel's Verify and Repair buttons on a bare panel: a check that
// writes nothing, and a repair in place that writes only what the user agreed
// to. Also built with ThreadSanitizer.
#include <QAccessible>
#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeView>
#include <memory>

#include "core/engine/part_status.h"
#include "core/format/part_name.h"
#include "core/integrity/par2_create.h"
#include "core/text/own_texts.h"
#include "forms/merge_form.h"
#include "helpers/set_files.h"
#include "merge/merge_panel.h"
#include "merge/merge_part_model.h"
#include "ui/dialogs.h"
#include "ui/operation_flag.h"
#include "ui/panel_doors.h"
#include "ui/run_controller.h"
#include "helpers/run_stand_ins.h"

using namespace zendril;
using namespace zendril::test;

namespace {

QString Own(OwnTextId id) {
    return QString::fromStdString(OwnText(id));
}

QString Row(PartState state) {
    return QString::fromStdString(PartStatusText(PartStatus::Of(state)));
}

// What a folder holds, to the byte and the modification time: a check that
// writes nothing leaves it as it was.
QStringList Listing(const QString& folder) {
    QStringList lines;
    QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QFileInfo info(it.next());
        lines << QStringLiteral("%1 %2 %3")
                     .arg(info.filePath())
                     .arg(info.size())
                     .arg(info.lastModified().toMSecsSinceEpoch());
    }
    lines.sort();
    return lines;
}

// How a test damages its four-part set (p.ZDP, p.ZDP0, p.ZDP1, p.ZDP2).
enum class Damage { None, FlipByteInThird, RemoveSecond };

}  // namespace

Q_DECLARE_METATYPE(Damage)
Q_DECLARE_METATYPE(zendril::DialogType)
Q_DECLARE_METATYPE(zendril::Answer)

class TestMergeCheck : public QObject {
    Q_OBJECT

  private:
    QTemporaryDir dir_;
    std::unique_ptr<QWidget> window_;
    MergeForm form_;
    OperationFlag operation_;
    BackButton back_;
    MergePanel* panel_ = nullptr;
    QByteArray data_;

    QString Path(const QString& name) const { return dir_.filePath("set/" + name); }
    MergeForm& F() { return form_; }
    QStringList Statuses() {
        QStringList rows;
        for (int row = 0; row < panel_->Model()->rowCount(); ++row)
            rows << panel_->Model()->Status(row);
        return rows;
    }
    QStringList Dialogs() const {
        QStringList texts;
        for (const RecordedDialog& d : MessageDialogTestHook::Shown()) texts << d.text;
        return texts;
    }
    QString PartName(int row) const {
        return Path("p" + QString::fromStdString(PartExtension(row)));
    }

    // A verified set of four parts of 5000 bytes, with recovery files that
    // survive the loss of one part when asked for, damaged as the case says.
    void MakeSet(bool recovery, Damage damage) {
        data_ = RandomData(20000, 7);
        WriteSet(Path("p"), data_, {5000, 5000, 5000, 5000});
        if (recovery) {
            par2::CreateOptions options;
            for (int row = 0; row < 4; ++row) options.inputs.push_back(PartName(row).toStdString());
            options.folder = dir_.filePath("set").toStdString();
            options.baseName = "p.ZDP";
            options.amount = {par2::RecoveryAmount::Kind::LostFiles, 1};
            QCOMPARE(par2::CreateRecoveryFiles(options).status, par2::CreateStatus::Done);
        }
        if (damage == Damage::FlipByteInThird) {
            QByteArray part = ReadBytes(PartName(2));
            part[1234] = static_cast<char>(part[1234] ^ 0x10);
            WriteBytes(PartName(2), part);
        } else if (damage == Damage::RemoveSecond) {
            QVERIFY(QFile::remove(PartName(1)));
        }
        F().MSrcTxt->setText(Path("p.ZDP#"));
    }

    // Presses button with a real mouse click and waits until the panel is
    // back (after a repair: after both its check and its writing).
    void Press(QPushButton* button) {
        QSignalSpy over(panel_, &MergePanel::mergeFinished);
        QVERIFY(button->isEnabled());
        QTest::mouseClick(button, Qt::LeftButton);
        QTRY_COMPARE_WITH_TIMEOUT(over.count(), 1, 20000);
        QVERIFY(!operation_.Running());
        QVERIFY(F().MVerBtn->isEnabled() && F().MRepBtn->isEnabled() && F().MSrcTxt->isEnabled());
    }

  private slots:
    void initTestCase() {
        QVERIFY(dir_.isValid());
        qputenv("XDG_CONFIG_HOME", dir_.filePath("config").toUtf8());
    }

    void init() {
        MessageDialogTestHook::Clear();
        FileDialogTestHook::Clear();
        MessageDialogTestHook::SetDefaultAnswer(result::OK);
        FileDialogTestHook::SetNextAnswers({});
        window_ = std::make_unique<QWidget>();
        form_ = MergeForm{};
        operation_ = OperationFlag{};
        BuildMergeForm(window_.get(), form_);
        panel_ = new MergePanel(form_, PanelDoors{window_.get(), operation_, back_}, window_.get());
        form_.MergePanel->show();
        window_->resize(520, 420);
        window_->show();
        QDir().mkpath(dir_.filePath("set"));
    }

    void cleanup() {
        window_.reset();
        QDir(dir_.path()).removeRecursively();
        QDir().mkpath(dir_.path());
    }

    // Screen readers read the buttons by their captions; they are reached
    // with Tab after Merge and pressed with the keyboard; they wait for a
    // set to be named.
    void buttonsNamedReachableAndPressedByKeyboard() {
        for (auto [button, text] : {std::pair{F().MVerBtn, QStringLiteral("Verify")},
                                    std::pair{F().MRepBtn, QStringLiteral("Repair")}}) {
            QAccessibleInterface* face = QAccessible::queryAccessibleInterface(button);
            QVERIFY(face);
            QCOMPARE(face->text(QAccessible::Name), text);
            QCOMPARE(face->role(), QAccessible::Button);
            QVERIFY(!button->isEnabled());
        }
        MakeSet(false, Damage::None);
        QVERIFY(QTest::qWaitForWindowActive(window_.get()));
        F().MBtnAll->setFocus();
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), F().MVerBtn);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), F().MRepBtn);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab, Qt::ShiftModifier);
        QCOMPARE(QApplication::focusWidget(), F().MVerBtn);

        QSignalSpy over(panel_, &MergePanel::mergeFinished);
        F().MVerBtn->setFocus();
        QTest::keyClick(F().MVerBtn, Qt::Key_Space);
        QTRY_COMPARE_WITH_TIMEOUT(over.count(), 1, 20000);
        QCOMPARE(Statuses(), QStringList(4, Row(PartState::Intact)));
        // The focus is back on the button that started the check.
        QCOMPARE(QApplication::focusWidget(), F().MVerBtn);
    }

    void verifyWritesNothing_data() {
        QTest::addColumn<bool>("recovery");
        QTest::addColumn<Damage>("damage");
        QTest::addColumn<QStringList>("rows");
        QTest::addColumn<DialogType>("endType");
        QTest::addColumn<QStringList>("endSays");
        const QString intact = Row(PartState::Intact);
        const QString noList = Own(own::NoSha256ListBeside);
        QTest::newRow("sound, nothing beside")
            << false << Damage::None << QStringList(4, intact) << DialogType::Information
            << QStringList{"Operation was done successfully.", Own(own::NoRecoveryFiles), noList};
        QTest::newRow("damaged part, recovery files")
            << true << Damage::FlipByteInThird
            << QStringList{intact, intact, Row(PartState::Repairable), intact}
            << DialogType::Warning
            << QStringList{"Operation was done, but the file is corrupted.", "can be repaired",
                           noList};
        QTest::newRow("missing part, recovery files")
            << true << Damage::RemoveSecond
            << QStringList{intact, Row(PartState::Repairable), intact, intact} << DialogType::Error
            << QStringList{"can be repaired", noList};
        QTest::newRow("missing part, no recovery")
            << false << Damage::RemoveSecond
            << QStringList{intact, Row(PartState::Missing), QString(), QString()}
            << DialogType::Error << QStringList{Own(own::NoRecoveryFiles), noList};
    }

    void verifyWritesNothing() {
        QFETCH(bool, recovery);
        QFETCH(Damage, damage);
        QFETCH(QStringList, rows);
        QFETCH(DialogType, endType);
        QFETCH(QStringList, endSays);
        MakeSet(recovery, damage);
        const QStringList before = Listing(dir_.path());
        Press(F().MVerBtn);
        QCOMPARE(Listing(dir_.path()), before);
        QCOMPARE(Statuses(), rows);
        QVERIFY(!MessageDialogTestHook::Shown().empty());
        const RecordedDialog& end = MessageDialogTestHook::Shown().back();
        QCOMPARE(end.type, endType);
        for (const QString& said : endSays)
            QVERIFY2(end.text.contains(said), qPrintable(end.text + " lacks " + said));
    }

    // A check is a run like a merge: it pauses, resumes and is canceled
    // with the Cancel question, and writes nothing whichever way it ends.
    void verifyPausesAndCancels_data() {
        QTest::addColumn<bool>("cancel");
        QTest::newRow("canceled") << true;
        QTest::newRow("resumed") << false;
    }

    void verifyPausesAndCancels() {
        QFETCH(bool, cancel);
        const int part = 8 << 20;  // long enough a read that the pause comes first
        WriteSet(Path("p"), RandomData(3 * part, 5), {part, part, part});
        F().MSrcTxt->setText(Path("p.ZDP#"));
        const QStringList before = Listing(dir_.path());
        QSignalSpy started(&panel_->Run(), &RunController::started);
        QSignalSpy over(panel_, &MergePanel::mergeFinished);
        QTest::mouseClick(F().MVerBtn, Qt::LeftButton);
        // Pause is offered only once the worker has begun: held from here,
        // before any part is done.
        panel_->Run().PauseClick();
        QTRY_COMPARE_WITH_TIMEOUT(started.count(), 1, 10000);
        QTRY_VERIFY(F().MBtnPaR->isEnabled() && F().MBtnCnc->isEnabled());
        QCOMPARE(F().MBtnPaR->text(), QStringLiteral("Resume"));
        QVERIFY(!F().MVerBtn->isEnabled() && !F().MRepBtn->isEnabled() &&
                !F().MBtnAll->isEnabled() && !F().MSrcTxt->isEnabled());
        if (cancel) {
            MessageDialogTestHook::SetNextAnswer(result::Yes);
            QTest::mouseClick(F().MBtnCnc, Qt::LeftButton);
            QTRY_COMPARE_WITH_TIMEOUT(over.count(), 1, 20000);
            QCOMPARE(Dialogs(), QStringList{"Are you sure you want to cancel operation?"});
            QVERIFY(!Statuses().contains(Row(PartState::Intact)));
        } else {
            QTest::mouseClick(F().MBtnPaR, Qt::LeftButton);
            QTRY_COMPARE_WITH_TIMEOUT(over.count(), 1, 20000);
            QCOMPARE(Statuses(), QStringList(3, Row(PartState::Intact)));
        }
        QCOMPARE(Listing(dir_.path()), before);
        QVERIFY(F().MVerBtn->isEnabled() && F().MRepBtn->isEnabled());
    }

    // Repair names the parts it would write and writes them only on Yes;
    // recovery files that disagree with a part sound by its own evidence
    // write nothing and say so.
    void repairInPlace_data() {
        QTest::addColumn<Damage>("damage");
        // The second part's bytes replaced after the recovery files were
        // written, its check byte fitting.
        QTest::addColumn<bool>("resplitSecond");
        QTest::addColumn<Answer>("answer");
        QTest::addColumn<QStringList>("dialogs");
        QTest::addColumn<bool>("writes");
        const QString question = QString::fromStdString(OwnTextWithPath(own::RepairQuestion, "%1"));
        const QString repaired = QString::fromStdString(OwnTextWithPath(own::RepairedParts, "%1"));
        QTest::newRow("damaged part, Yes") << Damage::FlipByteInThird << false << result::Yes
                                           << QStringList{question, repaired} << true;
        QTest::newRow("missing part, Yes") << Damage::RemoveSecond << false << result::Yes
                                           << QStringList{question, repaired} << true;
        QTest::newRow("damaged part, No")
            << Damage::FlipByteInThird << false << result::No << QStringList{question} << false;
        QTest::newRow("recovery disagrees with a sound part")
            << Damage::None << true << result::Yes
            << QStringList{QString::fromStdString(OwnTextWithPath(own::RecoveryDisagrees, "%1"))}
            << false;
    }

    void repairInPlace() {
        QFETCH(Damage, damage);
        QFETCH(bool, resplitSecond);
        QFETCH(Answer, answer);
        QFETCH(QStringList, dialogs);
        QFETCH(bool, writes);
        MakeSet(true, damage);
        const int row = damage == Damage::RemoveSecond ? 1 : 2;
        const QByteArray part = [&] {
            WriteSet(dir_.filePath("sound/p"), data_, {5000, 5000, 5000, 5000});
            return ReadBytes(dir_.filePath("sound/p" + QString::fromStdString(PartExtension(row))));
        }();
        if (resplitSecond) {
            // Other bytes under the same sizes: the part's own evidence holds.
            QByteArray other = data_;
            other[5000 + 77] = static_cast<char>(other[5000 + 77] ^ 1);
            other[5000 + 78] = static_cast<char>(other[5000 + 78] ^ 1);
            WriteSet(Path("p"), other, {5000, 5000, 5000, 5000});
        }
        const QStringList before = Listing(dir_.filePath("set"));
        MessageDialogTestHook::SetNextAnswers({answer});
        Press(F().MRepBtn);

        QStringList expected;
        const QString names = resplitSecond ? PartName(1) : PartName(row);
        for (const QString& text : dialogs) expected << text.arg(names);
        QCOMPARE(Dialogs(), expected);
        // The question is a Yes/No one; every other dialog only tells.
        QCOMPARE(MessageDialogTestHook::Shown()[0].buttons,
                 resplitSecond ? buttons::OK : buttons::YesNo);
        if (writes) {
            QCOMPARE(ReadBytes(PartName(row)), part);
            QCOMPARE(panel_->Model()->Status(row), Row(PartState::Repaired));
            QCOMPARE(panel_->Model()->Status(0), Row(PartState::Intact));
        } else {
            QCOMPARE(Listing(dir_.filePath("set")), before);
            // A part the recovery files disagree with is not offered for
            // rebuilding; a declined one still can be.
            QCOMPARE(panel_->Model()->Status(resplitSecond ? 1 : row),
                     resplitSecond ? QString() : Row(PartState::Repairable));
        }
    }
};

QTEST_MAIN(TestMergeCheck)
#include "tst_merge_check.moc"
