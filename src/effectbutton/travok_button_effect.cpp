/*
 * Holds the settings of one look of a button and turns each change into the work that shows it.
 * Most setters store their value and end in Changed; those for picture sources call PrepareSource
 * and those for the script call RestartScript. While applyChanges_ is false, changes to the
 * current effect are stored but not shown. SetApplyChanges(true) then releases them in one go,
 * which lets a script or Assign alter many settings and start a single transition.
 */
#include "effectbutton/travok_button_effect.h"

#include <QMetaProperty>

#include "effectbutton/qt_images.h"
#include "effectbutton/travok_button.h"

namespace zendril {

// The button is the Qt parent of both the effect and its timer, so it deletes them and the
// destructor has nothing to do. Passing this as the context ends the connection when the effect
// goes away.
TravokButtonEffect::TravokButtonEffect(TravokButton* button, EffectSlot slot)
    : QObject(button), button_(button), slot_(slot), scriptTimer_(new TravokTimer(button)) {
    connect(scriptTimer_, &QTimer::timeout, this, [this] { button_->ScriptTimerExpired(this); });
}

TravokButtonEffect::~TravokButtonEffect() = default;

QString TravokButtonEffect::EffectName() const {
    switch (slot_) {
        case EffectSlot::Normal:
            return QStringLiteral("EffectNormal");
        case EffectSlot::Active:
            return QStringLiteral("EffectActive");
        case EffectSlot::Over:
            return QStringLiteral("EffectOver");
        case EffectSlot::Down:
            return QStringLiteral("EffectDown");
        case EffectSlot::Focused:
            return QStringLiteral("EffectFocused");
        case EffectSlot::Disabled:
            return QStringLiteral("EffectDisabled");
    }
    // Reached only by a value outside the six enumerators.
    return QString();
}

// Setters whose change is shown by rendering the look again.
#define TRAVOK_CHANGED_SETTER(Type, Name)            \
    void TravokButtonEffect::Set##Name(Type value) { \
        if (values_.Name == value) {                 \
            return;                                  \
        }                                            \
        values_.Name = value;                        \
        Changed();                                   \
    }

// Setters that also change the room the look needs.
#define TRAVOK_SIZE_SETTER(Type, Name)               \
    void TravokButtonEffect::Set##Name(Type value) { \
        if (values_.Name == value) {                 \
            return;                                  \
        }                                            \
        values_.Name = value;                        \
        AfterSizeChange();                           \
    }

// Setting a value that is already there returns early, so it does not restart a running glide.
TRAVOK_CHANGED_SETTER(qint16, ColorShiftR)
TRAVOK_CHANGED_SETTER(qint16, ColorShiftG)
TRAVOK_CHANGED_SETTER(qint16, ColorShiftB)
TRAVOK_CHANGED_SETTER(qint16, ColorShiftA)
TRAVOK_CHANGED_SETTER(qint16, ColorPercentageR)
TRAVOK_CHANGED_SETTER(qint16, ColorPercentageG)
TRAVOK_CHANGED_SETTER(qint16, ColorPercentageB)
TRAVOK_CHANGED_SETTER(qint16, ColorPercentageA)
TRAVOK_CHANGED_SETTER(qint16, ColorShiftH)
TRAVOK_CHANGED_SETTER(qint16, ColorShiftS)
TRAVOK_CHANGED_SETTER(qint16, ColorShiftV)
TRAVOK_CHANGED_SETTER(qint16, ColorPercentageH)
TRAVOK_CHANGED_SETTER(qint16, ColorPercentageS)
TRAVOK_CHANGED_SETTER(qint16, ColorPercentageV)
TRAVOK_CHANGED_SETTER(bool, InvertColors)
TRAVOK_CHANGED_SETTER(bool, GrayScale)
TRAVOK_CHANGED_SETTER(bool, Masked)
TRAVOK_CHANGED_SETTER(bool, CustomColoring)
TRAVOK_SIZE_SETTER(qint16, WidthPercentage)
TRAVOK_SIZE_SETTER(qint16, HeightPercentage)
TRAVOK_CHANGED_SETTER(qint16, RotationAngle)
TRAVOK_CHANGED_SETTER(bool, CustomMapping)
TRAVOK_CHANGED_SETTER(quint8, ColorInversionR)
TRAVOK_CHANGED_SETTER(quint8, ColorInversionG)
TRAVOK_CHANGED_SETTER(quint8, ColorInversionB)
TRAVOK_CHANGED_SETTER(qint16, Brightness)
TRAVOK_CHANGED_SETTER(qint16, Contrast)
TRAVOK_SIZE_SETTER(bool, Shadow)
TRAVOK_CHANGED_SETTER(qint32, ShadowColor)
TRAVOK_SIZE_SETTER(qint32, ShadowX)
TRAVOK_SIZE_SETTER(qint32, ShadowY)
TRAVOK_CHANGED_SETTER(quint8, ShadowAlpha)
TRAVOK_CHANGED_SETTER(quint8, ShadowBlurRadius)
TRAVOK_SIZE_SETTER(qint32, MoveX)
TRAVOK_SIZE_SETTER(qint32, MoveY)

