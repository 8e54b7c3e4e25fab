// Transitions between looks and the animation script.
#include <QMetaMethod>
#include <QMetaProperty>

#include "core/effects/pixel_math.h"
#include "effectbutton/animation_script.h"
#include "effectbutton/qt_images.h"
#include "effectbutton/travok_button.h"

namespace zendril {

// Only AnimationScriptError is handled here; other exceptions pass through. The plain throw passes
// on the same exception object when no receiver is connected.
template <typename Work>
void TravokButton::Guarded(Work work) {
    try {
        work();
    } catch (const AnimationScriptError& error) {
        if (!isSignalConnected(QMetaMethod::fromSignal(&TravokButton::AnimationScriptFailed))) {
            throw;
        }
        emit AnimationScriptFailed(error.Message());
    }
}

// The look has to become current first, because both RunScript and ApplyEffect return at once for
// an effect that is not currentEffect_.
void TravokButton::SwitchCurrentEffect(TravokButtonEffect* look) {
    currentEffect_ = look;
    Guarded([&] {
        RestartScript(look);
        ApplyEffect(look);
    });
}

void TravokButton::ScriptTimerExpired(TravokButtonEffect* effect) {
    // Makes each pause fire once. It has to come before RunScript, which may reach the next pause
    // line and start this same timer again.
    effect->scriptTimer_->Disable();
    Guarded([&] { RunScript(effect); });
}

void TravokButton::AnimationTimerExpired() {
    Guarded([&] { AnimationTick(); });
}

// ---------------------------------------------------------------------------
// Transitions

void TravokButton::ApplyEffect(TravokButtonEffect* effect) {
    // Looks that are not shown keep their settings to themselves; they are loaded when
    // SwitchCurrentEffect makes them current.
    if (effect != currentEffect_) {
        return;
    }
    // Progress is exactly 0 when no transition has advanced yet. A change of look in the middle of
    // a glide finds another value and jumps to the target in the other branch.
    if (effect->AnimateFromLastState() && transitionProgress_ == 0.0) {
        BeginTransition(effect);
        animationTimer_->SetIntervalMs(effect->AnimationInterval());
        elapsedMs_ = 0;
        animationTimer_->Enable();
        // Start of the time measurement: the first tick adds the time since this moment to
        // elapsedMs_.
        lastTick_ = Now();
    } else {
        // A jump that cut a transition short ends it: the next change of
        // look glides again instead of jumping from now on.
        animationTimer_->Disable();
        live_ = LoadLiveParameters(effect->Values());
        transitionProgress_ = 0.0;
        update();
    }
}

namespace {

struct Channels {
    double r, g, b;
};

Channels Split(TColor c) {
    return {double(ColorRed(c)), double(ColorGreen(c)), double(ColorBlue(c))};
}

}  // namespace

// Records the live values as the start and the distance from them to the target. AnimationTick
// works out every step from these two, so rounding never adds up over the ticks. A width going
// from 100 to 120 gives a delta of 20. Starting from the live values also lets a glide begin at
// whatever is on screen.
void TravokButton::BeginTransition(TravokButtonEffect* effect) {
    const EffectValues target = effect->Values();
    const LiveParameters& s = live_;
    transitionStart_ = s;
    Deltas& d = delta_;
    d.ColorShiftR = target.ColorShiftR - s.ColorShiftR;
    d.ColorShiftG = target.ColorShiftG - s.ColorShiftG;
    d.ColorShiftB = target.ColorShiftB - s.ColorShiftB;
    d.ColorShiftA = target.ColorShiftA - s.ColorShiftA;
    d.ColorPercentageR = target.ColorPercentageR - s.ColorPercentageR;
    d.ColorPercentageG = target.ColorPercentageG - s.ColorPercentageG;
    d.ColorPercentageB = target.ColorPercentageB - s.ColorPercentageB;
    d.ColorPercentageA = target.ColorPercentageA - s.ColorPercentageA;
    d.ColorShiftH = target.ColorShiftH - s.ColorShiftH;
    d.ColorShiftS = target.ColorShiftS - s.ColorShiftS;
    d.ColorShiftV = target.ColorShiftV - s.ColorShiftV;
    d.ColorPercentageH = target.ColorPercentageH - s.ColorPercentageH;
    d.ColorPercentageS = target.ColorPercentageS - s.ColorPercentageS;
    d.ColorPercentageV = target.ColorPercentageV - s.ColorPercentageV;
    d.WidthPercentage = target.WidthPercentage - s.WidthPercentage;
    d.HeightPercentage = target.HeightPercentage - s.HeightPercentage;
    d.RotationAngle = target.RotationAngle - s.RotationAngle;
    d.ColorInversionR = target.ColorInversionR - s.ColorInversionR;
    d.ColorInversionG = target.ColorInversionG - s.ColorInversionG;
    d.ColorInversionB = target.ColorInversionB - s.ColorInversionB;
    d.Brightness = target.Brightness - s.Brightness;
    d.Contrast = target.Contrast - s.Contrast;
    // Converted to double before subtracting, since the difference of two 32-bit values may not
    // fit into 32 bits.
    d.ShadowX = double(target.ShadowX) - s.ShadowX;
    d.ShadowY = double(target.ShadowY) - s.ShadowY;
    d.ShadowAlpha = target.ShadowAlpha - s.ShadowAlpha;
    d.ShadowBlurRadius = target.ShadowBlurRadius - s.ShadowBlurRadius;
    d.MoveX = double(target.MoveX) - s.MoveX;
    d.MoveY = double(target.MoveY) - s.MoveY;

    const QPalette& p = palette();
    // Only the start colour is resolved against the palette here; Values() has already done so for
    // the target. The channels are kept apart because a packed colour cannot be interpolated as
    // one number.
    const Channels maskFrom = Split(ResolveColor(s.MaskColor, p));
    const Channels maskTo = Split(target.MaskColor);
    maskStart_ = {maskFrom.r, maskFrom.g, maskFrom.b};
    d.MaskColor = {maskTo.r - maskFrom.r, maskTo.g - maskFrom.g, maskTo.b - maskFrom.b};
    const Channels shadowFrom = Split(ResolveColor(s.ShadowColor, p));
    const Channels shadowTo = Split(target.ShadowColor);
    shadowColorStart_ = {shadowFrom.r, shadowFrom.g, shadowFrom.b};
    d.ShadowColor = {shadowTo.r - shadowFrom.r, shadowTo.g - shadowFrom.g,
                     shadowTo.b - shadowFrom.b};

    // An invisible target shadow glides to where loading it will put it.
    if (!target.Shadow) {
        // A delta of minus the start value ends at 0: an offset of 4 gets the delta -4. The
        // shadow's colour and blur radius still glide to the target's stored values.
        d.ShadowX = -double(s.ShadowX);
        d.ShadowY = -double(s.ShadowY);
        d.ShadowAlpha = -double(s.ShadowAlpha);
    }

    // On/off settings have no values in between, so only the fact that they differ is noted. The
    // live flags themselves change when AnimationTick loads the final values.
    invertChanging_ = target.InvertColors != s.InvertColors;
    grayScaleChanging_ = target.GrayScale != s.GrayScale;
    maskChanging_ = target.Masked != s.Masked;
}

namespace {

// Smallint and Integer fields keep the low bits of the rounded value, as the
// stored type does.
int16_t Step16(double p, double delta, int16_t start) {
    // With p 0.25, a delta of 20 and a start of 100 this gives 105.
    return static_cast<int16_t>(RoundHalfEven(p * delta + start));
}

int32_t Step32(double p, double delta, int32_t start) {
    return static_cast<int32_t>(RoundHalfEven(p * delta + start));
}

// The start is a double so that the same function serves byte fields and the colour channels kept
// in maskStart_ and shadowColorStart_.
uint8_t Step8(double p, double delta, double start) {
    return Clamp8(static_cast<float>(p * delta + start));
}

}  // namespace

void TravokButton::AnimationTick() {
    TravokButtonEffect* effect = currentEffect_;
    if (effect == nullptr) {
        animationTimer_->Disable();
        return;
    }
    const uint32_t now = Now();
    // The unsigned subtraction stays right when the tick count wraps: from 0xFFFFFFF0 to 0x10 it
    // gives 32 ms.
    elapsedMs_ = static_cast<int32_t>(static_cast<uint32_t>(elapsedMs_) + (now - lastTick_));
    lastTick_ = now;

    // Both sides are widened to 64 bits so that the comparison does not mix signed and unsigned
    // values. With elapsedMs_ at 0 or more, a duration of 0 ends the transition here and never
    // reaches the division below.
    if (int64_t{effect->AnimationDuration()} <= int64_t{elapsedMs_}) {
        animationTimer_->Disable();
        // Loads the target itself instead of a last computed step, so the look ends exactly on its
        // settings, including the flags that do not glide.
        live_ = LoadLiveParameters(effect->Values());
        transitionProgress_ = 1.0;
        update();
        // Back to 0 marks the transition as over, so that the next change of look can glide again.
        transitionProgress_ = 0.0;
        // Resumes the script after the line that started this transition; RunScript returns at
        // once if the effect is not animated.
        RunScript(effect);
        return;
    }

    // Below 1 here, because the end was handled above: 50 ms of 200 ms give 0.25.
    const double p = double(elapsedMs_) / double(effect->AnimationDuration());
    const LiveParameters& s = transitionStart_;
    const Deltas& d = delta_;
    LiveParameters& l = live_;
    l.ColorShiftR = Step16(p, d.ColorShiftR, s.ColorShiftR);
    l.ColorShiftG = Step16(p, d.ColorShiftG, s.ColorShiftG);
    l.ColorShiftB = Step16(p, d.ColorShiftB, s.ColorShiftB);
    l.ColorShiftA = Step16(p, d.ColorShiftA, s.ColorShiftA);
    l.ColorPercentageR = Step16(p, d.ColorPercentageR, s.ColorPercentageR);
    l.ColorPercentageG = Step16(p, d.ColorPercentageG, s.ColorPercentageG);
    l.ColorPercentageB = Step16(p, d.ColorPercentageB, s.ColorPercentageB);
    l.ColorPercentageA = Step16(p, d.ColorPercentageA, s.ColorPercentageA);
    l.ColorShiftH = Step16(p, d.ColorShiftH, s.ColorShiftH);
    l.ColorShiftS = Step16(p, d.ColorShiftS, s.ColorShiftS);
    l.ColorShiftV = Step16(p, d.ColorShiftV, s.ColorShiftV);
    l.ColorPercentageH = Step16(p, d.ColorPercentageH, s.ColorPercentageH);
    l.ColorPercentageS = Step16(p, d.ColorPercentageS, s.ColorPercentageS);
    l.ColorPercentageV = Step16(p, d.ColorPercentageV, s.ColorPercentageV);
    l.WidthPercentage = Step16(p, d.WidthPercentage, s.WidthPercentage);
    l.HeightPercentage = Step16(p, d.HeightPercentage, s.HeightPercentage);
    l.RotationAngle = Step16(p, d.RotationAngle, s.RotationAngle);
    l.Brightness = Step16(p, d.Brightness, s.Brightness);
    l.Contrast = Step16(p, d.Contrast, s.Contrast);
    l.ShadowX = Step32(p, d.ShadowX, s.ShadowX);
    l.ShadowY = Step32(p, d.ShadowY, s.ShadowY);
    l.MoveX = Step32(p, d.MoveX, s.MoveX);
    l.MoveY = Step32(p, d.MoveY, s.MoveY);
    l.ColorInversionR = Step8(p, d.ColorInversionR, s.ColorInversionR);
    l.ColorInversionG = Step8(p, d.ColorInversionG, s.ColorInversionG);
    l.ColorInversionB = Step8(p, d.ColorInversionB, s.ColorInversionB);
    l.ShadowAlpha = Step8(p, d.ShadowAlpha, s.ShadowAlpha);
    l.ShadowBlurRadius = Step8(p, d.ShadowBlurRadius, s.ShadowBlurRadius);
    // Each channel moves on its own: a red going from 200 to 100 stands at 175 when p is 0.25.
    l.MaskColor =
        MakeColor(Step8(p, d.MaskColor.r, maskStart_.r), Step8(p, d.MaskColor.g, maskStart_.g),
                  Step8(p, d.MaskColor.b, maskStart_.b));
    l.ShadowColor = MakeColor(Step8(p, d.ShadowColor.r, shadowColorStart_.r),
                              Step8(p, d.ShadowColor.g, shadowColorStart_.g),
                              Step8(p, d.ShadowColor.b, shadowColorStart_.b));
    // Once this is above 0, a switch to another look jumps. A changed setting of the current
    // effect goes through Changed, which resets it to 0, and so glides on from the live values.
    transitionProgress_ = p;
    update();
}

// ---------------------------------------------------------------------------
// The animation script

namespace {

// Sets a published number or truth value of the effect by name, letter case
// aside, the value cut to the property's width. Returns the failure text.
QString SetEffectProperty(TravokButtonEffect* effect, const QString& name, int32_t value) {
    const QMetaObject* meta = effect->metaObject();
    // Starting at propertyOffset leaves out inherited properties such as objectName, so a script
    // cannot reach them.
    for (int i = meta->propertyOffset(); i < meta->propertyCount(); ++i) {
        const QMetaProperty p = meta->property(i);
        if (QString::compare(QLatin1String(p.name()), name, Qt::CaseInsensitive) != 0) {
            continue;
        }
        QVariant v;
        // The cast keeps the low bits: 300 becomes 44 in an 8-bit property, and 70000 becomes 4464
        // in a 16-bit one. Types not listed give a failure text instead of a conversion.
        switch (p.metaType().id()) {
            case QMetaType::Short:
                v = QVariant::fromValue(static_cast<qint16>(value));
                break;
            case QMetaType::UChar:
                v = QVariant::fromValue(static_cast<quint8>(value));
                break;
            case QMetaType::Int:
                v = QVariant::fromValue(static_cast<qint32>(value));
                break;
            case QMetaType::UInt:
                v = QVariant::fromValue(static_cast<quint32>(value));
                break;
            case QMetaType::Bool:
                v = QVariant::fromValue(value != 0);
                break;
            default:
                return QStringLiteral("Property %1 cannot be set by a script")
                    .arg(QLatin1String(p.name()));
        }
        // The write runs the property's setter, so the button hears of the change as it would from
        // other callers. An empty return text means success.
        p.write(effect, v);
        return QString();
    }
    return QStringLiteral("Property %1 does not exist").arg(name);
}

}  // namespace

// For an effect that is not animated or not current, RunScript returns at once and only the
// stopped timer and the rewound line remain. A failing line throws out of here to the caller.
void TravokButton::RestartScript(TravokButtonEffect* effect) {
    // A pause left over from the previous run would otherwise resume the
    // script a second time, in parallel with the fresh start.
    effect->scriptTimer_->Disable();
    effect->scriptLine_ = 0;
    RunScript(effect);
}

// With three lines and replay on, the index runs 0, 1, 2, 0. Without replay it stays at 3, which
// RunScript takes as finished.
void TravokButton::AdvanceScriptLine(TravokButtonEffect* effect) {
    ++effect->scriptLine_;
    if (effect->scriptLine_ == effect->animationScript_.size() && effect->replayAnimation_) {
        effect->scriptLine_ = 0;
    }
}

// Carries on from scriptLine_ until an apply or pause line hands control back, the script ends or
// a line fails. The position lives in the effect, so the end of a transition or of a pause can
// simply call this again.
void TravokButton::RunScript(TravokButtonEffect* effect) {
    if (!effect->animatedEffect_ || effect != currentEffect_) {
        return;
    }
    // A replayed script without a "-" or pause line would never hand control
    // back: after one pass through its lines without yielding it stops.
    int budget = static_cast<int>(effect->animationScript_.size());
    while (effect->scriptLine_ < effect->animationScript_.size()) {
        // Counted per call and not per position: a call that starts in the middle of a replayed
        // three-line script still runs at most three lines.
        if (budget-- <= 0) {
            return;
        }
        const ScriptLine line = ReadScriptLine(effect->animationScript_[effect->scriptLine_]);
        // Copied because an assignment that parses well can still fail when the property is set.
        QString failure = line.failure;
        switch (line.kind) {
            case ScriptLine::Kind::Blank:
                AdvanceScriptLine(effect);
                continue;
            case ScriptLine::Kind::Apply:
                // Moves on first, so that whatever resumes the script finds the following line and
                // not this one again.
                AdvanceScriptLine(effect);
                // Applying held changes starts a transition, whose end
                // continues the script.
                effect->SetApplyChanges(true);
                return;
            case ScriptLine::Kind::Custom:
                // Holds back what the signal's receivers set on the effect until an apply line
                // releases it.
                effect->SetApplyChanges(false);
                if (isSignalConnected(
                        QMetaMethod::fromSignal(&TravokButton::CustomAnimationScript))) {
                    emit CustomAnimationScript(effect, effect->scriptLine_ + 1, line.text);
                }
                // Comes after the signal, whose line number is taken from the current position.
                AdvanceScriptLine(effect);
                continue;
            case ScriptLine::Kind::Pause:
                effect->SetApplyChanges(false);
                effect->scriptTimer_->SetIntervalMs(static_cast<quint32>(line.number));
                effect->scriptTimer_->Enable();
                // ScriptTimerExpired will continue with the line after the pause.
                AdvanceScriptLine(effect);
                return;
            case ScriptLine::Kind::Assign:
                // Held back, so several assignments in a row show up together as one transition.
                effect->SetApplyChanges(false);
                // A line that already failed to parse leaves the property untouched and keeps its
                // own message.
                if (failure.isEmpty()) {
                    failure = SetEffectProperty(effect, line.text, line.number);
                }
                break;
            case ScriptLine::Kind::Invalid:
                break;
        }
        if (!failure.isEmpty()) {
            // Built before the advance below, since the reported number is the current position
            // plus 1.
            const QString message =
                QStringLiteral("Error in ") + objectName() + QLatin1Char('.') +
                effect->EffectName() + QStringLiteral(".AnimationScript (Line ") +
                QString::number(effect->scriptLine_ + 1) + QStringLiteral("):\n\r") + failure;
            // Steps past the failing line before throwing, so a later resume does not stop at the
            // same error again.
            AdvanceScriptLine(effect);
            throw AnimationScriptError(message);
        }
        AdvanceScriptLine(effect);
    }
}

}  // namespace zendril
