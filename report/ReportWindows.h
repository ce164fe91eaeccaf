#pragma once
// The report engine's windows: the modal preview and the template designer.

#include "Report.h"

#include <QDialog>

class Ui;
class QLabel;
class QPlainTextEdit;
class QTimer;

namespace report {

// Shows the report in a modal preview. Printing from it goes to the named
// printer (empty: the default printer); "Uložit jako PDF" writes a file.
void showPreview(const PreparedReport &report, const QString &printerName, QWidget *parent = nullptr);

// A simple template editor: the template's text on the left, a live preview of
// it filled with the report's variables and rows on the right; "Uložit" writes
// the text back to the template file.
class ReportDesigner : public QDialog
{
    Q_OBJECT
public:
    ReportDesigner(Report &report, Ui &ui, QWidget *parent = nullptr);

    QPlainTextEdit *editor() const { return m_editor; }
    QLabel *status() const { return m_status; }
    // Redraws the preview from the editor's text now.
    void refresh();
    // Writes the editor's text to the template file; false after a message.
    bool save();

private:
    Report &m_report;
    Ui &m_ui;
    QPlainTextEdit *m_editor;
    QLabel *m_page;
    QLabel *m_status;
    QTimer *m_delay;
};

// Output of the print helper with a person at the screen: the modal preview,
// the system's printers, the designer.
class WindowOutput : public ReportOutput
{
public:
    explicit WindowOutput(Ui &ui)
        : m_ui(ui)
    {}
    void preview(const PreparedReport &report, const QString &printerName) override;
    void print(const PreparedReport &report, const QString &printerName) override;
    void design(Report &report) override;

private:
    Ui &m_ui;
};

} // namespace report
