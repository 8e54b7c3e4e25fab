/*
 * Collects a window's translatable texts as ordered entries, each a name with a getter and a
 * setter that act on the live control, dialog request or text table. Walk visits the widget tree,
 * and TranslationEntries appends the list columns, dialogs, messages and editor captions to its
 * result. Entries hold raw pointers and no text of their own, so what they point at must outlive
 * them. Setting a message or an own text rewrites its whole shared table, while captions and hints
 * change one widget.
 */
#include "translation/walk.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QLabel>
#include <QLineEdit>
#include <QTextDocument>
#include <QVariant>
#include <QWidget>

#include "core/text/messages.h"
#include "core/text/own_texts.h"
#include "core/text/translation_text.h"
#include "forms/translation_form.h"

namespace zendril {
namespace {

// Holds the unescaped hint while the tooltip carries an escaped form of it; unset otherwise.
constexpr char kPlainHint[] = "zendrilPlainHint";

bool Translatable(const QString& text) {
    return IsTranslatable(text.toStdString());
}

bool HasCaption(const QWidget* widget) {
    return qobject_cast<const QLabel*>(widget) || qobject_cast<const QAbstractButton*>(widget);
}

void Walk(QWidget* parent, const QStringList& skipped, std::vector<TranslationEntry>& entries) {
    // Depth first, a parent before its children. The order is that of children(), which raise()
    // and lower() change, so restacking siblings before the walk would move their lines.
    for (QObject* child : parent->children()) {
        auto* widget = qobject_cast<QWidget*>(child);
        // Other windows (the editor) are not part of this window's design.
        if (!widget || widget->isWindow() || widget->objectName().isEmpty())
            continue;
        const QString name = widget->objectName();
        // A skipped name loses its own entries, but its children are still walked below; an
        // unnamed widget or a separate window is left out with everything under it.
        if (!skipped.contains(name)) {
            const bool edit = qobject_cast<QLineEdit*>(widget) != nullptr;
            // A caption that is an own text is translated as one.
            const bool own = widget->property(kOwnTextProperty).isValid();
            if (!edit && !own && HasCaption(widget) && Translatable(Caption(widget)))
                entries.push_back({name, [widget] { return Caption(widget); },
                                   [widget](const QString& text) { SetCaption(widget, text); }});
            // An own-text caption still gets its hint entry here, and a line edit gives its hint
            // alone because its text is the user's input.
            if ((edit || HasCaption(widget)) && Translatable(Hint(widget)))
                entries.push_back({name + ".hint", [widget] { return Hint(widget); },
                                   [widget](const QString& text) { SetHint(widget, text); }});
        }
        Walk(widget, skipped, entries);
    }
}

std::vector<std::string> CurrentMessages() {
    std::vector<std::string> texts;
    for (int i = 0; i < kMessageCount; ++i) texts.push_back(MessageText(i));
    return texts;
}

}  // namespace

QString Caption(const QWidget* control) {
    if (auto* label = qobject_cast<const QLabel*>(control))
        return label->text();
    if (auto* button = qobject_cast<const QAbstractButton*>(control))
        return button->text();
    return {};
}

void SetCaption(QWidget* control, const QString& text) {
    if (auto* label = qobject_cast<QLabel*>(control)) {
        // Without this, a label left on automatic format would render markup found in a translated
        // text.
        label->setTextFormat(Qt::PlainText);
        label->setText(text);
    } else if (auto* button = qobject_cast<QAbstractButton*>(control)) {
        button->setText(text);
    }
}

QString Hint(const QWidget* control) {
    // The tooltip may be the escaped form, so the stored original wins; reading the tooltip then
    // would escape the text again on the next SetHint.
    const QVariant plain = control->property(kPlainHint);
    return plain.isValid() ? plain.toString() : control->toolTip();
}

void SetHint(QWidget* control, const QString& text) {
    // For "<b>x</b>" the tooltip becomes "<qt>&lt;b&gt;x&lt;/b&gt;</qt>", while Hint still returns
    // "<b>x</b>".
    if (Qt::mightBeRichText(text)) {
        // Escaped inside a rich-text frame, the text shows as typed.
        control->setToolTip(QStringLiteral("<qt>%1</qt>").arg(text.toHtmlEscaped()));
        control->setProperty(kPlainHint, text);
    } else {
        control->setToolTip(text);
        // An invalid QVariant removes the dynamic property, so Hint falls back to the tooltip
        // instead of an earlier rich-looking text.
        control->setProperty(kPlainHint, QVariant());
    }
}

std::vector<TranslationEntry> TranslationEntries(const TranslationTargets& targets,
                                                 const QStringList& skipped) {
    std::vector<TranslationEntry> entries;
    Walk(targets.window, skipped, entries);

    QAbstractItemView* list = targets.splitList;
    // From here on nothing is tested for being translatable: an empty text keeps its entry, so the
    // later positions hold.
    for (int column = 0; column < 3; ++column)
        entries.push_back({QStringLiteral("SPrtLst.%1").arg(column),
                           [list, column] {
                               return list->model()->headerData(column, Qt::Horizontal).toString();
                           },
                           [list, column](const QString& text) {
                               list->model()->setHeaderData(column, Qt::Horizontal, text);
                           }});

    // The pointer is copied into both functions, so they don't depend on targets.dialogs, only on
    // the request itself.
    for (const auto& [name, dialog] : targets.dialogs)
        entries.push_back({name, [dialog = dialog] { return dialog->title; },
                           [dialog = dialog](const QString& text) { dialog->title = text; }});

    for (int i = 0; i < kMessageCount; ++i)
        entries.push_back({QStringLiteral("msg.%1").arg(i),
                           [i] { return QString::fromStdString(MessageText(i)); },
                           [i](const QString& text) {
                               // The table is replaced as a whole, so it is read afresh at each
                               // call; a copy taken earlier would undo messages set since.
                               std::vector<std::string> texts = CurrentMessages();
                               texts[static_cast<size_t>(i)] = text.toStdString();
                               ReplaceMessageTexts(texts);
                           }});

    for (QWidget* control : targets.editorCaptions)
        entries.push_back({control->objectName(), [control] { return Caption(control); },
                           [control](const QString& text) { SetCaption(control, text); }});
    return entries;
}

std::vector<TranslationEntry> OwnTextEntries() {
    std::vector<TranslationEntry> entries;
    for (int i = 0; i < own::Count; ++i)
        entries.push_back({QStringLiteral("own.%1").arg(i),
                           [i] { return QString::fromStdString(OwnTextLine(OwnText(i))); },
                           [i](const QString& line) {
                               // The getter gives the text in its one-line form and the setter
                               // converts it back, while the other texts are passed on
                               // unconverted.
                               std::vector<std::string> texts;
                               for (int k = 0; k < own::Count; ++k) texts.push_back(OwnText(k));
                               texts[static_cast<size_t>(i)] = OwnTextFromLine(line.toStdString());
                               ReplaceOwnTexts(texts);
                           }});
    return entries;
}

QStringList TranslationWalk(const QWidget* window) {
    std::vector<TranslationEntry> entries;
    // Walk needs a mutable widget for the setters it builds; they are dropped uncalled here, so
    // the window stays unchanged.
    Walk(const_cast<QWidget*>(window), NoTranslateNames(), entries);
    QStringList names;
    for (const TranslationEntry& entry : entries) names << entry.name;
    return names;
}

}  // namespace zendril
