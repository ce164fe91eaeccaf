#pragma once
// The update check: the operator's update server publishes the date of the
// newest program file in a version file; when it is newer than the installed
// program, the updater is downloaded beside the program. Installed programs
// (no Vexlot.ini beside them) come from the administrator's packages: the
// check only tells the clerk, and nothing is downloaded.

#include "core/KvoFx.h"

#include <QDateTime>
#include <QString>

namespace update {

// The update server: the built-in host, port 8082, folder "/soubory/".
QString fileUrl(const QString &fileName);

// Downloads url into target, asking the server for a fresh copy (agent
// "Kordan"). Only a complete answer with a success status is stored: anything
// else returns false and leaves target as it was. Throws DbError when the
// target file cannot be created or written.
bool DownloadURL_NOCache(const QString &url, const QString &target);

// A file's last-modified date-time, or 1899-12-30 00:00:00 when it is missing.
inline QDateTime GetFileDateTime(const QString &path)
{
    return kvofx::fileDateTime(path);
}

// The server's date-time text in the version file's second line: the text
// between the program file name (any case) and ".000", blanks trimmed; empty
// when the name is not in the line.
QString serverText(const QString &line, const QString &programFile);

// The check of programFile in dir (the program directory): "A" when the
// server's program file is newer (and, with download, the updater was stored
// whole), "N" when it is not or no version file could be had, "E" when the
// updater download failed. The version file, verze.log and the updater go to
// the programs' working folder (SettingsFiles::workDir: the program directory
// itself when it is portable). Writes verze.log whenever a version file was
// read. Throws DbError when the version file has no second line or a file
// cannot be written.
QString zjistinv(const QString &name, const QString &programFile, bool download,
                 const QString &dir = kvofx::programDir());

// Where the check stores the updater name (with the platform's suffix) for the
// programs in dir.
QString updaterPath(const QString &name, const QString &dir);

// The running program's own file name, with the platform's suffix.
QString ownProgramFile();

} // namespace update
