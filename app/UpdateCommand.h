#pragma once
// " Nastavení " → "Kontrola nové verze": the update check with its messages;
// after a successful download the updater starts and the program ends. Programs
// installed from the administrator's packages (no Vexlot.ini beside them) are
// never replaced by the updater: the check then only tells the clerk whether a
// newer version exists and that the administrator installs it.

#include "core/KvoFx.h"

#include <QString>

struct AppContext;
class QWidget;

// dir: the program directory of the running program.
void runUpdateCheck(AppContext &ctx, QWidget *mainWindow, const QString &dir = kvofx::programDir());
