#pragma once
// The print helper's window: three print buttons with their record numbers.
// Started with a print switch it stays off the screen, runs that one print and
// closes; otherwise it waits for prints started by hand (or, with "/ES", opens
// each template in the designer).

#include "PrintCommands.h"
#include "PrintStart.h"

#include "data/Db.h"

#include <QWidget>

class QLineEdit;
class QPushButton;

namespace vexprint {

class TForm1 : public QWidget
{
    Q_OBJECT
public:
    static constexpr const char *ConnectionName = "vexprint";

    TForm1(const Invocation &invocation, Ui &ui, Launcher &launcher, report::ReportOutput &output,
           bool unattended = false, QWidget *parent = nullptr);

    QPushButton *Button1; // "účtenka"
    QLineEdit *Edit1;     // cash document number
    QPushButton *Button2; // "tisk PK"
    QLineEdit *Edit2;     // card record identifier
    QPushButton *Button4; // "smlouva"
    QLineEdit *Edit3;     // card record identifier
    QLineEdit *Edit4;     // clerk's abbreviation

    // Start-up and dispatch: settings, connection, the one print of the command line.
    void FormShow();
    bool Button1Click();
    bool Button2Click();
    bool Button4Click();

    // 0, or 1 when the connection or the dispatched print failed.
    int exitCode() const { return m_exitCode; }

protected:
    void showEvent(QShowEvent *event) override;

private:
    bool run(const std::function<void(PrintContext &)> &command);

    Invocation m_invocation;
    Ui &m_ui;
    Launcher &m_launcher;
    report::ReportOutput &m_output;
    bool m_unattended;
    bool m_shown = false;
    int m_exitCode = 0;
    Db m_db;
};

} // namespace vexprint
