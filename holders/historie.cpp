/*
 * A read-only note window: the house header on top, a plain-text box that always shows its scroll
 * bar, and a "Zpět" button that accepts the dialog. The caller sets the header title and the note
 * before running it, and the note is split into one display line per carriage return.
 */
#include "historie.h"

#include "widgets/HouseHeader.h"

#include <QHBoxLayout>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

// The order matters: CR LF pairs become one line feed before lone carriage returns are turned into
// line feeds, so "a\r\nb" gives "a\nb", not "a\n\nb".
QString noteForDisplay(const QString &note)
{
    QString t = note;
    t.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    t.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return t;
}

TFhistorie::TFhistorie(QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("TFhistorie"));
    setWindowTitle(QStringLiteral("Historie karty, poznámky"));
    resize(620, 460);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 8);
    m_header = new HouseHeader(QStringLiteral("Vexlot - "), this);
    layout->addWidget(m_header);
    Memo1 = new QPlainTextEdit(this);
    Memo1->setObjectName(QStringLiteral("Memo1"));
    Memo1->setReadOnly(true);
    Memo1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    Memo1->setAccessibleName(QStringLiteral("poznámky"));
    layout->addWidget(Memo1, 1);
    auto *bar = new QHBoxLayout;
    bar->setContentsMargins(8, 0, 8, 0);
    bar->addStretch(1);
    Button3 = new QPushButton(QStringLiteral("Zpět"), this);
    Button3->setObjectName(QStringLiteral("Button3"));
    bar->addWidget(Button3);
    layout->addLayout(bar);
    connect(Button3, &QPushButton::clicked, this, &TFhistorie::Button3Click);
}

void TFhistorie::setTitle(const QString &title)
{
    m_header->setTitle(title);
}

QString TFhistorie::title() const
{
    return m_header->title();
}

void TFhistorie::setNote(const QString &note)
{
    Memo1->setPlainText(noteForDisplay(note));
}

void TFhistorie::Button3Click()
{
    accept();
}
