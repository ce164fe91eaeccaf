#pragma once
// Qt's own words in Czech: the standard buttons of message boxes and button
// rows ("Ano", "Ne", "Zrušit"), the print preview, the file and print dialogs.
// Every program calls this once, right after creating its application object.

class QCoreApplication;

// Loads Qt's Czech translation (qtbase_cs.qm) from the program directory's
// "translations" folder, else from Qt's own translations folder, and installs
// it for the application's lifetime. False when neither holds it: Qt's words
// then stay English, nothing else changes.
bool installQtCzech(QCoreApplication &app);
