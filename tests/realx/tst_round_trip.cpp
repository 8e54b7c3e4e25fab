// A file split and merged back as a person does it on a real X server: once
// with the mouse (clicks on the buttons, the boxes typed into), once with the
// keyboard alone (Tab to a control, Space to press it). The events come from
// the server (XTEST); the merge is started from a middle part of the set.
#include <QAbstractItemModel>
#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QRandomGenerator>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeView>

#include "app/main_window.h"
#include "forms/main_form.h"
#include "forms/merge_form.h"
#include "forms/split_form.h"
#include "ui/dialogs.h"
#include "x_input.h"

using namespace zendril;
using realx::ClickAt;
using realx::Keys;
using realx::XInput;

namespace {

enum class Hand { Mouse, Keyboard };

// The keyboard's way to a control: Tab until it has the focus, each press
// waited for until the focus has moved.
bool TabTo(QWidget* target) {
    for (int presses = 0; presses < 60; ++presses) {
        if (target->hasFocus())
            return true;
        QWidget* before = QApplication::focusWidget();
        if (!Keys({"Tab"}))
            return false;
        if (!QTest::qWaitFor([before] { return QApplication::focusWidget() != before; }))
            return false;
    }
    return target->hasFocus();
}

// Presses a button: a click, or Tab to it and Space.
bool Press(Hand hand, QPushButton* button) {
    if (hand == Hand::Mouse)
        return ClickAt(button, button->rect().center());
    return TabTo(button) && Keys({"space"});
}

// Replaces what a box holds with text, typed, and leaves the box with Tab.
bool TypeInto(Hand hand, QWidget* box, const QString& text) {
    if (hand == Hand::Mouse) {
        if (!ClickAt(box, QPoint(8, box->height() / 2)))
            return false;
    } else if (!TabTo(box)) {
        return false;
    }
    if (!QTest::qWaitFor([box] { return box->hasFocus(); }))
        return false;
    return Keys({"ctrl+a"}) && XInput({"type", "--delay", "5", text}) && Keys({"Tab"});
}

// The dialogs are answered OK and recorded; those of an earlier step are
// forgotten.
void ForgetShown() {
    MessageDialogTestHook::Clear();
    MessageDialogTestHook::SetDefaultAnswer(result::OK);
}

// Waits for a run's end message; what was shown instead when it does not come.
QString EndOtherThan(const QString& text) {
    const auto ended = [] { return !MessageDialogTestHook::Shown().empty(); };
    if (!QTest::qWaitFor(ended, 30000))
        return QStringLiteral("no message");
    const QString shown = MessageDialogTestHook::Shown().back().text;
    return shown.startsWith(text) ? QString() : shown;
}

}  // namespace

Q_DECLARE_METATYPE(Hand)

class TestRoundTrip : public QObject {
    Q_OBJECT

  private:
    QTemporaryDir config_;

  private slots:
    void initTestCase() {
        QVERIFY(config_.isValid());
        QCOMPARE(QGuiApplication::platformName(), QStringLiteral("xcb"));
        // Before the first QSettings: its folder is fixed on first use.
        qputenv("XDG_CONFIG_HOME", config_.path().toUtf8());
        qunsetenv("ZENDRIL_SITE");
    }

    void init() {
        QSettings("ravok", "Zendril2").clear();
        ForgetShown();
    }

    void splitThenMerge_data() {
        QTest::addColumn<Hand>("hand");
        QTest::newRow("mouse") << Hand::Mouse;
        QTest::newRow("keyboard alone") << Hand::Keyboard;
    }

    void splitThenMerge() {
        QFETCH(Hand, hand);
        QTemporaryDir files;
        QVERIFY(files.isValid());
        // 3,000,000 bytes in parts of 1,000,000: four parts, the header's
        // bytes in the last.
        QByteArray bytes(3'000'000, Qt::Uninitialized);
        QRandomGenerator random(7);
        for (char& b : bytes) b = static_cast<char>(random.generate());
        const QString source = files.filePath("film.bin");
        QFile file(source);
        QVERIFY(file.open(QIODevice::WriteOnly));
        QCOMPARE(file.write(bytes), bytes.size());
        file.close();

        TZendril2MainForm w;
        w.show();
        w.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&w));
        MainForm& main = w.Form();

        QVERIFY(Press(hand, main.SpltBtn));
        SplitForm& split = main;
        QTRY_VERIFY(split.SSrcTxt->isVisible());
        QVERIFY(TypeInto(hand, split.SSrcTxt, source));
        QTRY_COMPARE(split.SDstTxt->text(), source + ".ZDP#");
        QTRY_VERIFY(split.SPrtCmb->isEnabled());
        QVERIFY(TypeInto(hand, split.SPrtCmb, QStringLiteral("1000000")));
        QVERIFY(Press(hand, split.SPrtAdA));
        QTRY_COMPARE(split.SPrtLst->model()->rowCount(), 4);
        QTRY_VERIFY(split.SBtnAll->isEnabled());
        ForgetShown();
        QVERIFY(Press(hand, split.SBtnAll));
        const QString splitEnd = EndOtherThan("Operation was done successfully.");
        QVERIFY2(splitEnd.isEmpty(), qPrintable(splitEnd));
        QTRY_VERIFY(split.SBtnAll->isEnabled());
        for (const char* part : {"film.bin.ZDP", "film.bin.ZDP0", "film.bin.ZDP1", "film.bin.ZDP2"})
            QVERIFY2(QFile::exists(files.filePath(part)), part);

        QVERIFY(Press(hand, main.BackBtn));
        QTRY_VERIFY(main.MergBtn->isVisible());
        QVERIFY(Press(hand, main.MergBtn));
        MergeForm& merge = main;
        QTRY_VERIFY(merge.MSrcTxt->isVisible());
        // A middle part names its set.
        QVERIFY(TypeInto(hand, merge.MSrcTxt, files.filePath("film.bin.ZDP1")));
        QTRY_COMPARE(merge.MSrcTxt->text(), files.filePath("film.bin.ZDP#"));
        QTRY_COMPARE(merge.MPrtLst->model()->rowCount(), 4);
        const QString merged = files.filePath("merged.bin");
        QVERIFY(TypeInto(hand, merge.MDstTxt, merged));
        QTRY_COMPARE(merge.MDstTxt->text(), merged);
        ForgetShown();
        QTRY_VERIFY(merge.MBtnAll->isEnabled());
        QVERIFY(Press(hand, merge.MBtnAll));
        const QString mergeEnd = EndOtherThan("Operation was done successfully.");
        QVERIFY2(mergeEnd.isEmpty(), qPrintable(mergeEnd));

        QFile back(merged);
        QVERIFY(back.open(QIODevice::ReadOnly));
        QVERIFY(back.readAll() == bytes);
    }
};

QTEST_MAIN(TestRoundTrip)
#include "tst_round_trip.moc"
