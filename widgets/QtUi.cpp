/*
 * Shows the Ui messages as QMessageBox dialogs titled Vexlot. Each one sits over the active modal
 * window when there is one, else over the stored parent.
 */
#include "QtUi.h"

#include <QApplication>
#include <QMessageBox>

namespace {
QWidget *owner(QWidget *parent)
{
    if (QWidget *active = QApplication::activeModalWidget())
        return active;
    return parent;
}
} // namespace

void QtUi::error(const QString &text)
{
    QMessageBox::critical(owner(m_parent), QStringLiteral("Vexlot"), text, QMessageBox::Ok);
}

bool QtUi::warning(const QString &text, bool okCancel)
{
    const auto buttons = okCancel ? QMessageBox::Ok | QMessageBox::Cancel : QMessageBox::Ok;
    return QMessageBox::warning(owner(m_parent), QStringLiteral("Vexlot"), text, buttons) == QMessageBox::Ok;
}

bool QtUi::question(const QString &text)
{
    // No is the default button, so Enter alone answers no and the call returns false.
    return QMessageBox::question(owner(m_parent), QStringLiteral("Vexlot"), text, QMessageBox::Yes | QMessageBox::No,
                                 QMessageBox::No)
           == QMessageBox::Yes;
}

void QtUi::information(const QString &text)
{
    QMessageBox::information(owner(m_parent), QStringLiteral("Vexlot"), text, QMessageBox::Ok);
}
