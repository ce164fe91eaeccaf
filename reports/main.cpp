// prehledy, the reports program: started from vexlot's menu with the logged-in
// clerk's abbreviation, it reads the connection from Vexlot.ini of the program
// directory. Its reports only read the database; the renewal reminders it
// sends are recorded on a connection of their own.
#include "Reminders.h"
#include "prehledy.h"

#include "core/KvoFx.h"
#include "data/ErrorGuard.h"
#include "widgets/QtCzech.h"
#include "widgets/QtUi.h"

#include <QApplication>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("prehledy"));
    installQtCzech(app);
    const QString connection = QStringLiteral("prehledy");
    QtUi ui;
    int rc = 1;
    {
        Db db;
        LogOn logOn;
        const bool connected = guarded(ui, [&] {
            logOn = LogOn::readFile(settingsPath());
            db = Db(prehledy::openReadOnly(logOn, connection));
        });
        if (connected) {
            prehledy::TFprehledy window(db, logOn, ui, kvofx::programDir() + QStringLiteral("fr3/"));
            guarded(ui,
                    [&] { window.setClerk(prehledy::reminderClerk(db, app.arguments().value(1), programSettings())); });
            ui.setParent(&window);
            window.show();
            rc = app.exec();
            ui.setParent(nullptr);
        }
    }
    QSqlDatabase::removeDatabase(connection);
    return rc;
}
