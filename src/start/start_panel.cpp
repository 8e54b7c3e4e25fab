/*
 * Wires the start form's buttons and the two header links to their actions and fits the main
 * panel's controls to its width. The constructor sets up the links, connects the help and download
 * buttons, disables the feature buttons and does a first layout. After that, control arrives
 * through Qt signals and through an event filter that repeats the layout when the panel is
 * resized. A feature button comes alive when SetAction hands it a callable. The form and the
 * labels are held by reference or pointer and must outlive the panel's use of them, while the link
 * settings are copied.
 */
#include "start/start_panel.h"

#include <QEvent>
#include <QFrame>
#include <QLabel>
#include <QPushButton>
#include <QUrl>

#include "core/text/trace.h"
#include "core/text/trace_ids.h"
#include "forms/start_form.h"
#include "ui/clickable_label.h"

namespace zendril {
namespace {

// The help page is also where other translations are offered.
constexpr char kHelpPage[] = "computer.php?id=zendril";

}  // namespace

StartPanel::StartPanel(StartForm& form, QLabel* authorLink, QLabel* siteLink,
                       const LinkSettings& links, QObject* parent)
    : QObject(parent), form_(form), authorLink_(authorLink), siteLink_(siteLink), links_(links) {
    authorLink_->setText(links_.author);
    // The label shows a display form of the address; SiteLblClick opens the unshortened setting,
    // so the text is never parsed back.
    siteLink_->setText(DisplayAddress(links_.site));
    for (QLabel* link : {authorLink_, siteLink_}) {
        // The theme's link colour, not a fixed blue that a dark theme
        // swallows; the role follows a theme changed while the program runs.
        link->setForegroundRole(QPalette::Link);
        QFont linkFont = link->font();
        linkFont.setUnderline(true);
        link->setFont(linkFont);
        link->setCursor(Qt::PointingHandCursor);
    }
    // Links take the focus and open with Enter as well as with a click.
    connect(new ClickableLabel(authorLink_), &ClickableLabel::clicked, this,
            &StartPanel::MNmeLblClick);
    connect(new ClickableLabel(siteLink_), &ClickableLabel::clicked, this,
            &StartPanel::SiteLblClick);
    connect(form_.MHlpBtn, &QPushButton::clicked, this, &StartPanel::MHlpBtnClick);
    connect(form_.MDwdBtn, &QPushButton::clicked, this, &StartPanel::MDwdBtnClick);
    // A feature without its room does nothing, so its button must not look
    // usable; SetAction enables it.
    for (Action action :
         {Action::Install, Action::Uninstall, Action::InstallForMe, Action::UninstallForMe,
          Action::Associate, Action::MakeTranslation, Action::MainEnglish})
        ButtonOf(action)->setEnabled(false);
    // The filter sees only later resizes, so the layout is also run once by hand.
    form_.MainPanel->installEventFilter(this);
    MainPanelResize();
}

// There is no default case, so a compiler that warns about unhandled enumerators can point here
// when Action grows.
QPushButton* StartPanel::ButtonOf(Action action) const {
    switch (action) {
        case Action::Install:
            return form_.MInsBtn;
        case Action::Uninstall:
            return form_.MUInBtn;
        case Action::InstallForMe:
            return form_.MIFMBtn;
        case Action::UninstallForMe:
            return form_.MUFMBtn;
        case Action::Associate:
            return form_.MExtBtn;
        case Action::MakeTranslation:
            return form_.MTrsBtn;
        case Action::MainEnglish:
            return form_.MEngBtn;
    }
    return nullptr;
}

// The callable must not be empty, or the click would throw std::bad_function_call. Connections add
// up: a second call for the same action keeps the first callable and runs both.
void StartPanel::SetAction(Action action, std::function<void()> run) {
    QPushButton* button = ButtonOf(action);
    connect(button, &QPushButton::clicked, this, [run = std::move(run)] { run(); });
    button->setEnabled(true);
}

void StartPanel::MainPanelResize() {
    TracePoint(trace::MainPanelResize);
    StartForm& f = form_;
    const int clientWidth = f.MainPanel->width();
    // The 32 pixels are four gaps of 8. For a panel 432 wide, w is 100: MUInBtn starts at 116,
    // MExtBtn at 224 with width 200, and the right edge at 424 leaves 8 free.
    const int w = (clientWidth - 32) / 4;
    auto place = [](QWidget* control, int left, int width) {
        control->setGeometry(left, control->y(), width, control->height());
    };
    place(f.MInsBtn, f.MInsBtn->x(), w);
    place(f.MUInBtn, w + 16, w);
    // This width is what remains rather than 2 * w, so it takes up the division's remainder: at
    // 435 wide, w is still 100 and this button gets 203.
    place(f.MExtBtn, 2 * w + 24, clientWidth - 2 * w - 32);
    place(f.MIFMBtn, f.MIFMBtn->x(), 2 * w + 8);
    // Reads back the widths just given to MIFMBtn and MExtBtn, so it must follow both; the rows
    // below in turn copy from this row.
    place(f.MUFMBtn, f.MIFMBtn->width() + 16, f.MExtBtn->width());
    for (QWidget* control : {static_cast<QWidget*>(f.MHlpBtn), static_cast<QWidget*>(f.MDwdBtn),
                             static_cast<QWidget*>(f.MTNmLbl)})
        place(control, control->x(), f.MIFMBtn->width());
    for (QWidget* control : {f.MTrsBtn, f.MEngBtn})
        place(control, f.MUFMBtn->x(), f.MUFMBtn->width());
}

bool StartPanel::eventFilter(QObject* watched, QEvent* event) {
    // Qt sends the resize event after the new geometry is in place, so width() is already the new
    // one. The event is then passed on, not consumed.
    if (watched == form_.MainPanel && event->type() == QEvent::Resize)
        MainPanelResize();
    return QObject::eventFilter(watched, event);
}

void StartPanel::MNmeLblClick() {
    TracePoint(trace::MNmeLblClick);
    OpenUrl(QUrl(QStringLiteral("mailto:") + links_.authorMail));
}

void StartPanel::SiteLblClick() {
    TracePoint(trace::SiteLblClick);
    OpenUrl(QUrl(links_.site));
}

void StartPanel::MHlpBtnClick() {
    TracePoint(trace::MHlpBtnClick);
    // No separator is added, so helpSite must bring its own trailing slash.
    OpenUrl(QUrl(links_.helpSite + QLatin1String(kHelpPage)));
}

void StartPanel::MDwdBtnClick() {
    TracePoint(trace::MDwdBtnClick);
    OpenUrl(QUrl(links_.helpSite + QLatin1String(kHelpPage)));
}

}  // namespace zendril
