/*
 * Shows a small menu for reprinting a card's contract or parking card. The opener stores the
 * card's ID in cardId before the menu runs. Either print button starts the print helper for that
 * card under the error guard and then closes the menu; Zpět only rejects. openPrintMenu runs the
 * menu modally and then processes pending events.
 */
#include "tisky.h"

#include "data/AppContext.h"
#include "data/ErrorGuard.h"
#include "widgets/Buttons.h"
#include "widgets/HouseHeader.h"
#include "widgets/Placement.h"

#include <QCoreApplication>
#include <QPushButton>
#include <QVBoxLayout>

TFtisky::TFtisky(AppContext &ctx, QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint)
    , m_ctx(ctx)
{
    setObjectName(QStringLiteral("TFtisky"));
    setWindowTitle(QStringLiteral("tisk"));

    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 16);
    Header = new HouseHeader(QStringLiteral("Vexlot - tosk formulářů, dokladů"), this);
    outer->addWidget(Header);

    auto *buttons = new QVBoxLayout;
    buttons->setContentsMargins(40, 12, 40, 0);
    buttons->setSpacing(8);
    Button1 = namedButton(QStringLiteral("Smlouva"), "Button1", this);
    Button2 = namedButton(QStringLiteral("Parkovací karta"), "Button2", this);
    Button5 = namedButton(QStringLiteral("Zpět"), "Button5", this);
    for (QPushButton *b : {Button1, Button2, Button5}) {
        b->setMinimumHeight(32);
        buttons->addWidget(b);
    }
    outer->addLayout(buttons);

    connect(Button1, &QPushButton::clicked, this, &TFtisky::Button1Click);
    connect(Button2, &QPushButton::clicked, this, &TFtisky::Button2Click);
    connect(Button5, &QPushButton::clicked, this, &TFtisky::Button5Click);

    setFixedSize(380, 220);
    centerOnScreen(this);
}

void TFtisky::print(cards::Printout printout)
{
    // The start runs under the error guard. accept follows outside the guard, so the menu closes
    // whether or not the start failed.
    guarded(m_ctx.ui, [&] {
        cards::startPrintout(m_ctx.launcher, printout, cardId, m_ctx.cisloPC);
        QCoreApplication::processEvents();
    });
    // One visit starts one printout; the helper runs on its own.
    accept();
}

void TFtisky::Button1Click()
{
    print(cards::Printout::Contract);
}

void TFtisky::Button2Click()
{
    print(cards::Printout::ParkingCard);
}

void TFtisky::Button5Click()
{
    reject();
}

void openPrintMenu(AppContext &ctx, int cardId, QWidget *parent)
{
    TFtisky menu(ctx, parent);
    // cardId is read only when a button is pressed, so setting it after construction and before
    // exec is enough. With no card selected it is 0, and that is passed on as it stands.
    menu.cardId = cardId;
    menu.exec();
    QCoreApplication::processEvents();
}
