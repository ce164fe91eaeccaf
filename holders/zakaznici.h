#pragma once
// The holder overview: the office's working window. Three linked lists (the
// holders, the selected holder's cards, the selected card's cash documents) and
// the commands on them. Created hidden at program start and reused: every
// showing applies the zone selector's index.

#include "ListModel.h"

#include <QDialog>
#include <functional>

struct AppContext;
class QCheckBox;
class QComboBox;
class QPushButton;
class QTableView;
class TFhistorie;
class TFhledat;
class TFowners;

class TFzakaznici : public QDialog
{
    Q_OBJECT
public:
    TFzakaznici(AppContext &ctx, TFhledat *search, QWidget *parent = nullptr);

    // How the modal windows are shown; tests drive them instead.
    std::function<int(TFowners &)> runHolderEditor;
    std::function<int(TFhledat &)> runSearch;
    std::function<int(TFhistorie &)> runViewer;

    // The card editor (new card of ownerId in zone: mode 0; the card cardId:
    // mode 1). It prepares the clerk's card table itself and returns the number of
    // the card it saved, or 0. Until a card editor is hooked in, "Přidat" and "Opravit"
    // under the card list say that cards cannot be edited yet.
    struct CardEditorRequest {
        int mode = 0;
        int ownerId = 0;
        int zone = 0;   // streets ID of the zone
        int cardId = 0; // edit: the card's ID
    };
    std::function<int(const CardEditorRequest &)> openCardEditor;
    // The print menu on a card (by ID) and the fee window on a card (holder,
    // card number); until they are hooked in, their commands say so.
    std::function<void(int cardId)> openPrintMenu;
    std::function<void(int ownerId, int cardNumber)> openFeeWindow;

    QComboBox *ComboBox1;         // zone selector; tag() is index + 79
    QCheckBox *CheckBox1;         // " zobrazit jen držitele této karty"
    QCheckBox *CheckBox2;         // "pouze platné"
    QTableView *DBGrid1;          // holders
    QTableView *DBGrid2;          // cards
    QTableView *DBGrid3;          // cash documents
    QPushButton *Button1;         // Přidat (holder)
    QPushButton *Button2;         // Opravit (holder)
    QPushButton *Button3;         // Zpět
    QPushButton *Button4;         // Přidat (card)
    QPushButton *Button5;         // Opravit (card)
    QPushButton *Button6;         // Tisky
    QPushButton *Button7;         // Historie (card)
    QPushButton *Button8;         // Historie (holder)
    QPushButton *Button9;         // Hledat kartu
    QPushButton *Button10;        // Tisk účtenky
    QPushButton *Button11;        // payment-type change
    QPushButton *Button12;        // Poplatek
    QPushButton *Button13;        // Hledat BOX
    holders::ListModel *FDQuery1; // holders
    holders::ListModel *FDQuery3; // cards
    holders::ListModel *FDQuery4; // cash documents

    // The selector's tag: the zone number (index plus 79).
    int zoneTag() const;
    // The selected rows (-1 when the list is empty) and their values.
    int holderRow() const;
    int cardRow() const;
    int paymentRow() const;
    QVariant holder(const QString &field) const;
    QVariant card(const QString &field) const;
    QVariant payment(const QString &field) const;

    // Selects a row by value; false when no row has it (the selection stays).
    bool selectHolder(const QVariant &idOwner);
    bool selectCard(const QString &field, const QVariant &value);
    bool selectPayment(const QVariant &cislodokla);
    // Re-reads the selected card and rebuilds its payment list, selecting the
    // document (the fee window uses this after booking).
    void reloadCardAndPayments(const QVariant &cislodokla);

public slots:
    void FormShow();
    void ComboBox1Change();
    void udelejSQL();
    void CheckBox1Click();
    void CheckBox2Click();
    void FDQuery1AfterScroll();
    void FDQuery3AfterScroll();
    void FDQuery4AfterScroll();
    void DBGrid1TitleClick(int column);
    void Button1Click();
    void Button2Click();
    void Button3Click();
    void Button4Click();
    void Button5Click();
    void Button6Click();
    void Button7Click();
    void Button8Click();
    void Button9Click();
    void Button10Click();
    void Button11Click();
    void Button12Click();
    void Button13Click();

protected:
    void showEvent(QShowEvent *event) override;

private:
    void updateCommands();
    // Rebuilds the holder list, read around the holder of `around` when it holds it.
    void rebuildHolders(const QVariant &around);
    void readEarlierHolders();
    void selectRow(QTableView *grid, int row);
    void searchCard(int mode);
    void runCardEditor(const CardEditorRequest &r);
    void reloadCards(const QVariant &keepCardId);
    bool refuse(bool missing, const QString &text);

    AppContext &m_ctx;
    TFhledat *m_search;
};
