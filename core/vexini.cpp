// vexini: sets keys of a Windows-style ini file with the programs' own settings
// code, changing those lines alone (the demo points [LogON] at its database and
// keeps the clerk's remembered name).
//
//   vexini FILE SECTION KEY=VALUE...
//
// Exit code: 0 written, 1 the file could not be written, 2 a wrong command line.

#include "core/IniFile.h"

#include <QCoreApplication>
#include <QTextStream>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QTextStream err(stderr);
    const QStringList args = QCoreApplication::arguments();
    if (args.size() < 4) {
        err << "usage: vexini FILE SECTION KEY=VALUE...\n";
        return 2;
    }
    IniFile ini(args[1]);
    ini.load();
    for (const QString &pair : args.mid(3)) {
        const qsizetype eq = pair.indexOf(QLatin1Char('='));
        if (eq <= 0) {
            err << "vexini: not KEY=VALUE: " << pair << "\n";
            return 2;
        }
        ini.setValue(args[2], pair.left(eq), pair.mid(eq + 1));
    }
    if (!ini.save()) {
        err << "vexini: " << args[1] << ": " << ini.errorString() << "\n";
        return 1;
    }
    return 0;
}
