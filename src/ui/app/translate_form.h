#pragma once

class QWidget;

namespace vantor {

// Replaces a window's designed texts by those of lang.ini, in the section named
// after the window's object name:
//   FormCaption             the window title
//   <name>                  caption of a button, check box, radio button, label,
//                           action, group box, menu, or the whole text of a memo
//   <name>_Hint             tooltip of a button, check box, radio button or action
//   <name>_<n>              item n of a radio group (a group box whose property
//                           "radioGroup" is true: its radio buttons in order) and
//                           column n of a tree, table or list view (item widgets
//                           or any view over a model that takes header data)
//   <name>                  the caption of a dock panel
// Label and memo values turn backslash-r/backslash-n into line breaks. A missing
// key leaves the designed text.
void TranslateForm(QWidget *window);

} // namespace vantor
