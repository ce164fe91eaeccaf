/*
 * The cancellation dialog. It shows the card's validity and paid amount from the editor's row,
 * loads what the proposal needs through cardToEnd, and recomputes the refund on every end-date
 * change: DateEdit1Change asks propose, setAmount writes the field, and CurrencyEdit1Change
 * enables Button1. The return checkbox recomputes through amountAfterReturnToggle. Button1 asks
 * for confirmation, books through bookCancellation with saveCard, sets cancelled and accepts.
 * openCancellation must set saveCard, the header and the end date before exec, because the first
 * real proposal comes only from setEndDate.
 */
#include "zruseni.h"

#include "core/KvoFx.h"
#include "data/AppContext.h"
#include "data/ErrorGuard.h"
#include "widgets/Buttons.h"
#include "widgets/HouseHeader.h"
#include "widgets/Keys.h"
#include "widgets/Placement.h"

#include <QCheckBox>
#include <QDateEdit>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// Builds one date field in dd.MM.yyyy; the read-only fields lose their spin arrows, and the
// editable one gets a calendar popup.
QDateEdit *dateField(QWidget *parent, const char *name, bool readOnly)
{
    auto *e = new DateField(parent);
    e->setObjectName(QLatin1String(name));
    e->setDisplayFormat(QStringLiteral("dd.MM.yyyy"));
    e->setMinimumDate(QDate(1899, 12, 30));
    e->setReadOnly(readOnly);
    if (readOnly) {
        e->setButtonSymbols(QAbstractSpinBox::NoButtons);
        e->setFocusPolicy(Qt::ClickFocus); // shown, not filled: no Tab stop
    } else {
        e->setCalendarPopup(true);
    }
    return e;
}

// Ties the caption to its field and gives the field the same text as its accessible name, so the
// field is announced by its caption.
QLabel *caption(const QString &text, QWidget *buddy, QWidget *parent)
{
    auto *l = new QLabel(text, parent);
    l->setBuddy(buddy);
    buddy->setAccessibleName(text);
    return l;
}

} // namespace

