#pragma once
// The fee window: 50 Kč for a licence-plate change or a copy of a parking
// card, taken for the card selected in the holder overview.

#include <QDialog>
#include <QString>

struct AppContext;
class HouseHeader;
class QCheckBox;
class QComboBox;
class QPushButton;

class TFzmenaSPZ : public QDialog
{
    Q_OBJECT
public:
    // The holder and the card number of the overview's selected card (0: none).
    TFzmenaSPZ(AppContext &ctx, int ownerId, int cardNumber, QWidget *parent = nullptr);

    // The document booked by "Zaplatit"; empty until then.
    const QString &documentNumber() const { return m_number; }

    HouseHeader *Header;
    QComboBox *ComboBox1; // poplatek
    QComboBox *ComboBox2; // typ platby: item data "H" or "K"
    QCheckBox *CheckBox1; // původní karta vrácena
    QPushButton *Button1; // Zaplatit
    QPushButton *Button2; // Zpět

public slots:
    void Button1Click();
    void Button2Click();

private:
    AppContext &m_ctx;
    int m_ownerId;
    int m_cardNumber;
    QString m_number;
};

// The overview's "Poplatek": shows the fee window for the card and returns the
// number of the document it booked, empty when nothing was booked. With no
// card selected the clerk is told so and the window does not open.
QString openFeeWindow(AppContext &ctx, int ownerId, int cardNumber, QWidget *parent = nullptr);
