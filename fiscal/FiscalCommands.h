#pragma once
// The main window's commands for the fiscal-receipt sender and the office's
// tools. Each takes the program directory it works in and runs inside the
// general error handler.

#include <QString>
#include <functional>

class Launcher;
class Ui;

namespace fiscal {

// " EET " → "Znovu odeslat účtenky": both sender runs under the wait cursor,
// then the counts; setPanel0 receives the new text of status panel 0. Between
// the runs the clerk is asked whether to send the documents counted (how many,
// from which days); a No sends nothing. The cursor is back to normal before
// any message shows.
void resendCommand(Ui &ui, Launcher &launcher, const QString &dir,
                   const std::function<void(const QString &)> &setPanel0);

// " Nastavení " → "EET": the sender's settings file in the desktop's editor.
void openSenderSettings(Ui &ui, const QString &dir);

// " Nastavení " → "Tiskárny": the installed printers into aatisk.txt (in the
// working folder of the programs in dir, SettingsFiles::workDir), which then
// opens in the desktop's editor.
void printerListCommand(Ui &ui, const QString &dir);

// " Sestavy " → "Výstupy": the reports program, waited for, given the logged-in
// clerk's abbreviation (the reminders it sends are recorded with it). A missing
// program does nothing and reports nothing.
void reportsCommand(Ui &ui, Launcher &launcher, const QString &dir, const QString &clerk = {});

} // namespace fiscal
