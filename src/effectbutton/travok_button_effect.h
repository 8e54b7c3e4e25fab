// The look of one state of an effect button: picture, colour and geometry
// adjustments, shadow, the transition into it and its animation script.
#pragma once

#include <QImage>
#include <QObject>
#include <QStringList>
#include <cstdint>

#include "core/effects/image.h"
#include "core/effects/parameters.h"
#include "core/effects/source.h"
#include "effectbutton/travok_timer.h"

namespace zendril {

// The forward declaration is enough here, since this header only stores and passes pointers to the
// button.
class TravokButton;

// Slots of the six effects of a button.
enum class EffectSlot : int {
    // Normal and Down can serve as base looks: when the button layers its states, the four other
    // slots are drawn over the rendered image of one of these two.
    Normal = 0,
    Active = 1,
    Over = 2,
    Down = 3,
    Focused = 4,
    Disabled = 5,
};

// Holds the settings of one state together with the source images made from them. Most setters
// write into values_, while the button, as a friend, fills source_, the source size and required_
// when it prepares the effect. What is on screen is not read from here directly: the button
// renders from its own live values, loaded from Values(), so a getter returns the configured
// setting even while a transition is still on its way to it.
class TravokButtonEffect : public QObject {
    Q_OBJECT
    // Published in this order: Assign copies in it, and scripts set these by
    // name, without regard to letter case.
    Q_PROPERTY(QImage Picture READ Picture WRITE SetPicture)
    Q_PROPERTY(int ImageIndex READ ImageIndex WRITE SetImageIndex)
    Q_PROPERTY(qint16 ColorShiftR READ ColorShiftR WRITE SetColorShiftR)
    Q_PROPERTY(qint16 ColorShiftG READ ColorShiftG WRITE SetColorShiftG)
    Q_PROPERTY(qint16 ColorShiftB READ ColorShiftB WRITE SetColorShiftB)
    Q_PROPERTY(qint16 ColorShiftA READ ColorShiftA WRITE SetColorShiftA)
    Q_PROPERTY(qint16 ColorPercentageR READ ColorPercentageR WRITE SetColorPercentageR)
    Q_PROPERTY(qint16 ColorPercentageG READ ColorPercentageG WRITE SetColorPercentageG)
    Q_PROPERTY(qint16 ColorPercentageB READ ColorPercentageB WRITE SetColorPercentageB)
    Q_PROPERTY(qint16 ColorPercentageA READ ColorPercentageA WRITE SetColorPercentageA)
    Q_PROPERTY(qint16 ColorShiftH READ ColorShiftH WRITE SetColorShiftH)
    Q_PROPERTY(qint16 ColorShiftS READ ColorShiftS WRITE SetColorShiftS)
    Q_PROPERTY(qint16 ColorShiftV READ ColorShiftV WRITE SetColorShiftV)
    Q_PROPERTY(qint16 ColorPercentageH READ ColorPercentageH WRITE SetColorPercentageH)
    Q_PROPERTY(qint16 ColorPercentageS READ ColorPercentageS WRITE SetColorPercentageS)
    Q_PROPERTY(qint16 ColorPercentageV READ ColorPercentageV WRITE SetColorPercentageV)
    Q_PROPERTY(bool InvertColors READ InvertColors WRITE SetInvertColors)
    Q_PROPERTY(bool GrayScale READ GrayScale WRITE SetGrayScale)
    Q_PROPERTY(bool Masked READ Masked WRITE SetMasked)
    Q_PROPERTY(qint32 MaskColor READ MaskColor WRITE SetMaskColor)
    Q_PROPERTY(bool CustomColoring READ CustomColoring WRITE SetCustomColoring)
    Q_PROPERTY(qint16 WidthPercentage READ WidthPercentage WRITE SetWidthPercentage)
    Q_PROPERTY(qint16 HeightPercentage READ HeightPercentage WRITE SetHeightPercentage)
    Q_PROPERTY(qint16 RotationAngle READ RotationAngle WRITE SetRotationAngle)
    Q_PROPERTY(bool CustomMapping READ CustomMapping WRITE SetCustomMapping)
    Q_PROPERTY(quint8 ColorInversionR READ ColorInversionR WRITE SetColorInversionR)
    Q_PROPERTY(quint8 ColorInversionG READ ColorInversionG WRITE SetColorInversionG)
    Q_PROPERTY(quint8 ColorInversionB READ ColorInversionB WRITE SetColorInversionB)
    Q_PROPERTY(bool AnimateFromLastState READ AnimateFromLastState WRITE SetAnimateFromLastState)
    Q_PROPERTY(quint32 AnimationInterval READ AnimationInterval WRITE SetAnimationInterval)
    Q_PROPERTY(quint32 AnimationDuration READ AnimationDuration WRITE SetAnimationDuration)
    Q_PROPERTY(QStringList AnimationScript READ AnimationScript WRITE SetAnimationScript)
    Q_PROPERTY(bool AnimatedEffect READ AnimatedEffect WRITE SetAnimatedEffect)
    Q_PROPERTY(bool ReplayAnimation READ ReplayAnimation WRITE SetReplayAnimation)
    Q_PROPERTY(qint16 Brightness READ Brightness WRITE SetBrightness)
    Q_PROPERTY(qint16 Contrast READ Contrast WRITE SetContrast)
    Q_PROPERTY(bool Shadow READ Shadow WRITE SetShadow)
    Q_PROPERTY(qint32 ShadowColor READ ShadowColor WRITE SetShadowColor)
    Q_PROPERTY(qint32 ShadowX READ ShadowX WRITE SetShadowX)
    Q_PROPERTY(qint32 ShadowY READ ShadowY WRITE SetShadowY)
    Q_PROPERTY(quint8 ShadowAlpha READ ShadowAlpha WRITE SetShadowAlpha)
    Q_PROPERTY(quint8 ShadowBlurRadius READ ShadowBlurRadius WRITE SetShadowBlurRadius)
    Q_PROPERTY(bool OverlayImage READ OverlayImage WRITE SetOverlayImage)
    Q_PROPERTY(qint32 MoveX READ MoveX WRITE SetMoveX)
    Q_PROPERTY(qint32 MoveY READ MoveY WRITE SetMoveY)

