// The effect button as users meet it: looks chosen by hover, press, focus and
// enabling, grouping, the dialog keys, auto-size, transitions and scripts.
#include <QAction>
#include <QDialog>
#include <QLineEdit>
#include <QPainter>
#include <QSignalSpy>
#include <QTest>
#include <memory>

#include "core/clock/clock.h"
#include "effectbutton/list_buttons.h"
#include "effectbutton/travok_button.h"

using namespace zendril;

// Drives effect buttons with synthetic mouse, keyboard and focus input and checks which effect is
// current, which state bits are set and which live values the button paints with. Most cases
// create a Window, add buttons with AddButton, adjust their effects, call Show and then send
// input, so that signals and states caused by showing do not mix with the ones under test.
// Transitions are followed either in real time through the event loop, or by replacing the
// button's tick source and calling AnimationTick by hand. Scripts run as soon as their effect is
// the current one, so several cases need no visible window. Checks on results that arrive through
// events use the QTRY macros.
Q_DECLARE_METATYPE(zendril::TravokButtonState)

namespace {

// An opaque 32 x 32 picture in one colour with a contrasting centre.
QImage OpaquePicture(QColor colour = QColor(200, 40, 30)) {
    QImage image(32, 32, QImage::Format_ARGB32);
    image.fill(colour);
    QPainter p(&image);
    // The square covers pixels 12 to 19 on both axes. Tests that sample (2, 2) or (8, 8) therefore
    // read the fill colour, not the green centre.
    p.fillRect(12, 12, 8, 8, QColor(20, 160, 60));
    return image;
}

// A window holding the buttons, shown and active so that focus and mouse
// input behave as on a desktop.
struct Window {
    // Owns the buttons through Qt's parent-child relation, so pointers returned by AddButton are
    // valid only as long as this Window lives.
    std::unique_ptr<QWidget> widget = std::make_unique<QWidget>();

    TravokButton* AddButton(const QString& name, int x = 0) {
        auto* b = new TravokButton(widget.get());
        b->setObjectName(name);
        // Keeps the button at the picture's own 32 x 32, without the extra room for turning it.
        // The fixed mouse positions rely on this: (16, 16) is inside, (100, 16) and (250, 80) are
        // outside.
        b->SetConsiderRotationSize(false);
        b->SetPicture(OpaquePicture());
        b->move(x, 0);
        // Comes last, once the picture is set. Without this call the button glides in from a width
        // of 0 %, as notLoadedGlidesInFromNothing shows, and tests would start in the middle of a
        // transition.
        b->Loaded();
        return b;
    }

    // Neither the mouse nor the focus starts on a button.
    bool Show() {
        widget->resize(300, 100);
        widget->setFocusPolicy(Qt::StrongFocus);
        widget->setFocus();
        QCursor::setPos(1000, 1000);
        widget->show();
        widget->activateWindow();
        // The result is returned instead of checked here because QVERIFY only leaves the function
        // it stands in. The caller has to wrap Show in its own QVERIFY for the test to stop.
        if (!QTest::qWaitForWindowActive(widget.get())) {
            return false;
        }
        return true;
    }
};

// Settles a button's transition without waiting for it.
void FinishTransition(TravokButton* b) {
    // 100000 ticks ahead is far beyond 300, the longest duration set in these tests, so a single
    // tick lands past the end of the transition.
    const uint32_t later = SystemTickCount() + 100000;
    // Captured by copy, since the button keeps the source after this function has returned. From
    // here on the button's clock stands still at that value.
    b->SetTickSource([later] { return later; });
    if (b->AnimationTimer()->Enabled()) {
        b->AnimationTick();
    }
}

QColor CentrePixel(TravokButton* b) {
    // Reads 8 pixels up and left of the middle. For a 32 x 32 button that is (8, 8), which lies in
    // the red surround outside the green square, where a grey-scale look is easy to tell from the
    // original.
    return b->grab().toImage().pixelColor(b->width() / 2 - 8, b->height() / 2 - 8);
}

}  // namespace

class TestEffectButton : public QObject {
    Q_OBJECT

  private slots:
    // QSignalSpy can record the argument of StateChanged only if its type is known to the
    // meta-type system, so this has to run before a spy is made. Qt Test calls initTestCase ahead
    // of the other slots.
    void initTestCase() { qRegisterMetaType<TravokButtonState>(); }

