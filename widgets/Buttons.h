#pragma once
// The push buttons of the office's windows.

#include <QString>

class QPushButton;
class QWidget;

// A button with its caption and its object name (the name tests and UI
// automation find it by). It is no automatic default: Enter in a field of the
// window does not press it.
// An & before a letter of the caption underlines it and makes Alt + that letter
// press the button; the caption the clerk reads is otherwise unchanged.
QPushButton *namedButton(const QString &caption, const char *name, QWidget *parent);

// The caption as the clerk reads it: the & that marks the underlined letter
// dropped, a doubled && kept as one &.
QString captionText(const QString &caption);
