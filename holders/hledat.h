#pragma once
// The search dialog: a phrase box and the list of matching rows; "převzít"
// hands the chosen row back to the overview. Created once at program start and
// reused; the caller sets the mode (tag), sloup, where and jenPlatne first.

#include "CardIndex.h"
#include "ListModel.h"
#include "NameIndex.h"

#include <QDialog>
#include <map>
#include <memory>

struct AppContext;
class HouseHeader;
class QLineEdit;
class QPushButton;
class QTableView;
class QTimer;

class TFhledat : public QDialog
{
    Q_OBJECT
public:
    static constexpr int DelayMs = 500;

    explicit TFhledat(AppContext &ctx, QWidget *parent = nullptr);

    // Inputs.
    int tag = 1; // 1 holder, 2 card number, 3 box number
    QString sloup;
    int zone = 0;  // mode 1: only the holders of this zone (streets ID), 0 everyone
    QString where; // modes 2 and 3 output: the card's CAR_owner_id
    bool jenPlatne = false;
    // Output: mode 1 ID_owner, mode 2 CAR_cardNumber, mode 3 CAR_Area_ID.
    QString vyhl;

    QLineEdit *Edit1;
    QTableView *DBGrid1;
    QPushButton *Button1; // převzít
    QPushButton *Button2; // storno
    QTimer *Timer1;
    holders::ListModel *FDQuery2 = nullptr;

public slots:
    void FormShow();
    void Edit1KeyDown();
    void Edit1KeyUp();
    void Timer1Timer();
    void Button1Click();
    void DBGrid1DblClick();
    void FormClose();

protected:
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void done(int result) override;

private:
    QString m_listedPhrase; // the phrase the list was read for
    // Builds the list for the mode and the phrase in the box.
    void readList();
    // The names of a zone's list (0 everyone), read at their first search.
    holders::NameIndex &names(int zone);

    AppContext &m_ctx;
    HouseHeader *m_header;
    // The names of the lists searched by name so far, by zone (0 everyone).
    std::map<int, std::unique_ptr<holders::NameIndex>> m_names;
    std::unique_ptr<holders::CardIndex> m_cards;
};
