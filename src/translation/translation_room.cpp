/*
 * Connects the translation editor to the main window and applies a translation stored at the end
 * of the program file. The constructor creates the editor and collects the translatable entries,
 * which the editor reads through pointers to this object's vectors. ApplyBuiltInTranslation then
 * reads the stored lines, checks them and hands them to ApplyLines, which sets the header values,
 * reading order and entries before copying texts to the controls that merely mirror others.
 * Message texts can be replaced separately by a free function that needs no room or window. The
 * click handlers open the editor, make an untranslated copy, or write to the translator.
 */
#include "translation/translation_room.h"

#include <QAbstractItemView>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTableWidget>

#include <cstdio>

#include "core/fs/file.h"
#include "core/text/messages.h"
#include "core/text/translation_text.h"
#include "translation/translation_editor.h"
#include "ui/accessibility.h"
#include "ui/clickable_label.h"
#include "ui/links.h"
#include "ui/reading_order.h"

namespace zendril {
namespace {

QString Q(const std::string& text) {
    return QString::fromStdString(text);
}

// Twin controls take their texts from the control they mirror, or from a
// message text; they take no line of their own.
struct Twin {
    const char* target;
    const char* source;  // nullptr: the message text
    // Read only when source is nullptr; the rows with a source leave it at its default.
    MessageId message;
};
// No source here is also a target, so the order of the rows does not matter. Keep it so when
// adding one, or a twin may copy a text that is not yet translated.
constexpr Twin kTwins[] = {
    {"SDstBrw", "SSrcBrw", {}},
    {"MSrcBrw", "SSrcBrw", {}},
    {"MDstBrw", "SSrcBrw", {}},
    {"MSrcLbl", "SSrcLbl", {}},
    {"MDstLbl", "SDstLbl", {}},
    {"SSzeVal", nullptr, msg::FileNotFound},
    {"MSzeVal", nullptr, msg::FileNotFound},
    {"SRmnVal", nullptr, msg::FileNotFound},
    {"MSzeLbl", "SSzeLbl", {}},
    {"SBtnPaR", nullptr, msg::Pause},
    {"MBtnPaR", nullptr, msg::Pause},
    {"MBtnAll", "MergBtn", {}},
    {"MBtnCnc", "SBtnCnc", {}},
};

}  // namespace

TranslationRoom::TranslationRoom(const TranslationDoors& doors, const QString& programPath,
                                 const LinkSettings& links, QObject* parent)
    : QObject(parent), doors_(doors), programPath_(programPath) {
    setObjectName(QStringLiteral("TranslationRoom"));
    // The two-argument arg() fills both places in one pass, so a percent sign in the mail address
    // is not taken for a placeholder.
    const QString sendText =
        QStringLiteral(
            "Save your translation and send the text file to %1; after a review it "
            "is published on %2.")
            .arg(links.authorMail, DisplayAddress(links.helpSite));
    // The main window, not this room, is the editor's Qt parent and so deletes it.
    editor_ = new TZendril2TranslationForm(doors_.window, programPath, sendText, links.authorMail);
    TranslationForm& f = editor_->Form();

    TranslationTargets targets;
    targets.window = doors_.window;
    targets.splitList = doors_.splitList;
    targets.dialogs = doors_.dialogs;
    targets.editorCaptions = {f.TLngLbl, f.TEmlLbl, f.TRTLChk, f.TInfLbl,
                              f.TSndLbl, f.TLodBtn, f.TSavBtn, f.TMakBtn};
    QStringList skipped;
    for (int i = 0; i < f.TNTCLst->count(); ++i) skipped << f.TNTCLst->item(i)->text();
    entries_ = TranslationEntries(targets, skipped);
    // The editor keeps the address, not a copy, so entries_ and ownEntries_ must stay alive and
    // keep their size while it is in use: its row numbers are computed from them.
    editor_->SetEntries(&entries_);
    ownEntries_ = OwnTextEntries();
    editor_->SetOwnEntries(&ownEntries_);

    // The credit is a link like the header's, once a translation names a
    // translator: Tab reaches it, a click, Enter or Space writes to them.
    connect(new ClickableLabel(doors_.MTNmLbl), &ClickableLabel::clicked, this,
            &TranslationRoom::MTNmLblClick);
    ShowCreditLink();
}

void TranslationRoom::ShowCreditLink() {
    // Needs both the address and a visible name. The constructor's call finds no address yet and
    // takes the label out of the Tab order; ApplyLines calls again once both are set.
    const bool link = !translatorAddress_.isEmpty() && !doors_.MTNmLbl->text().isEmpty();
    doors_.MTNmLbl->setFocusPolicy(link ? Qt::StrongFocus : Qt::NoFocus);
    if (link)
        doors_.MTNmLbl->setCursor(Qt::PointingHandCursor);
}

// Both copies of the path must change together: the room reads the translation from its own, the
// editor copies the program from the other. A translation already applied is not read again.
void TranslationRoom::SetProgramPath(const QString& path) {
    programPath_ = path;
    editor_->SetProgramPath(path);
}

// lineCount is a minimum; a longer text is returned whole, which lets the caller find optional
// lines at its end. A file that cannot be opened or has no trailer gives nullopt silently, a
// damaged translation also prints a notice.
std::optional<std::vector<std::string>> ReadBuiltInTranslation(const QString& programPath,
                                                               size_t lineCount) {
    FileResult<FileHandle> program = OpenForReading(programPath.toStdString());
    if (!program)
        return std::nullopt;
    ProgramTranslation read = ReadProgramTranslation(program->Get());
    if (read.state == TrailerState::None)
        return std::nullopt;
    // The size test comes first so that index 2 exists. Callers rely on this check when they use
    // the flag without testing it again.
    const bool flagReadable = read.lines.size() > 2 && ParseTruthValue(read.lines[2]).has_value();
    if (read.state != TrailerState::Ok || read.lines.size() < lineCount || !flagReadable) {
        // Half a translation would leave texts on the wrong controls.
        std::fprintf(stderr, "zendril: the built-in translation is damaged; starting in English\n");
        return std::nullopt;
    }
    // The explicit move is needed: a member of a local object would otherwise be copied on return.
    return std::move(read.lines);
}

// Works from the path alone, so it can run before any window exists. It asks for the full fixed
// line count because there are no walked entries here to count; without a usable translation the
// message texts stay as they are.
void ApplyBuiltInMessageTexts(const QString& programPath) {
    const auto lines = ReadBuiltInTranslation(programPath, kTranslationLineCount);
    if (!lines)
        return;
    ReplaceMessageTexts(std::vector<std::string>(
        lines->begin() + kFirstMessageLine, lines->begin() + kFirstMessageLine + kMessageCount));
}

void TranslationRoom::ApplyBuiltInTranslation() {
    const auto lines =
        ReadBuiltInTranslation(programPath_, kTranslationHeaderLines + entries_.size());
    if (!lines)
        return;
    // The flag can be dereferenced unchecked because ReadBuiltInTranslation returns no lines whose
    // flag fails to parse.
    ApplyLines(*lines, *ParseTruthValue((*lines)[2]));
}

void TranslationRoom::ApplyLines(const std::vector<std::string>& lines, bool rightToLeft) {
    TranslationForm& f = editor_->Form();
    f.TLngTxt->setText(Q(lines[0]));
    translatorAddress_ = Q(lines[1]);
    f.TRTLChk->setChecked(rightToLeft);
    if (rightToLeft) {
        // Reading order only: every control keeps its place and alignment
        // (lists their column order, check boxes their side); the start
        // panel, the grid and the editor's two long labels also align
        // right. Controls designed left to right (names, sizes, paths, the
        // size box) keep it: they set it on themselves.
        for (QWidget* control :
             {doors_.window, static_cast<QWidget*>(doors_.MTNmLbl), static_cast<QWidget*>(editor_)})
            SetReadingOrder(control, ReadingOrder::RightToLeft);
        for (QWidget* control :
             {doors_.mainPanel, static_cast<QWidget*>(f.TStrGrd), static_cast<QWidget*>(f.TInfLbl),
              static_cast<QWidget*>(f.TSndLbl)})
            SetReadingOrder(control, ReadingOrder::RightToLeftAligned);
        ApplyReadingOrder(doors_.window);
        ApplyReadingOrder(editor_);
    }
    doors_.MEngBtn->setVisible(true);
    SetCaption(doors_.MTNmLbl, Q(lines[3]));
    // Must follow both the address and the credit caption, since the link depends on the two
    // together.
    ShowCreditLink();

    for (size_t i = 0; i < entries_.size(); ++i)
        entries_[i].set(Q(lines[kTranslationHeaderLines + i]));
    // The own texts are optional: as many as the text carries.
    for (size_t i = 0; i < ownEntries_.size(); ++i) {
        const size_t line = kTranslationHeaderLines + entries_.size() + i;
        if (line >= lines.size())
            break;
        ownEntries_[i].set(Q(lines[line]));
    }

    // The merge list is not among the targets given to the walk, so it takes its three headings
    // from the split list, after the entries have been set.
    QAbstractItemModel* split = doors_.splitList->model();
    QAbstractItemModel* merge = doors_.mergeList->model();
    for (int column = 0; column < 3; ++column)
        merge->setHeaderData(column, Qt::Horizontal, split->headerData(column, Qt::Horizontal));
    // Has to come after the entries, because the twins copy captions as they stand at this moment.
    CopyTwins();
    // Names made of the texts (a Browse button with its field) follow them.
    RenameAfterFields(doors_.window);
    if (doors_.refreshShieldMarks)
        doors_.refreshShieldMarks();
}

void TranslationRoom::CopyTwins() {
    QWidget* window = doors_.window;
    for (const Twin& twin : kTwins) {
        // Controls are found by object name, so renaming one without changing the table silently
        // leaves its twin untranslated.
        auto* target = window->findChild<QWidget*>(QLatin1String(twin.target));
        if (!target)
            continue;
        if (twin.source) {
            if (auto* source = window->findChild<QWidget*>(QLatin1String(twin.source)))
                SetCaption(target, Caption(source));
        } else {
            SetCaption(target, Q(MessageText(twin.message)));
        }
    }
    TranslationForm& f = editor_->Form();
    // The window title and the dialog titles have no lines of their own in the translation; they
    // reuse button captions that are already set.
    editor_->setWindowTitle(Caption(window->findChild<QWidget*>(QStringLiteral("MTrsBtn"))));
    f.TLodDlg.title = f.TLodBtn->text();
    f.TSavDlg.title = f.TSavBtn->text();
    f.TMakDlg.title = f.TSavBtn->text();
}

// Modality takes effect only if set before show(). The first show also fills the grid from the
// entries' current texts, so a translation applied earlier appears there.
void TranslationRoom::MTrsBtnClick() {
    editor_->setWindowModality(Qt::ApplicationModal);
    editor_->show();
    editor_->raise();
    editor_->activateWindow();
}

// The editor does this without being shown: it asks for a target and copies just the program
// image, leaving out translation and trailer.
void TranslationRoom::MEngBtnClick() {
    editor_->TMakBtnClick(true);
}

void TranslationRoom::MTNmLblClick() {
    // The clickable label is attached whether or not there is a credit, so a click can arrive when
    // there is nobody to write to.
    if (translatorAddress_.isEmpty() || doors_.MTNmLbl->text().isEmpty())
        return;
    OpenUrl(MailtoUrl(translatorAddress_));
}

}  // namespace zendril
