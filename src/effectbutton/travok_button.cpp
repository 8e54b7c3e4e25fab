// The button widget: state set, input, focus, grouping, dialog keys and
// property setters. Painting and source preparation are in
// travok_button_paint.cpp, transitions and scripts in
// travok_button_animation.cpp.
#include "effectbutton/travok_button.h"

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPushButton>

#include "core/clock/clock.h"
#include "effectbutton/travok_button_action_link.h"

namespace zendril {

namespace {

// Before anything has been loaded every live value is 0: a button that is
// never told it is loaded glides into its first look from nothing.
LiveParameters ZeroLiveParameters() {
    // The object is first built with its defaults and then the percentages, mask colour and blur
    // radius are set to 0 one by one.
    LiveParameters z;
    z.ColorPercentageR = z.ColorPercentageG = z.ColorPercentageB = z.ColorPercentageA = 0;
    z.ColorPercentageH = z.ColorPercentageS = z.ColorPercentageV = 0;
    z.MaskColor = 0;
    z.WidthPercentage = z.HeightPercentage = 0;
    z.ShadowBlurRadius = 0;
    return z;
}

}  // namespace

// Effects, timer and live values are all created here, because the setters and event handlers use
// them without a null check. Keep calls that can reach RefreshEffects or PaintStep after the loop
// that fills effects_.
TravokButton::TravokButton(QWidget* parent) : QAbstractButton(parent) {
    // Every pixel is painted by the button itself.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setFocusPolicy(Qt::StrongFocus);
    resize(48, 48);
    tick_ = &SystemTickCount;
    live_ = ZeroLiveParameters();
    saved_ = live_;

    // One timer drives this button's transitions; Loaded and the destructor stop it with Disable.
    animationTimer_ = new TravokTimer(this);
    connect(animationTimer_, &QTimer::timeout, this, &TravokButton::AnimationTimerExpired);

    for (EffectSlot slot : {EffectSlot::Normal, EffectSlot::Over, EffectSlot::Down,
                            EffectSlot::Focused, EffectSlot::Disabled, EffectSlot::Active}) {
        // The slot's numeric value is its index in effects_, and the button owns the object: the
        // destructor deletes each one.
        effects_[static_cast<int>(slot)] = new TravokButtonEffect(this, slot);
    }

    active_ = default_;
    // Focus moves across the whole application arrive here, but only those landing in this
    // button's own window count. A null now, as when the application loses focus, leaves active_
    // as it was, so the default button keeps its look. A button that is itself the window takes no
    // part.
    if (auto* app = qobject_cast<QApplication*>(QCoreApplication::instance())) {
        connect(app, &QApplication::focusChanged, this, [this](QWidget*, QWidget* now) {
            if (now != nullptr && now->window() == window() && window() != this) {
                FocusChanged(now);
            }
        });
    }
}

TravokButton::~TravokButton() {
    // The widget base still emits while it tears down (focus, visibility):
    // nothing may reach the parts of this class that are already gone.
    if (QCoreApplication::instance() != nullptr) {
        disconnect(QCoreApplication::instance(), nullptr, this, nullptr);
    }
    if (filteredWindow_) {
        // The window can outlive the button, so the filter is taken off while this object is still
        // complete.
        filteredWindow_->removeEventFilter(this);
    }
    if (action_) {
        disconnect(action_, nullptr, this, nullptr);
    }
    delete actionLink_;
    actionLink_ = nullptr;
    if (images_) {
        disconnect(images_, nullptr, this, nullptr);
    }
    // Stopped before the effects are deleted, so that no animation step can run on a deleted
    // effect; currentEffect_ is cleared for the same reason.
    animationTimer_->Disable();
    currentEffect_ = nullptr;
    for (TravokButtonEffect*& effect : effects_) {
        delete effect;
        effect = nullptr;
    }
}

QString TravokButton::Homepage() const {
    // The fallback applies when the variable is unset; a variable set to an empty string gives an
    // empty result.
    return qEnvironmentVariable("ZENDRIL_SITE", QStringLiteral("https://ravok.example/"));
}

// ---------------------------------------------------------------------------
// State set and the look it chooses

TravokButtonEffect* TravokButton::ChooseLook(TravokButtonState state) const {
    // Several state bits can be set together and the first match wins: disabled, pressed, over,
    // focused, active, normal. A disabled button under the mouse therefore still looks disabled.
    if (state & bsDisabled) {
        return EffectDisabled();
    }
    // A check button skips this test, so its hover and focus looks stay visible while it is
    // latched. With bsDown and bsOver set, a plain button gets the down look and a check button
    // the over look.
    if ((state & bsDown) && !checkButtonState_) {
        return EffectDown();
    }
    if (state & bsOver) {
        return EffectOver();
    }
    if (state & bsFocused) {
        return EffectFocused();
    }
    if (state & bsActive) {
        return EffectActive();
    }
    // Reached with bsDown set only for a check button that is neither over, focused nor active.
    if (state & bsDown) {
        return EffectDown();
    }
    return EffectNormal();
}

// State changes go through here, so that the signal and the choice of look follow each one.
// Callers pass the complete new set, usually state_ with one bit added or removed.
void TravokButton::SetState(TravokButtonState state) {
    if (state == state_) {
        return;
    }
    const TravokButtonState old = state_;
    state_ = state;
    // A latched button keeps bsDown whatever the caller removed. Code that releases the latch must
    // therefore clear down_ before it calls SetState.
    if (down_) {
        state_ |= bsDown;
    }
    emit StateChanged(old);
    PaintStep();
}

void TravokButton::PaintStep() {
    // isVisibleTo asks whether the button is hidden relative to its parent, so a button in a
    // window not yet shown still passes. A button without a parent stops here.
    if (parentWidget() == nullptr || !isVisibleTo(parentWidget())) {
        return;
    }
    TravokButtonEffect* look = ChooseLook(state_);
    if (look != currentEffect_) {
        // A transition starts only when the look differs; a state change that keeps the same look
        // just repaints.
        SwitchCurrentEffect(look);
    } else {
        update();
    }
}

// Jumps straight to the look that fits the current state, without a transition. RefreshEffects
// comes first because it prepares the sources, and it may itself start a switch of look, which the
// lines below override.
void TravokButton::Loaded() {
    RefreshEffects();
    TravokButtonState initial;
    if (!isEnabled()) {
        initial |= bsDisabled;
    }
    if (default_) {
        initial |= bsActive;
    }
    if (down_) {
        initial |= bsDown;
    }
    if (hasFocus()) {
        initial |= bsFocused;
    }
    // Set directly instead of through SwitchCurrentEffect. When SetState then runs PaintStep, it
    // finds this look already current and only repaints, unless bits already in state_ call for
    // another one.
    currentEffect_ = ChooseLook(initial);
    live_ = LoadLiveParameters(currentEffect_->Values());
    // Stops a transition begun earlier, which would otherwise go on changing the live values just
    // loaded.
    animationTimer_->Disable();
    SetState(initial | state_);
    ApplyEffect(currentEffect_);
}

// ---------------------------------------------------------------------------
// Input

bool TravokButton::CanTakeFocus() const {
    // The window is checked as well as the button; the dialog keys and the focused look both
    // depend on this answer.
    return isVisible() && isEnabled() && window()->isEnabled();
}

void TravokButton::enterEvent(QEnterEvent* e) {
    SetState(state_ | bsOver);
    QWidget::enterEvent(e);
}

void TravokButton::leaveEvent(QEvent* e) {
    SetState(state_ & ~TravokButtonState(bsOver));
    QWidget::leaveEvent(e);
}

void TravokButton::focusInEvent(QFocusEvent* e) {
    if (CanTakeFocus()) {
        SetState(state_ | bsFocused);
    }
    QWidget::focusInEvent(e);
}

void TravokButton::focusOutEvent(QFocusEvent* e) {
    SetState(state_ & ~TravokButtonState(bsFocused));
    // Covers Space held down while the focus moves away: the key release then goes to another
    // widget, and the button would stay pressed. A latched button keeps its state.
    if (!down_) {
        SetState(state_ & ~TravokButtonState(bsDown));
    }
    QWidget::focusOutEvent(e);
}

void TravokButton::changeEvent(QEvent* e) {
    QAbstractButton::changeEvent(e);
    switch (e->type()) {
        case QEvent::EnabledChange:
            if (isEnabled()) {
                SetState(state_ & ~TravokButtonState(bsDisabled));
            } else {
                // Both bits go in the same call that adds bsDisabled, so StateChanged is emitted
                // once and the look is chosen once.
                SetState((state_ | bsDisabled) & ~TravokButtonState(bsActive | bsFocused));
            }
            break;
        case QEvent::FontChange:
        case QEvent::LayoutDirectionChange:
            // Font and text direction affect how the caption is drawn, so the sources are prepared
            // again; the palette and style cases below only repaint.
            RefreshEffects();
            break;
        case QEvent::PaletteChange:
        case QEvent::StyleChange:
            update();
            break;
        default:
            break;
    }
}

void TravokButton::keyPressEvent(QKeyEvent* e) {
    if (e->key() == Qt::Key_Space) {
        // Key repeat asks for the same state again, which SetState drops at once.
        SetState(state_ | bsDown);
        e->accept();
        return;
    }
    // Enter and Escape travel on to the window, where the dialog-key filter
    // of every effect button sees them.
    QWidget::keyPressEvent(e);
}

void TravokButton::keyReleaseEvent(QKeyEvent* e) {
    if (e->key() == Qt::Key_Space) {
        // A held key sends repeated release events too; skipping them gives one click for each
        // real press.
        if (!e->isAutoRepeat()) {
            Click();
            // Read after Click, which may have latched the button. A check button is left alone
            // because SetDown sets and clears its bsDown.
            if (!down_ && !checkButtonState_) {
                SetState(state_ & ~TravokButtonState(bsDown));
            }
        }
        e->accept();
        return;
    }
    // The QWidget handler is called, not the one of QAbstractButton, so the base button's own key
    // handling stays out of the way.
    QWidget::keyReleaseEvent(e);
}

void TravokButton::mousePressEvent(QMouseEvent* e) {
    // Accepted even for other mouse buttons, so the press does not travel on to the parent.
    e->accept();
    if (e->button() == Qt::LeftButton) {
        // A press first takes the focus; a press the focus does not follow
        // is dropped. In a window that is not active yet, being the window's
        // focus widget counts, so the click that activates it still works.
        const auto focused = [this] { return hasFocus() || window()->focusWidget() == this; };
        if (!focused()) {
            // Moving the focus runs handlers of other widgets. If a release is delivered to this
            // button meanwhile, the flag keeps it from counting as a click.
            clicksDisabled_ = true;
            setFocus(Qt::MouseFocusReason);
            clicksDisabled_ = false;
            if (!focused()) {
                return;
            }
        }
    }
    if (!isEnabled()) {
        return;
    }
    if (e->button() == Qt::LeftButton) {
        // Set only once the press has passed the focus and enabled checks, so the release after a
        // dropped press does not click.
        pressedHere_ = true;
        SetState(state_ | bsDown);
    }
}

void TravokButton::mouseReleaseEvent(QMouseEvent* e) {
    e->accept();
    if (e->button() != Qt::LeftButton) {
        return;
    }
    // Dragging off the button before letting go cancels the click. On a 32 pixel wide button x =
    // 31.4 rounds to 31 and counts, while 31.6 rounds to 32 and lies outside.
    const bool click = pressedHere_ && rect().contains(e->position().toPoint());
    // Cleared before Click, whose slots may run for long or lead to further events for this
    // button.
    pressedHere_ = false;
    if (click && !clicksDisabled_) {
        Click();
    }
    if (isEnabled() && !down_ && !checkButtonState_) {
        SetState(state_ & ~TravokButtonState(bsDown));
    }
}

void TravokButton::mouseDoubleClickEvent(QMouseEvent* e) {
    // As every Qt button does, the second press of a double click is a
    // press of its own, so two quick clicks are two clicks.
    if (isEnabled() && e->button() == Qt::LeftButton) {
        // Emitted on the second press, ahead of the second clicked, which waits for the release.
        emit doubleClicked();
    }
    mousePressEvent(e);
}

void TravokButton::mouseMoveEvent(QMouseEvent* e) {
    if (isEnabled()) {
        QWidget::mouseMoveEvent(e);
    }
    // QWidget's handler ignores the event, so this must come after it to keep the move from
    // reaching the parent.
    e->accept();
}

// The common path for mouse, Space, accelerator and dialog keys. The order matters to listeners:
// dialog result first, then the latch, then clicked, then the action.
void TravokButton::Click() {
    if (!isEnabled()) {
        return;
    }
    if (auto* dialog = qobject_cast<QDialog*>(window())) {
        // A non-zero result ends the dialog before clicked is emitted; otherwise the dialog's
        // result is reset to 0.
        if (modalResult_ != 0) {
            dialog->done(modalResult_);
        } else {
            dialog->setResult(0);
        }
    }
    if (groupIndex_ != 0) {
        // With allowAllUp_ a click toggles: down gives false, up gives true. Without it the
        // argument is true every time, so clicking a button that is already down changes nothing.
        SetDown(!(allowAllUp_ && down_));
    }
    // Carries the latch after the click; outside a group down_ is false.
    emit clicked(down_);
    if (action_) {
        if (groupIndex_ != 0 && action_->isCheckable()) {
            // The button has already decided the checked state; triggering
            // would toggle it a second time.
            emit action_->triggered(action_->isChecked());
        } else {
            action_->trigger();
        }
    }
}

// ---------------------------------------------------------------------------
// Dialog keys, accelerator, focus changes

bool TravokButton::event(QEvent* e) {
    switch (e->type()) {
        case QEvent::Shortcut:
            // The caption's accelerator.
            if (isEnabled() && isVisible() && parentWidget() != nullptr &&
                parentWidget()->isVisible()) {
                Click();
                return true;
            }
            // Goes past QAbstractButton, whose own shortcut handling would otherwise act on the
            // key.
            return QWidget::event(e);
        case QEvent::ParentChange:
            // A new parent can mean a new window, and the filter must sit on the current one.
            InstallDialogKeyFilter();
            break;
        case QEvent::ToolTipChange:
            // A button that shows only its picture is named by its hint, or
            // a screen reader has nothing to say for it.
            if (text().isEmpty())
                setAccessibleName(toolTip());
            break;
        default:
            break;
    }
    return QAbstractButton::event(e);
}

void TravokButton::showEvent(QShowEvent* e) {
    // When an ancestor moves to another window this button gets no ParentChange of its own, so the
    // window is checked again on each show.
    InstallDialogKeyFilter();
    QAbstractButton::showEvent(e);
}

void TravokButton::InstallDialogKeyFilter() {
    QWidget* w = window();
    // A button that is its own window has no form around it and needs no filter.
    if (w == this) {
        w = nullptr;
    }
    if (filteredWindow_ == w) {
        return;
    }
    // At most one window is filtered at a time; a filter left on the old one would let its keys
    // click this button.
    if (filteredWindow_) {
        filteredWindow_->removeEventFilter(this);
    }
    filteredWindow_ = w;
    if (w != nullptr) {
        w->installEventFilter(this);
    }
}

bool TravokButton::eventFilter(QObject* watched, QEvent* e) {
    // Enter and Escape reach the window only when the focused control did
    // not want them: that is when they act on the default and cancel buttons.
    if (watched == filteredWindow_ && e->type() == QEvent::KeyPress) {
        const auto* k = static_cast<QKeyEvent*>(e);
        // The keypad modifier is left out of the mask on purpose of the test: Enter on the numeric
        // keypad carries it and still has to count as plain.
        const bool plain =
            (k->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier)) == 0;
        const bool enter = k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter;
        const bool escape = k->key() == Qt::Key_Escape;
        if (plain && ((enter && active_) || (escape && cancel_)) && CanTakeFocus()) {
            Click();
            // Returning true ends the event, so neither another button's filter nor the dialog's
            // own Enter and Escape handling acts on the same key.
            return true;
        }
    }
    return QAbstractButton::eventFilter(watched, e);
}