  public:
    // Only the button creates its effects.
    TravokButtonEffect(TravokButton* button, EffectSlot slot);
    ~TravokButtonEffect() override;

    TravokButton* Button() const { return button_; }
    EffectSlot Slot() const { return slot_; }
    // "EffectNormal", "EffectActive", ... as in script error messages.
    QString EffectName() const;

    // The picture is copied; a change always prepares the source again, even
    // when the content is the same.
    const QImage& Picture() const { return picture_; }
    void SetPicture(const QImage& picture);
    int ImageIndex() const { return imageIndex_; }
    // The index is used only while the picture is null. It is looked up in the button's image list
    // first and then in the linked action's list; if it fits neither, the effect falls back to the
    // button's own picture or index.
    void SetImageIndex(int value);

    qint16 ColorShiftR() const { return values_.ColorShiftR; }
    // Shifts and percentages are signed 16-bit numbers, so a wider value is narrowed at the call,
    // before the setter can see it.
    void SetColorShiftR(qint16 value);
    qint16 ColorShiftG() const { return values_.ColorShiftG; }
    void SetColorShiftG(qint16 value);
    qint16 ColorShiftB() const { return values_.ColorShiftB; }
    void SetColorShiftB(qint16 value);
    qint16 ColorShiftA() const { return values_.ColorShiftA; }
    void SetColorShiftA(qint16 value);
    qint16 ColorPercentageR() const { return values_.ColorPercentageR; }
    void SetColorPercentageR(qint16 value);
    qint16 ColorPercentageG() const { return values_.ColorPercentageG; }
    void SetColorPercentageG(qint16 value);
    qint16 ColorPercentageB() const { return values_.ColorPercentageB; }
    void SetColorPercentageB(qint16 value);
    qint16 ColorPercentageA() const { return values_.ColorPercentageA; }
    void SetColorPercentageA(qint16 value);
    qint16 ColorShiftH() const { return values_.ColorShiftH; }
    void SetColorShiftH(qint16 value);
    qint16 ColorShiftS() const { return values_.ColorShiftS; }
    void SetColorShiftS(qint16 value);
    qint16 ColorShiftV() const { return values_.ColorShiftV; }
    void SetColorShiftV(qint16 value);
    qint16 ColorPercentageH() const { return values_.ColorPercentageH; }
    void SetColorPercentageH(qint16 value);
    qint16 ColorPercentageS() const { return values_.ColorPercentageS; }
    void SetColorPercentageS(qint16 value);
    qint16 ColorPercentageV() const { return values_.ColorPercentageV; }
    void SetColorPercentageV(qint16 value);
    bool InvertColors() const { return values_.InvertColors; }
    void SetInvertColors(bool value);
    bool GrayScale() const { return values_.GrayScale; }
    void SetGrayScale(bool value);
    bool Masked() const { return values_.Masked; }
    void SetMasked(bool value);
    // A TColor: 0x00BBGGRR, or 0xFF0000nn for system colour nn.
    qint32 MaskColor() const { return values_.MaskColor; }
    void SetMaskColor(qint32 value);
    bool CustomColoring() const { return values_.CustomColoring; }
    // The renderer gets this flag straight from the effect, not through the live values, so it is
    // not blended by a transition. The flag alone supplies no colouring: a callback is passed on
    // only when the button has a handler.
    void SetCustomColoring(bool value);
    qint16 WidthPercentage() const { return values_.WidthPercentage; }
    void SetWidthPercentage(qint16 value);
    qint16 HeightPercentage() const { return values_.HeightPercentage; }
    void SetHeightPercentage(qint16 value);
    // Tenths of a degree.
    qint16 RotationAngle() const { return values_.RotationAngle; }
    // A quarter turn is 900 and a full turn 3600. The 16-bit type ends at 32767, which is 3276.7
    // degrees.
    void SetRotationAngle(qint16 value);
    bool CustomMapping() const { return values_.CustomMapping; }
    // Works like CustomColoring: taken from the effect at each rendering, with the callback coming
    // from the button's handler if there is one.
    void SetCustomMapping(bool value);
    quint8 ColorInversionR() const { return values_.ColorInversionR; }
    void SetColorInversionR(quint8 value);
    quint8 ColorInversionG() const { return values_.ColorInversionG; }
    void SetColorInversionG(quint8 value);
    quint8 ColorInversionB() const { return values_.ColorInversionB; }
    void SetColorInversionB(quint8 value);

