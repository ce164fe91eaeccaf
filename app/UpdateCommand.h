#pragma once
// " Nastavení " → "Kontrola nové verze": the update check with its messages;
// after a successful download the updater starts and the program ends.

struct AppContext;
class QWidget;

void runUpdateCheck(AppContext &ctx, QWidget *mainWindow);
