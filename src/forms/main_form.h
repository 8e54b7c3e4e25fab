// The main window's whole design: the header over the three panels. Each
// part has its own builder and struct; a room receives only its own part.
#pragma once

#include "forms/controls.h"
#include "forms/header_form.h"
#include "forms/merge_form.h"
#include "forms/split_form.h"
#include "forms/start_form.h"

class QWidget;

namespace zendril {

struct MainForm : HeaderForm, SplitForm, StartForm, MergeForm {};

// Creates every control as a child of window at the designed client size
// (kFormWidth x kFormHeight), in the designed order: header, split panel,
// start panel, merge panel, mode buttons. Each control's objectName is its
// member name.
void BuildMainForm(QWidget* window, MainForm& form);

}  // namespace zendril
