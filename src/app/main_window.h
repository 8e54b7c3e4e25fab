// The main window: a header over three panels that share one area (start,
// split, merge), exactly one of them visible. The window owns the controls,
// the modes, drops, the first activation and the saved part sizes; each
// panel's behaviour lives in its room, wired in by WireRooms (rooms.h).
#pragma once

#include <QStringList>
#include <QWidget>

#include "app/rooms.h"
#include "forms/main_form.h"
#include "ui/links.h"
#include "ui/operation_flag.h"
#include "ui/panel_doors.h"

class QMimeData;

namespace zendril {

class TZendril2MainForm : public QWidget, private ModeSwitch {
    Q_OBJECT

  public:
    explicit TZendril2MainForm(QWidget* parent = nullptr);
    ~TZendril2MainForm() override;

    MainForm& Form() { return form_; }
    // What a panel receives of the window.
    PanelDoors Doors() { return {this, operation_, *this}; }
    bool OperationRunning() const;

    // The arguments after the program name; by default the application's.
    void SetCommandLine(const QStringList& arguments);
    const QStringList& CommandLine() const { return arguments_; }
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
    // The rooms' start-up steps; main() runs them before the first show.
    void RunStartUpSteps() { rooms_.RunStartUp(); }
    // Saves the part sizes (run when the window closes).
    void FormClose();

  signals:
    // The window is closing; a running split or merge must stop. Emitted
    // before the settings are saved.
    void closing();

  protected:
    void changeEvent(QEvent* event) override;
    void showEvent(QShowEvent* event) override;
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
    // Gives the focus to the first control of the panel a mode switch shows.
    void FocusPanel(QWidget* panel);
    // ModeSwitch: the Back button.
    bool ModeSwitchEnabled() const override;
    void SetModeSwitchEnabled(bool enabled) override;

    MainForm form_;
    OperationFlag operation_;
    LinkSettings links_;
    RoomRegistry rooms_;
    QStringList arguments_;
    bool activated_ = false;    // the activation mark
    bool verbPending_ = false;  // a command-line verb has not finished yet
    bool closed_ = false;
};

}  // namespace zendril
