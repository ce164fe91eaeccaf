#pragma once
// The card types and their validity periods with prices. The upper grid lists
// the card types, the lower one the periods of the selected type; each has an
// edit panel shown by its "Přidat" or "Opravit" and closed by "Zapsat" or "zpět".

#include "CardTypes.h"

#include <QDialog>

struct AppContext;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QStandardItemModel;
class QTableView;
class QWidget;

class TFtypy : public QDialog
{
    Q_OBJECT
public:
    static constexpr int TypePanelHeight = 160;
    static constexpr int LowerAreaHeight = 200;
    static constexpr int PeriodPanelHeight = 175;

    explicit TFtypy(AppContext &ctx, QWidget *parent = nullptr);

    // Card types.
    QStandardItemModel *FDTable1;
    QTableView *DBGrid1;
    QPushButton *Button1;         // zpět (closes the window)
    QPushButton *Button2;         // Přidat
    QPushButton *Button3;         // Opravit
    QWidget *Panel1;              // the card type panel
    QLineEdit *DBEdit1;           // typ karty
    QComboBox *RxDBComboBox1;     // držitel
    QComboBox *DBLookupComboBox1; // lokalita
    QLineEdit *DBEdit2;           // počet
    QPushButton *Button4;         // Zapsat
    QPushButton *Button5;         // zpět

    // Periods of the selected type.
    QWidget *Panel2; // the lower area
    QStandardItemModel *FDQuery1;
    QTableView *DBGrid2;
    QPushButton *Button7;     // Přidat
    QPushButton *Button8;     // Opravit
    QWidget *Panel3;          // the period panel
    QLabel *Label20;          // names the card type whose period is edited
    QLineEdit *DBEdit20;      // období
    QComboBox *RxDBComboBox2; // počet měsíců
    QLineEdit *DBEdit21;      // cena
    QComboBox *RxDBComboBox3; // %D
    QLineEdit *DBEdit22;      // základ
    QLineEdit *DBEdit23;      // DPH
    QPushButton *Button9;     // Zapsat
    QPushButton *Button10;    // zpět

    // The ID of the selected card type, or nothing.
    QVariant currentTypeId() const;

public slots:
    void FormShow();
    void FDTable1AfterScroll();
    void Button2Click();
    void Button3Click();
    void RxDBComboBox1Change(int index);
    void Button4Click();
    void Button5Click();
    void Button7Click();
    void Button8Click();
    void DBEdit21Exit();
    void Button9Click();
    void Button10Click();
    void Button1Click();
    void FormClose();
    // The close box acts as "zpět" of the window; Escape closes nothing.
    void reject() override { Button1Click(); }

protected:
    void showEvent(QShowEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void done(int result) override;

private:
    void loadTypes(const QVariant &selectId);
    void loadPeriods(const QVariant &selectId = {});
    void showTypePanel(const catalogues::CardType &row, bool isNew);
    void showPeriodPanel(const catalogues::Period &row);
    void hideTypePanel();
    void hidePeriodPanel();
    void updateBrowsing();

    AppContext &m_ctx;
    bool m_loading = false;
    QList<catalogues::CardType> m_types;
    QList<catalogues::Period> m_periods;
    catalogues::CardType m_type; // the card type being edited
    catalogues::Period m_period; // the period being edited
};
