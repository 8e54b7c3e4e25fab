// The window for a keyboard user, a screen reader and a scaled screen: Enter
// on push buttons, Space in the part lists, the whole text of a cut cell,
// accessible names, Tab order and the one font of the window and its dialogs.
#include <QAccessible>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateTime>
#include <QFile>
#include <QFileDialog>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMessageBox>
#include <QPushButton>
#include <QSemaphore>
#include <QSettings>
#include <QSignalSpy>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolTip>
#include <QTreeView>
#include <atomic>
#include <functional>
#include <memory>

#include "app/main_window.h"
#include "core/engine/part_status.h"
#include "core/text/translation_text.h"
#include "split/split_panel.h"
#include "split/split_part_model.h"
#include "translation/translation_editor.h"
#include "translation/translation_room.h"
#include "ui/dialogs.h"
#include "ui/engine_host.h"
#include "ui/links.h"

using namespace zendril;

namespace {

enum class Mode { Main, Split, Merge };
// Control name to what a screen reader says for it.
using Names = QMap<QString, QString>;

void Enter(TZendril2MainForm& w, Mode mode) {
    if (mode == Mode::Split)
        w.SpltBtnClick();
    else if (mode == Mode::Merge)
        w.MergBtnClick();
}

// The control a focused widget belongs to: the combo box for its line edit.
QString ControlName(QWidget* widget) {
    while (widget && (widget->objectName().isEmpty() || widget->objectName().startsWith("qt_")))
        widget = widget->parentWidget();
    return widget ? widget->objectName() : QString();
}

// Controls a user sees and works with; panels, the banner and the line
// under the header are only the window's shape.
QStringList VisibleControls(TZendril2MainForm& w) {
    static const QStringList kShapes = {"MainPanel", "SplitPanel", "MergePanel", "BanrImg",
                                        "LineBvl"};
    QStringList names;
    for (QWidget* widget : w.findChildren<QWidget*>()) {
        const QString name = widget->objectName();
        if (!name.isEmpty() && !name.startsWith("qt_") && !kShapes.contains(name) &&
            widget->isVisibleTo(&w))
            names << name;
    }
    names.sort();
    return names;
}

// What a screen reader says for a control: the label it is labelled by (the
// desktop's accessibility bus carries that relation; an editable combo box
// gives its text as its own name there), else its own name.
QString AccessibleName(QWidget* widget) {
    QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(widget);
    if (!iface)
        return QStringLiteral("<no interface>");
    const auto labels = iface->relations(QAccessible::Label);
    if (!labels.isEmpty())
        return labels.first().first->text(QAccessible::Name);
    return iface->text(QAccessible::Name);
}

// What a control says of itself, its relations left aside: the name a
// screen reader that does not follow the label relation reads.
QString OwnName(QWidget* widget) {
    QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(widget);
    return iface ? iface->text(QAccessible::Name) : QStringLiteral("<no interface>");
}

// A control by its name; "SPrtCmb.edit" is the size box's line edit.
QWidget* Control(QWidget& window, const QString& name) {
    if (name == "SPrtCmb.edit")
        return window.findChild<QComboBox*>("SPrtCmb")->lineEdit();
    return window.findChild<QWidget*>(name);
}

TranslationRoom* RoomOf(TZendril2MainForm& w) {
    return w.findChild<TranslationRoom*>(QStringLiteral("TranslationRoom"));
}

// A program file carrying lines as its built-in translation.
bool WriteTranslatedProgram(const QString& path, const QStringList& lines) {
    std::vector<std::string> texts;
    for (const QString& line : lines) texts.push_back(line.toStdString());
    const std::string text = EncodeTranslationText(texts);
    const QByteArray image(4001, 'p');
    uint8_t trailer[TranslationTrailer::kSize];
    TranslationTrailer{quint32(image.size()), TranslationTrailer::kSignature}.ToBytes(trailer);
    QFile file(path);
    return file.open(QIODevice::WriteOnly) &&
           file.write(image + QByteArray::fromStdString(text) +
                      QByteArray(reinterpret_cast<const char*>(trailer), sizeof trailer)) > 0;
}

}  // namespace

Q_DECLARE_METATYPE(Mode)

class TestAccessibility : public QObject {
    Q_OBJECT

  private:
    QTemporaryDir config_;
    QTemporaryDir files_;

    // A window on screen and active, so that the focus is real.
    std::unique_ptr<TZendril2MainForm> ShownWindow(Mode mode) {
        auto w = std::make_unique<TZendril2MainForm>();
        Enter(*w, mode);
        w->show();
        w->activateWindow();
        if (!QTest::qWaitForWindowActive(w.get()))
            return nullptr;
        return w;
    }

    // A split plan of four rows over a 100-byte source.
    SplitPanel* PlanOfFourRows(TZendril2MainForm& w) {
        const QString source = files_.filePath("source.bin");
        QFile file(source);
        if (!file.open(QIODevice::WriteOnly))
            return nullptr;
        file.write(QByteArray(100, 'z'));
        file.close();
        auto* panel = w.findChild<SplitPanel*>();
        w.Form().SSrcTxt->setText(source);
        w.Form().SPrtCmb->setEditText("30 Bytes");
        panel->SPrtAdAClick();
        return panel->Model()->Rows() == 4 ? panel : nullptr;
    }

