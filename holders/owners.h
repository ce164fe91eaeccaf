#pragma once
// The holder editor: one holder's fields on the clerk's editing row. The
// overview prepares the row and sets the mode (tag 0 new, 1 edit) before showing
// it; "Zapsat" stores the holder, "Zpět" and the close box drop everything.

#include "HolderEditing.h"

#include <QDialog>
#include <memory>

struct AppContext;
class HouseHeader;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

class TFowners : public QDialog
{
    Q_OBJECT
public:
    explicit TFowners(AppContext &ctx, QWidget *parent = nullptr);
    ~TFowners() override;

    int tag = 0; // 0 new, 1 edit

    QLineEdit *DBEdit7;      // OWN_name
    QLineEdit *DBEdit10;     // OWN_streetCP
    QLineEdit *DBEdit14;     // OWN_PSC
    QLineEdit *DBEdit15;     // OWN_city
    QLineEdit *DBEdit8;      // OWN_identOrICO
    QLineEdit *DBEdit9;      // OWN_DIC
    QLineEdit *DBEdit23;     // OWN_ownersEmail
    QLineEdit *DBEdit25;     // OWN_ownersPhone
    QLineEdit *DBEdit18;     // OWN_streetOther
    QLineEdit *DBEdit21;     // OWN_PSCOther
    QLineEdit *DBEdit22;     // OWN_cityOther
    QPlainTextEdit *DBMemo1; // OWN_note_owner
    QPushButton *Button1;    // Zapsat
    QPushButton *Button2;    // Zpět

    QString headerTitle() const;
    // The editing row's note as it stands (for the clerk: what the memo shows).
    QString noteText() const;

    // A field loses the focus to next (nullptr when unknown): its value goes into
    // the editing row and its change-line rule runs; the identity number's
    // duplicate check first, unless next is "Zpět". False when the clerk chose
    // Cancel in the duplicate warning (the focus is back in the field).
    bool leaveField(QLineEdit *field, QWidget *next);

public slots:
    void FormShow();
    void Button1Click();
    void Button2Click();
    void FormClose();

protected:
    void showEvent(QShowEvent *event) override;
    void done(int result) override;

private:
    QString columnOf(QLineEdit *field) const;
    void onFocusChanged(QWidget *old, QWidget *now);
    void commitMemo();
    void showNote();

    AppContext &m_ctx;
    HouseHeader *m_header;
    QList<std::pair<QLineEdit *, QString>> m_fields; // in tab order, with their columns
    std::unique_ptr<holders::HolderEditing> m_editing;
    bool m_memoTyped = false;
    bool m_settingMemo = false;
};