    void hoverPressAndRelease() {
        Window w;
        TravokButton* b = w.AddButton("Button");
        QVERIFY(w.Show());
        // Created after Show, so changes made while the window appears are not counted.
        QSignalSpy states(b, &TravokButton::StateChanged);
        QSignalSpy clicks(b, &QAbstractButton::clicked);
        QTest::mouseMove(b, QPoint(16, 16));
        QTRY_COMPARE(b->CurrentEffect(), b->EffectOver());
        QCOMPARE(states.count(), 1);
        // The signal carries the state before the change: the first hover reports the empty state,
        // and leaving the button further down reports one that still has bsOver.
        QCOMPARE(states[0][0].value<TravokButtonState>(), TravokButtonState());

        QTest::mousePress(b, Qt::LeftButton, {}, QPoint(16, 16));
        QCOMPARE(b->CurrentEffect(), b->EffectDown());
        // Pressing puts the Down look over the hover look but keeps the bsOver bit, which is why
        // the release inside the button returns to the Over look.
        QVERIFY(b->State() & bsOver);
        QTest::mouseRelease(b, Qt::LeftButton, {}, QPoint(16, 16));
        QCOMPARE(b->CurrentEffect(), b->EffectOver());
        QCOMPARE(clicks.count(), 1);

        states.clear();
        QTest::mouseMove(w.widget.get(), QPoint(250, 80));
        QTRY_VERIFY(!(b->State() & bsOver));
        QCOMPARE(states.last()[0].value<TravokButtonState>() & bsOver, bsOver);
        QVERIFY(b->CurrentEffect() != b->EffectOver());
    }

    void releaseOutsideDoesNotClick() {
        Window w;
        TravokButton* b = w.AddButton("Button");
        QVERIFY(w.Show());
        QSignalSpy clicks(b, &QAbstractButton::clicked);
        QTest::mousePress(b, Qt::LeftButton, {}, QPoint(16, 16));
        // The position is relative to the button, and x = 100 is beyond its width of 32. The
        // button still gets the release and must drop bsDown without clicking.
        QTest::mouseRelease(b, Qt::LeftButton, {}, QPoint(100, 16));
        QCOMPARE(clicks.count(), 0);
        QVERIFY(!(b->State() & bsDown));
    }

    void spaceClicks() {
        Window w;
        TravokButton* b = w.AddButton("Button");
        QVERIFY(w.Show());
        b->setFocus();
        QSignalSpy clicks(b, &QAbstractButton::clicked);
        QTest::keyPress(b, Qt::Key_Space);
        QCOMPARE(b->CurrentEffect(), b->EffectDown());
        QTest::keyRelease(b, Qt::Key_Space);
        QCOMPARE(clicks.count(), 1);
        // The focus stays on the button after the key is released, so the look falls back to
        // Focused and not to Normal.
        QCOMPARE(b->CurrentEffect(), b->EffectFocused());
    }

    void disabledLook() {
        Window w;
        TravokButton* b = w.AddButton("Button");
        b->EffectDisabled()->SetGrayScale(true);
        // Gives the button bsActive as well as bsFocused, so that the check after disabling shows
        // both bits being dropped.
        b->SetDefault(true);
        QVERIFY(w.Show());
        b->setFocus();
        QVERIFY(b->State() & bsFocused);

        b->setEnabled(false);
        QCOMPARE(b->CurrentEffect(), b->EffectDisabled());
        QVERIFY(b->State() & bsDisabled);
        QVERIFY(!(b->State() & (bsActive | bsFocused)));
        FinishTransition(b);
        const QColor c = CentrePixel(b);
        // Equal channels mean grey. The picture's own colour here is (200, 40, 30), so an effect
        // without grey scale would fail.
        QCOMPARE(c.red(), c.green());
        QCOMPARE(c.green(), c.blue());

        // Hover does not win over disabled.
        QTest::mouseMove(b, QPoint(16, 16));
        QCOMPARE(b->CurrentEffect(), b->EffectDisabled());
        b->setEnabled(true);
        QVERIFY(!(b->State() & bsDisabled));
        QVERIFY(b->CurrentEffect() != b->EffectDisabled());
    }