#undef TRAVOK_CHANGED_SETTER
#undef TRAVOK_SIZE_SETTER

void TravokButtonEffect::AfterSizeChange() {
    // Called even while changes are held back; only the display of the look waits for
    // applyChanges_.
    button_->UpdateRequiredSize(this);
    Changed();
}

void TravokButtonEffect::SetMaskColor(qint32 value) {
    if (values_.MaskColor == value) {
        return;
    }
    values_.MaskColor = value;
    // An unused mask colour changes nothing on screen.
    if (values_.Masked) {
        // A colour set while Masked is off is still stored, and SetMasked shows it later through
        // its own call of Changed.
        Changed();
    }
}

void TravokButtonEffect::SetPicture(const QImage& picture) {
    // Not compared with the old picture, so each assignment prepares the source again.
    picture_ = picture;
    button_->PrepareSource(this);
}

void TravokButtonEffect::SetImageIndex(int value) {
    if (imageIndex_ == value) {
        return;
    }
    imageIndex_ = value;
    button_->PrepareSource(this);
}

void TravokButtonEffect::SetOverlayImage(bool value) {
    if (overlayImage_ == value) {
        return;
    }
    overlayImage_ = value;
    button_->PrepareSource(this);
}

void TravokButtonEffect::SetAnimationScript(const QStringList& lines) {
    animationScript_ = lines;
    // Assigning the same lines again also restarts the script from its first line.
    button_->RestartScript(this);
}

void TravokButtonEffect::SetAnimatedEffect(bool value) {
    if (animatedEffect_ == value) {
        return;
    }
    animatedEffect_ = value;
    button_->RestartScript(this);
}

void TravokButtonEffect::SetReplayAnimation(bool value) {
    if (replayAnimation_ == value) {
        return;
    }
    replayAnimation_ = value;
    button_->RestartScript(this);
}

void TravokButtonEffect::SetApplyChanges(bool value) {
    if (applyChanges_ == value) {
        return;
    }
    applyChanges_ = value;
    // Switching off only starts the holding back; switching on counts as one change for everything
    // set in between.
    if (value) {
        Changed();
    }
}

void TravokButtonEffect::Changed() {
    const bool current = button_->currentEffect_ == this;
    if (current) {
        // Lets ApplyEffect glide from the live values even when a transition was under way. This
        // happens while changes are held back too.
        button_->transitionProgress_ = 0.0;
        if (applyChanges_) {
            button_->ApplyEffect(this);
        }
    }
    // Other effects rebuild their base images at once, as holding back concerns the shown look.
    // The current one waits until its changes are released.
    if (button_->checkButtonState_ && (!current || applyChanges_)) {
        button_->RebuildBaseImages(this);
    }
}

void TravokButtonEffect::Assign(const QObject* source) {
    const auto* from = qobject_cast<const TravokButtonEffect*>(source);
    // The cast gives null for a null source or another class; both cases, like assigning to
    // itself, leave the effect as it is.
    if (from == nullptr || from == this) {
        return;
    }
    SetApplyChanges(false);
    // Through the setters in published order, so that each runs its action
    // while the result is held back until the end.
    const QMetaObject* meta = &staticMetaObject;
    for (int i = meta->propertyOffset(); i < meta->propertyCount(); ++i) {
        const QMetaProperty p = meta->property(i);
        p.write(this, p.read(from));
    }
    // The flag was cleared above, so releasing it is a real change and reaches Changed.
    SetApplyChanges(true);
}

EffectValues TravokButtonEffect::Values() const {
    // Works on a copy: the stored colours stay unresolved, so the next call follows a palette that
    // has changed since.
    EffectValues v = values_;
    const QPalette& palette = button_->palette();
    v.MaskColor = ResolveColor(v.MaskColor, palette);
    v.ShadowColor = ResolveColor(v.ShadowColor, palette);
    return v;
}

}  // namespace zendril
