#pragma once
// The login dialog: name and password against the clerks' table.

#include <QDialog>

struct AppContext;
class QLineEdit;
class QPushButton;

class TFheslo : public QDialog
{
    Q_OBJECT
public:
    explicit TFheslo(AppContext &ctx, QWidget *parent = nullptr);

    // The SUPERVISOR value of the clerk who logged in (0 until then).
    int tag() const { return m_tag; }

    QLineEdit *Edit1;     // jméno
    QLineEdit *Edit2;     // heslo
    QPushButton *Button1; // přihlásit se
    QPushButton *Button2; // zpět

public slots:
    void FormShow();
    void Button1Click();
    void Button2Click();
    void FormClose();

    // Neither Enter nor Escape closes the dialog: only its two buttons do.
    void reject() override {}

protected:
    void showEvent(QShowEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void done(int result) override;

private:
    AppContext &m_ctx;
    int m_tag = 0;
};
