#include "translation/translation_editor.h"

#include <QCheckBox>
#include <QFile>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSaveFile>
#include <QScreen>
#include <QStyledItemDelegate>
#include <QTableWidget>

#include <cerrno>
#include <cstring>
#include <functional>

#include "core/format/part_name.h"
#include "core/fs/file.h"
#include "core/text/messages.h"
#include "core/text/own_texts.h"
#include "core/text/translation_text.h"
#include "ui/accessibility.h"
#include "ui/clickable_label.h"
#include "ui/control_rules.h"
#include "ui/dialogs.h"
#include "ui/links.h"

namespace zendril {
namespace {

constexpr char kCredit[] = "Translated by Your Name";

std::string S(const QString& text) {
    return text.toStdString();
}

std::string WithReason(const std::string& message, const QString& reason) {
    return reason.isEmpty() ? message : message + "\r" + S(reason);
}

// The new file gets execute permission wherever it may be read, as a
// program copied by hand would.
void MakeExecutable(const QString& path) {
    QFile::Permissions permissions = QFile::permissions(path);
    if (permissions & QFile::ReadOwner)
        permissions |= QFile::ExeOwner | QFile::ExeUser;
    if (permissions & QFile::ReadGroup)
        permissions |= QFile::ExeGroup;
    if (permissions & QFile::ReadOther)
        permissions |= QFile::ExeOther;
    QFile::setPermissions(path, permissions);
}

// The grid's cell editor: Tab and Shift+Tab keep what was typed and leave
// the grid instead of opening the next cell.
class CellDelegate : public QStyledItemDelegate {
  public:
    CellDelegate(std::function<void(bool)> leave, QObject* parent)
        : QStyledItemDelegate(parent), leave_(std::move(leave)) {}

  protected:
    bool eventFilter(QObject* object, QEvent* event) override {
        auto* editor = qobject_cast<QWidget*>(object);
        if (editor && event->type() == QEvent::KeyPress) {
            const auto* key = static_cast<QKeyEvent*>(event);
            if (key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab) {
                const bool next =
                    key->key() == Qt::Key_Tab && !(key->modifiers() & Qt::ShiftModifier);
                emit commitData(editor);
                emit closeEditor(editor, QAbstractItemDelegate::NoHint);
                leave_(next);
                return true;
            }
        }
        return QStyledItemDelegate::eventFilter(object, event);
    }

  private:
    std::function<void(bool)> leave_;
};

}  // namespace

QUrl MailtoUrl(const QString& address) {
    return QUrl(
        QStringLiteral("mailto:") + QString::fromLatin1(QUrl::toPercentEncoding(address, "@")),
        QUrl::StrictMode);
}

TZendril2TranslationForm::TZendril2TranslationForm(QWidget* owner, const QString& programPath,
                                                   const QString& sendText,
                                                   const QString& authorMail)
    : QWidget(owner, Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                         Qt::WindowMaximizeButtonHint | Qt::WindowCloseButtonHint),
      programPath_(programPath),
      authorMail_(authorMail) {
    setObjectName(QStringLiteral("Zendril2TranslationForm"));
    setWindowTitle(QStringLiteral("Make a Translation"));
    BuildTranslationForm(this, form_, sendText);
    ApplyControlRules(this);
    setMinimumSize(400, 300);
    if (QScreen* screen = this->screen()) {
        QRect frame = frameGeometry();
        frame.moveCenter(screen->availableGeometry().center());
        move(frame.topLeft());
    }
    // Tab leaves the grid like any other control, so the keyboard reaches
    // Load, Save and Make after it; the arrows and Enter move between cells.
    form_.TStrGrd->setTabKeyNavigation(false);
    form_.TStrGrd->setItemDelegate(
        new CellDelegate([this](bool next) { focusNextPrevChild(next); }, form_.TStrGrd));
    connect(form_.TSavBtn, &QPushButton::clicked, this, [this] { TSavBtnClick(); });
    connect(form_.TLodBtn, &QPushButton::clicked, this, [this] { TLodBtnClick(); });
    connect(form_.TMakBtn, &QPushButton::clicked, this, [this] { TMakBtnClick(); });
    // The invitation is a link: Tab reaches it, Enter and Space open it.
    connect(new ClickableLabel(form_.TSndLbl), &ClickableLabel::clicked, this,
            &TZendril2TranslationForm::TSndLblClick);
    NameAfterField(form_.TStrGrd, form_.TInfLbl);
}

int TZendril2TranslationForm::RequiredRows() const {
    return 1 + (entries_ ? static_cast<int>(entries_->size()) : 0);
}

int TZendril2TranslationForm::RowCount() const {
    return RequiredRows() + (ownEntries_ ? static_cast<int>(ownEntries_->size()) : 0);
}

void TZendril2TranslationForm::FormShow() {
    QTableWidget* grid = form_.TStrGrd;
    if (grid->rowCount() > 0)
        return;
    QStringList texts{QLatin1String(kCredit)};
    if (entries_)
        for (const TranslationEntry& entry : *entries_) texts << entry.get();
    if (ownEntries_)
        for (const TranslationEntry& entry : *ownEntries_) texts << entry.get();
    // The last row stays empty and is never written; it takes no typing, so
    // nothing typed there can be lost.
    grid->setRowCount(static_cast<int>(texts.size()) + 1);
    for (int row = 0; row < texts.size(); ++row)
        grid->setItem(row, 0, new QTableWidgetItem(texts[row]));
    auto* last = new QTableWidgetItem;
    last->setFlags(Qt::ItemIsEnabled);
    grid->setItem(static_cast<int>(texts.size()), 0, last);
    FormResize();
}

void TZendril2TranslationForm::FormResize() {
    form_.TStrGrd->setColumnWidth(0, std::max(0, form_.TStrGrd->width() - 30));
}

void TZendril2TranslationForm::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    FormShow();
}

