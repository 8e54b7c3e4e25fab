// A focusable push button, optionally a toggle button in a group, drawn
// entirely from a picture through six per-state effects, gliding between
// its looks and optionally animating the shown look by a small script.
#pragma once

#include <QAbstractButton>
#include <QFlags>
#include <QImage>
#include <QPointer>
#include <QRegion>
#include <array>
#include <cstdint>
#include <functional>
#include <stdexcept>

#include "core/effects/image.h"
#include "core/effects/parameters.h"
#include "effectbutton/travok_button_effect.h"
#include "effectbutton/travok_image_list.h"
#include "effectbutton/travok_timer.h"

class QAction;
class QPainter;

namespace zendril {

enum TravokButtonStates : quint8 {
    bsActive = 1,
    bsOver = 2,
    bsDown = 4,
    bsFocused = 8,
    bsDisabled = 16,
};
Q_DECLARE_FLAGS(TravokButtonState, TravokButtonStates)
Q_DECLARE_OPERATORS_FOR_FLAGS(TravokButtonState)

// A failing animation script line; the message names the button, the effect
// and the line.
class AnimationScriptError : public std::runtime_error {
  public:
    explicit AnimationScriptError(const QString& message)
        : std::runtime_error(message.toStdString()), message_(message) {}
    const QString& Message() const { return message_; }

  private:
    QString message_;
};

class TravokButtonActionLink;

class TravokButton : public QAbstractButton {
    Q_OBJECT
    Q_PROPERTY(bool AllowAllUp READ AllowAllUp WRITE SetAllowAllUp)
    Q_PROPERTY(bool Cancel READ Cancel WRITE SetCancel)
    Q_PROPERTY(bool Default READ Default WRITE SetDefault)
    Q_PROPERTY(int GroupIndex READ GroupIndex WRITE SetGroupIndex)
    Q_PROPERTY(bool Down READ Down WRITE SetDown)
    Q_PROPERTY(QString Homepage READ Homepage STORED false)
    Q_PROPERTY(int ImageIndex READ ImageIndex WRITE SetImageIndex)
    Q_PROPERTY(int ModalResult READ ModalResult WRITE SetModalResult)
    Q_PROPERTY(QImage Picture READ Picture WRITE SetPicture)
    Q_PROPERTY(bool ConsiderRotationSize READ ConsiderRotationSize WRITE SetConsiderRotationSize)
    Q_PROPERTY(bool ImageShape READ ImageShape WRITE SetImageShape)
    Q_PROPERTY(TextAlignment CaptionAlignment READ CaptionAlignment WRITE SetCaptionAlignment)
    Q_PROPERTY(TextLayout CaptionLayout READ CaptionLayout WRITE SetCaptionLayout)
    Q_PROPERTY(bool CustomBackground READ CustomBackground WRITE SetCustomBackground)
    Q_PROPERTY(bool CheckButtonState READ CheckButtonState WRITE SetCheckButtonState)
    Q_PROPERTY(bool AutoCheckButtonState READ AutoCheckButtonState WRITE SetAutoCheckButtonState)
    Q_PROPERTY(bool AutoSize READ AutoSize WRITE SetAutoSize)
    Q_PROPERTY(AlignKind Align READ Align WRITE SetAlign)

  public:
    enum class TextAlignment { LeftJustify, RightJustify, Center };
    Q_ENUM(TextAlignment)
    enum class TextLayout { Top, Center, Bottom };
    Q_ENUM(TextLayout)
    // How a surrounding layout stretches the button; auto-size proposes
    // only the extents the alignment leaves to the button.
    enum class AlignKind { None, Top, Bottom, Left, Right, Client, Custom };
    Q_ENUM(AlignKind)

    // Callbacks for the per-pixel events and the background (plain functions
    // rather than signals: they run for every pixel of every render).
    using CustomMappingHandler =
        std::function<void(TravokButtonEffect* effect, float u, float v, float& x, float& y)>;
    using CustomColoringHandler = std::function<void(TravokButtonEffect* effect, uint8_t& r,
                                                     uint8_t& g, uint8_t& b, uint8_t& a)>;
    using CustomBackgroundHandler = std::function<void(QPainter& painter, const QRect& rect)>;

    explicit TravokButton(QWidget* parent = nullptr);
    ~TravokButton() override;

    // Run once the button's properties are set (the form does this after
    // building it): prepares every look and shows the one for the initial
    // state without gliding in from nothing.
    void Loaded();

    // The six looks.
    TravokButtonEffect* EffectNormal() const { return effects_[0]; }
    TravokButtonEffect* EffectActive() const { return effects_[1]; }
    TravokButtonEffect* EffectOver() const { return effects_[2]; }
    TravokButtonEffect* EffectDown() const { return effects_[3]; }
    TravokButtonEffect* EffectFocused() const { return effects_[4]; }
    TravokButtonEffect* EffectDisabled() const { return effects_[5]; }
    TravokButtonEffect* Effect(EffectSlot slot) const { return effects_[static_cast<int>(slot)]; }