    // Plain values: read by the next transition, nothing runs on a change.
    bool AnimateFromLastState() const { return animateFromLastState_; }
    void SetAnimateFromLastState(bool value) { animateFromLastState_ = value; }
    quint32 AnimationInterval() const { return animationInterval_; }
    void SetAnimationInterval(quint32 value) { animationInterval_ = value; }
    quint32 AnimationDuration() const { return animationDuration_; }
    void SetAnimationDuration(quint32 value) { animationDuration_ = value; }

    // The script is copied; a change always restarts it. These three setters
    // throw AnimationScriptError when the restarted script fails.
    const QStringList& AnimationScript() const { return animationScript_; }
    void SetAnimationScript(const QStringList& lines);
    bool AnimatedEffect() const { return animatedEffect_; }
    void SetAnimatedEffect(bool value);
    bool ReplayAnimation() const { return replayAnimation_; }
    void SetReplayAnimation(bool value);

    qint16 Brightness() const { return values_.Brightness; }
    void SetBrightness(qint16 value);
    qint16 Contrast() const { return values_.Contrast; }
    void SetContrast(qint16 value);
    bool Shadow() const { return values_.Shadow; }
    void SetShadow(bool value);
    qint32 ShadowColor() const { return values_.ShadowColor; }
    void SetShadowColor(qint32 value);
    qint32 ShadowX() const { return values_.ShadowX; }
    void SetShadowX(qint32 value);
    qint32 ShadowY() const { return values_.ShadowY; }
    void SetShadowY(qint32 value);
    quint8 ShadowAlpha() const { return values_.ShadowAlpha; }
    void SetShadowAlpha(quint8 value);
    quint8 ShadowBlurRadius() const { return values_.ShadowBlurRadius; }
    void SetShadowBlurRadius(quint8 value);
    bool OverlayImage() const { return overlayImage_; }
    // When true, the source starts from the button's own picture or index and this effect's image
    // is drawn on top at the top-left corner, without enlarging the canvas. If the button has no
    // image, there is no canvas and the overlay is not drawn. When false, the effect's own image
    // is used alone, and the button's only if the effect has none.
    void SetOverlayImage(bool value);
    qint32 MoveX() const { return values_.MoveX; }
    void SetMoveX(qint32 value);
    qint32 MoveY() const { return values_.MoveY; }
    void SetMoveY(qint32 value);

