#include "UpdateCommand.h"

#include "UpdateCheck.h"
#include "data/AppContext.h"
#include "data/ErrorGuard.h"

#include <QCoreApplication>
#include <QWidget>

void runUpdateCheck(AppContext &ctx, QWidget *mainWindow)
{
    guarded(ctx.ui, [&] {
        // The menu closes and the window repaints before the downloads block it.
        QCoreApplication::processEvents();
        const QString result = update::zjistinv(QStringLiteral("setupvex"), update::ownProgramFile(), true);
        if (result == QLatin1String("A")) {
            ctx.ui.information(
                QStringLiteral("Nyní bude aktualizován program Vexlot. \nBude proveden restart programu!"));
            QCoreApplication::processEvents();
            ctx.launcher.start(kvofx::programPath(QStringLiteral("setupvex")), {}, false);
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