void TravokButton::FocusChanged(QWidget* now) {
    const bool pushButton =
        qobject_cast<QPushButton*>(now) != nullptr || qobject_cast<TravokButton*>(now) != nullptr;
    // A focused push button takes over the default role; with the focus elsewhere, or nowhere, it
    // falls back to the button with default_ set. If the focus goes from a text field to a Help
    // button, Enter then clicks Help and the default button loses its active look.
    active_ = pushButton ? now == this : default_;
    if (active_) {
        SetState(state_ | bsActive);
    } else {
        SetState(state_ & ~TravokButtonState(bsActive));
    }
}

void TravokButton::SetDefault(bool value) {
    if (default_ == value) {
        return;
    }
    default_ = value;
    QWidget* form = window();
    if (parentWidget() != nullptr && form != this) {
        // Every button of the form works out again which one acts as default.
        QWidget* focus = form->focusWidget();
        // The search covers all levels of the form and includes this button, so its own active_ is
        // updated here too.
        for (TravokButton* b : form->findChildren<TravokButton*>()) {
            b->FocusChanged(focus);
        }
    }
}

// ---------------------------------------------------------------------------
// Grouping

void TravokButton::SetDown(bool value) {
    // Outside a group a button cannot latch, so a request to go down becomes a request to be up.
    if (groupIndex_ == 0) {
        value = false;
    }
    if (value == down_) {
        return;
    }
    // Only another button of the group releases a down button, unless all
    // may be up.
    if (down_ && !allowAllUp_) {
        return;
    }
    // Changed before everything below: SetState would put bsDown back while down_ is still true,
    // and if setChecked leads back into SetDown, the equal value ends the call.
    down_ = value;
    if (action_) {
        action_->setChecked(value);
    }
    RefreshLayeredEffects();
    if (value) {
        SetState(state_ | bsDown);
        // Only going down affects the others. If A is down and B of the same group is pressed,
        // this call reaches A's ButtonPressed, which releases A.
        UpdateExclusive();
    } else {
        SetState(state_ & ~TravokButtonState(bsDown));
    }
}

