#pragma once
// Where the programs' settings files (Vexlot.ini, eet.ini) lie.
//
// A program folder that holds Vexlot.ini is a portable installation, the way
// an office copies the programs around (and every installation on Windows):
// both files are read beside the programs and the program writes back there.
//
// Otherwise the programs are installed (/usr/bin, /usr/lib/vexlot), in a folder
// a clerk cannot write. The office's settings are then read from the system's
// folder, /etc/vexlot (VEXLOT_SYSCONFDIR names another), and what the program
// remembers for the person at the workstation (the login name) is kept in that
// person's own settings folder, $XDG_CONFIG_HOME/vexlot (~/.config/vexlot by
// default), in a Vexlot.ini of its own.
//
// Which keys come from which file is the reader's business: the office's keys
// ([LogON], everything of eet.ini) are read from office() alone, so that a stale
// copy in a user's file can never shadow them; a key the program remembers for
// a user is read from user() first and office() after it (userValue), and
// written to user() alone (setUserValue).

#include <QString>

class SettingsFiles
{
public:
    // One file for everything: a portable folder's (and a test's).
    SettingsFiles(QString file = {});
    SettingsFiles(QString office, QString user);

    // The files of Vexlot.ini for the programs in programDir (with a trailing
    // separator).
    static SettingsFiles mainFiles(const QString &programDir);
    // The sender's and print helper's eet.ini, by the same rule: beside the
    // programs in a portable folder, else in the system's folder. It holds
    // nothing per user.
    static QString senderFile(const QString &programDir);
    // Any other file of the office's settings (name), by the same rule.
    static QString officeFile(const QString &programDir, const QString &name);

    // Whether programDir is a portable installation (holds Vexlot.ini).
    static bool portable(const QString &programDir);
    // The system's folder of the office's settings, with a trailing separator.
    static QString systemDir();
    // The folder of the user's own settings, with a trailing separator.
    static QString userDir();

    // The folder the programs in programDir write their working files into
    // (the sender's result log, the printer list, the update check's files),
    // with a trailing separator: the program folder itself when it is portable,
    // else the user's own state folder, $XDG_STATE_HOME/vexlot
    // (~/.local/state/vexlot by default), which is made on first use and is the
    // user's alone (0700). A program that writes such a file and the one that
    // reads it back (vexlot and the sender, say) both ask here, so they always
    // meet in the same folder. Empty, with the reason in error, when the user's
    // folder cannot be made.
    static QString workDir(const QString &programDir, QString *error);
    // The user's state folder of an installed program, not made here.
    static QString stateDir();

    // The office's settings are read from here.
    const QString &office() const { return m_office; }
    // What the program remembers for a user: read here first, written here only.
    const QString &user() const { return m_user; }

    // A key the program remembers for a user: the user's file's value when it
    // holds the key, else the office file's, else def.
    QString userValue(const QString &section, const QString &key, const QString &def = {}) const;
    // Writes such a key into the user's file, creating the file (and its
    // folder) when needed and keeping every other byte of it. False, with the
    // reason in error, when it cannot be written; the old file is then whole.
    bool setUserValue(const QString &section, const QString &key, const QString &value, QString *error) const;

private:
    QString m_office;
    QString m_user;
};