    bool AllowAllUp() const { return allowAllUp_; }
    void SetAllowAllUp(bool value);
    bool Cancel() const { return cancel_; }
    void SetCancel(bool value) { cancel_ = value; }
    bool Default() const { return default_; }
    void SetDefault(bool value);
    int GroupIndex() const { return groupIndex_; }
    void SetGroupIndex(int value);
    bool Down() const { return down_; }
    void SetDown(bool value);
    QString Homepage() const;
    TravokImageList* Images() const { return images_; }
    void SetImages(TravokImageList* images);
    int ImageIndex() const { return imageIndex_; }
    void SetImageIndex(int value);
    int ModalResult() const { return modalResult_; }
    void SetModalResult(int value) { modalResult_ = value; }
    const QImage& Picture() const { return picture_; }
    void SetPicture(const QImage& picture);
    bool ConsiderRotationSize() const { return considerRotationSize_; }
    void SetConsiderRotationSize(bool value);
    bool ImageShape() const { return imageShape_; }
    void SetImageShape(bool value);
    TextAlignment CaptionAlignment() const { return captionAlignment_; }
    void SetCaptionAlignment(TextAlignment value);
    TextLayout CaptionLayout() const { return captionLayout_; }
    void SetCaptionLayout(TextLayout value);
    bool CustomBackground() const { return customBackground_; }
    void SetCustomBackground(bool value);
    bool CheckButtonState() const { return checkButtonState_; }
    void SetCheckButtonState(bool value);
    bool AutoCheckButtonState() const { return autoCheckButtonState_; }
    void SetAutoCheckButtonState(bool value);
    bool AutoSize() const { return autoSize_; }
    void SetAutoSize(bool value);
    AlignKind Align() const { return align_; }
    void SetAlign(AlignKind value);

    // The caption is drawn into the picture; setting it through here
    // prepares the looks again (a plain setText is noticed at the next paint).
    void SetCaption(const QString& caption);

    // Background colour behind the picture; by default the palette's
    // window colour, so the button blends into its parent.
    QColor Color() const;
    void SetColor(const QColor& color);

    QAction* Action() const { return action_; }
    void SetAction(QAction* action);

    void SetOnCustomMapping(CustomMappingHandler handler) { onCustomMapping_ = std::move(handler); }
    void SetOnCustomColoring(CustomColoringHandler handler) {
        onCustomColoring_ = std::move(handler);
    }
    void SetOnCustomBackground(CustomBackgroundHandler handler) {
        onCustomBackground_ = std::move(handler);
    }

    // Where the look comes from.
    TravokButtonState State() const { return state_; }
    bool Active() const { return active_; }
    TravokButtonEffect* CurrentEffect() const { return currentEffect_; }
    TravokButtonEffect* ChooseLook(TravokButtonState state) const;
    const LiveParameters& Live() const { return live_; }
    double TransitionProgress() const { return transitionProgress_; }
    TravokTimer* AnimationTimer() const { return animationTimer_; }
    QRegion ShapeRegion() const { return shapeRegion_; }

    // Millisecond tick count the transitions measure time with (the
    // system's monotonic clock unless replaced, e.g. by a test).
    void SetTickSource(std::function<uint32_t()> tick) { tick_ = std::move(tick); }

    // Clicks the button as a mouse release or Space would: modal result,
    // grouping, then clicked() and the linked action. Nothing while disabled.
    void Click();

    // Transitions and scripts. The script functions throw
    // AnimationScriptError for a failing line.
    void ApplyEffect(TravokButtonEffect* effect);
    void BeginTransition(TravokButtonEffect* effect);
    void AnimationTick();
    void RestartScript(TravokButtonEffect* effect);
    void RunScript(TravokButtonEffect* effect);
    void AdvanceScriptLine(TravokButtonEffect* effect);

    // Source preparation.
    void PrepareSource(TravokButtonEffect* effect);
    void UpdateRequiredSize(TravokButtonEffect* effect);
    void RebuildBaseImages(TravokButtonEffect* effect);
    bool ImageIndexValid(int index, const TravokImageList* list) const;
    bool ActionImageValid(int index) const;
    void RefreshEffects();
    void RefreshLayeredEffects();

    // Auto-size: the room the looks need, as far as the alignment leaves
    // the extent to the button.
    bool CanAutoSize(int& newWidth, int& newHeight) const;
    void AutoSizeIfNeeded();
    QSize sizeHint() const override;

    const Image24& NormalBaseRed() const { return normalBase_[0]; }
    const Image24& DownBaseRed() const { return downBase_[0]; }

