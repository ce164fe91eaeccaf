/*
 * Makes date fields and notes single Tab stops. DateField takes plain Tab and Shift+Tab before
 * QDateEdit sees them and moves focus itself. tabLeavesNote turns on focus-moving Tab in a note
 * and adds a filter that writes Ctrl+Tab as a tab character.
 */
#include "Keys.h"

#include <QKeyEvent>
#include <QPlainTextEdit>

namespace {

bool isTab(const QKeyEvent *k)
{
    return k->key() == Qt::Key_Tab || k->key() == Qt::Key_Backtab;
}

class NoteTabs : public QObject
{
public:
    using QObject::QObject;
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::KeyPress) {
            auto *k = static_cast<QKeyEvent *>(event);
            if (k->key() == Qt::Key_Tab && (k->modifiers() & Qt::ControlModifier)) {
                if (auto *note = qobject_cast<QPlainTextEdit *>(watched); note && !note->isReadOnly())
                    note->insertPlainText(QStringLiteral("\t"));
                // Ctrl+Tab is consumed even in a read-only note, so it never reaches the note.
                return true;
            }
        }
        return QObject::eventFilter(watched, event);
    }
};

} // namespace

bool DateField::event(QEvent *event)
{
    if (event->type() == QEvent::KeyPress) {
        auto *k = static_cast<QKeyEvent *>(event);
        if (isTab(k) && !(k->modifiers() & (Qt::ControlModifier | Qt::AltModifier))) {
            const bool forward = k->key() == Qt::Key_Tab && !(k->modifiers() & Qt::ShiftModifier);
            // Calling QWidget's version by name skips QDateEdit's own override, so focus leaves
            // the field.
            QWidget::focusNextPrevChild(forward);
            return true;
        }
    }
    return QDateEdit::event(event);
}

void tabLeavesNote(QPlainTextEdit *note)
{
    note->setTabChangesFocus(true);
    note->installEventFilter(new NoteTabs(note));
}
