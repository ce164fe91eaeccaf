#pragma once
// The keyboard at the counter: one Tab stop per date, Tab out of notes.

#include <QDateEdit>

class QPlainTextEdit;

// A date field that is one Tab stop: Tab and Shift+Tab leave it from any part
// of the date, and from the blank field of a date not yet chosen; the parts are
// walked with the arrow keys.
class DateField : public QDateEdit
{
public:
    using QDateEdit::QDateEdit;

protected:
    bool event(QEvent *event) override;
};

// Tab and Shift+Tab leave the note for the next or previous control;
// Ctrl+Tab writes a tab into it.
void tabLeavesNote(QPlainTextEdit *note);
