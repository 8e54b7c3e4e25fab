#include "effectbutton/list_buttons.h"

#include "effectbutton/travok_button.h"

// Resources of a static library are registered by hand: nothing else would
// pull their object file into the program.
static void InitEffectButtonResources() {
    Q_INIT_RESOURCE(effectbutton);
}

namespace zendril {

QImage ListButtonImage(ListButtonPicture picture) {
    InitEffectButtonResources();
    switch (picture) {
        case ListButtonPicture::ArrowUp:
            return QImage(QStringLiteral(":/effectbutton/arrow_up.png"));
        case ListButtonPicture::ArrowDown:
            return QImage(QStringLiteral(":/effectbutton/arrow_down.png"));
        case ListButtonPicture::Cross:
            return QImage(QStringLiteral(":/effectbutton/cross.png"));
    }
    return QImage();
}

TravokButton* NewListButton(QWidget* parent, const QString& name, ListButtonPicture picture) {
    auto* button = new TravokButton(parent);
    button->setObjectName(name);
    // Before the picture, so that auto-size never makes room for rotation.
    button->SetConsiderRotationSize(false);
    button->resize(32, 32);
    button->EffectOver()->SetBrightness(50);
    button->EffectDown()->SetAnimationDuration(0);
    button->EffectDown()->SetBrightness(-100);
    button->EffectFocused()->SetAnimationDuration(500);
    button->EffectFocused()->SetAnimatedEffect(true);
    button->EffectFocused()->SetAnimationScript(
        {"Brightness:=75;", "-", "Brightness:=0;", "-", "2000"});
    button->EffectDisabled()->SetGrayScale(true);
    button->SetPicture(ListButtonImage(picture));
    // The buttons start disabled (the split panel enables them once it has a
    // source); loading in that state shows the grey look at once instead of
    // gliding into it on first show.
    button->setEnabled(false);
    button->Loaded();
    return button;
}

}  // namespace zendril
