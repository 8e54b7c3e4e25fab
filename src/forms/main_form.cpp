#include "forms/main_form.h"

#include <QWidget>

#include "core/text/trace.h"
#include "core/text/trace_ids.h"

namespace zendril {

void BuildMainForm(QWidget* window, MainForm& form) {
    TracePoint(trace::BuildForm);
    window->resize(kFormWidth, kFormHeight);
    BuildHeaderForm(window, form);
    BuildSplitForm(window, form);
    BuildStartForm(window, form);
    BuildMergeForm(window, form);
    BuildModeButtons(window, form);
}

}  // namespace zendril
