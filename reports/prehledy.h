#pragma once
// The reports program's window: the list of reports, one form for their
// parameters, the rows and totals of the last report run, its chart, and the
// way out to the preview, a printer, a PDF file or a CSV file. Reports run on a
// thread of their own with their own connection, so the window keeps working
// and a long one can be cancelled.

#include "ReportSteps.h"

#include <QBrush>
#include <QWidget>
#include <memory>
#include <optional>

class Ui;
class QComboBox;
class QDateEdit;
class QLabel;
class QListWidget;
class QProgressBar;
class QPushButton;
class QSpinBox;
class QTableWidget;
class QTabWidget;
class QThread;

namespace report {
class PreparedReport;
}

class QChart;
class QChartView;

namespace prehledy {

// The revenue as a stacked bar chart: one bar a month, one colour and hatching a
// zone (zoneBrush), amounts in Kč, the month labels thinned out to what fits in
// a chart of that width (pixels).
QChart *revenueChart(const Result &r, int width);
QBrush zoneBrush(int index);
// The width of the chart's picture on paper.
inline constexpr int ChartImageWidth = 1000;

class TFprehledy : public QWidget
{
    Q_OBJECT
public:
    // db: the window's own read-only connection (lists, cancelling); logOn:
    // the settings every report's connection is opened with.
    TFprehledy(Db &db, const LogOn &logOn, Ui &ui, QString templateDir, QWidget *parent = nullptr);
    ~TFprehledy() override;

    Kind currentKind() const;
    void selectKind(Kind kind);
    Params params() const;

    // What the form's controls are; the tests set them directly.
    QListWidget *ListBox1 = nullptr;
    QDateEdit *DateEditOd = nullptr;
    QDateEdit *DateEditDo = nullptr;
    QDateEdit *DateEditKe = nullptr;
    QComboBox *ComboZona = nullptr;
    QComboBox *ComboReferent = nullptr;
    QComboBox *ComboPlatba = nullptr;
    QSpinBox *SpinDny = nullptr;
    QPushButton *Button1 = nullptr; // Zobrazit
    QPushButton *Button2 = nullptr; // Náhled
    QPushButton *Button3 = nullptr; // Tisk
    QPushButton *Button4 = nullptr; // Uložit PDF
    QPushButton *Button5 = nullptr; // Export CSV
    QPushButton *Button6 = nullptr; // Připomenout… (the expiring cards)
    QComboBox *ComboPracoviste = nullptr;
    QComboBox *ComboAkce = nullptr;
    QPushButton *ButtonZrusit = nullptr;
    QProgressBar *ProgressBar1 = nullptr;
    QLabel *LabelStav = nullptr;
    QTableWidget *Grid1 = nullptr;
    QLabel *LabelSoucty = nullptr;
    QTabWidget *Tabs = nullptr;
    QChartView *ChartView1 = nullptr;

    // The last report shown; none while a report runs or after the form changed.
    const std::optional<Result> &result() const { return m_result; }
    bool running() const { return m_thread != nullptr; }

    // The handlers.
    void ListBox1Change();
    void Button1Click(); // runs the report
    void Button2Click(); // preview
    void Button3Click(); // print on the default printer
    void Button4Click(); // PDF, the file chosen in a dialog
    void Button5Click(); // CSV, the file chosen in a dialog
    void ButtonZrusitClick();
    void Button6Click(); // the reminders window for the expiring cards shown

    // The clerk (ZKRATKA) reminders are recorded with.
    void setClerk(const QString &clerk) { m_clerk = clerk; }
    // prehledy.ini, the reminders' settings.
    void setReminderSettings(const QString &iniPath) { m_reminderIni = iniPath; }

    // The outputs behind buttons 4 and 5, with the file given.
    void savePdf(const QString &path);
    void saveCsv(const QString &path);
    // The last result prepared through its template (with the chart for revenue).
    report::PreparedReport prepared();

signals:
    // A report has ended: shown, failed or cancelled.
    void finished();

private:
    void formChanged();
    void showResult(const Result &r);
    void runEnded(std::optional<Result> r, const QString &error, bool cancelled);
    void setBusy(bool busy);
    void replaceChart(QChart *chart);
    QString chartImage();

    Db &m_db;
    LogOn m_logOn;
    Ui &m_ui;
    QString m_templateDir;
    std::optional<Result> m_result;
    QThread *m_thread = nullptr;
    std::shared_ptr<Cancel> m_cancel;
    QString m_chartFile;
    QString m_clerk;
    QString m_reminderIni;
    bool m_workstationsRead = false;
};

} // namespace prehledy
