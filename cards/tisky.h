#pragma once
// The print menu: reprints the contract or the parking card of the card
// selected in the holder overview.

#include "tiskyFlow.h"

#include <QDialog>

struct AppContext;
class HouseHeader;
class QPushButton;

class TFtisky : public QDialog
{
    Q_OBJECT
public:
    explicit TFtisky(AppContext &ctx, QWidget *parent = nullptr);

    // The ID of the card to print, stored by the opener (0 with no card selected).
    int cardId = 0;

    HouseHeader *Header;
    QPushButton *Button1; // Smlouva
    QPushButton *Button2; // Parkovací karta
    QPushButton *Button5; // Zpět

public slots:
    void Button1Click();
    void Button2Click();
    void Button5Click();

private:
    void print(cards::Printout printout);

    AppContext &m_ctx;
};

// The overview's "Tisky": the menu for the card with that ID, shown modally.
void openPrintMenu(AppContext &ctx, int cardId, QWidget *parent = nullptr);