void TZendril2TranslationForm::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    FormResize();
}

void TZendril2TranslationForm::keyPressEvent(QKeyEvent* event) {
    // Reaches the window only when the control with focus has no use for the
    // key (an open cell takes Escape back to its text).
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        close();
        return;
    }
    // Ctrl+Tab leaves a control that keeps Tab for itself, as everywhere.
    if ((event->key() == Qt::Key_Tab || event->key() == Qt::Key_Backtab) &&
        (event->modifiers() & Qt::ControlModifier)) {
        focusNextPrevChild(event->key() == Qt::Key_Tab &&
                           !(event->modifiers() & Qt::ShiftModifier));
        return;
    }
    QWidget::keyPressEvent(event);
}

QStringList TZendril2TranslationForm::TranslationLines() const {
    QStringList lines{form_.TLngTxt->text(), form_.TEmlTxt->text(),
                      QLatin1String(TruthText(form_.TRTLChk->isChecked()))};
    for (int row = 0; row < RowCount(); ++row) {
        const QTableWidgetItem* item = form_.TStrGrd->item(row, 0);
        lines << (item ? item->text() : QString());
    }
    return lines;
}

QByteArray TZendril2TranslationForm::WriteTranslationText() const {
    std::vector<std::string> lines;
    for (const QString& line : TranslationLines()) lines.push_back(S(line));
    const std::string bytes = EncodeTranslationText(lines);
    return QByteArray(bytes.data(), static_cast<qsizetype>(bytes.size()));
}

QWidget* TZendril2TranslationForm::DialogParent() {
    // MEngBtn's copy is made without the editor on screen.
    return isVisible() || !parentWidget() ? this : parentWidget()->window();
}

void TZendril2TranslationForm::ReportFailure(const std::string& message) {
    ShowMessageDialog(message, DialogType::Error, buttons::OK);
}

QString TZendril2TranslationForm::AskTarget(const FileDialogRequest& dialog,
                                            const QString& extension, bool refuseProgram) {
    for (;;) {
        QString name = FileDialogs::Run(DialogParent(), dialog);
        if (name.isEmpty())
            return {};
        if (!extension.isEmpty())
            name = QString::fromStdString(ReplaceExtension(S(name), S(extension)));
        if (refuseProgram && SameFile(S(name), S(programPath_))) {
            ReportFailure(OwnTextWithPath(own::TranslationTargetIsProgram, S(name)));
            continue;
        }
        if (!FileExists(S(name)))
            return name;
        const Answer answer = ShowMessageDialog(
            JoinedMessage(msg::AlreadyExistsQuoted, msg::ReplaceQuestion, S(name), 0),
            DialogType::Warning, buttons::YesNo);
        if (answer == result::Yes)
            return name;
    }
}

void TZendril2TranslationForm::TSavBtnClick() {
    const QString name = AskTarget(form_.TSavDlg, QStringLiteral(".txt"), true);
    if (name.isEmpty())
        return;
    // Written beside the target and renamed over it when complete, so a
    // failure leaves the old file (or none) under the name.
    QSaveFile file(name);
    if (!file.open(QIODevice::WriteOnly) || file.write(WriteTranslationText()) < 0 ||
        !file.commit())
        ReportFailure(
            WithReason(MessageWithPath(msg::CouldNotCreate, S(name)), file.errorString()));
}