    void listButtonsStartInTheirDisabledLook() {
        Window w;
        TravokButton* b = NewListButton(w.widget.get(), "SPrtDel", ListButtonPicture::Cross);
        QVERIFY(!b->isEnabled());
        QCOMPARE(b->CurrentEffect(), b->EffectDisabled());
        // No FinishTransition follows on purpose: settling the button first would hide a
        // transition that starts in colour.
        QVERIFY(w.Show());
        // Grey from the first paint: the red cross does not glide into grey.
        const QColor centre = b->grab().toImage().pixelColor(16, 16);
        QCOMPARE(centre.red(), centre.green());
        QCOMPARE(centre.green(), centre.blue());
    }

    void focusGlowScriptRuns() {
        Window w;
        TravokButton* b = NewListButton(w.widget.get(), "SPrtMUp", ListButtonPicture::ArrowUp);
        b->setEnabled(true);
        TravokButtonEffect* focused = b->EffectFocused();
        // The default script applies brightness 75 at the first "-", 0 at the second, and then
        // pauses for 2000 ms before it is replayed.
        QCOMPARE(focused->AnimationScript(),
                 QStringList({"Brightness:=75;", "-", "Brightness:=0;", "-", "2000"}));
        // The same glow, faster.
        focused->SetAnimationDuration(40);
        focused->SetAnimationScript({"Brightness:=75;", "-", "Brightness:=0;", "-", "30"});
        QVERIFY(w.Show());

        b->setFocus();
        QCOMPARE(b->CurrentEffect(), focused);
        QTRY_COMPARE(b->Live().Brightness, 75);
        QTRY_COMPARE(b->Live().Brightness, 0);
        // ScriptLine is the zero-based index of the line to run next. It has already gone back to
        // 0 while the final pause is still running.
        QTRY_COMPARE(focused->ScriptLine(), 0);  // resting in the pause, then over again
        QTRY_COMPARE(b->Live().Brightness, 75);
    }

    void focusedScriptErrorMessage() {
        Window w;
        TravokButton* b = w.AddButton("GlowBtn");
        b->EffectFocused()->SetAnimatedEffect(true);
        // The first line uses "=" where ":=" is needed. Setting it does not fail yet, because the
        // Focused effect is not current and its script is not running.
        b->EffectFocused()->SetAnimationScript({"Brightness=75;", "-"});
        QVERIFY(w.Show());
        QSignalSpy failures(b, &TravokButton::AnimationScriptFailed);

        b->setFocus();
        // The script starts within setFocus, so the failure is there without waiting for events.
        // It arrives as a signal, whereas a script set on the effect that is already current
        // throws from SetAnimationScript, as in scriptLines.
        QCOMPARE(failures.count(), 1);
        QCOMPARE(failures[0][0].toString(),
                 QString("Error in GlowBtn.EffectFocused.AnimationScript (Line 1):\n\r"
                         ":= not found."));
        // The script has moved past the failing line.
        QCOMPARE(b->EffectFocused()->ScriptLine(), 1);
    }

    void scriptLines_data() {
        QTest::addColumn<QString>("line");
        QTest::addColumn<QString>("property");
        QTest::addColumn<QVariant>("value");
        // An empty error marks a line that must be accepted. Otherwise the text is the end of the
        // expected message, and the property and value columns are not used.
        QTest::addColumn<QString>("error");
        QTest::newRow("blanks everywhere") << "  Brightness := 75 ;  "
                                           << "Brightness" << QVariant(75) << "";
        // Names and truth values ignore letter case, and the closing semicolon may be left out.
        QTest::newRow("letter case") << "shadow:=TRUE"
                                     << "Shadow" << QVariant(true) << "";
        QTest::newRow("false") << "AnimateFromLastState:=False;"
                               << "AnimateFromLastState" << QVariant(false) << "";
        // A leading "$" marks hexadecimal: $80 is 8 * 16 = 128.
        QTest::newRow("hexadecimal") << "ColorInversionR:=$80"
                                     << "ColorInversionR" << QVariant(128) << "";
        // 65537 is 65536 + 1, so its low 16 bits are 1. Too large a value is cut and not reported
        // as an error.
        QTest::newRow("cut to 16 bits") << "Contrast:=65537"
                                        << "Contrast" << QVariant(1) << "";
        QTest::newRow("negative") << "MoveX:=-3"
                                  << "MoveX" << QVariant(-3) << "";
        QTest::newRow("not a number")
            << "Brightness:=bright"
            << "" << QVariant() << "'bright' is not a valid integer value";
        QTest::newRow("empty value") << "Brightness:=;"
                                     << "" << QVariant() << "'' is not a valid integer value";
        QTest::newRow("unknown name") << "Glow:=1"
                                      << "" << QVariant() << "Property Glow does not exist";
        QTest::newRow("picture") << "Picture:=1"
                                 << "" << QVariant()
                                 << "Property Picture cannot be set by a script";
    }