// m_row is held by reference: the window reads the editor's row, and bookCancellation later writes
// the cancelled card back into that same row.
TFzruseni::TFzruseni(AppContext &ctx, QSqlRecord &cardRow, QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint)
    , m_ctx(ctx)
    , m_row(cardRow)
{
    setObjectName(QStringLiteral("TFzruseni"));
    setWindowTitle(QStringLiteral("ukončení platnosti karty"));

    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 16);
    Label4 = new HouseHeader(QStringLiteral("Vexlot - "), this);
    Label4->setObjectName(QStringLiteral("Label4"));
    outer->addWidget(Label4);

    DBDateEdit1 = dateField(this, "DBDateEdit1", true);
    DBDateEdit2 = dateField(this, "DBDateEdit2", true);
    DBEdit19 = new QLineEdit(this);
    DBEdit19->setObjectName(QStringLiteral("DBEdit19"));
    DBEdit19->setReadOnly(true);
    DBEdit19->setFocusPolicy(Qt::ClickFocus);
    DBEdit19->setAlignment(Qt::AlignRight);
    DateEdit1 = dateField(this, "DateEdit1", false);
    Label3 = new QLabel(cards::initialLabel(), this);
    Label3->setObjectName(QStringLiteral("Label3"));
    CurrencyEdit1 = new QLineEdit(this);
    CurrencyEdit1->setObjectName(QStringLiteral("CurrencyEdit1"));
    CurrencyEdit1->setAlignment(Qt::AlignRight);
    CheckBox1 = new QCheckBox(QStringLiteral("byla vrácena"), this);
    CheckBox1->setObjectName(QStringLiteral("CheckBox1"));
    CheckBox1->setStyleSheet(QStringLiteral("QCheckBox { color: red; }"));

    auto *grid = new QGridLayout;
    grid->setContentsMargins(24, 12, 24, 0);
    grid->setVerticalSpacing(10);
    auto *validity = caption(QStringLiteral("platnost karty"), DBDateEdit1, this);
    DBDateEdit2->setAccessibleName(QStringLiteral("platnost karty do"));
    grid->addWidget(validity, 0, 0);
    grid->addWidget(DBDateEdit1, 0, 1);
    grid->addWidget(new QLabel(QStringLiteral("-"), this), 0, 2, Qt::AlignCenter);
    grid->addWidget(DBDateEdit2, 0, 3);
    grid->addWidget(caption(QStringLiteral("zaplaceno"), DBEdit19, this), 1, 0);
    grid->addWidget(DBEdit19, 1, 1);
    grid->addWidget(caption(QStringLiteral("ukončit k"), DateEdit1, this), 2, 0);
    grid->addWidget(DateEdit1, 2, 1);
    grid->addWidget(Label3, 2, 3);
    grid->addWidget(caption(QStringLiteral("vrátit"), CurrencyEdit1, this), 3, 0);
    grid->addWidget(CurrencyEdit1, 3, 1);
    grid->addWidget(CheckBox1, 3, 3);
    for (QWidget *field :
         {static_cast<QWidget *>(DBDateEdit1), static_cast<QWidget *>(DBDateEdit2), static_cast<QWidget *>(DBEdit19),
          static_cast<QWidget *>(DateEdit1), static_cast<QWidget *>(CurrencyEdit1)})
        field->setFixedWidth(125);
    grid->setColumnStretch(4, 1);
    outer->addLayout(grid);
    outer->addStretch(1);

    auto *buttons = new QHBoxLayout;
    buttons->setContentsMargins(24, 0, 24, 0);
    Button1 = namedButton(QStringLiteral("&Vrátit hotově"), "Button1", this);
    Button1->setEnabled(false);
    Button2 = namedButton(QStringLiteral("Zpět"), "Button2", this);
    for (QPushButton *b : {Button1, Button2}) {
        b->setMinimumHeight(30);
    }
    buttons->addStretch(1);
    buttons->addWidget(Button1);
    buttons->addWidget(Button2);
    outer->addLayout(buttons);

    // Each column is looked up by name and filled only when the row has it, so a row without
    // CELKEM leaves the paid-amount field empty.
    const int i = m_row.indexOf(QStringLiteral("CAR_validFrom"));
    const int j = m_row.indexOf(QStringLiteral("CAR_validTo"));
    const int k = m_row.indexOf(QStringLiteral("CELKEM"));
    if (i >= 0)
        DBDateEdit1->setDate(m_row.value(i).toDate());
    if (j >= 0)
        DBDateEdit2->setDate(m_row.value(j).toDate());
    if (k >= 0)
        DBEdit19->setText(cards::amountText(Money::fromVariant(m_row.value(k))));
    // If cardToEnd fails, m_card keeps its defaults: no serial and no months. propose then offers
    // 0 with a label ending in "/ ?".
    guarded(m_ctx.ui, [this] { m_card = cards::cardToEnd(m_ctx.db, m_row); });
    // Starting from 0 leaves Button1 disabled; the real proposal follows when the opener sets the
    // end date.
    setAmount(Money());

    connect(DateEdit1, &QDateEdit::dateChanged, this, &TFzruseni::DateEdit1Change);
    // A half-typed date changes the text but not the date.
    if (auto *text = DateEdit1->findChild<QLineEdit *>())
        connect(text, &QLineEdit::textChanged, this, &TFzruseni::DateEdit1Change);
    connect(CheckBox1, &QCheckBox::clicked, this, &TFzruseni::CheckBox1Click);
    connect(CurrencyEdit1, &QLineEdit::textChanged, this, &TFzruseni::CurrencyEdit1Change);
    connect(Button1, &QPushButton::clicked, this, &TFzruseni::Button1Click);
    connect(Button2, &QPushButton::clicked, this, &TFzruseni::Button2Click);

    setFixedSize(560, 270);
    centerOnScreen(this);
}