void TZendril2TranslationForm::TLodBtnClick() {
    const QString name = FileDialogs::Run(DialogParent(), form_.TLodDlg);
    if (name.isEmpty())
        return;
    // A pipe, socket or device is never opened: opening a fifo would wait
    // for a writer and hold the window.
    FileKind kind = FileKind::Missing;
    FileResult<FileHandle> file = OpenRegularForReading(S(name), &kind);
    if (kind == FileKind::Other) {
        ReportFailure(OwnTextWithPath(own::TranslationNotRegular, S(name)));
        return;
    }
    const auto cannotOpen = [&](int error) {
        ReportFailure(WithReason(MessageWithPath(msg::CouldNotOpen, S(name)),
                                 QString::fromLocal8Bit(std::strerror(error))));
    };
    if (!file)
        return cannotOpen(file.Error());
    // A translation text is a few dozen kilobytes; reading stops well past
    // any real one, and what is cut off shows as missing lines.
    std::vector<uint8_t> bytes(kMaxTranslationTextBytes + 2);
    const FileResult<size_t> got = ReadFully(file->Get(), bytes.data(), bytes.size());
    if (!got)
        return cannotOpen(got.Error());
    const std::vector<std::string> lines = DecodeTranslationText(bytes.data(), *got);

    // Everything is checked before anything changes.
    const size_t needed = static_cast<size_t>(RequiredRows()) + kTranslationHeaderLines - 1;
    std::optional<bool> rightToLeft;
    if (lines.size() > 2) {
        rightToLeft = ParseTruthValue(lines[2]);
        if (!rightToLeft) {
            ReportFailure(FormatText(OwnText(own::TranslationBadFlag), {S(name)}, {3}));
            return;
        }
    }
    if (lines.size() < needed) {
        ReportFailure(FormatText(OwnText(own::TranslationTooShort), {S(name)},
                                 {static_cast<long long>(lines.size()) + 1}));
        return;
    }
    FormShow();
    form_.TLngTxt->setText(QString::fromStdString(lines[0]));
    form_.TEmlTxt->setText(QString::fromStdString(lines[1]));
    form_.TRTLChk->setChecked(*rightToLeft);
    for (int row = 0; row < RowCount(); ++row) {
        const size_t line = static_cast<size_t>(row) + 3;
        // An own text the file does not carry (a file from before it
        // existed) is English, as it would be in a program made from it.
        const QString text = QString::fromStdString(
            line < lines.size()
                ? lines[line]
                : OwnTextLine(BuiltInOwnTexts()[static_cast<size_t>(row - RequiredRows())]));
        if (QTableWidgetItem* item = form_.TStrGrd->item(row, 0))
            item->setText(text);
        else
            form_.TStrGrd->setItem(row, 0, new QTableWidgetItem(text));
    }
}

void TZendril2TranslationForm::TMakBtnClick(bool english) {
    const QString name = AskTarget(form_.TMakDlg, QString(), true);
    if (name.isEmpty())
        return;
    const auto cannotRead = [&](int error) {
        ReportFailure(WithReason(MessageWithPath(msg::CouldNotOpen, S(programPath_)),
                                 QString::fromLocal8Bit(std::strerror(error))));
    };
    FileResult<FileHandle> program = OpenForReading(S(programPath_));
    if (!program)
        return cannotRead(program.Error());
    // Only the bare image is copied: a copy never carries an older
    // translation.
    const ProgramTranslation current = ReadProgramTranslation(program->Get());
    if (current.error != 0)
        return cannotRead(current.error);
    const uint64_t imageLength = current.imageLength;
    if (!english && imageLength > 0xFFFFFFFFu) {
        ReportFailure(
            WithReason(MessageWithPath(msg::CouldNotCreate, S(name)),
                       QStringLiteral("The program file is too large for a translation.")));
        return;
    }

    QSaveFile file(name);
    if (!file.open(QIODevice::WriteOnly)) {
        ReportFailure(
            WithReason(MessageWithPath(msg::CouldNotCreate, S(name)), file.errorString()));
        return;
    }
    std::vector<char> buffer(1 << 20);
    for (uint64_t done = 0; done < imageLength;) {
        const size_t want =
            static_cast<size_t>(std::min<uint64_t>(buffer.size(), imageLength - done));
        const ssize_t got = pread(program->Get(), buffer.data(), want, static_cast<off_t>(done));
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0) {
            file.cancelWriting();
            return cannotRead(got < 0 ? errno : EIO);
        }
        if (file.write(buffer.data(), got) != got)
            break;
        done += static_cast<uint64_t>(got);
    }
    if (!english) {
        file.write(WriteTranslationText());
        uint8_t trailer[TranslationTrailer::kSize];
        TranslationTrailer{static_cast<uint32_t>(imageLength), TranslationTrailer::kSignature}
            .ToBytes(trailer);
        file.write(reinterpret_cast<const char*>(trailer), sizeof trailer);
    }
    if (!file.commit()) {
        ReportFailure(
            WithReason(MessageWithPath(msg::CouldNotCreate, S(name)), file.errorString()));
        return;
    }
    MakeExecutable(name);
}

void TZendril2TranslationForm::TSndLblClick() {
    OpenUrl(MailtoUrl(authorMail_));
}

}  // namespace zendril