    void scriptLines() {
        QFETCH(QString, line);
        QFETCH(QString, property);
        QFETCH(QVariant, value);
        QFETCH(QString, error);
        Window w;
        TravokButton* b = w.AddButton("Btn");
        TravokButtonEffect* normal = b->EffectNormal();
        normal->SetReplayAnimation(false);
        normal->SetAnimatedEffect(true);
        // The script must belong to the current effect. Only then does SetAnimationScript run it
        // at once and let its error reach the catch below.
        QCOMPARE(b->CurrentEffect(), normal);
        try {
            normal->SetAnimationScript({line});
            QVERIFY2(error.isEmpty(), "the line should have failed");
            // Both sides are compared as integers, so one check serves numbers and switches alike:
            // true becomes 1 and false 0.
            QCOMPARE(normal->property(property.toLatin1()).toInt(), value.toInt());
            // Held until a "-" line applies it.
            QVERIFY(!normal->ApplyChanges());
        } catch (const AnimationScriptError& e) {
            // Also catches a line that should have been accepted but threw: the expected text then
            // ends after the header, and the real message goes on.
            QCOMPARE(e.Message(),
                     "Error in Btn.EffectNormal.AnimationScript (Line 1):\n\r" + error);
        }
    }

    void customLineAndPause() {
        Window w;
        TravokButton* b = w.AddButton("Btn");
        TravokButtonEffect* normal = b->EffectNormal();
        QSignalSpy custom(b, &TravokButton::CustomAnimationScript);
        normal->SetAnimatedEffect(true);
        // The "*" line is handed to the CustomAnimationScript signal, "$0A" is a pause of 10 ms in
        // hexadecimal, and the last two lines set a value and apply it.
        normal->SetAnimationScript({"*  hello ", "$0A", "Brightness:=20", "-"});
        // Checked before any event is handled, so the script cannot have got past the pause and
        // sent the signal again on a replay.
        QCOMPARE(custom.count(), 1);
        // The signal counts lines from 1, unlike ScriptLine, which counts from 0. The text keeps
        // the blanks after the "*" but loses those at the end.
        QCOMPARE(custom[0][1].toInt(), 1);
        QCOMPARE(custom[0][2].toString(), QString("  hello"));
        // Waiting in the 10 ms pause; the line after it runs when it ends.
        QCOMPARE(normal->ScriptLine(), 2);
        QVERIFY(normal->ScriptTimer()->Enabled());
        QTRY_COMPARE(normal->Brightness(), 20);
    }

    void replayedScriptWithoutYieldStops() {
        Window w;
        TravokButton* b = w.AddButton("Btn");
        TravokButtonEffect* normal = b->EffectNormal();
        normal->SetAnimatedEffect(true);
        // No "-" and no pause: replayed, it would never hand control back.
        normal->SetAnimationScript({"Brightness:=10", "", "Contrast:=5"});
        // Both values are set and the index is back at 0, so one whole pass ran, the empty line
        // was skipped and the replay stopped there. Otherwise SetAnimationScript would not return.
        QCOMPARE(normal->Brightness(), 10);
        QCOMPARE(normal->Contrast(), 5);
        QCOMPARE(normal->ScriptLine(), 0);
    }

    void groupingRules() {
        Window w;
        TravokButton* a = w.AddButton("A", 0);
        TravokButton* b = w.AddButton("B", 50);
        TravokButton* other = w.AddButton("Other", 100);
        QVERIFY(w.Show());

        other->SetDown(true);
        QVERIFY(!other->Down());  // GroupIndex 0: never down

        a->SetGroupIndex(1);
        b->SetGroupIndex(1);
        // CheckButtonState is true while the button is in group 1 and false again once its index
        // is 0, as checked at the end.
        QVERIFY(a->CheckButtonState());
        QTest::mouseClick(a, Qt::LeftButton, {}, QPoint(16, 16));
        QVERIFY(a->Down());
        QTest::mouseClick(a, Qt::LeftButton, {}, QPoint(16, 16));
        QVERIFY(a->Down());  // without AllowAllUp a down button stays down
        // Pressing one button of a group releases the one that was down, and both Down and the
        // bsDown bit of the other button must follow.
        QTest::mouseClick(b, Qt::LeftButton, {}, QPoint(16, 16));
        QVERIFY(b->Down());
        QVERIFY(!a->Down());
        QVERIFY(!(a->State() & bsDown));

        b->SetAllowAllUp(true);  // spreads through the group
        QVERIFY(a->AllowAllUp());
        // With AllowAllUp set, a click on the down button releases it and leaves the whole group
        // up.
        QTest::mouseClick(b, Qt::LeftButton, {}, QPoint(16, 16));
        QVERIFY(!b->Down());

        b->SetDown(true);
        // Leaving the group releases the button too, since index 0 does not allow the down state.
        b->SetGroupIndex(0);
        QVERIFY(!b->Down());
        QVERIFY(!b->CheckButtonState());
    }