  private slots:
    void initTestCase() {
        QVERIFY(config_.isValid() && files_.isValid());
        // Before the first QSettings: its folder is fixed on first use.
        qputenv("XDG_CONFIG_HOME", config_.path().toUtf8());
        qunsetenv("ZENDRIL_SITE");
    }

    void init() {
        QSettings("ravok", "Zendril2").clear();
        MessageDialogTestHook::Clear();
        FileDialogTestHook::Clear();
        UrlOpenTestHook::Start();
    }

    void cleanup() {
        UrlOpenTestHook::Stop();
        MessageDialogTestHook::Clear();
        FileDialogTestHook::Clear();
    }

    // Every push button of the window, in every mode it shows in, clicks on
    // Enter from the main keys and from the keypad; not with Shift or Ctrl
    // held (those mean something else to the window).
    void enterClicksEveryPushButton_data() {
        QTest::addColumn<Mode>("mode");
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<bool>("clicks");
        for (const auto& [name, mode] :
             {std::pair{"main", Mode::Main}, {"split", Mode::Split}, {"merge", Mode::Merge}}) {
            const QByteArray n(name);
            QTest::newRow(n + " return") << mode << int(Qt::Key_Return) << 0 << true;
            QTest::newRow(n + " keypad enter")
                << mode << int(Qt::Key_Enter) << int(Qt::KeypadModifier) << true;
            QTest::newRow(n + " shift return")
                << mode << int(Qt::Key_Return) << int(Qt::ShiftModifier) << false;
            QTest::newRow(n + " ctrl return")
                << mode << int(Qt::Key_Return) << int(Qt::ControlModifier) << false;
        }
    }

