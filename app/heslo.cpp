/*
 * A frameless login dialog that checks a name and password and reports the clerk through the
 * shared AppContext. Each show runs FormShow, which puts the remembered name in Edit1, clears the
 * password and focuses the name. Button1Click asks findClerk; a mismatch shows the error and keeps
 * the dialog open. A match sets ctx.cisloPC and m_tag, records the login, warns about an unusable
 * abbreviation and accepts. Button2Click clears cisloPC and rejects. Every closing passes through
 * the overridden done, which first saves the typed name.
 */
#include "heslo.h"

#include "Login.h"
#include "data/AppContext.h"
#include "data/ErrorGuard.h"
#include "data/Session.h"
#include "widgets/Buttons.h"
#include "widgets/HouseHeader.h"
#include "widgets/Placement.h"

#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLinearGradient>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

TFheslo::TFheslo(AppContext &ctx, QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint)
    , m_ctx(ctx)
{
    setObjectName(QStringLiteral("TFheslo"));
    setFixedSize(500, 300);
    setAccessibleName(QStringLiteral("přihlášení"));

    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(30, 20, 30, 24);
    outer->addStretch(1);
    auto *grid = new QGridLayout;
    auto *label1 = new QLabel(QStringLiteral("jméno"), this);
    auto *label2 = new QLabel(QStringLiteral("heslo"), this);
    Edit1 = new QLineEdit(this);
    Edit1->setObjectName(QStringLiteral("Edit1"));
    Edit1->setAccessibleName(QStringLiteral("jméno"));
    Edit2 = new QLineEdit(this);
    Edit2->setObjectName(QStringLiteral("Edit2"));
    Edit2->setAccessibleName(QStringLiteral("heslo"));
    Edit2->setEchoMode(QLineEdit::Password);
    Edit2->setStyleSheet(QStringLiteral("lineedit-password-character: 42;")); // shown as "*"
    label1->setBuddy(Edit1);
    label2->setBuddy(Edit2);
    Edit1->setFixedWidth(180);
    Edit2->setFixedWidth(180);
    grid->addWidget(label1, 0, 0);
    grid->addWidget(Edit1, 0, 1);
    grid->addWidget(label2, 1, 0);
    grid->addWidget(Edit2, 1, 1);
    Button1 = namedButton(QStringLiteral("přihlásit se"), "Button1", this);
    Button2 = namedButton(QStringLiteral("zpět"), "Button2", this);
    for (QPushButton *b : {Button1, Button2}) {
        b->setDefault(false);
    }
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(Button1);
    buttons->addWidget(Button2);
    grid->addLayout(buttons, 2, 1);
    grid->setColumnStretch(2, 1);
    outer->addLayout(grid);

    // White labels stay readable on the dark gradient drawn in paintEvent; the line edits keep
    // their own palette.
    for (QLabel *l : {label1, label2}) {
        QPalette p = l->palette();
        p.setColor(QPalette::WindowText, Qt::white);
        l->setPalette(p);
    }

    connect(Button1, &QPushButton::clicked, this, &TFheslo::Button1Click);
    connect(Button2, &QPushButton::clicked, this, &TFheslo::Button2Click);

    // The fixed 500 x 300 size is already set, so centring here places the final frame.
    centerOnScreen(this);
}

void TFheslo::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    FormShow();
}

void TFheslo::paintEvent(QPaintEvent *)
{
    // The background picture: the house colours with the logo.
    QPainter p(this);
    // The gradient runs from the top edge to the bottom edge of the dialog.
    QLinearGradient g(0, 0, 0, height());
    g.setColorAt(0, QColor(16, 189, 255));
    g.setColorAt(1, QColor(0, 60, 120));
    p.fillRect(rect(), g);
    p.drawPixmap(width() - 140, 24, vexlotLogo(110));
    QFont f = font();
    f.setBold(true);
    // The title uses twice the base size, for example 18 pt from a 9 pt font. Halving below
    // returns to 9 pt for the subtitle.
    f.setPointSizeF(f.pointSizeF() * 2);
    p.setFont(f);
    p.setPen(Qt::white);
    p.drawText(QRect(30, 24, 300, 60), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("Vexlot"));
    f.setBold(false);
    f.setPointSizeF(f.pointSizeF() / 2);
    p.setFont(f);
    p.drawText(QRect(30, 74, 300, 30), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("parkovací karty Merov"));
}

void TFheslo::FormShow()
{
    // This is the name FormClose saved when the dialog last closed.
    Edit1->setText(readLoginName(m_ctx.settings));
    Edit2->clear();
    Edit1->setFocus();
}

void TFheslo::Button1Click()
{
    guarded(m_ctx.ui, [this] {
        const auto clerk = findClerk(m_ctx.db, Edit1->text(), Edit2->text());
        // An unknown name and a wrong password get the same message. The fields keep their text
        // for another try.
        if (!clerk) {
            m_ctx.ui.error(QString::fromUtf8(WrongPasswordText));
            return;
        }
        m_ctx.cisloPC = clerk->zkratka;
        // m_tag holds the SUPERVISOR value that tag() later returns to the main window.
        m_tag = clerk->supervisor;
        // If recording or the warning throws, guarded reports it and done is never reached, so the
        // dialog stays open with cisloPC already set.
        recordLogin(m_ctx.db, m_ctx.cisloPC);
        // The clerk learns now, not at the first editor, that the abbreviation cannot work.
        if (const QString warning = abbreviationWarning(m_ctx.cisloPC); !warning.isEmpty())
            m_ctx.ui.warning(warning);
        done(QDialog::Accepted);
    });
}

void TFheslo::Button2Click()
{
    // The empty cisloPC is what makes the main window close after this dialog.
    m_ctx.cisloPC.clear();
    done(QDialog::Rejected);
}

void TFheslo::FormClose()
{
    // The name is remembered for the next login, whatever the outcome.
    guarded(m_ctx.ui, [this] { writeLoginName(m_ctx.settings, Edit1->text()); });
}

void TFheslo::done(int result)
{
    // Both buttons and a reject from Escape reach this override, so the name is saved before the
    // dialog closes each time.
    FormClose();
    QDialog::done(result);
}
