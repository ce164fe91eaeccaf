/*
 * Creates named push buttons that never become auto default, and strips mnemonic ampersands from
 * captions.
 */
#include "Buttons.h"

#include <QPushButton>

QPushButton *namedButton(const QString &caption, const char *name, QWidget *parent)
{
    auto *b = new QPushButton(caption, parent);
    b->setObjectName(QString::fromLatin1(name));
    b->setAutoDefault(false);
    return b;
}

QString captionText(const QString &caption)
{
    QString text;
    text.reserve(caption.size());
    for (qsizetype i = 0; i < caption.size(); ++i) {
        // "&Save && Exit" gives "Save & Exit", and a final lone "&" is kept.
        if (caption[i] == QLatin1Char('&') && i + 1 < caption.size())
            ++i;
        text += caption[i];
    }
    return text;
}