void TravokButton::SetGroupIndex(int value) {
    if (groupIndex_ == value) {
        return;
    }
    groupIndex_ = value;
    if (value == 0) {
        // Written directly, since SetDown would refuse to release a down button while allowAllUp_
        // is false.
        down_ = false;
        if (action_) {
            action_->setChecked(false);
        }
        RefreshLayeredEffects();
        SetState(state_ & ~TravokButtonState(bsDown));
    }
    if (autoCheckButtonState_) {
        SetCheckButtonState(value != 0);
        // SetCheckButtonState counts as an explicit choice and turns the automatic mode off, so it
        // is switched on again here.
        autoCheckButtonState_ = true;
    }
    UpdateExclusive();
}

void TravokButton::SetAllowAllUp(bool value) {
    if (allowAllUp_ == value) {
        return;
    }
    allowAllUp_ = value;
    // Passes the new value to the rest of the group through ButtonPressed.
    UpdateExclusive();
}

void TravokButton::UpdateExclusive() {
    QWidget* parent = parentWidget();
    if (groupIndex_ == 0 || parent == nullptr) {
        return;
    }
    // A group is the buttons with the same index directly under the same parent; equal indexes
    // under different parents do not affect each other.
    for (TravokButton* b : parent->findChildren<TravokButton*>(Qt::FindDirectChildrenOnly)) {
        b->ButtonPressed(groupIndex_, this);
    }
}

