/*
 * Turns the command line and the environment into a running print helper. parseCommandLine reads
 * the switch and its arguments, and printLogOn reads the connection settings with a checked port.
 * runVexprint builds the Qt application and picks one of two pairs: message boxes with report
 * windows, or standard-error messages with one PDF file. It then runs TForm1 until the window
 * closes. A non-zero exit code from the window replaces the event loop's result, and the named
 * database connection is removed only after the form is gone.
 */
#include "PrintStart.h"

#include "vex1.h"

#include "core/KvoFx.h"
#include "report/ReportWindows.h"
#include "widgets/QtCzech.h"
#include "widgets/QtUi.h"

#include <QApplication>
#include <QSqlDatabase>
#include <QTextStream>
#include <cstring>

namespace vexprint {

namespace {

// Messages of an unattended run: on standard error, nobody to answer.
class StderrUi : public Ui
{
public:
    void error(const QString &text) override { say(text); }
    // An unattended warning goes on as if it were accepted, and a question below counts as "no",
    // so nothing waits for an answer.
    bool warning(const QString &text, bool) override
    {
        say(text);
        return true;
    }
    bool question(const QString &text) override
    {
        say(text);
        return false;
    }
    void information(const QString &text) override { say(text); }

private:
    static void say(const QString &text) { QTextStream(stderr) << "vexprint: " << text << Qt::endl; }
};

} // namespace

// value() gives an empty string for a missing argument, so "vexprint /UCTE" gives a receipt with
// an empty record; argument 4 is not read.
Invocation parseCommandLine(const QStringList &arguments)
{
    Invocation inv;
    const QString sw = arguments.value(1);
    if (sw == QLatin1String("/UCTE"))
        inv.mode = Invocation::Receipt;
    else if (sw == QLatin1String("/TPK"))
        inv.mode = Invocation::Card;
    else if (sw == QLatin1String("/TSML"))
        inv.mode = Invocation::Contract;
    else if (sw == QLatin1String("/ES"))
        inv.mode = Invocation::Design;
    inv.record = arguments.value(2);
    inv.clerk = arguments.value(3);
    // Any non-empty text means direct, even "0": {"vexprint", "/TPK", "3243", "", "", "0"} prints
    // card 3243 without a preview.
    inv.direct = !arguments.value(5).isEmpty();
    return inv;
}

int printPort(const QString &text)
{
    bool ok = false;
    const int port = text.trimmed().toInt(&ok);
    // " 3307 " gives 3307; "", "abc", "0" and "70000" all give 3306.
    return ok && port > 0 && port <= 65535 ? port : 3306;
}

LogOn printLogOn(const QString &iniPath)
{
    LogOn logOn = LogOn::readFile(iniPath);
    // The checked number goes back as text, because LogOn keeps its port as a string.
    logOn.port = QString::number(printPort(logOn.port));
    return logOn;
}

int runVexprint(int argc, char **argv)
{
    // The bare start: the program's version, before anything is set up.
    if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
        QTextStream(stdout) << "vexprint " << kvofx::buildVersionText() << Qt::endl;
        return 0;
    }
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("vexprint"));
    installQtCzech(app);
    const Invocation inv = parseCommandLine(QCoreApplication::arguments());
    // Any non-empty value of the variable makes the run unattended and names the PDF file that all
    // output goes to.
    const QString pdf = qEnvironmentVariable(PdfOutputVariable);
    const bool unattended = !pdf.isEmpty();

    QtUi windowUi;
    StderrUi quietUi;
    // Both message objects and both outputs are built, and only the chosen ones are used; the
    // casts give the conditional operator one common reference type.
    Ui &ui = unattended ? static_cast<Ui &>(quietUi) : windowUi;
    report::WindowOutput windows(ui);
    report::PdfFileOutput file(pdf);
    report::ReportOutput &output = unattended ? static_cast<report::ReportOutput &>(file) : windows;
    ProcessLauncher launcher;

    int rc = 0;
    {
        // The inner block destroys the form, and with it its Db, before the connection is removed
        // below; removing a connection still in use is refused by Qt with a warning.
        TForm1 form(inv, ui, launcher, output, unattended);
        form.show();
        rc = app.exec();
        // A failed connection or print sets exitCode even when app.exec() itself returns 0.
        if (form.exitCode() != 0)
            rc = form.exitCode();
    }
    QSqlDatabase::removeDatabase(TForm1::ConnectionName);
    return rc;
}

} // namespace vexprint
