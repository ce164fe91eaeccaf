#pragma once
// Fields that stop the clerk's typing and pasting at a column's width, so that
// the server never gets a text longer than it stores.

class QLineEdit;
class QPlainTextEdit;

// At most maxChars characters (0: no limit); a smaller limit that the field
// already has stays. What is typed or pasted beyond it is left out.
void limitLength(QLineEdit *edit, int maxChars);
// The same for a multi-line field: of a paste that goes beyond the limit, the
// part that fits stays. Calling it again sets the new limit.
void limitLength(QPlainTextEdit *edit, int maxChars);