    void downToggleLayersOverOnDownLook() {
        Window w;
        TravokButton* b = w.AddButton("Toggle");
        b->EffectDown()->SetBrightness(-100);
        b->SetGroupIndex(1);
        b->SetAllowAllUp(true);
        b->Loaded();
        QVERIFY(w.Show());
        b->SetDown(true);
        // Hovering a down toggle shows the Over look drawn over the Down look.
        QTest::mouseMove(b, QPoint(16, 16));
        QCOMPARE(b->CurrentEffect(), b->EffectOver());
        // Pixel (2, 2) lies in the plain red area. The Over look changes no colours here, so its
        // source there must equal the Down look's result.
        const Rgb over = b->EffectOver()->SourceColor().Pixel(2, 2);
        const Rgb down = b->DownBaseRed().Pixel(2, 2);
        QCOMPARE(over, down);
        // Without this check the comparison above would also pass if both pictures were still the
        // undarkened original.
        QVERIFY(down.r < 200);  // darkened from the picture's 200
    }

    void enterClicksTheActiveButton() {
        Window w;
        auto* edit = new QLineEdit(w.widget.get());
        edit->move(0, 60);
        TravokButton* def = w.AddButton("Def", 0);
        TravokButton* plain = w.AddButton("Plain", 50);
        def->SetDefault(true);
        QVERIFY(w.Show());
        QSignalSpy defClicks(def, &QAbstractButton::clicked);
        QSignalSpy plainClicks(plain, &QAbstractButton::clicked);

        edit->setFocus();
        // The default button is active while the focus is on a widget that is not an effect
        // button, such as this edit.
        QVERIFY(def->Active());
        QVERIFY(def->State() & bsActive);
        // A modifier keeps Return from reaching the default button; the plain key two lines on
        // does click it.
        QTest::keyClick(edit, Qt::Key_Return, Qt::ShiftModifier);
        QCOMPARE(defClicks.count(), 0);
        QTest::keyClick(edit, Qt::Key_Return);
        QCOMPARE(defClicks.count(), 1);

        // A focused effect button is the one Enter clicks.
        plain->setFocus();
        QVERIFY(plain->Active());
        QVERIFY(!def->Active());
        // Key_Enter is the key on the number pad and Key_Return the main one. Both have to click
        // the active button, and the default button's count stays at 1.
        QTest::keyClick(plain, Qt::Key_Enter);
        QCOMPARE(plainClicks.count(), 1);
        QCOMPARE(defClicks.count(), 1);
    }

    void escapeClicksCancel() {
        Window w;
        auto* edit = new QLineEdit(w.widget.get());
        edit->move(0, 60);
        TravokButton* cancel = w.AddButton("Cancel");
        QVERIFY(w.Show());
        QSignalSpy clicks(cancel, &QAbstractButton::clicked);
        edit->setFocus();
        QTest::keyClick(edit, Qt::Key_Escape);
        // The object name has no influence: Escape does nothing until SetCancel is called, and
        // after that only without a modifier.
        QCOMPARE(clicks.count(), 0);
        cancel->SetCancel(true);
        QTest::keyClick(edit, Qt::Key_Escape, Qt::ControlModifier);
        QCOMPARE(clicks.count(), 0);
        QTest::keyClick(edit, Qt::Key_Escape);
        QCOMPARE(clicks.count(), 1);
    }

