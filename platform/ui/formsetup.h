#pragma once
// Small steps every dialog repeats while it is built and first shown.
#include <QHBoxLayout>
#include <QShowEvent>
#include <QWidget>
#include <initializer_list>
#include <utility>

#include "screencenter.h"

class QAction;
class QLabel;

namespace kv {

// A child widget with its object name, as the forms' designers name them.
template <class W>
W* NewNamed(QWidget* parent, const char* name) {
  W* w = new W(parent);
  w->setObjectName(name);
  return w;
}

// A label for a text of the language file: shown as plain text, never as
// markup.
QLabel* NewTextLabel(QWidget* parent, const char* name);

// A hint from the language file or a text table as the control's or the
// action's tool tip: plain text, never markup (a tool tip guesses markup by
// the text's look, and would draw tags or load the pictures they name).
void SetHint(QWidget* control, const QString& text);
void SetHint(QAction* action, const QString& text);

// A row of buttons pushed to the right edge, in the order given.
QHBoxLayout* ButtonRow(std::initializer_list<QWidget*> buttons);

// For a form's showEvent: on a show the program asks for (not one the window
// system sends), runs the form's own setup, then fits and centres the form.
template <class Setup>
void PrepareShow(QWidget* form, QShowEvent* event, Setup&& setup) {
  if (event->spontaneous()) return;
  std::forward<Setup>(setup)();
  form->adjustSize();
  CenterOnScreen(form);
}

}  // namespace kv
