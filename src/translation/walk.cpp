#include "translation/walk.h"

#include <QAbstractButton>
#include <QLabel>
#include <QLineEdit>
#include <QSet>
#include <QWidget>

namespace zendril {
namespace {

// Controls whose texts are set at run time, come from settings or are the
// same in every language: they take no line.
const QSet<QString>& Skipped() {
    static const QSet<QString> skipped = {
        "NameLbl", "SiteLbl", "SDstBrw", "MSrcBrw", "MDstBrw", "MSrcLbl", "MDstLbl",
        "SSzeVal", "MSzeVal", "MSzeLbl", "SRmnVal", "STimRmn", "STimElp", "MTimRmn",
        "MTimElp", "SBtnPaR", "MBtnAll", "MBtnPaR", "MBtnCnc", "MTNmLbl", "MEngBtn"};
    return skipped;
}

bool Translatable(const QString& text) {
    return !text.isEmpty() && text != "*" && !text.startsWith("--");
}

void Walk(const QObject* parent, QStringList& lines) {
    for (const QObject* child : parent->children()) {
        auto* widget = qobject_cast<const QWidget*>(child);
        if (!widget || widget->objectName().isEmpty())
            continue;
        const QString name = widget->objectName();
        if (!Skipped().contains(name)) {
            QString caption;
            if (auto* label = qobject_cast<const QLabel*>(widget))
                caption = label->text();
            if (auto* button = qobject_cast<const QAbstractButton*>(widget))
                caption = button->text();
            if (auto* edit = qobject_cast<const QLineEdit*>(widget)) {
                if (Translatable(edit->toolTip()))
                    lines << name + ".hint";
            } else if (qobject_cast<const QLabel*>(widget) ||
                       qobject_cast<const QAbstractButton*>(widget)) {
                if (Translatable(caption))
                    lines << name;
                if (Translatable(widget->toolTip()))
                    lines << name + ".hint";
            }
        }
        Walk(widget, lines);
    }
}

}  // namespace

QStringList TranslationWalk(const QWidget* window) {
    QStringList lines;
    Walk(window, lines);
    return lines;
}

}  // namespace zendril
