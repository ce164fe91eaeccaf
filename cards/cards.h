#pragma once
// The card editor window: a new card of a holder (mode 0) or an existing card
// (mode 1), bound to the editing row that the overview prepared.

#include "CardEditor.h"

#include <QDialog>
#include <functional>
#include <memory>

class HouseHeader;
class QCheckBox;
class QComboBox;
class QDateEdit;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QSpinBox;

class TFcards : public QDialog
{
    Q_OBJECT
public:
    TFcards(AppContext &ctx, cards::CardEditor::Mode mode, QWidget *parent = nullptr);
    ~TFcards() override;

    cards::CardEditor &editor() { return *m_editor; }
    // 0 or 1 as opened; the saved card's number after "Uložit a zapsat".
    int tag() const { return m_editor->tag(); }

    // "Ukončení karty" opens the cancellation window on this editor's editing
    // row (editor().row()); the window runs the editor's save inside its booking
    // and the editor then closes as after a save. A window set here replaces it
    // (tests): it returns true when it completed the cancellation, and the
    // editor then saves.
    static std::function<bool(TFcards &)> &cancellationWindow();

    HouseHeader *header;
    QComboBox *ComboBox1;  // typ parkovací karty
    QLineEdit *DBEdit1;    // č.k.
    QLineEdit *DBEdit2;    // lokalita
    QLineEdit *DBEdit3;    // text / RZ
    QLineEdit *DBEdit4;    // box
    QComboBox *ComboBox2;  // doba platnosti karty
    QLineEdit *DBEdit5;    // cena základní
    QCheckBox *CheckBox1;  // zálohu na kartu +242,-
    QSpinBox *SpinEdit1;   // počet
    QLineEdit *DBEdit6;    // celkem
    QDateEdit *DateEdit1;  // platí OD
    QDateEdit *DateEdit2;  // platí DO
    QComboBox *ComboBox3;  // typ platby
    QLineEdit *DBEdit7;    // účtenka/faktura
    QPlainTextEdit *Memo1; // poznámka
    QPlainTextEdit *Memo2; // the card's note
    QPushButton *Button3;  // Založení karty
    QPushButton *Button7;  // Ukončení karty
    QPushButton *Button2;  // Kopie karty
    QPushButton *Button6;  // Uložit a zapsat
    QPushButton *Button4;  // Zpět

public slots:
    void FormShow();
    void ComboBox1CloseUp();
    void ComboBox2CloseUp();
    void SpinEdit1Change();
    void CheckBox1Click();
    void DateEdit1Change();
    void DateEdit2Change();
    void ComboBox3Change();
    void DBEdit3Exit();
    void DBEdit4Exit();
    void Button3Click();
    void Button7Click();
    void Button2Click();
    void Button6Click();
    void Button4Click();

protected:
    void showEvent(QShowEvent *event) override;

private:
    // Shows the editing row and the enabled states.
    void refresh();
    void finish();
    // Runs a clerk's action through the error guard and shows the outcome.
    void act(const std::function<void()> &fn);

    AppContext &m_ctx;
    std::unique_ptr<cards::CardEditor> m_editor;
    bool m_refreshing = false;
};

namespace cards {
// Opens the editor on the editing row that the overview prepared (mode 0 new,
// 1 edit), modally; returns its tag: the saved card's number, or 0 / 1.
int runCardEditor(AppContext &ctx, CardEditor::Mode mode, QWidget *parent = nullptr);
// "Přidat" (mode 0: a new card of the holder in the zone) and "Opravit" (mode 1:
// the card by ID) under the overview's card list: prepares the clerk's card
// table, opens the editor and returns its tag (the saved card's number, or 0 / 1).
int openCardEditor(AppContext &ctx, int mode, int ownerId, int zone, int cardId, QWidget *parent = nullptr);
} // namespace cards
