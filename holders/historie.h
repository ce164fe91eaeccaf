#pragma once
// The card's note viewer: the note read-only under the house header, "Zpět" below.

#include <QDialog>

class HouseHeader;
class QPlainTextEdit;
class QPushButton;

class TFhistorie : public QDialog
{
    Q_OBJECT
public:
    explicit TFhistorie(QWidget *parent = nullptr);

    // The header's title ("Vexlot - č.k. ..." / "Vexlot - " and the holder's name).
    void setTitle(const QString &title);
    QString title() const;
    // The note; its lines are separated by carriage returns.
    void setNote(const QString &note);

    QPlainTextEdit *Memo1;
    QPushButton *Button3; // Zpět

public slots:
    void Button3Click();

private:
    HouseHeader *m_header;
};

// The text of a note as the viewer and the editor show it: one line per
// carriage return (a CR LF pair is one line break).
QString noteForDisplay(const QString &note);