void TravokButton::ButtonPressed(int groupIndex, TravokButton* sender) {
    if (groupIndex != groupIndex_ || sender == this || sender == nullptr) {
        return;
    }
    if (sender->down_ && down_) {
        // Bypasses SetDown, whose guard against releasing the last down button would block this
        // when allowAllUp_ is false.
        down_ = false;
        if (action_) {
            action_->setChecked(false);
        }
        RefreshLayeredEffects();
        SetState(state_ & ~TravokButtonState(bsDown));
    }
    // Copied even when nothing was released, which keeps the setting equal across the group.
    // Writing the field instead of calling the setter stops the buttons from notifying each other
    // in turn.
    allowAllUp_ = sender->allowAllUp_;
}

void TravokButton::SetCheckButtonState(bool value) {
    if (checkButtonState_ == value) {
        return;
    }
    checkButtonState_ = value;
    autoCheckButtonState_ = false;
    update();
}

void TravokButton::SetAutoCheckButtonState(bool value) {
    if (autoCheckButtonState_ == value) {
        return;
    }
    if (value) {
        // Must come before the assignment below, because it clears autoCheckButtonState_ when the
        // value changes.
        SetCheckButtonState(groupIndex_ != 0);
    }
    autoCheckButtonState_ = value;
}

// ---------------------------------------------------------------------------
// Pictures, captions and other settings that prepare the looks again

