// The translation editor as a keyboard and screen reader user meets it on a
// real X server: clicked open, a cell clicked, then Tab pressed through the
// buttons; at every step the window has one focused object for a screen
// reader, the control the keys go to.
#include <QAbstractItemView>
#include <QAccessible>
#include <QApplication>
#include <QProcess>
#include <QPushButton>
#include <QSettings>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

#include "app/main_window.h"
#include "forms/translation_form.h"
#include "translation/translation_editor.h"
#include "translation/translation_room.h"
#include "ui/dialogs.h"
#include "x_input.h"

using namespace zendril;

namespace {

using realx::ClickAt;
using realx::Keys;
using realx::XInput;

// Every object of window that says it has the focus, as "role:name": its
// widgets (an open cell's text box among them) and the cells of its lists.
QStringList Focused(QWidget* window) {
    QStringList found;
    auto note = [&found](QAccessibleInterface* iface) {
        if (iface && iface->state().focused)
            found << QString::number(iface->role(), 16) + ':' + iface->text(QAccessible::Name);
    };
    QList<QWidget*> widgets = window->findChildren<QWidget*>();
    widgets.prepend(window);
    for (QWidget* widget : widgets) {
        QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(widget);
        note(iface);
        if (qobject_cast<QAbstractItemView*>(widget))
            for (int i = 0; i < iface->childCount(); ++i) note(iface->child(i));
    }
    return found;
}

QString Spoken(QWidget* widget) {
    QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(widget);
    return QString::number(iface->role(), 16) + ':' + iface->text(QAccessible::Name);
}

int FocusedCells(QAbstractItemView* view) {
    QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(view);
    int focused = 0;
    for (int i = 0; i < iface->childCount(); ++i)
        if (iface->child(i)->state().focused)
            ++focused;
    return focused;
}

}  // namespace

class TestEditorFocus : public QObject {
    Q_OBJECT

  private:
    QTemporaryDir config_;

  private slots:
    void initTestCase() {
        QVERIFY(config_.isValid());
        QCOMPARE(QGuiApplication::platformName(), QStringLiteral("xcb"));
        qputenv("XDG_CONFIG_HOME", config_.path().toUtf8());
        qunsetenv("ZENDRIL_SITE");
        QSettings("ravok", "Zendril2").clear();
        MessageDialogTestHook::Clear();
        MessageDialogTestHook::SetDefaultAnswer(result::OK);
    }

    void tabLeavesTheGridWithItsFocus() {
        TZendril2MainForm w;
        w.show();
        w.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&w));
        QPushButton* open = w.Form().MTrsBtn;
        QVERIFY(ClickAt(open, open->rect().center()));
        auto* room = w.findChild<TranslationRoom*>(QStringLiteral("TranslationRoom"));
        QVERIFY(room);
        TZendril2TranslationForm* editor = room->Editor();
        QTRY_VERIFY(editor->isVisible());
        QVERIFY(QTest::qWaitForWindowActive(editor));
        const TranslationForm& f = editor->Form();
        QTableWidget* grid = f.TStrGrd;

        // A cell clicked: the grid, or the cell's open text box, has the
        // focus, and only that is focused for a screen reader.
        const QRect cell = grid->visualRect(grid->model()->index(3, 0));
        QVERIFY(ClickAt(grid->viewport(), cell.center()));
        QTRY_COMPARE(grid->currentRow(), 3);
        QTRY_VERIFY(grid->isAncestorOf(QApplication::focusWidget()) ||
                    QApplication::focusWidget() == grid);
        if (QApplication::focusWidget() == grid) {
            QCOMPARE(FocusedCells(grid), 1);
            QCOMPARE(Focused(editor).size(), 2);  // the grid and its current cell
        } else {
            QCOMPARE(FocusedCells(grid), 0);
            QCOMPARE(Focused(editor), QStringList{Spoken(QApplication::focusWidget())});
        }

        // Tab after Tab to Make: each control in turn is the one focused
        // object; the grid's current cell no longer claims the focus.
        QList<QWidget*> reached;
        while (QApplication::focusWidget() != f.TMakBtn && reached.size() < 8) {
            QWidget* before = QApplication::focusWidget();
            QVERIFY(XInput({"key", "Tab"}));
            QTRY_VERIFY(QApplication::focusWidget() != before);
            QWidget* now = QApplication::focusWidget();
            reached << now;
            QCOMPARE(FocusedCells(grid), 0);
            QCOMPARE(Focused(editor), QStringList{Spoken(now)});
        }
        QVERIFY(reached.contains(f.TLodBtn));
        QVERIFY(reached.contains(f.TSavBtn));
        QCOMPARE(reached.last(), f.TMakBtn);
        QCOMPARE(grid->currentRow(), 3);  // kept for the way back
        editor->hide();
    }
};

QTEST_MAIN(TestEditorFocus)
#include "tst_editor_focus.moc"
