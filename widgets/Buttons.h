#pragma once
// The push buttons of the office's windows.

#include <QString>

class QPushButton;
class QWidget;

// A button with its caption and its object name (the name tests and UI
// automation find it by). It is no automatic default: Enter in a field of the
// window does not press it.
QPushButton *namedButton(const QString &caption, const char *name, QWidget *parent);