void TravokButton::SetImages(TravokImageList* images) {
    if (images_ == images) {
        return;
    }
    if (images_) {
        // Drops both the Changed and the destroyed connection, so the old list can no longer
        // refresh this button or clear images_.
        disconnect(images_, nullptr, this, nullptr);
    }
    images_ = images;
    if (images != nullptr) {
        connect(images, &TravokImageList::Changed, this, &TravokButton::RefreshEffects);
        connect(images, &QObject::destroyed, this, [this] {
            // Cleared before the refresh, so that preparing the sources does not reach for the
            // dying list.
            images_ = nullptr;
            RefreshEffects();
        });
    }
    RefreshEffects();
}

void TravokButton::SetImageIndex(int value) {
    if (imageIndex_ == value) {
        return;
    }
    imageIndex_ = value;
    RefreshEffects();
}

void TravokButton::SetPicture(const QImage& picture) {
    // Pictures are not compared, so each call prepares all the looks again, even for the same
    // image.
    picture_ = picture;
    RefreshEffects();
}

void TravokButton::SetConsiderRotationSize(bool value) {
    if (considerRotationSize_ == value) {
        return;
    }
    considerRotationSize_ = value;
    for (EffectSlot slot : {EffectSlot::Normal, EffectSlot::Over, EffectSlot::Down,
                            EffectSlot::Focused, EffectSlot::Disabled, EffectSlot::Active}) {
        UpdateRequiredSize(Effect(slot));
    }
}

