// The translation editor window: one grid row per translatable text, the
// three header boxes, and the two ways to deliver a translation: a text file
// (Save, read back by Load) or a copy of the program with the translation
// built in (Make).
#pragma once

#include <QString>
#include <QStringList>
#include <QUrl>
#include <QWidget>
#include <vector>

#include "forms/translation_form.h"
#include "translation/walk.h"

namespace zendril {

class TZendril2TranslationForm : public QWidget {
    Q_OBJECT

  public:
    // programPath is the file Make copies (the running program). sendText is
    // TSndLbl's invitation, authorMail where a click on it writes to.
    TZendril2TranslationForm(QWidget* owner, const QString& programPath, const QString& sendText,
                             const QString& authorMail);

    TranslationForm& Form() { return form_; }
    // The walk's entries; set once, before the window is first shown.
    void SetEntries(const std::vector<TranslationEntry>* entries) { entries_ = entries; }
    // The optional rows after them: the program's own texts.
    void SetOwnEntries(const std::vector<TranslationEntry>* entries) { ownEntries_ = entries; }
    void SetProgramPath(const QString& path) { programPath_ = path; }

    // Fills the grid the first time; later shows keep the rows and edits.
    void FormShow();
    void FormResize();

    // Header lines, then grid rows 0 to K.
    QStringList TranslationLines() const;
    QByteArray WriteTranslationText() const;

    void TSavBtnClick();
    void TLodBtnClick();
    // english: MEngBtn's copy, the bare program without any translation.
    void TMakBtnClick(bool english = false);
    void TSndLblClick();

  protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

  private:
    // K + 1: the credit row and one row per entry, which every translation
    // text has.
    int RequiredRows() const;
    // Those and one row per own text.
    int RowCount() const;
    // Shows dialog until a name is chosen that is new or may be replaced;
    // empty when cancelled.
    QString AskTarget(const FileDialogRequest& dialog, const QString& extension,
                      bool refuseProgram);
    void ReportFailure(const std::string& message);
    // The file dialogs' owner: the editor, or the main window when the
    // editor is not shown.
    QWidget* DialogParent();

    TranslationForm form_;
    const std::vector<TranslationEntry>* entries_ = nullptr;
    const std::vector<TranslationEntry>* ownEntries_ = nullptr;
    QString programPath_;
    QString authorMail_;
};

}  // namespace zendril

namespace zendril {

// "mailto:" and the address, percent-encoded: whatever a translation or a
// setting holds, it stays one address (no added headers or recipients).
QUrl MailtoUrl(const QString& address);

}  // namespace zendril