  signals:
    // Every change of the state set, with the set before it.
    void StateChanged(zendril::TravokButtonState oldState);
    // A script line starting with "*": the text after it, 1-based line number.
    void CustomAnimationScript(zendril::TravokButtonEffect* effect, int lineNumber,
                               const QString& text);
    // A script failed while the event loop ran it (a timer, a paint, an
    // input event). With nothing connected, the error is thrown on to the
    // application's general error handling instead.
    void AnimationScriptFailed(const QString& message);
    void doubleClicked();

  protected:
    bool event(QEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;
    void paintEvent(QPaintEvent* e) override;
    void changeEvent(QEvent* e) override;
    void enterEvent(QEnterEvent* e) override;
    void leaveEvent(QEvent* e) override;
    void focusInEvent(QFocusEvent* e) override;
    void focusOutEvent(QFocusEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    void keyReleaseEvent(QKeyEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void mouseDoubleClickEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void showEvent(QShowEvent* e) override;

  private:
    friend class TravokButtonEffect;
    friend class TravokButtonActionLink;

    struct ColorChannels {
        double r = 0, g = 0, b = 0;
    };

    void SetState(TravokButtonState state);
    // The part of painting that decides the look: makes the chosen look
    // current (restarting its script and applying it) or schedules a redraw.
    void PaintStep();
    void SwitchCurrentEffect(TravokButtonEffect* look);
    void RenderEffect(TravokButtonEffect* effect, Image24& target, Image8* shape);
    void DrawSource(QPainter& painter, const TravokButtonEffect* effect, bool centred,
                    QSize canvas) const;
    void DrawCaption(QImage& red, QImage& blue) const;
    void ButtonPressed(int groupIndex, TravokButton* sender);
    void UpdateExclusive();
    void FocusChanged(QWidget* now);
    void ActionChange(bool checkDefaults);
    void InstallDialogKeyFilter();
    bool CanTakeFocus() const;
    void ScriptTimerExpired(TravokButtonEffect* effect);
    void AnimationTimerExpired();
    // Runs work that may fail in a script while the event loop drives it.
    template <typename Work>
    void Guarded(Work work);
    uint32_t Now() const { return tick_ ? tick_() : 0; }

    std::array<TravokButtonEffect*, 6> effects_{};

    bool allowAllUp_ = false;
    bool cancel_ = false;
    bool default_ = false;
    int groupIndex_ = 0;
    bool down_ = false;
    QPointer<TravokImageList> images_;
    int imageIndex_ = -1;
    int modalResult_ = 0;
    QImage picture_;
    bool considerRotationSize_ = true;
    bool imageShape_ = false;
    TextAlignment captionAlignment_ = TextAlignment::Center;
    TextLayout captionLayout_ = TextLayout::Center;
    bool customBackground_ = false;
    bool checkButtonState_ = false;
    bool autoCheckButtonState_ = true;
    bool autoSize_ = true;
    AlignKind align_ = AlignKind::None;
    QColor color_;
    QString preparedCaption_;

    QPointer<QAction> action_;
    TravokButtonActionLink* actionLink_ = nullptr;

    CustomMappingHandler onCustomMapping_;
    CustomColoringHandler onCustomColoring_;
    CustomBackgroundHandler onCustomBackground_;

    TravokButtonState state_;
    bool active_ = false;
    bool clicksDisabled_ = false;
    bool pressedHere_ = false;
    TravokButtonEffect* currentEffect_ = nullptr;

    LiveParameters live_;
    LiveParameters saved_;
    TravokTimer* animationTimer_;
    double transitionProgress_ = 0.0;
    int32_t elapsedMs_ = 0;
    uint32_t lastTick_ = 0;
    LiveParameters transitionStart_;
    ColorChannels maskStart_, shadowColorStart_;
    struct Deltas {
        double ColorShiftR = 0, ColorShiftG = 0, ColorShiftB = 0, ColorShiftA = 0;
        double ColorPercentageR = 0, ColorPercentageG = 0, ColorPercentageB = 0;
        double ColorPercentageA = 0;
        double ColorShiftH = 0, ColorShiftS = 0, ColorShiftV = 0;
        double ColorPercentageH = 0, ColorPercentageS = 0, ColorPercentageV = 0;
        double WidthPercentage = 0, HeightPercentage = 0, RotationAngle = 0;
        double ColorInversionR = 0, ColorInversionG = 0, ColorInversionB = 0;
        double Brightness = 0, Contrast = 0;
        double ShadowX = 0, ShadowY = 0, ShadowAlpha = 0, ShadowBlurRadius = 0;
        double MoveX = 0, MoveY = 0;
        ColorChannels MaskColor, ShadowColor;
    } delta_;
    bool invertChanging_ = false;
    bool grayScaleChanging_ = false;
    bool maskChanging_ = false;
    std::function<uint32_t()> tick_;

    QRegion shapeRegion_;
    std::array<Image24, 2> normalBase_;  // drawn over red, over blue
    std::array<Image24, 2> downBase_;
    QPointer<QWidget> filteredWindow_;
};

}  // namespace zendril