void TravokButton::SetImageShape(bool value) {
    if (imageShape_ == value) {
        return;
    }
    imageShape_ = value;
    // A mask left in place would go on clipping the button, so it is removed at once. Switching
    // the option on only stores the flag here.
    if (!value) {
        shapeRegion_ = QRegion();
        clearMask();
        update();
    }
}

void TravokButton::SetCaptionAlignment(TextAlignment value) {
    if (captionAlignment_ == value) {
        return;
    }
    captionAlignment_ = value;
    RefreshEffects();
}

void TravokButton::SetCaptionLayout(TextLayout value) {
    if (captionLayout_ == value) {
        return;
    }
    captionLayout_ = value;
    RefreshEffects();
}

void TravokButton::SetCustomBackground(bool value) {
    if (customBackground_ == value) {
        return;
    }
    customBackground_ = value;
    update();
}

void TravokButton::SetCaption(const QString& caption) {
    // setText of the base class can change the caption without preparing the looks. Comparing with
    // preparedCaption_ too means that passing the same text here still brings them up to date.
    if (caption == text() && caption == preparedCaption_) {
        return;
    }
    setText(caption);
    RefreshEffects();
}

QColor TravokButton::Color() const {
    // An invalid colour means "follow the palette", so SetColor with a default QColor returns to
    // the window colour.
    return color_.isValid() ? color_ : palette().color(QPalette::Window);
}

void TravokButton::SetColor(const QColor& color) {
    if (color_ == color) {
        return;
    }
    color_ = color;
    update();
}

void TravokButton::SetAutoSize(bool value) {
    if (autoSize_ == value) {
        return;
    }
    autoSize_ = value;
    AutoSizeIfNeeded();
}

void TravokButton::SetAlign(AlignKind value) {
    if (align_ == value) {
        return;
    }
    align_ = value;
    AutoSizeIfNeeded();
}

void TravokButton::RefreshEffects() {
    // Records which caption the sources are built from, for the comparison in SetCaption.
    preparedCaption_ = text();
    for (EffectSlot slot : {EffectSlot::Normal, EffectSlot::Down, EffectSlot::Over,
                            EffectSlot::Focused, EffectSlot::Disabled, EffectSlot::Active}) {
        PrepareSource(Effect(slot));
    }
    PaintStep();
}

