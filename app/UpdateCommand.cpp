/*
 * Runs the update check for the "setupvex" updater inside guarded, so a DbError from the check or
 * its files is shown through ui. The result letter picks the message: "N" and any other value tell
 * the clerk there is nothing new, and "E" reports a connection error. "A" either sends the clerk
 * to the administrator or starts the downloaded updater and ends this program.
 */
#include "UpdateCommand.h"

#include "UpdateCheck.h"
#include "core/SettingsFiles.h"
#include "data/AppContext.h"
#include "data/ErrorGuard.h"

#include <QCoreApplication>
#include <QWidget>

void runUpdateCheck(AppContext &ctx, QWidget *mainWindow, const QString &dir)
{
    guarded(ctx.ui, [&] {
        // The menu closes and the window repaints before the downloads block it.
        QCoreApplication::processEvents();
        const QString name = QStringLiteral("setupvex");
        // Only a portable folder is brought up to date by the updater.
        const bool portable = SettingsFiles::portable(dir);
        // The download is requested only for a portable folder, so an "A" for an installed program
        // means nothing was downloaded.
        const QString result = update::zjistinv(name, update::ownProgramFile(), portable, dir);
        if (result == QLatin1String("A") && !portable) {
            ctx.ui.information(QStringLiteral("Na serveru aktualizací je nová verze programu Vexlot.\nProgramy na "
                                              "této stanici aktualizuje správce (balíčkem přes apt): požádejte "
                                              "ho o aktualizaci."));
        } else if (result == QLatin1String("A")) {
            ctx.ui.information(
                QStringLiteral("Nyní bude aktualizován program Vexlot. \nBude proveden restart programu!"));
            // The pending events are handled after the message and again after quit, so the
            // message is gone before the updater starts and the quit request is processed before
            // the main window closes.
            QCoreApplication::processEvents();
            ctx.launcher.start(update::updaterPath(name, dir), {}, false);
            QCoreApplication::quit();
            QCoreApplication::processEvents();
            mainWindow->close();
        } else if (result == QLatin1String("E")) {
            ctx.ui.error(QStringLiteral("Chyba připojení. "));
        } else {
            ctx.ui.information(QStringLiteral("Není nová verze.  "));
        }
    });
}
