#pragma once
// What every window and business step of vexlot works with: the one database
// connection, the seams, and the logged-in clerk's abbreviation.

#include "Db.h"
#include "core/Seams.h"
#include "core/SettingsFiles.h"

#include <QString>

struct AppContext {
    Db &db;
    Ui &ui;
    Launcher &launcher;
    Clock &clock;
    SettingsFiles settings; // Vexlot.ini: the office's and the user's
    QString cisloPC;        // the logged-in clerk's ZKRATKA; empty while nobody is logged in
};
