#include "PrintStart.h"

#include "core/IniFile.h"
#include "data/Session.h"

#include <QApplication>
#include <QTextStream>

PrintCommand parsePrintCommand(const QStringList &arguments)
{
    PrintCommand c;
    const QString sw = arguments.value(1).toUpper();
    if (sw == QLatin1String("/UCTE"))
        c.kind = PrintCommand::Receipt;
    else if (sw == QLatin1String("/TPK"))
        c.kind = PrintCommand::Card;
    else if (sw == QLatin1String("/TSML"))
        c.kind = PrintCommand::Contract;
    else if (sw == QLatin1String("/ES"))
        c.kind = PrintCommand::FiscalSettings;
    c.record = arguments.value(2);
    c.cisloPC = arguments.value(3);
    return c;
}

int printPort(const QString &text)
{
    bool ok = false;
    const int port = text.trimmed().toInt(&ok);
    return ok ? port : 3306;
}

int runVexprint(int argc, char **argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("vexprint"));
    const PrintCommand cmd = parsePrintCommand(QCoreApplication::arguments());
    QTextStream err(stderr);
    if (cmd.kind == PrintCommand::None) {
        err << "vexprint: /UCTE number | /TPK card | /TSML card clerk | /ES\n";
        return 2;
    }
    LogOn logOn = LogOn::readFile(settingsPath());
    logOn.port = QString::number(printPort(logOn.port));
    try {
        // The print commands run on this Db: a connection lost on the way is
        // reopened by the next statement, as in vexlot.
        Db db(openConnection(logOn, QStringLiteral("vexprint")));
        db.handle().close();
    } catch (const DbError &e) {
        err << "vexprint: " << e.text() << "\n";
        return 1;
    }
    // The print commands themselves come with the report engine.
    return 0;
}
