// Painting, and turning pictures into the colour and alpha sources the pixel
// core renders from.
#include <QAction>
#include <QPaintEvent>
#include <QPainter>

#include "core/effects/pipeline.h"
#include "core/effects/source.h"
#include "effectbutton/qt_images.h"
#include "effectbutton/travok_button.h"

namespace zendril {

// Builds the frame in an off-screen image and copies it to the widget at the end. The background
// comes first, then the optional custom background, then the look for the current state. Without a
// parent widget only the background colour is painted.
void TravokButton::paintEvent(QPaintEvent*) {
    // A plain setText gives no notice; pick the new caption up here.
    if (text() != preparedCaption_) {
        // Queued because refreshing the effects rebuilds their sources, which can resize the
        // button, and that must not happen in the middle of a paint. Passing this as the context
        // drops the call if the button is destroyed first.
        QMetaObject::invokeMethod(
            this,
            [this] {
                // Tested again because several paints can queue this call before the first one
                // runs, and the caption may have changed back meanwhile.
                if (text() != preparedCaption_) {
                    RefreshEffects();
                }
            },
            Qt::QueuedConnection);
    }

    const QColor background = Color();
    Image24 work(width(), height());
    work.Fill(Rgb{static_cast<uint8_t>(background.red()), static_cast<uint8_t>(background.green()),
                  static_cast<uint8_t>(background.blue())});

    if (parentWidget() != nullptr) {
        if (customBackground_ && onCustomBackground_ && !work.IsEmpty()) {
            QImage canvas = ToQImage(work);
            {
                // The inner block ends the painter before the canvas is converted back; an image
                // should not be read while a painter is still active on it.
                QPainter painter(&canvas);
                onCustomBackground_(painter, canvas.rect());
            }
            work = ToImage24(canvas);
        }
        // The look is chosen at paint time, so a state change needs only a repaint to take effect.
        // The switch comes before the rendering, which uses currentEffect_.
        TravokButtonEffect* look = ChooseLook(state_);
        if (look != currentEffect_) {
            SwitchCurrentEffect(look);
        }
        // Drawn even right after a switch: the live values are still those
        // on screen, so this frame is the first of the transition rather
        // than an empty one.
        if (currentEffect_ != nullptr && !work.IsEmpty()) {
            Image8 shape;
            RenderEffect(currentEffect_, work, imageShape_ ? &shape : nullptr);
        }
    }

    QPainter painter(this);
    painter.drawImage(0, 0, ToQImage(work));
}

// Draws the effect's source over target using live_ and the current transition progress, not the
// effect's own settings. A caller that wants a fixed look has to load live_ first, as
// RebuildBaseImages does. With a shape image given, the window mask is updated too.
void TravokButton::RenderEffect(TravokButtonEffect* effect, Image24& target, Image8* shape) {
    RenderInputs in;
    // Only pointers are passed, so the effect's source must stay unchanged until Render returns.
    in.SourceColor = &effect->source_.color;
    in.SourceAlpha = &effect->source_.alpha;
    in.Live = live_;
    in.CustomMapping = effect->CustomMapping();
    in.CustomColoring = effect->CustomColoring();
    if (onCustomMapping_) {
        in.OnCustomMapping = [this, effect](float u, float v, float& x, float& y) {
            onCustomMapping_(effect, u, v, x, y);
        };
    }
    if (onCustomColoring_) {
        in.OnCustomColoring = [this, effect](uint8_t& r, uint8_t& g, uint8_t& b, uint8_t& a) {
            onCustomColoring_(effect, r, g, b, a);
        };
    }
    in.TransitionProgress = transitionProgress_;
    in.AnimationTimerRunning = animationTimer_->Enabled();
    in.InvertChanging = invertChanging_;
    in.GrayScaleChanging = grayScaleChanging_;
    in.MaskChanging = maskChanging_;
    Render(in, target, shape);

    if (shape != nullptr) {
        const QRegion region = RegionFromRuns(ShapeRuns(*shape));
        // Comparing first keeps an animation from setting the same mask again on each frame.
        if (region != shapeRegion_) {
            shapeRegion_ = region;
            // No opaque pixel at all: no shape, the whole rectangle.
            if (region.isEmpty()) {
                clearMask();
            } else {
                setMask(region);
            }
        }
    }
}

// ---------------------------------------------------------------------------
// Source preparation

bool TravokButton::ImageIndexValid(int index, const TravokImageList* list) const {
    return index >= 0 && list != nullptr && index < list->Count();
}

// Callers use the action's list without a null check after this returns true, so the test has to
// come directly before that use.
bool TravokButton::ActionImageValid(int index) const {
    if (index < 0 || !action_) {
        return false;
    }
    const TravokImageList* list = ActionImages(action_);
    return list != nullptr && index < list->Count();
}

// Draws the effect's own image only, trying picture, button list and action list in that order. It
// never falls back to the button's picture, and draws nothing if the effect has no image.
void TravokButton::DrawSource(QPainter& painter, const TravokButtonEffect* effect, bool centred,
                              QSize canvas) const {
    // A 40 pixel wide picture on a 100 pixel canvas starts at x = 30. A 100 pixel picture on a 40
    // pixel canvas starts at -30, so both sides are cut equally.
    const auto at = [&](QSize size) {
        return centred ? QPoint((canvas.width() - size.width()) / 2,
                                (canvas.height() - size.height()) / 2)
                       : QPoint(0, 0);
    };
    if (!effect->picture_.isNull()) {
        painter.drawImage(at(effect->picture_.size()), effect->picture_);
    } else if (ImageIndexValid(effect->imageIndex_, images_)) {
        const QPoint p = at(QSize(images_->Width(), images_->Height()));
        images_->Draw(painter, p.x(), p.y(), effect->imageIndex_);
    } else if (ActionImageValid(effect->imageIndex_)) {
        const TravokImageList* list = ActionImages(action_);
        const QPoint p = at(QSize(list->Width(), list->Height()));
        list->Draw(painter, p.x(), p.y(), effect->imageIndex_);
    }
}

// Draws the same text on both images, so that they differ only in what shows through from the
// backdrop. Both must be non-null and of equal size, because the layout is measured on red alone.
void TravokButton::DrawCaption(QImage& red, QImage& blue) const {
    QString caption = text();
    // AlignAbsolute keeps left and right literal even when the layout direction set below is
    // right-to-left.
    int flags = Qt::TextShowMnemonic | Qt::AlignAbsolute;
    switch (captionAlignment_) {
        case TextAlignment::LeftJustify:
            flags |= Qt::AlignLeft;
            break;
        case TextAlignment::RightJustify:
            flags |= Qt::AlignRight;
            break;
        case TextAlignment::Center:
            flags |= Qt::AlignHCenter;
            break;
    }
    QFont font = this->font();
    // Coverage must be the same on every channel, or the two drawings
    // disagree about the glyph edges' alpha.
    font.setStyleStrategy(QFont::NoSubpixelAntialias);
    QRect rect(0, 0, red.width(), red.height());
    // Only a carriage return selects the multi-line layout. A caption with bare line feeds stays
    // on one line, where Qt treats them as spaces.
    if (!caption.contains(QLatin1Char('\r'))) {
        flags |= Qt::TextSingleLine;
        switch (captionLayout_) {
            case TextLayout::Top:
                flags |= Qt::AlignTop;
                break;
            case TextLayout::Center:
                flags |= Qt::AlignVCenter;
                break;
            case TextLayout::Bottom:
                flags |= Qt::AlignBottom;
                break;
        }
    } else {
        // Several lines are laid out from the top; the rectangle is moved
        // instead to place them.
        caption.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
        // Runs after the pairs are replaced; the other way round, each CR LF would become two line
        // breaks.
        caption.replace(QLatin1Char('\r'), QLatin1Char('\n'));
        flags |= Qt::AlignTop;
        const int h = QFontMetrics(font).boundingRect(rect, flags, caption).height();
        if (captionLayout_ == TextLayout::Bottom) {
            // With a height of 100 and text 30 high, bottom() is 99 and the new top is 99 + 1 - 30
            // = 70.
            rect.setTop(rect.bottom() + 1 - h);
        } else if (captionLayout_ == TextLayout::Center) {
            // With a height of 100 and text 30 high, m is 35. Text 130 high gives m = -15, which
            // extends the rectangle by 15 at both ends and so keeps the overflow centred.
            const int m = (rect.height() - h) / 2;
            rect.adjust(0, m, 0, -m);
        }
    }
    for (QImage* image : {&red, &blue}) {
        QPainter painter(image);
        painter.setFont(font);
        painter.setPen(palette().color(QPalette::WindowText));
        painter.setLayoutDirection(layoutDirection());
        painter.drawText(rect, flags, caption);
    }
}

// Draws the look once on red and once on blue, then derives colour and alpha from the difference.
// An opaque pixel comes out the same on both; half-covered white gives about (255, 128, 128) and
// (128, 128, 255), and the red channels being 127 apart means an alpha near 128.
void TravokButton::PrepareSource(TravokButtonEffect* effect) {
    QImage red;
    QImage blue;
    const auto sizeTo = [&](QSize size) {
        red = QImage(size, QImage::Format_RGB32);
        blue = QImage(size, QImage::Format_RGB32);
        red.fill(QColor(255, 0, 0));
        blue.fill(QColor(0, 0, 255));
    };
    const auto drawOnBoth = [&](const auto& draw) {
        // No image was found, so there is nothing to paint on.
        if (red.isNull()) {
            return;
        }
        for (QImage* image : {&red, &blue}) {
            QPainter painter(image);
            draw(painter);
        }
    };
    const auto drawEntry = [&](const TravokImageList* list, int index) {
        sizeTo(QSize(list->Width(), list->Height()));
        drawOnBoth([&](QPainter& p) { list->Draw(p, 0, 0, index); });
    };

    // An overlay skips the effect's own image here, because the button's image has to form the
    // canvas beneath it.
    const bool own = !effect->overlayImage_;
    if (own && !effect->picture_.isNull()) {
        sizeTo(effect->picture_.size());
        drawOnBoth([&](QPainter& p) { p.drawImage(0, 0, effect->picture_); });
    } else if (own && ImageIndexValid(effect->imageIndex_, images_)) {
        drawEntry(images_, effect->imageIndex_);
    } else if (own && ActionImageValid(effect->imageIndex_)) {
        drawEntry(ActionImages(action_), effect->imageIndex_);
    } else if (!picture_.isNull()) {
        sizeTo(picture_.size());
        drawOnBoth([&](QPainter& p) { p.drawImage(0, 0, picture_); });
    } else if (ImageIndexValid(imageIndex_, images_)) {
        drawEntry(images_, imageIndex_);
    } else if (ActionImageValid(imageIndex_)) {
        drawEntry(ActionImages(action_), imageIndex_);
    }

    if (effect->overlayImage_) {
        drawOnBoth([&](QPainter& p) { DrawSource(p, effect, false, red.size()); });
    }
    // Measured now, since layering below replaces both images with the base look.
    effect->sourceWidth_ = red.width();
    effect->sourceHeight_ = red.height();

    const EffectSlot slot = effect->Slot();
    // Normal and Down are left out because they are the bases themselves. Their base images must
    // be rendered before the other slots are prepared.
    const bool layered =
        checkButtonState_ && slot != EffectSlot::Normal && slot != EffectSlot::Down;
    if (layered) {
        // Over the rendered Normal or Down look, which already carries the
        // caption.
        const std::array<Image24, 2>& base = down_ ? downBase_ : normalBase_;
        // The first base image was rendered on red and the second on blue, so the recovery below
        // works as it does for a plain drawing.
        red = ToQImage(base[0]).convertToFormat(QImage::Format_RGB32);
        blue = ToQImage(base[1]).convertToFormat(QImage::Format_RGB32);
        drawOnBoth([&](QPainter& p) { DrawSource(p, effect, true, red.size()); });
    } else if (!text().isEmpty() && !red.isNull()) {
        DrawCaption(red, blue);
    }

    effect->source_ = RecoverSource(ToImage24(red), ToImage24(blue));
    // The size is brought up to date before Changed(), so that whatever reacts to the change finds
    // the new one.
    UpdateRequiredSize(effect);
    effect->Changed();
}

void TravokButton::UpdateRequiredSize(TravokButtonEffect* effect) {
    // The leading :: picks the free function; the member of the same name would otherwise hide it.
    if (::zendril::UpdateRequiredSize(effect->values_, effect->sourceWidth_, effect->sourceHeight_,
                                      considerRotationSize_, effect->required_)) {
        AutoSizeIfNeeded();
    }
}

// Renders the finished Normal or Down look on both backdrops, then prepares the four effects that
// may be layered over it. Other slots have no base image and return at once.
void TravokButton::RebuildBaseImages(TravokButtonEffect* effect) {
    std::array<Image24, 2>* pair = nullptr;
    if (effect->Slot() == EffectSlot::Normal) {
        pair = &normalBase_;
    } else if (effect->Slot() == EffectSlot::Down) {
        pair = &downBase_;
    } else {
        return;
    }
    (*pair)[0].Resize(effect->RequiredWidth(), effect->RequiredHeight());
    (*pair)[1].Resize(effect->RequiredWidth(), effect->RequiredHeight());
    (*pair)[0].Fill(kScratchRed);
    (*pair)[1].Fill(kScratchBlue);

    // RenderEffect reads the timer state, the progress and live_ from the button, so these are
    // borrowed for the two drawings and put back afterwards. A running transition then continues
    // from the same progress, though its timer starts a fresh period.
    const bool timerWasRunning = animationTimer_->Enabled();
    const double progress = transitionProgress_;
    animationTimer_->Disable();
    transitionProgress_ = 1.0;
    saved_ = live_;
    live_ = LoadLiveParameters(effect->Values());
    // The base looks are off-screen drawings: they never shape the window.
    RenderEffect(effect, (*pair)[0], nullptr);
    RenderEffect(effect, (*pair)[1], nullptr);
    live_ = saved_;
    transitionProgress_ = progress;
    if (timerWasRunning) {
        animationTimer_->Enable();
    }

    // Done only after the live state is restored, because each preparation ends in Changed().
    for (EffectSlot slot :
         {EffectSlot::Over, EffectSlot::Focused, EffectSlot::Disabled, EffectSlot::Active}) {
        PrepareSource(Effect(slot));
    }
}

}  // namespace zendril
