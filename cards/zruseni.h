#pragma once
// The cancellation window: ends the card open in the card editor before its
// validity ends and pays the rest of its fee back in cash.

#include "zruseniFlow.h"

#include <QDialog>
#include <QSqlRecord>

struct AppContext;
class HouseHeader;
class QCheckBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QPushButton;

class TFzruseni : public QDialog
{
    Q_OBJECT
public:
    // cardRow is the card editor's editing row; it receives the cancelled card.
    TFzruseni(AppContext &ctx, QSqlRecord &cardRow, QWidget *parent = nullptr);

    // The card editor's save, run inside the cancellation; empty: the editing
    // row is posted and written into cards as the editor's save does.
    cards::SaveCard saveCard;
    // The editor's cancellation flag: set once the card is cancelled and saved.
    bool cancelled = false;

    // Sets the end date and recomputes the refund.
    void setEndDate(const QDate &date);
    // The end date; invalid while the field holds no whole date.
    QDate endDate() const;

    HouseHeader *Label4;      // "Vexlot - č.k. …, RZ …", set by the opener
    QDateEdit *DBDateEdit1;   // platnost karty: from
    QDateEdit *DBDateEdit2;   // platnost karty: to
    QLineEdit *DBEdit19;      // zaplaceno
    QDateEdit *DateEdit1;     // ukončit k
    QLabel *Label3;           // "zbývá 5 / 12"
    QLineEdit *CurrencyEdit1; // vrátit
    QCheckBox *CheckBox1;     // byla vrácena
    QPushButton *Button1;     // Vrátit hotově
    QPushButton *Button2;     // Zpět

public slots:
    void DateEdit1Change();
    void CheckBox1Click();
    void CurrencyEdit1Change();
    void Button1Click();
    void Button2Click();

private:
    void setAmount(Money amount);
    std::optional<Money> amount() const;

    AppContext &m_ctx;
    QSqlRecord &m_row;
    cards::CardToEnd m_card;
};

// The card editor's "Ukončení karty": opens the window on the editing row,
// with the header "Vexlot - č.k. <number>, RZ <plate>" and today as the end
// date. True when the card was cancelled: the refund is booked and cardRow,
// with its note lines and status, is already saved through save (or written
// into cards when save is empty), so the editor closes as after its save.
bool openCancellation(AppContext &ctx, QSqlRecord &cardRow, const cards::SaveCard &save = {},
                      QWidget *parent = nullptr);