    // While false, changes of the shown effect only reset the transition;
    // switching back to true applies them all at once.
    bool ApplyChanges() const { return applyChanges_; }
    void SetApplyChanges(bool value);

    // Copies every published property through its setter, showing the
    // result in one step. Anything but another effect is ignored.
    void Assign(const QObject* source);

    // The numeric settings as the pixel core reads them, system colours
    // resolved against the button's palette.
    EffectValues Values() const;

    // Prepared source (straight colour and alpha) and measurements.
    const Image24& SourceColor() const { return source_.color; }
    const Image8& SourceAlpha() const { return source_.alpha; }
    // Size of the picture chosen for the effect, taken before any layering over a base look. For a
    // layered effect it can therefore differ from the size of SourceColor(), which then follows
    // the base image.
    int SourceWidth() const { return sourceWidth_; }
    int SourceHeight() const { return sourceHeight_; }
    // The size the look needs, worked out from the settings and the source size. The base images
    // of Normal and Down are allocated with it.
    int RequiredWidth() const { return required_.width; }
    int RequiredHeight() const { return required_.height; }

    int ScriptLine() const { return scriptLine_; }
    TravokTimer* ScriptTimer() const { return scriptTimer_; }

    // Runs after every change of a setting (see the setters).
    void Changed();

  private:
    // The button writes the prepared source and the measurements directly, as they have no
    // setters, and reads the picture and image index the same way.
    friend class TravokButton;

    void AfterSizeChange();

    // This pointer, slot_ and scriptTimer_ have no default here, so the constructor has to set
    // them before an accessor is called.
    TravokButton* button_;
    EffectSlot slot_;

    // A null picture means the effect has none of its own, and imageIndex_ is tried next.
    QImage picture_;
    // -1 fails the range check of every list, so a new effect selects no image.
    int imageIndex_ = -1;
    // Kept as one structure so that the size calculation can take the settings in a single
    // argument. Colours stay here as they were set, system colours included; Values() is the way
    // to get them resolved.
    EffectValues values_;
    bool animateFromLastState_ = true;
    quint32 animationInterval_ = 10;
    quint32 animationDuration_ = 200;
    QStringList animationScript_;
    bool animatedEffect_ = false;
    bool replayAnimation_ = true;
    bool overlayImage_ = false;

    // Recovered from two drawings of the same look, one on red and one on blue. It already
    // contains the caption and, for a layered effect, the base look as well, so a change of either
    // means preparing it again.
    SourceImages source_;
    // Both sizes are 0 when neither the effect nor the button has an image.
    int sourceWidth_ = 0;
    int sourceHeight_ = 0;
    // Updated through the button's UpdateRequiredSize, which also starts auto-sizing when the
    // calculation reports true.
    RequiredSize required_;
    bool applyChanges_ = true;
    int scriptLine_ = 0;
    TravokTimer* scriptTimer_;
};

}  // namespace zendril
