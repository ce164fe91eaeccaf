#include "QtCzech.h"

#include "core/KvoFx.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QTranslator>

bool installQtCzech(QCoreApplication &app)
{
    // A workstation installation carries the file beside the programs; a
    // Debian machine has it from the package qt6-translations-l10n.
    const QString folders[] = {kvofx::programDir() + QStringLiteral("translations"),
                               QLibraryInfo::path(QLibraryInfo::TranslationsPath)};
    for (const QString &folder : folders) {
        auto *translator = new QTranslator(&app);
        if (translator->load(QStringLiteral("qtbase_cs"), folder) && QCoreApplication::installTranslator(translator))
            return true;
        delete translator;
    }
    return false;
}