void TravokButton::RefreshLayeredEffects() {
    // Callers run this after down_ has its new value and before SetState, so the repaint that
    // follows uses sources matching the latch.
    if (!checkButtonState_) {
        return;
    }
    for (EffectSlot slot :
         {EffectSlot::Over, EffectSlot::Focused, EffectSlot::Disabled, EffectSlot::Active}) {
        PrepareSource(Effect(slot));
    }
}

// ---------------------------------------------------------------------------
// Auto-size

bool TravokButton::CanAutoSize(int& newWidth, int& newHeight) const {
    int w = 0;
    int h = 0;
    // Takes the largest need over all looks, so the button does not change size when the look
    // changes.
    for (const TravokButtonEffect* effect : effects_) {
        w = std::max(w, effect->RequiredWidth());
        h = std::max(h, effect->RequiredHeight());
    }
    // No look needs any room yet; the caller's values stay untouched and the current size is kept.
    if (w == 0 && h == 0) {
        return true;
    }
    if (considerRotationSize_) {
        // A square on the longer side: 40 x 24 becomes 40 x 40.
        w = h = std::max(w, h);
    }
    // An aligned button gives up only one dimension. With 40 x 24 needed and no rotation room, a
    // top-aligned button 200 wide becomes 200 x 24; alignments not named in these two tests change
    // neither side.
    if (align_ == AlignKind::None || align_ == AlignKind::Left || align_ == AlignKind::Right) {
        newWidth = w;
    }
    if (align_ == AlignKind::None || align_ == AlignKind::Top || align_ == AlignKind::Bottom) {
        newHeight = h;
    }
    return true;
}

void TravokButton::AutoSizeIfNeeded() {
    if (!autoSize_) {
        return;
    }
    // Start from the current size, because CanAutoSize may leave one or both values as they are.
    int w = width();
    int h = height();
    if (CanAutoSize(w, h) && QSize(w, h) != size()) {
        resize(w, h);
    }
    // Called even without a resize, so that a surrounding layout asks for sizeHint again.
    updateGeometry();
}

QSize TravokButton::sizeHint() const {
    int w = width();
    int h = height();
    if (autoSize_) {
        CanAutoSize(w, h);
    }
    return QSize(w, h);
}

// ---------------------------------------------------------------------------
// Action link

void TravokButton::SetAction(QAction* action) {
    if (action_ == action) {
        return;
    }
    if (action_) {
        disconnect(action_, nullptr, this, nullptr);
    }
    // The old link goes before the new action is stored, so there is never more than one.
    delete actionLink_;
    actionLink_ = nullptr;
    action_ = action;
    if (action == nullptr) {
        // Caption, hint and other values taken from the old action stay as they are.
        RefreshEffects();
        return;
    }
    actionLink_ = new TravokButtonActionLink(this, action);
    connect(action, &QObject::destroyed, this, [this] {
        delete actionLink_;
        actionLink_ = nullptr;
        RefreshEffects();
    });
    // True means a first attachment: caption and hint the button already has are kept, and a
    // disabled button stays disabled.
    ActionChange(true);
}

void TravokButton::ActionChange(bool checkDefaults) {
    QAction* action = action_;
    if (action == nullptr) {
        return;
    }
    // What every control takes from its action.
    if (!checkDefaults || text().isEmpty()) {
        // Set before the hint: setToolTip raises ToolTipChange, whose handler uses the hint as
        // accessible name only while the text is empty.
        setText(action->text());
    }
    if (!checkDefaults || toolTip().isEmpty()) {
        setToolTip(action->toolTip());
    }
    if (!checkDefaults || isEnabled()) {
        setEnabled(action->isEnabled());
    }
    const int image = ActionImageIndex(action);
    if (checkDefaults || image != imageIndex_) {
        // Written directly, as the single RefreshEffects at the end covers it.
        imageIndex_ = image;
    }
    const int group = ActionGroupIndex(action);
    if (checkDefaults || group != groupIndex_) {
        SetGroupIndex(group);
    }
    // Without this SetDown would refuse to release a down button when the action is unchecked. The
    // group is set earlier because SetDown turns true into false while the index is 0.
    allowAllUp_ = true;
    SetDown(action->isChecked());
    RefreshEffects();
}

}  // namespace zendril
