#pragma once
// The keyboard and the screen reader's view of a window: where Tab goes, and
// the names the controls are read by.
#include "widgets/Buttons.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractSpinBox>
#include <QAccessible>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>

namespace keyboard {

// Shows the window and gives it the keyboard.
inline bool activate(QWidget *window)
{
    window->show();
    window->activateWindow();
    return QTest::qWaitForWindowActive(window);
}

inline QString nameOf(const QWidget *w) // the object's name, or its class in its parent's name
{
    if (!w)
        return QStringLiteral("<nikde>");
    if (!w->objectName().isEmpty())
        return w->objectName();
    return QString::fromLatin1(w->metaObject()->className()) + QLatin1Char(' ') + nameOf(w->parentWidget());
}

// The controls the focus visits on each of `presses` presses of Tab (or
// Shift+Tab), starting from the one that has it.
inline QStringList tabWalk(int presses, bool back = false)
{
    QStringList visited;
    for (int i = 0; i < presses; ++i) {
        QWidget *from = QApplication::focusWidget();
        if (!from)
            break;
        QTest::keyClick(from, back ? Qt::Key_Backtab : Qt::Key_Tab, back ? Qt::ShiftModifier : Qt::NoModifier);
        visited << nameOf(QApplication::focusWidget());
    }
    return visited;
}

inline QLabel *labelOf(QWidget *window, const QWidget *control)
{
    for (QLabel *l : window->findChildren<QLabel *>())
        if (l->buddy() == control)
            return l;
    return nullptr;
}

// The name a screen reader reads. A drop-down list's interface names it by the
// chosen item on Linux and gives its label as a relation, so a list is named
// by its own name or its label.
inline QString accessibleName(QWidget *w)
{
    if (qobject_cast<QComboBox *>(w)) {
        if (!w->accessibleName().isEmpty())
            return w->accessibleName();
        const QLabel *label = labelOf(w->window(), w);
        return label ? captionText(label->text()) : QString();
    }
    QAccessibleInterface *i = QAccessible::queryAccessibleInterface(w);
    return i ? i->text(QAccessible::Name) : QString();
}

// Every shown control of the window whose accessible name is empty or differs
// from its caption or its label, and every value label whose name hides the
// value it shows; "object: read as 'name', shown as 'caption'".
inline QStringList accessibleNameFaults(QWidget *window)
{
    QStringList faults;
    for (QWidget *w : window->findChildren<QWidget *>()) {
        if (!w->isVisibleTo(window) || w->objectName().startsWith(QLatin1String("qt_")))
            continue;
        bool partOfAList = false; // headers and the corner: read as the list's parts
        for (QWidget *p = w->parentWidget(); p && p != window; p = p->parentWidget())
            partOfAList = partOfAList || qobject_cast<QAbstractItemView *>(p);
        if (partOfAList)
            continue;
        const bool control = qobject_cast<QAbstractButton *>(w) || qobject_cast<QComboBox *>(w)
                             || qobject_cast<QAbstractSpinBox *>(w) || qobject_cast<QPlainTextEdit *>(w)
                             || qobject_cast<QAbstractItemView *>(w)
                             || (qobject_cast<QLineEdit *>(w) && !qobject_cast<QAbstractSpinBox *>(w->parentWidget())
                                 && !qobject_cast<QComboBox *>(w->parentWidget()));
        QString shown;
        if (auto *label = qobject_cast<QLabel *>(w)) {
            // A label that shows text is read by it (a caption or a value).
            if (label->buddy() || label->text().isEmpty() || label->accessibleName().isEmpty())
                continue;
            shown = label->text();
        } else if (!control) {
            continue;
        } else if (auto *b = qobject_cast<QAbstractButton *>(w)) {
            shown = captionText(b->text());
        } else if (QLabel *label = labelOf(window, w)) {
            shown = captionText(label->text());
        }
        const QString name = accessibleName(w);
        if (name.isEmpty() || (!shown.isEmpty() && name.simplified() != shown.simplified()))
            faults << QStringLiteral("%1: read as '%2', shown as '%3'").arg(nameOf(w), name, shown);
    }
    return faults;
}

// The Alt letters that more than one shown button of the window claims (Alt
// would then only move between them).
inline QStringList clashingMnemonics(QWidget *window)
{
    QHash<QKeySequence, QStringList> owners;
    for (QPushButton *b : window->findChildren<QPushButton *>())
        if (b->isVisibleTo(window) && !QKeySequence::mnemonic(b->text()).isEmpty())
            owners[QKeySequence::mnemonic(b->text())] << b->objectName();
    QStringList clashes;
    for (auto it = owners.cbegin(); it != owners.cend(); ++it)
        if (it.value().size() > 1)
            clashes << it.key().toString() + QLatin1Char(' ') + it.value().join(QLatin1Char(','));
    return clashes;
}

} // namespace keyboard
