#pragma once
// Program start of vexlot: style, settings, the one connection, main window.

#include <functional>

class Clock;
class Launcher;
class QWidget;
class SettingsFiles;
class Ui;

// The program: the application, its style and the real seams, then the start below.
int runVexlot(int argc, char **argv);

// The start once the application exists: reads the settings files, opens
// the one connection (a failure is shown through ui and the start goes on), shows
// the main window, whose login follows, and runs the event loop until the main
// window closes. mainWindowCreated (when given) learns the main window first.
int runVexlot(Ui &ui, Launcher &launcher, Clock &clock, const SettingsFiles &settings,
              const std::function<void(QWidget *)> &mainWindowCreated = {});