    void enterClicksEveryPushButton() {
        QFETCH(Mode, mode);
        QFETCH(int, key);
        QFETCH(int, modifiers);
        QFETCH(bool, clicks);
        auto w = ShownWindow(mode);
        QVERIFY(w);
        int tried = 0;
        for (QPushButton* button : w->findChildren<QPushButton*>()) {
            if (!button->isVisibleTo(w.get()))
                continue;
            // What a button does is its room's business, tested there; here
            // only that the key reaches it as a click (an install must not run).
            button->disconnect(SIGNAL(clicked(bool)));
            button->setEnabled(true);
            button->setFocus(Qt::TabFocusReason);
            QVERIFY2(button->hasFocus(), qPrintable(button->objectName()));
            QSignalSpy clicked(button, &QPushButton::clicked);
            QTest::keyClick(button, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
            QVERIFY2(clicked.count() == (clicks ? 1 : 0), qPrintable(button->objectName()));
            ++tried;
        }
        const int expected = mode == Mode::Main ? 10 : mode == Mode::Split ? 9 : 8;
        QCOMPARE(tried, expected);
    }

    // Enter on a focused mode button does what a click does.
    void enterOnSplitEntersSplitMode() {
        auto w = ShownWindow(Mode::Main);
        QVERIFY(w);
        w->Form().SpltBtn->setFocus(Qt::TabFocusReason);
        QTest::keyClick(w->Form().SpltBtn, Qt::Key_Return);
        QVERIFY(w->Form().SplitPanel->isVisible());
        QVERIFY(!w->Form().MainPanel->isVisible());
    }

    // Space checks and unchecks the current row whichever cell is current,
    // also right after tabbing into the list.
    void spaceTogglesRowInEveryColumn_data() {
        QTest::addColumn<int>("column");  // -1: tabbed in from Add All
        QTest::addColumn<int>("row");
        QTest::newRow("Ext.") << 0 << 1;
        QTest::newRow("Size") << 1 << 2;
        QTest::newRow("Status") << 2 << 3;
        QTest::newRow("tabbed in") << -1 << 0;
    }

    void spaceTogglesRowInEveryColumn() {
        QFETCH(int, column);
        QFETCH(int, row);
        auto w = ShownWindow(Mode::Split);
        QVERIFY(w);
        SplitPanel* panel = PlanOfFourRows(*w);
        QVERIFY(panel);
        QTreeView* list = w->Form().SPrtLst;
        if (column < 0) {
            w->Form().SPrtAdA->setFocus(Qt::TabFocusReason);
            QTest::keyClick(w->Form().SPrtAdA, Qt::Key_Tab);
        } else {
            list->setFocus(Qt::TabFocusReason);
            list->setCurrentIndex(list->model()->index(row, column));
        }
        QVERIFY(list->hasFocus());
        QCOMPARE(list->currentIndex().row(), row);

        QTest::keyClick(list, Qt::Key_Space);
        QVERIFY(panel->Model()->Checked(row));
        QCOMPARE(panel->Model()->CheckedCount(), 1);
        QTest::keyClick(list, Qt::Key_Space);
        QVERIFY(!panel->Model()->Checked(row));
        QCOMPARE(panel->Model()->CheckedCount(), 0);
    }

    // A cell too narrow for its text shows the whole text as its tooltip;
    // one whose text fits shows none.
    void cutCellShowsWholeText_data() {
        QTest::addColumn<int>("column");
        QTest::addColumn<int>("width");  // of the column; 0 keeps the designed one
        QTest::addColumn<QString>("tip");
        QTest::newRow("cut status") << 2 << 0 << "File Create Error (13)";
        QTest::newRow("widened status") << 2 << 250 << "";
        QTest::newRow("caption fits") << 0 << 0 << "";
    }

    void cutCellShowsWholeText() {
        QFETCH(int, column);
        QFETCH(int, width);
        QFETCH(QString, tip);
        auto w = ShownWindow(Mode::Split);
        QVERIFY(w);
        SplitPanel* panel = PlanOfFourRows(*w);
        QVERIFY(panel);
        panel->Model()->SetStatus(1, PartStatus::Of(PartState::CreateError, 13));
        QTreeView* list = w->Form().SPrtLst;
        if (width > 0)
            list->setColumnWidth(column, width);
        QToolTip::hideText();
        QTRY_VERIFY(!QToolTip::isVisible());

        const QRect cell = list->visualRect(list->model()->index(1, column));
        QHelpEvent help(QEvent::ToolTip, cell.center(),
                        list->viewport()->mapToGlobal(cell.center()));
        QApplication::sendEvent(list->viewport(), &help);
        if (tip.isEmpty()) {
            QVERIFY(!QToolTip::isVisible());
        } else {
            QTRY_VERIFY(QToolTip::isVisible());
            QCOMPARE(QToolTip::text(), tip);
        }
        QToolTip::hideText();
    }

    // What a screen reader says for every control a user sees, in each mode:
    // a box by its label, an icon button by its hint, a link by its text. A
    // control added without a name fails here.
    void everyVisibleControlHasItsName_data() {
        QTest::addColumn<Mode>("mode");
        QTest::addColumn<Names>("names");
        const Names header = {{"NameLbl", "Zendril 2.2"},
                              {"MNmeLbl", "Programmed by ravok"},
                              {"SiteLbl", "ravok.example"},
                              {"YearLbl", "October 2012"},
                              {"FreeLbl", "Freeware"}};
        Names main = header;
        main.insert({{"SpltBtn", "Split"},
                     {"MergBtn", "Merge"},
                     {"MDscLbl",
                      "This is a tool for splitting files into smaller parts, and merging the "
                      "parts later."},
                     {"MHlpBtn", "Online Help"},
                     {"MInsBtn", "Install"},
                     {"MUInBtn", "Uninstall"},
                     {"MExtBtn", "Associate ZDP Extension"},
                     {"MIFMBtn", "Install (only for me)"},
                     {"MUFMBtn", "Uninstall (only for me)"},
                     {"MDwdBtn", "Download another Translation"},
                     {"MTrsBtn", "Make a Translation"},
                     {"MTNmLbl", ""}});
        // The start panel's two long explanations are read as they stand.
        main.insert("MInsLbl", "*");
        main.insert("MTrsLbl", "*");
        Names split = header;
        split.insert({{"BackBtn", "Back"},
                      {"SSrcLbl", "Source File:"},
                      {"SSrcTxt", "Source File:"},
                      {"SSrcBrw", "Browse... Source File:"},
                      {"SDstLbl", "Destination File:"},
                      {"SDstTxt", "Destination File:"},
                      {"SDstBrw", "Browse... Destination File:"},
                      {"SSzeLbl", "File Size:"},
                      {"SSzeVal", "File not found"},
                      {"SPrtLbl", "Part Size:"},
                      {"SPrtCmb", "Part Size:"},
                      {"SPrtSav", "Click to add/remove items."},
                      {"SPrtAdd", "Add"},
                      {"SPrtAdA", "Add All"},
                      {"SPrtLst", "Parts"},
                      {"SPrtMUp", "Move Up"},
                      {"SPrtMDn", "Move Down"},
                      {"SPrtDel", "Delete"},
                      {"SRmnLbl", "Remaining Size:"},
                      {"SRmnVal", "File not found"},
                      {"SVerChk", "Verify Files While Merging"},
                      {"SOvwChk", "Overwrite Existing Files"},
                      {"SShaChk", "SHA-256 List"},
                      {"SRecCmb", "Recovery"},
                      {"STimElp", "Elapsed Time 00:00:00"},
                      {"SPrgrss", "Progress"},
                      {"STimRmn", "Remaining Time 00:00:00"},
                      {"SBtnSel", "Split Selected"},
                      {"SBtnAll", "Split All"},
                      {"SBtnPaR", "Pause"},
                      {"SBtnCnc", "Cancel"}});
        Names merge = header;
        merge.insert({{"BackBtn", "Back"},
                      {"MSrcLbl", "Source File:"},
                      {"MSrcTxt", "Source File:"},
                      {"MSrcBrw", "Browse... Source File:"},
                      {"MDstLbl", "Destination File:"},
                      {"MDstTxt", "Destination File:"},
                      {"MDstBrw", "Browse... Destination File:"},
                      {"MSzeLbl", "File Size:"},
                      {"MSzeVal", "File not found"},
                      {"MPrtLst", "Parts"},
                      {"MTimElp", "Elapsed Time 00:00:00"},
                      {"MPrgrss", "Progress"},
                      {"MTimRmn", "Remaining Time 00:00:00"},
                      {"MBtnAll", "Merge"},
                      {"MVerBtn", "Verify"},
                      {"MRepBtn", "Repair"},
                      {"MBtnPaR", "Pause"},
                      {"MBtnCnc", "Cancel"}});
        QTest::newRow("main") << Mode::Main << main;
        QTest::newRow("split") << Mode::Split << split;
        QTest::newRow("merge") << Mode::Merge << merge;
    }

    void everyVisibleControlHasItsName() {
        QFETCH(Mode, mode);
        QFETCH(Names, names);
        TZendril2MainForm w;
        Enter(w, mode);
        // The translator's credit is empty until a translation names one.
        w.Form().MTNmLbl->setText("Translated by nobody");
        if (mode == Mode::Main)
            names["MTNmLbl"] = "Translated by nobody";
        QCOMPARE(VisibleControls(w), QStringList(names.keys()));
        for (auto it = names.cbegin(); it != names.cend(); ++it) {
            auto* control = w.findChild<QWidget*>(it.key());
            const QString name = AccessibleName(control);
            QVERIFY2(!name.isEmpty(), qPrintable(it.key()));
            if (it.value() != "*")
                QVERIFY2(name == it.value(), qPrintable(it.key() + ": " + name));
        }
    }

    // The name a control gives of itself says what it is for: the size box
    // and its line edit by their label, a Browse button with the field it
    // browses for, a time by what it counts, the editor's grid by the
    // instruction above it.
    void ownNames_data() {
        QTest::addColumn<QString>("control");
        QTest::addColumn<QString>("name");
        QTest::newRow("size box") << "SPrtCmb"
                                  << "Part Size:";
        QTest::newRow("size box's edit") << "SPrtCmb.edit"
                                         << "Part Size:";
        QTest::newRow("split source browse") << "SSrcBrw"
                                             << "Browse... Source File:";
        QTest::newRow("split destination browse") << "SDstBrw"
                                                  << "Browse... Destination File:";
        QTest::newRow("merge source browse") << "MSrcBrw"
                                             << "Browse... Source File:";
        QTest::newRow("merge destination browse") << "MDstBrw"
                                                  << "Browse... Destination File:";
        QTest::newRow("split elapsed") << "STimElp"
                                       << "Elapsed Time 00:00:00";
        QTest::newRow("split remaining") << "STimRmn"
                                         << "Remaining Time 00:00:00";
        QTest::newRow("merge elapsed") << "MTimElp"
                                       << "Elapsed Time 00:00:00";
        QTest::newRow("merge remaining") << "MTimRmn"
                                         << "Remaining Time 00:00:00";
        QTest::newRow("editor grid") << "TStrGrd"
                                     << "To make a translation, translate following texts:";
    }

    void ownNames() {
        QFETCH(QString, control);
        QFETCH(QString, name);
        TZendril2MainForm w;
        QWidget* widget = Control(w, control);
        QVERIFY(widget);
        QCOMPARE(OwnName(widget), name);
    }

    // A time is read with the value it shows now.
    void timesReadTheirValue() {
        TZendril2MainForm w;
        w.Form().STimElp->setText("00:01:02");
        w.Form().MTimRmn->setText("01:00:00");
        QCOMPARE(OwnName(w.Form().STimElp), QStringLiteral("Elapsed Time 00:01:02"));
        QCOMPARE(OwnName(w.Form().MTimRmn), QStringLiteral("Remaining Time 01:00:00"));
        QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(w.Form().STimElp);
        QCOMPARE(iface->text(QAccessible::Value), QStringLiteral("00:01:02"));
    }

    // Names made of texts follow a translation.
    void namesFollowATranslation() {
        TZendril2MainForm w;
        TranslationRoom* room = RoomOf(w);
        room->Editor()->FormShow();
        QStringList lines = room->Editor()->TranslationLines();
        for (int i = 3; i < lines.size(); ++i) lines[i] = "T" + lines[i];
        const QString program = files_.filePath("translated");
        QVERIFY(WriteTranslatedProgram(program, lines));
        room->SetProgramPath(program);
        room->ApplyBuiltInTranslation();
        const MainForm& f = w.Form();
        QCOMPARE(f.SSrcLbl->text(), QStringLiteral("TSource File:"));  // translated indeed
        QCOMPARE(OwnName(f.SSrcBrw), QStringLiteral("TBrowse... TSource File:"));
        QCOMPARE(OwnName(f.MDstBrw), QStringLiteral("TBrowse... TDestination File:"));
        QCOMPARE(OwnName(f.SPrtCmb), QStringLiteral("TPart Size:"));
        QCOMPARE(OwnName(f.SPrtCmb->lineEdit()), QStringLiteral("TPart Size:"));
        QCOMPARE(OwnName(room->Editor()->Form().TStrGrd),
                 QStringLiteral("TTo make a translation, translate following texts:"));
    }

    // Both windows are windows to a screen reader, named by their titles.
    void windowsAreWindows() {
        TZendril2MainForm w;
        for (QWidget* window :
             {static_cast<QWidget*>(&w), static_cast<QWidget*>(RoomOf(w)->Editor())}) {
            QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(window);
            QVERIFY(iface);
            QCOMPARE(iface->role(), QAccessible::Window);
            QCOMPARE(iface->text(QAccessible::Name), window->windowTitle());
        }
    }

    // A list's cell claims the focus only while the list has it: not once
    // the focus moved on to a button, not on a hidden panel. The list's
    // current row stays as it was all the while (a drop-down box reads its
    // list's current row just after hiding it).
    void listCellsClaimFocusOnlyWithTheList() {
        auto w = ShownWindow(Mode::Split);
        QVERIFY(w);
        QVERIFY(PlanOfFourRows(*w));
        QTreeView* list = w->Form().SPrtLst;
        list->setFocus(Qt::TabFocusReason);
        const QModelIndex current = list->model()->index(2, 1);
        list->setCurrentIndex(current);
        QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(list);
        auto focusedCells = [iface] {
            QList<QAccessibleInterface*> focused;
            for (int i = 0; i < iface->childCount(); ++i)
                if (iface->child(i)->state().focused)
                    focused << iface->child(i);
            return focused;
        };
        QTRY_VERIFY(list->hasFocus());
        QCOMPARE(focusedCells().size(), 1);
        QCOMPARE(focusedCells().first(), iface->tableInterface()->cellAt(2, 1));
        QCOMPARE(iface->focusChild(), iface->tableInterface()->cellAt(2, 1));
        QCOMPARE(iface->tableInterface()->cellAt(2, 1)->text(QAccessible::Name),
                 current.data().toString());
        // The captions come first, as a screen reader walks the list.
        QCOMPARE(iface->child(1)->role(), QAccessible::ColumnHeader);
        QCOMPARE(iface->child(1)->text(QAccessible::Name),
                 list->model()->headerData(1, Qt::Horizontal).toString());

        w->Form().SPrtDel->setFocus(Qt::TabFocusReason);
        QTRY_VERIFY(!list->hasFocus());
        QCOMPARE(focusedCells().size(), 0);
        QVERIFY(!iface->focusChild());
        QCOMPARE(list->currentIndex(), current);

        list->setFocus(Qt::TabFocusReason);
        QTRY_COMPARE(focusedCells().size(), 1);
        w->BackBtnClick();
        QVERIFY(!list->isVisible());
        QCOMPARE(focusedCells().size(), 0);
        QCOMPARE(list->currentIndex(), current);
        w->MergBtnClick();
        QCOMPARE(focusedCells().size(), 0);
        w->BackBtnClick();
        w->SpltBtnClick();
        QCOMPARE(list->currentIndex(), current);
    }

    // The translator's credit, once a translation names a translator, and the
    // editor's invitation are links: Tab reaches them, Enter and Space open
    // them. Without a translator the credit is no stop of Tab.
    void creditAndInvitationOpenFromTheKeyboard() {
        TZendril2MainForm w;
        TranslationRoom* room = RoomOf(w);
        room->Editor()->FormShow();
        QStringList lines = room->Editor()->TranslationLines();
        lines[1] = "translator@example.org";
        lines[3] = "Translated by Someone";
        const QString program = files_.filePath("credited");
        QVERIFY(WriteTranslatedProgram(program, lines));
        room->SetProgramPath(program);
        room->ApplyBuiltInTranslation();
        w.show();
        w.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&w));

