/*
 * Sets the application font, then, when the Fusion style can be created, installs it with its
 * standard palette recoloured in four roles, plus the resource stylesheet if that file opens.
 * Without Fusion only the font changes.
 */
#include "Style.h"

#include <QApplication>
#include <QFile>
#include <QFont>
#include <QStyle>
#include <QStyleFactory>

void applyHouseStyle(QApplication &app)
{
    QFont font(QStringLiteral("Tahoma"));
    font.setStyleHint(QFont::SansSerif);
    font.setPointSize(9);
    app.setFont(font);

    QStyle *style = QStyleFactory::create(QStringLiteral("Fusion"));
    if (!style)
        return;
    app.setStyle(style);
    QPalette p = style->standardPalette();
    p.setColor(QPalette::Window, QColor(236, 242, 248));
    p.setColor(QPalette::Button, QColor(222, 234, 246));
    p.setColor(QPalette::Highlight, QColor(16, 150, 220));
    p.setColor(QPalette::HighlightedText, Qt::white);
    app.setPalette(p);
    QFile qss(QStringLiteral(":/vexlot/house.qss"));
    if (qss.open(QIODevice::ReadOnly))
        app.setStyleSheet(QString::fromUtf8(qss.readAll()));
}
