#include "forms/main_form.h"

#include <QLabel>
#include <QPushButton>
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
    // The mode buttons are made last, yet Tab meets them as they stand on
    // screen: after the header's links and before whichever panel shows.
    form::ChainTabOrder({form.MNmeLbl, form.SiteLbl, form.SpltBtn, form.MergBtn, form.BackBtn});
}

}  // namespace zendril