// The date is set with dateChanged blocked, and DateEdit1Change is then called directly. This
// recomputes the refund even when the date equals the one shown, where dateChanged would not fire.
void TFzruseni::setEndDate(const QDate &date)
{
    {
        const QSignalBlocker block(DateEdit1);
        DateEdit1->setDate(date);
    }
    DateEdit1Change();
}

// While the typed text is not a whole date, callers get an invalid QDate instead of the field's
// last whole date.
QDate TFzruseni::endDate() const
{
    return DateEdit1->hasAcceptableInput() ? DateEdit1->date() : QDate();
}

// The direct call keeps the button state right even when the new text equals the old one and
// textChanged does not fire.
void TFzruseni::setAmount(Money amount)
{
    CurrencyEdit1->setText(cards::amountText(amount));
    CurrencyEdit1Change();
}

// Empty, malformed or three-decimal text gives nothing, which the callers treat as no usable
// amount.
std::optional<Money> TFzruseni::amount() const
{
    return cards::parseAmount(CurrencyEdit1->text());
}

// A "C" card gets no proposal, so an amount the clerk typed stays and only the button is
// rechecked. For any other card, the label and the amount are replaced, overwriting a typed
// amount.
void TFzruseni::DateEdit1Change()
{
    if (const auto proposal = cards::propose(m_card, endDate())) {
        Label3->setText(proposal->label);
        setAmount(proposal->amount);
    } else
        CurrencyEdit1Change();
}

void TFzruseni::CheckBox1Click()
{
    // An amount that does not parse counts as 0 here. For example, ticking the box on a "C" card
    // sets the deposit, and unticking it sets 0.
    setAmount(cards::amountAfterReturnToggle(m_card, endDate(), CheckBox1->isChecked(), amount().value_or(Money())));
}

void TFzruseni::CurrencyEdit1Change()
{
    // Nothing is paid out before the end date is whole.
    const auto a = amount();
    Button1->setEnabled(endDate().isValid() && a && *a > Money());
}

void TFzruseni::Button1Click()
{
    // The amount and end date are checked again before the question. Answering No returns with
    // nothing booked.
    guarded(m_ctx.ui, [this] {
        const auto a = amount();
        if (!a || *a <= Money() || !endDate().isValid())
            return;
        if (!m_ctx.ui.question(cards::confirmationText(CurrencyEdit1->text(), CheckBox1->isChecked())))
            return;
        // cancelled and accept() follow only when bookCancellation returns, so a failure leaves
        // cancelled false and the window open.
        cards::bookCancellation(m_ctx, m_row, {endDate(), *a, CheckBox1->isChecked()}, saveCard);
        cancelled = true;
        accept();
    });
}

void TFzruseni::Button2Click()
{
    reject();
}

// The window lives on the stack for one modal run. saveCard is assigned before exec so Button1 can
// pass it on, and cancelled is reset so that only a booking made in this run returns true.
bool openCancellation(AppContext &ctx, QSqlRecord &cardRow, const cards::SaveCard &save, QWidget *parent)
{
    TFzruseni window(ctx, cardRow, parent);
    window.saveCard = save;
    window.Label4->setTitle(QStringLiteral("Vexlot - č.k. ")
                            + kvofx::textOf(cardRow.value(QStringLiteral("CAR_cardNumber"))) + QStringLiteral(", RZ ")
                            + kvofx::textOf(cardRow.value(QStringLiteral("CAR_InfoTextSPZ"))));
    window.cancelled = false;
    // Setting the end date to today fills Label3 and the refund before the clerk first sees the
    // window.
    window.setEndDate(ctx.clock.now().date());
    window.DateEdit1->setFocus();
    window.exec();
    return window.cancelled;
}