        QPushButton* before = w.Form().MTrsBtn;
        before->setFocus(Qt::TabFocusReason);
        QTest::keyClick(before, Qt::Key_Tab);
        QLabel* credit = w.Form().MTNmLbl;
        QCOMPARE(ControlName(QApplication::focusWidget()), QStringLiteral("MTNmLbl"));
        QTest::keyClick(credit, Qt::Key_Return);
        QTest::keyClick(credit, Qt::Key_Space);

        TZendril2TranslationForm* editor = room->Editor();
        editor->show();
        editor->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(editor));
        editor->Form().TLodBtn->setFocus(Qt::TabFocusReason);
        QTest::keyClick(editor->Form().TLodBtn, Qt::Key_Backtab, Qt::ShiftModifier);
        QLabel* invitation = editor->Form().TSndLbl;
        QCOMPARE(ControlName(editor->focusWidget()), QStringLiteral("TSndLbl"));
        QTest::keyClick(invitation, Qt::Key_Enter, Qt::KeypadModifier);
        editor->hide();

        QStringList opened;
        for (const QUrl& url : UrlOpenTestHook::Opened()) opened << url.toString();
        QCOMPARE(opened,
                 (QStringList{"mailto:translator@example.org", "mailto:translator@example.org",
                              "mailto:zendril@ravok.example"}));
    }

    // The editor's controls, each named by what it does.
    void everyEditorControlHasItsName() {
        TZendril2MainForm w;
        TZendril2TranslationForm* editor = RoomOf(w)->Editor();
        const Names names = {{"TLngLbl", "Language:"},
                             {"TLngTxt", "Language:"},
                             {"TEmlLbl", "Your E-Mail Address:"},
                             {"TEmlTxt", "Your E-Mail Address:"},
                             {"TRTLChk", "Right to Left Alignment"},
                             {"TInfLbl", "To make a translation, translate following texts:"},
                             {"TStrGrd", "To make a translation, translate following texts:"},
                             {"TSndLbl", editor->Form().TSndLbl->text()},
                             {"TLodBtn", "Load"},
                             {"TSavBtn", "Save"},
                             {"TMakBtn", "Make"}};
        QStringList shown;
        for (QWidget* widget : editor->findChildren<QWidget*>()) {
            const QString name = widget->objectName();
            if (!name.isEmpty() && !name.startsWith("qt_") && widget->isVisibleTo(editor))
                shown << name;
        }
        shown.sort();
        QCOMPARE(shown, QStringList(names.keys()));
        for (auto it = names.cbegin(); it != names.cend(); ++it) {
            const QString name = AccessibleName(editor->findChild<QWidget*>(it.key()));
            QVERIFY2(!name.isEmpty() && name == it.value(), qPrintable(it.key() + ": " + name));
        }
    }

    // While a run goes on, the focus is on Pause, where the keyboard needs it.
    void runFocusesPause() {
        auto w = ShownWindow(Mode::Split);
        QVERIFY(w);
        MessageDialogTestHook::SetDefaultAnswer(result::OK);
        SplitPanel* split = PlanOfFourRows(*w);
        QVERIFY(split);
        MainForm& f = w->Form();
        f.SOvwChk->setChecked(true);
        // The copy waits at its first look at the clock until released.
        auto gate = std::make_shared<QSemaphore>();
        auto first = std::make_shared<std::atomic<bool>>(true);
        split->Host().SetClock([gate, first]() -> uint32_t {
            if (first->exchange(false))
                gate->acquire();
            return 0;
        });
        // A failing check must not leave the copy waiting for ever.
        const std::unique_ptr<QSemaphore, std::function<void(QSemaphore*)>> releaseAtEnd(
            gate.get(), [](QSemaphore* g) { g->release(); });
        f.SBtnAll->setFocus(Qt::TabFocusReason);
        QTest::keyClick(f.SBtnAll, Qt::Key_Return);
        QTRY_VERIFY(f.SBtnPaR->isEnabled());
        QCOMPARE(ControlName(QApplication::focusWidget()), QStringLiteral("SBtnPaR"));
        gate->release();
        QTRY_VERIFY_WITH_TIMEOUT(!w->OperationRunning(), 20000);
        QCOMPARE(ControlName(QApplication::focusWidget()), QStringLiteral("SBtnAll"));
    }

    // A translated hint renames its icon button.
    void iconButtonFollowsItsHint() {
        TZendril2MainForm w;
        w.SpltBtnClick();
        w.Form().SPrtDel->setToolTip("Entfernen");
        QCOMPARE(AccessibleName(w.Form().SPrtDel), QStringLiteral("Entfernen"));
        w.Form().SPrtSav->setToolTip("Merken");
        QCOMPARE(AccessibleName(w.Form().SPrtSav), QStringLiteral("Merken"));
    }

    // Tab goes round the window as the controls stand on screen, top to
    // bottom and left to right, the header first.
    void tabFollowsTheScreen_data() {
        QTest::addColumn<Mode>("mode");
        QTest::addColumn<QStringList>("order");
        const QStringList header = {"MNmeLbl", "SiteLbl"};
        QTest::newRow("main") << Mode::Main
                              << header + QStringList{"SpltBtn", "MergBtn", "MHlpBtn", "MInsBtn",
                                                      "MUInBtn", "MExtBtn", "MIFMBtn", "MUFMBtn",
                                                      "MDwdBtn", "MTrsBtn"};
        QTest::newRow("split") << Mode::Split
                               << header + QStringList{"BackBtn", "SSrcTxt", "SSrcBrw", "SDstTxt",
                                                       "SDstBrw", "SPrtCmb", "SPrtSav", "SPrtAdd",
                                                       "SPrtAdA", "SPrtLst", "SPrtMUp", "SPrtMDn",
                                                       "SPrtDel", "SVerChk", "SOvwChk", "SShaChk",
                                                       "SRecCmb", "SBtnSel", "SBtnAll", "SBtnPaR",
                                                       "SBtnCnc"};
        QTest::newRow("merge") << Mode::Merge
                               << header + QStringList{"BackBtn", "MSrcTxt", "MSrcBrw", "MDstTxt",
                                                       "MDstBrw", "MPrtLst", "MBtnAll", "MVerBtn",
                                                       "MRepBtn", "MBtnPaR", "MBtnCnc"};
    }

    void tabFollowsTheScreen() {
        QFETCH(Mode, mode);
        QFETCH(QStringList, order);
        auto w = ShownWindow(mode);
        QVERIFY(w);
        // The order holds whatever a run or a source has enabled.
        for (QWidget* widget : w->findChildren<QWidget*>()) widget->setEnabled(true);
        w->Form().MNmeLbl->setFocus(Qt::TabFocusReason);
        QStringList seen;
        for (int i = 0; i <= order.size(); ++i) {
            QWidget* focused = QApplication::focusWidget();
            QVERIFY(focused);
            seen << ControlName(focused);
            QTest::keyClick(focused, Qt::Key_Tab);
        }
        // Round the window and back to the first link.
        QCOMPARE(seen, order + QStringList{order.first()});
    }

    // A mode switch by the keyboard leaves the focus on the shown panel's
    // first control that takes it, not on the header's link.
    void modeSwitchFocusesThePanel_data() {
        QTest::addColumn<QStringList>("buttons");   // pressed with Enter, in turn
        QTest::addColumn<QStringList>("disabled");  // start panel buttons disabled first
        QTest::addColumn<QString>("focused");
        QTest::newRow("split") << QStringList{"SpltBtn"} << QStringList{} << "SSrcTxt";
        QTest::newRow("merge") << QStringList{"MergBtn"} << QStringList{} << "MSrcTxt";
        QTest::newRow("split, back")
            << QStringList{"SpltBtn", "BackBtn"} << QStringList{} << "MHlpBtn";
        QTest::newRow("merge, back, first buttons disabled")
            << QStringList{"MergBtn", "BackBtn"} << QStringList{"MHlpBtn", "MInsBtn"} << "MUInBtn";
    }

    void modeSwitchFocusesThePanel() {
        QFETCH(QStringList, buttons);
        QFETCH(QStringList, disabled);
        QFETCH(QString, focused);
        auto w = ShownWindow(Mode::Main);
        QVERIFY(w);
        // Whatever the install states, only the listed buttons are disabled.
        for (QPushButton* b : w->Form().MainPanel->findChildren<QPushButton*>())
            b->setEnabled(true);
        for (const QString& name : disabled) w->findChild<QWidget*>(name)->setEnabled(false);
        for (const QString& name : buttons) {
            auto* button = w->findChild<QPushButton*>(name);
            button->setFocus(Qt::TabFocusReason);
            QVERIFY2(button->hasFocus(), qPrintable(name));
            QTest::keyClick(button, Qt::Key_Return);
        }
        QCOMPARE(ControlName(QApplication::focusWidget()), focused);
    }

    // After a run and its end message the focus is back on the button that
    // started it; where that button is disabled then, on the panel's next
    // control that takes the focus (going round the panel).
    void runEndReturnsTheFocus_data() {
        QTest::addColumn<QString>("button");
        QTest::addColumn<bool>("sourceGone");  // removed before the run starts
        QTest::addColumn<QString>("focused");
        QTest::newRow("split all") << "SBtnAll" << false << "SBtnAll";
        QTest::newRow("split selected") << "SBtnSel" << false << "SBtnSel";
        QTest::newRow("merge") << "MBtnAll" << false << "MBtnAll";
        QTest::newRow("split all, source gone") << "SBtnAll" << true << "SSrcTxt";
    }

    void runEndReturnsTheFocus() {
        QFETCH(QString, button);
        QFETCH(bool, sourceGone);
        QFETCH(QString, focused);
        auto w = ShownWindow(Mode::Split);
        QVERIFY(w);
        MessageDialogTestHook::SetDefaultAnswer(result::OK);
        SplitPanel* split = PlanOfFourRows(*w);
        QVERIFY(split);
        MainForm& f = w->Form();
        f.SOvwChk->setChecked(true);
        if (button == "MBtnAll") {
            // The parts of the split are the merge's set.
            QSignalSpy splitDone(split, &SplitPanel::splitFinished);
            f.SBtnAll->click();
            QVERIFY(splitDone.count() > 0 || splitDone.wait(20000));
            w->MergBtnClick();
            f.MSrcTxt->setText(f.SDstTxt->text().chopped(1));
            f.MDstTxt->setText(files_.filePath("merged.bin"));
            QVERIFY(f.MBtnAll->isEnabled());
        } else if (button == "SBtnSel") {
            split->Model()->setData(split->Model()->index(1, 0), Qt::Checked, Qt::CheckStateRole);
        }
        if (sourceGone)
            QVERIFY(QFile::remove(f.SSrcTxt->text()));
        auto* start = w->findChild<QPushButton*>(button);
        QVERIFY(start->isEnabled());
        start->setFocus(Qt::TabFocusReason);
        const size_t before = MessageDialogTestHook::Shown().size();
        QTest::keyClick(start, Qt::Key_Return);
        QTRY_VERIFY_WITH_TIMEOUT(!w->OperationRunning(), 20000);
        QCOMPARE(MessageDialogTestHook::Shown().size(), before + 1);  // the end message
        QCOMPARE(start->isEnabled(), !sourceGone);
        QCOMPARE(ControlName(QApplication::focusWidget()), focused);
    }

    // The links take the focus, show that they have it and open with Enter
    // and Space as with a click.
    void linksOpenFromTheKeyboard() {
        auto w = ShownWindow(Mode::Main);
        QVERIFY(w);
        QLabel* site = w->Form().SiteLbl;
        const QRect caption = site->contentsRect();
        site->setFocus(Qt::TabFocusReason);
        QVERIFY(site->hasFocus());
        QCOMPARE(site->frameShape(), QFrame::Box);
        QCOMPARE(site->contentsRect(), caption);  // the caption does not move
        QTest::keyClick(site, Qt::Key_Return);
        QTest::keyClick(site, Qt::Key_Space);
        QTest::keyClick(w->Form().MNmeLbl, Qt::Key_Enter, Qt::KeypadModifier);
        QStringList opened;
        for (const QUrl& url : UrlOpenTestHook::Opened()) opened << url.toString();
        QCOMPARE(opened, (QStringList{"https://ravok.example/", "https://ravok.example/",
                                      "mailto:zendril@ravok.example"}));
        w->Form().MHlpBtn->setFocus(Qt::TabFocusReason);
        QCOMPARE(site->frameShape(), QFrame::NoFrame);
    }

    // The "*" saves the typed size from the keyboard; disabled, it does not.
    void saveSizeFromTheKeyboard() {
        auto w = ShownWindow(Mode::Split);
        QVERIFY(w);
        QVERIFY(PlanOfFourRows(*w));
        QComboBox* sizes = w->Form().SPrtCmb;
        sizes->setEditText("700 MB");
        w->Form().SPrtSav->setFocus(Qt::TabFocusReason);
        QTest::keyClick(w->Form().SPrtSav, Qt::Key_Space);
        QCOMPARE(sizes->itemText(5), QStringLiteral("700 MB"));
        QTest::keyClick(w->Form().SPrtSav, Qt::Key_Return);
        QCOMPARE(sizes->count(), 6);
        w->Form().SPrtSav->setEnabled(false);
        QTest::keyClick(w->Form().SPrtSav, Qt::Key_Return);
        QCOMPARE(sizes->count(), 6);
    }

    // A message box over the window is in the window's face and size.
    void messageBoxTakesTheWindowFont() {
        TZendril2MainForm w;
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        QFont boxFont, textFont;
        bool seen = false;
        QTimer::singleShot(0, this, [&] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!box)
                return;
            seen = true;
            boxFont = box->font();
            if (auto* text = box->findChild<QLabel*>("qt_msgbox_label"))
                textFont = text->font();
            box->button(QMessageBox::Ok)->click();
        });
        QCOMPARE(ShowMessageDialog(QStringLiteral("Done."), DialogType::Information, buttons::OK),
                 result::OK);
        QVERIFY(seen);
        QCOMPARE(w.font().pixelSize(), 11);
        for (const QFont& font : {boxFont, textFont}) {
            QCOMPARE(font.family(), w.font().family());
            QCOMPARE(font.pixelSize(), 11);
        }
    }

    // A file dialog is in the window's face, opens wide enough for every
    // column and then at the size the user gave it last.
    void fileDialogFontAndSize() {
        TZendril2MainForm w;
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        QList<QSize> opened;
        QFont font;
        bool columnsFit = false;
        const QSize chosen(700, 500);
        std::function<void()> answer = [&] {
            auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
            if (!dialog)
                return;
            opened << dialog->size();
            font = dialog->font();
            // Every column of the detail list shows, the date with its time.
            if (auto* list = dialog->findChild<QTreeView*>("treeView")) {
                QHeaderView* header = list->header();
                const QString date = QLocale().toString(
                    QDateTime(QDate(2012, 12, 28), QTime(23, 58, 58)), QLocale::ShortFormat);
                columnsFit =
                    header->length() <= list->viewport()->width() &&
                    header->sectionSize(3) > QFontMetrics(list->font()).horizontalAdvance(date);
            }
            dialog->resize(chosen);
            dialog->reject();
        };
        const FileDialogRequest request{"Part Files", "ZDP Files (*.ZDP)|*.ZDP", {}, false, true};
        QTimer::singleShot(0, this, answer);
        QVERIFY(FileDialogs::Run(&w, request).isEmpty());
        QTimer::singleShot(0, this, answer);
        QVERIFY(FileDialogs::Run(&w, request).isEmpty());

        QCOMPARE(opened.size(), 2);
        QCOMPARE(font.family(), w.font().family());
        QCOMPARE(font.pixelSize(), 11);
        QCOMPARE(opened[0], FileDialogs::WholeColumnsSize(w.font()));
        QVERIFY(opened[0].width() > 624 && opened[0].height() > 412);
        QVERIFY(columnsFit);
        QCOMPARE(opened[1], chosen);
    }
};

QTEST_MAIN(TestAccessibility)
#include "tst_accessibility.moc"
