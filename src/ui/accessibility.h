// What a screen reader is told of the program's controls where Qt's own
// answers fall short on this desktop.
#pragma once

class QLabel;
class QString;
class QWidget;

namespace zendril {

// Installs, once per application, the program's own accessible interfaces:
//   - a window made from a plain widget (the main window, the translation
//     editor) is a window to a screen reader, not a filler;
//   - an editable combo box is named by the label whose buddy it is, as other
//     boxes are (Qt names it by its text here), and a combo box given an
//     accessible name by that name;
//   - a label named by NameValueLabel says its caption and the value it shows;
//   - a list or grid (a combo box's drop-down list aside) says a cell has the
//     focus only while the list has it (NewListAccessible).
// Nothing here changes a widget: what a screen reader hears is answered by
// the interfaces alone.
// Call from the window thread after the application object exists.
void InstallAccessibility();

// Names control after the field it belongs to: a button by its caption and
// the field label's text ("Browse... Source File:"), any other control by the
// label's text alone. Both texts are taken as they are now.
void NameAfterField(QWidget* control, const QLabel* field);
// Names again every control under root (root included) named by
// NameAfterField, from the texts as they are now: after a translation.
void RenameAfterFields(QWidget* root);

// A label that shows a changing value ("00:01:02") is read as caption and
// value ("Elapsed Time 00:01:02"), whatever it shows at the moment.
void NameValueLabel(QLabel* label, const QString& caption);

}  // namespace zendril
