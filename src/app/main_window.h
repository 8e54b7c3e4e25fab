// The main window: a header over three panels that share one area (start,
// split, merge), exactly one of them visible. The window owns the controls,
// the shared state, the first-activation work and the saved part sizes; the
// split and merge panels' behaviour lives in their own controllers.
#pragma once

#include <QStringList>
#include <QWidget>

#include "ui/links.h"
#include "app/window_state.h"
#include "forms/main_form.h"

class QMimeData;

namespace zendril {

class TZendril2MainForm : public QWidget {
    Q_OBJECT

  public:
    explicit TZendril2MainForm(QWidget* parent = nullptr);
    ~TZendril2MainForm() override;

    MainForm& Form() { return form_; }
    MainWindowState& State() { return state_; }
    bool OperationRunning() const;

    // The arguments after the program name; by default the application's.
    void SetCommandLine(const QStringList& arguments);
    const LinkSettings& Links() const { return links_; }

    // Mode switches: they only show and hide.
    void SpltBtnClick();
    void MergBtnClick();
    void BackBtnClick();

    // Part files open the merge of their set, anything else a split.
    void OpenFileByType(const QString& path);
    // A drop of file names: the first local file, if it exists, is opened by
    // type. Ignored while a split or merge runs.
    void DropFileTargetDrop(const QMimeData* data);

    // The first activation's work; later calls return at once.
    void FormActivate();
    // Saves the part sizes (run when the window closes).
    void FormClose();

    void MainPanelResize();
    void MNmeLblClick();
    void SiteLblClick();
    void MHlpBtnClick();
    void MDwdBtnClick();

  signals:
    // The window is closing; a running split or merge must stop. Emitted
    // before the settings are saved.
    void closing();

  protected:
    void changeEvent(QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

  private:
    void FormCreate();
    void Loaded();
    void ReadSettings();
    void SaveSettings();
    bool RunCommandLineVerb(const QString& verb);
    bool AcceptsDrag(const QMimeData* data) const;

    MainForm form_;
    MainWindowState state_;
    LinkSettings links_;
    QStringList arguments_;
    bool activated_ = false;  // the activation mark
    bool closed_ = false;
};

}  // namespace zendril