    void modalResultReachesTheDialog() {
        QDialog dialog;
        auto* ok = new TravokButton(&dialog);
        ok->SetPicture(OpaquePicture());
        ok->Loaded();
        auto* none = new TravokButton(&dialog);
        none->move(60, 0);
        none->SetPicture(OpaquePicture());
        none->Loaded();
        ok->SetModalResult(1);
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));

        // 5 is a result neither button gives. A new dialog's result is already 0, so without this
        // line the next check could not tell whether the 0 was passed on.
        dialog.setResult(5);
        none->Click();  // 0 is passed on too, and keeps the dialog open
        QCOMPARE(dialog.result(), 0);
        QVERIFY(dialog.isVisible());
        ok->Click();
        QCOMPARE(dialog.result(), 1);
        QVERIFY(!dialog.isVisible());
    }

    void autoSize_data() {
        QTest::addColumn<bool>("considerRotation");
        QTest::addColumn<bool>("shadow");
        QTest::addColumn<TravokButton::AlignKind>("align");
        QTest::addColumn<QSize>("size");
        // Room for rotation is the diagonal of the picture: the square root of 32 * 32 + 32 * 32
        // is about 45.25, which gives 45.
        QTest::newRow("room for rotation")
            << true << false << TravokButton::AlignKind::None << QSize(45, 45);
        QTest::newRow("picture size")
            << false << false << TravokButton::AlignKind::None << QSize(32, 32);
        // The shadow adds 4 pixels to each side length, 32 + 4 = 36.
        QTest::newRow("with shadow")
            << false << true << TravokButton::AlignKind::None << QSize(36, 36);
        // An aligned button keeps the side its alignment governs, here the width of 100, and sizes
        // only the other one. Client alignment keeps both.
        QTest::newRow("aligned top")
            << true << false << TravokButton::AlignKind::Top << QSize(100, 45);
        QTest::newRow("aligned left")
            << false << false << TravokButton::AlignKind::Left << QSize(32, 100);
        QTest::newRow("client") << false << false << TravokButton::AlignKind::Client
                                << QSize(100, 100);
    }

    void autoSize() {
        QFETCH(bool, considerRotation);
        QFETCH(bool, shadow);
        QFETCH(TravokButton::AlignKind, align);
        QFETCH(QSize, size);
        QWidget parent;
        auto* b = new TravokButton(&parent);
        QCOMPARE(b->size(), QSize(48, 48));
        b->SetAlign(align);
        // 100 differs from every automatic length in the table, so a side that was left alone can
        // be recognised.
        b->resize(100, 100);
        b->SetConsiderRotationSize(considerRotation);
        // The shadow is on the Over effect while Normal is current. The size must allow for it
        // already, or the button would have to grow on hover.
        b->EffectOver()->SetShadow(shadow);
        b->SetPicture(OpaquePicture());
        QCOMPARE(b->size(), size);
    }

    void transitionEndsExactlyOnTarget() {
        Window w;
        TravokButton* b = w.AddButton("Btn");
        uint32_t now = 5000;
        // Captured by reference so that the test moves the time itself. Timer ticks handled by the
        // event loop meanwhile see the same time and make no progress.
        b->SetTickSource([&now] { return now; });
        TravokButtonEffect* over = b->EffectOver();
        over->SetAnimationDuration(300);
        over->SetBrightness(33);
        over->SetRotationAngle(-7);
        over->SetColorInversionG(200);
        over->SetMasked(true);
        over->SetMaskColor(0x00336699);
        QVERIFY(w.Show());

        QTest::mouseMove(b, QPoint(16, 16));
        QTRY_COMPARE(b->CurrentEffect(), over);
        QVERIFY(b->AnimationTimer()->Enabled());
        now += 100;  // a third of the way
        b->AnimationTick();
        QCOMPARE(b->TransitionProgress(), 100.0 / 300.0);
        // At 100 of 300 ticks the values are a third of the way from 0: 33 / 3 = 11, and 200 / 3 =
        // 66.67 rounds to 67 for ColorInversionG below.
        QCOMPARE(b->Live().Brightness, 11);
        QCOMPARE(b->Live().RotationAngle, -2);  // -2.33 rounds to -2
        QCOMPARE(b->Live().ColorInversionG, 67);
        QVERIFY(!b->Live().Masked);  // a switch changes only at the end
        // 250 of 300 ticks have now passed, and 33 * 250 / 300 = 27.5.
        now += 150;
        b->AnimationTick();
        QCOMPARE(b->Live().Brightness, 28);  // 27.5 rounds to even
        // 310 ticks are past the duration of 300. The last step must land on the target and not
        // overshoot it.
        now += 60;
        b->AnimationTick();
        QVERIFY(!b->AnimationTimer()->Enabled());
        QCOMPARE(b->TransitionProgress(), 0.0);
        // Comparing the whole set with a fresh load of the effect's values shows that no rounding
        // remainder is left from the steps in between.
        QCOMPARE(b->Live(), LoadLiveParameters(over->Values()));
        QCOMPARE(b->Live().MaskColor, 0x00336699);
        QVERIFY(b->Live().Masked);
    }

    void interruptedTransitionLeavesLaterOnesGliding() {
        Window w;
        TravokButton* b = w.AddButton("Btn");
        uint32_t now = 5000;
        b->SetTickSource([&now] { return now; });
        b->EffectOver()->SetBrightness(50);
        QVERIFY(w.Show());
        QTest::mouseMove(b, QPoint(16, 16));
        QTRY_COMPARE(b->CurrentEffect(), b->EffectOver());
        // Must stay below the effect's default duration, so that the transition is still under way
        // when the mouse leaves.
        now += 100;
        b->AnimationTick();
        QVERIFY(b->TransitionProgress() > 0);
        // Leaving mid-way jumps straight to the Normal look ...
        QTest::mouseMove(w.widget.get(), QPoint(250, 80));
        QTRY_COMPARE(b->CurrentEffect(), b->EffectNormal());
        QVERIFY(!b->AnimationTimer()->Enabled());
        // The clock has not moved since the last tick, so a brightness of 0 can only come from a
        // jump and not from a glide back.
        QCOMPARE(b->Live().Brightness, 0);
        // ... and the next hover glides again.
        QTest::mouseMove(b, QPoint(16, 16));
        QTRY_COMPARE(b->CurrentEffect(), b->EffectOver());
        QVERIFY(b->AnimationTimer()->Enabled());
    }

    void restartAbandonsAPendingPause() {
        Window w;
        TravokButton* b = w.AddButton("Btn");
        TravokButtonEffect* normal = b->EffectNormal();
        normal->SetAnimatedEffect(true);
        normal->SetAnimationScript({"5000", "Brightness:=9"});
        // The script is now held in its 5000 ms pause and has not reached the Brightness line.
        QVERIFY(normal->ScriptTimer()->Enabled());
        // Setting a new script starts again at its first line. If the old timer went on running,
        // it would later step into the new script.
        normal->SetAnimationScript({"Contrast:=4"});
        QVERIFY(!normal->ScriptTimer()->Enabled());
        QCOMPARE(normal->Contrast(), 4);
    }

    void durationZeroIsOneStep() {
        Window w;
        TravokButton* b = w.AddButton("Btn");
        b->EffectDown()->SetAnimationDuration(0);
        b->EffectDown()->SetBrightness(-100);
        QVERIFY(w.Show());
        QTest::mousePress(b, Qt::LeftButton, {}, QPoint(16, 16));
        QCOMPARE(b->CurrentEffect(), b->EffectDown());
        // The step is made by the timer, not by the press itself, so the event loop has to run
        // before the look has settled.
        QTRY_VERIFY(!b->AnimationTimer()->Enabled());
        QCOMPARE(b->Live().Brightness, -100);
        QTest::mouseRelease(b, Qt::LeftButton, {}, QPoint(16, 16));
    }

    void opaquePictureDrawnExactly() {
        Window w;
        TravokButton* b = w.AddButton("Btn");
        QVERIFY(w.Show());
        QCOMPARE(b->size(), QSize(32, 32));
        FinishTransition(b);
        // Both pictures are brought to one format without alpha, because the format that grab
        // returns depends on the platform.
        const QImage shown = b->grab().toImage().convertToFormat(QImage::Format_RGB32);
        QCOMPARE(shown, OpaquePicture().convertToFormat(QImage::Format_RGB32));
    }

    void imageShapeFollowsOpaquePixels() {
        Window w;
        QImage picture(32, 32, QImage::Format_ARGB32);
        picture.fill(Qt::transparent);
        // An L: bands of different widths.
        {
            // The painter lives in its own scope so that it has finished with the picture before
            // the picture is handed to the button.
            QPainter p(&picture);
            p.fillRect(4, 6, 20, 10, QColor(10, 20, 30));
            p.fillRect(4, 16, 5, 8, QColor(10, 20, 30));
        }
        const QRegion opaque = QRegion(4, 6, 20, 10).united(QRegion(4, 16, 5, 8));
        auto* b = new TravokButton(w.widget.get());
        b->SetConsiderRotationSize(false);
        b->SetImageShape(true);
        b->SetPicture(picture);
        b->Loaded();
        QVERIFY(w.Show());
        FinishTransition(b);
        // Makes the button paint once, so that the shape is read after the settled look has been
        // drawn.
        b->grab();
        QCOMPARE(b->ShapeRegion(), opaque);
        QCOMPARE(b->mask(), opaque);
        b->SetImageShape(false);
        // An empty mask means the widget is a plain rectangle again, at once and without another
        // paint.
        QVERIFY(b->mask().isEmpty());
    }

    void captionIsDrawnIntoThePicture() {
        QWidget parent;
        auto* b = new TravokButton(&parent);
        QImage clear(60, 40, QImage::Format_ARGB32);
        clear.fill(Qt::transparent);
        // Returns the first and last row that hold a pixel with non-zero alpha, or (-1, -1) if
        // there is none. The alpha is fetched anew on each call, so it reflects the latest caption
        // settings.
        const auto opaqueRows = [b] {
            const Image8& alpha = b->EffectNormal()->SourceAlpha();
            int first = -1;
            int last = -1;
            for (int y = 0; y < alpha.Height(); ++y) {
                for (int x = 0; x < alpha.Width(); ++x) {
                    if (alpha.At(x, y) != 0) {
                        first = first < 0 ? y : first;
                        last = y;
                    }
                }
            }
            return std::pair(first, last);
        };
        b->SetCaption("Hi");
        QCOMPARE(opaqueRows(), std::pair(-1, -1));  // no picture: nothing to draw on
        // The picture is fully transparent, so any opaque row found from here on belongs to the
        // caption.
        b->SetPicture(clear);
        b->SetCaptionLayout(TravokButton::TextLayout::Top);
        const auto top = opaqueRows();
        QVERIFY(top.first >= 0 && top.first < 10);
        b->SetCaptionLayout(TravokButton::TextLayout::Bottom);
        const auto bottom = opaqueRows();
        QVERIFY(bottom.second > 30);
        // The same text covers the same number of rows in both layouts; only its position changes.
        QCOMPARE(bottom.second - bottom.first, top.second - top.first);
    }

    void actionLink() {
        Window w;
        TravokButton* b = new TravokButton(w.widget.get());
        b->SetConsiderRotationSize(false);
        // The list holds 24 x 24 images while the added picture is 32 x 32, so a source width of
        // 24 proves that the picture came through the list.
        TravokImageList images(24, 24);
        images.Add(OpaquePicture());
        QAction action;
        action.setCheckable(true);
        action.setChecked(true);
        SetActionImages(&action, &images);
        SetActionImageIndex(&action, 0);
        SetActionGroupIndex(&action, 3);
        b->SetAction(&action);
        QCOMPARE(b->GroupIndex(), 3);
        QVERIFY(b->Down());
        // The picture comes from the action's images.
        QCOMPARE(b->EffectNormal()->SourceWidth(), 24);
        QCOMPARE(b->size(), QSize(24, 24));

        // A change made in the action releases the button, although AllowAllUp was not set on it.
        // That rule concerns clicks.
        action.setChecked(false);
        QVERIFY(!b->Down());
        QSignalSpy triggered(&action, &QAction::triggered);
        b->Click();
        QVERIFY(b->Down());
        QVERIFY(action.isChecked());
        // The button and the action update each other, yet one click must trigger the action once
        // and not a second time on the way back.
        QCOMPARE(triggered.count(), 1);

        action.setEnabled(false);
        QVERIFY(!b->isEnabled());
    }

    void notLoadedGlidesInFromNothing() {
        Window w;
        // Built by hand and not with AddButton, because that would call Loaded and skip the
        // opening transition. The window is not shown either; the timer runs all the same.
        auto* b = new TravokButton(w.widget.get());
        b->SetConsiderRotationSize(false);
        b->SetPicture(OpaquePicture());
        QCOMPARE(b->CurrentEffect(), b->EffectNormal());
        QVERIFY(b->AnimationTimer()->Enabled());
        QCOMPARE(b->Live().WidthPercentage, 0);
        QTRY_COMPARE(b->Live().WidthPercentage, 100);
    }
};

QTEST_MAIN(TestEffectButton)
#include "tst_effect_button.moc"
