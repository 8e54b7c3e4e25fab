// Every drop-down list of the window, picked from as a person does: on a
// real X server, with the mouse and with the keys inside the open list, the
// events coming from the server (XTEST), not made up inside Qt. A picked
// entry stays in its box, and a screen reader reads it there.
#include <QAbstractItemView>
#include <QAccessible>
#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QLineEdit>
#include <QProcess>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <QWindow>
#include <memory>

#include "app/main_window.h"
#include "translation/translation_editor.h"
#include "translation/translation_room.h"
#include "ui/dialogs.h"
#include "x_input.h"

using namespace zendril;

namespace {

using realx::ClickAt;
using realx::Keys;
using realx::XInput;

enum class Pick { Mouse, Keyboard };

}  // namespace

Q_DECLARE_METATYPE(Pick)

class TestDropDownPick : public QObject {
    Q_OBJECT

  private:
    QTemporaryDir config_;
    QTemporaryDir files_;

  private slots:
    void initTestCase() {
        QVERIFY(config_.isValid() && files_.isValid());
        QCOMPARE(QGuiApplication::platformName(), QStringLiteral("xcb"));
        // Before the first QSettings: its folder is fixed on first use.
        qputenv("XDG_CONFIG_HOME", config_.path().toUtf8());
        qunsetenv("ZENDRIL_SITE");
    }

    void init() {
        QSettings("ravok", "Zendril2").clear();
        MessageDialogTestHook::Clear();
        MessageDialogTestHook::SetDefaultAnswer(result::OK);
    }

    // The table below names every drop-down box of the program's windows.
    void everyBoxIsPickedFrom() {
        TZendril2MainForm w;
        auto* room = w.findChild<TranslationRoom*>(QStringLiteral("TranslationRoom"));
        QVERIFY(room);
        QStringList boxes;
        for (QWidget* window : {static_cast<QWidget*>(&w), static_cast<QWidget*>(room->Editor())})
            for (const QComboBox* box : window->findChildren<QComboBox*>())
                if (box->window() == window)
                    boxes << box->objectName();
        boxes.sort();
        QCOMPARE(boxes, (QStringList{"SPrtCmb", "SRecCmb"}));
    }

    // The two lists of the split panel (the merge panel and the editor have
    // none), each picked from by mouse and by Down, Down, Return in the open
    // list: the box shows the entry and says it as its value.
    void pickStays_data() {
        QTest::addColumn<QString>("box");
        QTest::addColumn<QString>("name");
        QTest::addColumn<Pick>("pick");
        QTest::addColumn<int>("picked");
        QTest::newRow("part size, mouse") << "SPrtCmb"
                                          << "Part Size:" << Pick::Mouse << 3;
        QTest::newRow("part size, keyboard") << "SPrtCmb"
                                             << "Part Size:" << Pick::Keyboard << 2;
        QTest::newRow("recovery, mouse") << "SRecCmb"
                                         << "Recovery" << Pick::Mouse << 3;
        QTest::newRow("recovery, keyboard") << "SRecCmb"
                                            << "Recovery" << Pick::Keyboard << 2;
    }

    void pickStays() {
        QFETCH(QString, box);
        QFETCH(QString, name);
        QFETCH(Pick, pick);
        QFETCH(int, picked);

        TZendril2MainForm w;
        w.SpltBtnClick();
        w.show();
        w.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&w));
        // A source makes the recovery choice available.
        const QString source = files_.filePath("source.bin");
        QFile file(source);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(QByteArray(1000, 'z'));
        file.close();
        w.Form().SSrcTxt->setText(source);

        auto* combo = w.findChild<QComboBox*>(box);
        QVERIFY(combo);
        QTRY_VERIFY(combo->isEnabled());
        QCOMPARE(combo->currentIndex(), 0);
        const QString entry = combo->itemText(picked);
        QAbstractItemView* list = combo->view();

        if (pick == Pick::Mouse) {
            // The arrow at the box's right end opens the list, the text
            // part of an editable box included.
            const QPoint arrow(combo->width() - 8, combo->height() / 2);
            QVERIFY(ClickAt(combo, arrow));
            QTRY_VERIFY(list->isVisible());
            QTRY_VERIFY(combo->view()->window()->windowHandle()->isExposed());
            const QRect cell = combo->view()->visualRect(combo->model()->index(picked, 0));
            QVERIFY(!cell.isEmpty());
            QVERIFY(ClickAt(combo->view()->viewport(), cell.center()));
        } else {
            QVERIFY(ClickAt(combo, QPoint(4, combo->height() / 2)));
            QTRY_VERIFY(combo->hasFocus() || list->isVisible());
            if (!list->isVisible())
                QVERIFY(Keys({"F4"}));
            QTRY_VERIFY(list->isVisible());
            QTRY_VERIFY(list->hasFocus());
            QVERIFY(Keys({"Down", "Down", "Return"}));
        }
        // The box takes the pick as its list closes, in the same event.
        QTRY_VERIFY(!list->isVisible());
        QCOMPARE(combo->currentIndex(), picked);
        QCOMPARE(combo->currentText(), entry);
        if (combo->lineEdit())
            QCOMPARE(combo->lineEdit()->text(), entry);
        QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(combo);
        QVERIFY(iface);
        QCOMPARE(iface->text(QAccessible::Name), name);
        QCOMPARE(iface->text(QAccessible::Value), entry);
    }
};

QTEST_MAIN(TestDropDownPick)
#include "tst_drop_down_pick.moc"
