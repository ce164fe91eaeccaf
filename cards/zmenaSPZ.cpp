/*
 * Collects a fee payment for a holder's card: the fee kind, the payment type and whether the
 * original card came back. The fee list carries the audit::Fee value as item data, and the payment
 * list carries a one-letter code. Zaplatit passes both, with the checkbox, to cards::payFee. It
 * then keeps the booked document number and shows any notice from the booking. openFeeWindow
 * refuses a missing owner or card before any window opens; otherwise it runs the window modally
 * and returns the window's document number.
 */
#include "zmenaSPZ.h"

#include "data/AppContext.h"
#include "data/ErrorGuard.h"
#include "widgets/Buttons.h"
#include "widgets/HouseHeader.h"
#include "widgets/Placement.h"
#include "zmenaSPZFlow.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

TFzmenaSPZ::TFzmenaSPZ(AppContext &ctx, int ownerId, int cardNumber, QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint
                          | Qt::MSWindowsFixedSizeDialogHint)
    , m_ctx(ctx)
    , m_ownerId(ownerId)
    , m_cardNumber(cardNumber)
{
    setObjectName(QStringLiteral("TFzmenaSPZ"));
    setWindowTitle(QStringLiteral("poplatky"));

    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 16);
    Header = new HouseHeader(QStringLiteral("Vexlot - úhrada poplatku"), this);
    outer->addWidget(Header);

    auto *grid = new QGridLayout;
    grid->setContentsMargins(24, 12, 24, 0);
    grid->setVerticalSpacing(10);
    ComboBox1 = new QComboBox(this);
    ComboBox1->setObjectName(QStringLiteral("ComboBox1"));
    // The item data is the fee's int value, which Button1Click casts back to audit::Fee.
    ComboBox1->addItem(audit::feeName(audit::Fee::PlateChange), static_cast<int>(audit::Fee::PlateChange));
    ComboBox1->addItem(audit::feeName(audit::Fee::CardCopy), static_cast<int>(audit::Fee::CardCopy));
    ComboBox2 = new QComboBox(this);
    ComboBox2->setObjectName(QStringLiteral("ComboBox2"));
    // "H" and "K" are the codes handed to payFee as the payment type.
    ComboBox2->addItem(QStringLiteral("hotově"), QStringLiteral("H"));
    ComboBox2->addItem(QStringLiteral("platební kartou"), QStringLiteral("K"));
    auto *label1 = new QLabel(QStringLiteral("poplatek"), this);
    auto *label2 = new QLabel(QStringLiteral("typ platby"), this);
    label1->setBuddy(ComboBox1);
    label2->setBuddy(ComboBox2);
    ComboBox1->setAccessibleName(label1->text());
    ComboBox2->setAccessibleName(label2->text());
    CheckBox1 = new QCheckBox(QStringLiteral("původní karta vrácena"), this);
    CheckBox1->setObjectName(QStringLiteral("CheckBox1"));
    grid->addWidget(label1, 0, 0);
    grid->addWidget(ComboBox1, 0, 1);
    grid->addWidget(label2, 1, 0);
    grid->addWidget(ComboBox2, 1, 1);
    grid->addWidget(CheckBox1, 2, 1);
    grid->setColumnStretch(1, 1);
    outer->addLayout(grid);
    outer->addStretch(1);

    auto *buttons = new QHBoxLayout;
    buttons->setContentsMargins(24, 0, 24, 0);
    Button1 = namedButton(QStringLiteral("Zaplatit"), "Button1", this);
    Button2 = namedButton(QStringLiteral("Zpět"), "Button2", this);
    // Only the height is set here; the buttons are added to the row after the stretch below, so
    // they sit at the right.
    for (QPushButton *b : {Button1, Button2}) {
        b->setMinimumHeight(30);
    }
    buttons->addStretch(1);
    buttons->addWidget(Button1);
    buttons->addWidget(Button2);
    outer->addLayout(buttons);

    connect(Button1, &QPushButton::clicked, this, &TFzmenaSPZ::Button1Click);
    connect(Button2, &QPushButton::clicked, this, &TFzmenaSPZ::Button2Click);

    setFixedSize(440, 250);
    centerOnScreen(this);
}

void TFzmenaSPZ::Button1Click()
{
    guarded(m_ctx.ui, [this] {
        // All inputs are read at the moment of the click.
        const auto fee = static_cast<audit::Fee>(ComboBox1->currentData().toInt());
        const QString typ = ComboBox2->currentData().toString();
        // The window stays open while the receipt prints.
        const ledger::Booked booked = cards::payFee(m_ctx, m_ownerId, m_cardNumber, fee, typ, CheckBox1->isChecked());
        // The number is stored before any notice is shown, so the opener gets it whenever the
        // booking returned.
        m_number = booked.number;
        // The connection dropped while the fee was stored, and it was found stored.
        if (!booked.notice.isEmpty())
            m_ctx.ui.information(booked.notice);
        // accept comes last inside the guarded block. If payFee fails with an error, this line
        // does not run and the window stays open.
        accept();
    });
}

void TFzmenaSPZ::Button2Click()
{
    reject();
}

QString openFeeWindow(AppContext &ctx, int ownerId, int cardNumber, QWidget *parent)
{
    // With no card or no owner, the clerk gets the no-card message, no window opens and the result
    // is an empty string.
    if (cardNumber <= 0 || ownerId <= 0) {
        ctx.ui.error(cards::noCardText());
        return {};
    }
    TFzmenaSPZ window(ctx, ownerId, cardNumber, parent);
    window.exec();
    return window.documentNumber();
}
