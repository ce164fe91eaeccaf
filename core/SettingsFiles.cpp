/*
 * Resolves where the settings files and working files lie, and reads or writes a user's remembered
 * keys. Every location method first asks portable(), so a folder holding Vexlot.ini keeps
 * everything beside the programs. Otherwise office files come from systemDir() and a user's files
 * from userDir() or stateDir(). userValue and setUserValue open a fresh IniFile on each call, so
 * nothing is cached between calls.
 */
#include "SettingsFiles.h"

#include "IniFile.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

namespace {
const QString MainName = QStringLiteral("Vexlot.ini");
const QString SenderName = QStringLiteral("eet.ini");

QString withSeparator(const QString &dir)
{
    // Either separator counts, so a Windows-style path from the environment gains no second one.
    return dir.endsWith(QLatin1Char('/')) || dir.endsWith(QLatin1Char('\\')) ? dir : dir + QLatin1Char('/');
}
} // namespace

// Both paths are equal, so userValue reads the single file once.
SettingsFiles::SettingsFiles(QString file)
    : m_office(file)
    , m_user(std::move(file))
{}

SettingsFiles::SettingsFiles(QString office, QString user)
    : m_office(std::move(office))
    , m_user(std::move(user))
{}

bool SettingsFiles::portable(const QString &programDir)
{
#ifdef Q_OS_WIN
    // Windows has no system folder of ours: the files stay beside the programs.
    Q_UNUSED(programDir);
    return true;
#else
    // programDir must end with a separator, since the name is appended directly.
    return QFileInfo::exists(programDir + MainName);
#endif
}

QString SettingsFiles::systemDir()
{
    const QString dir = qEnvironmentVariable("VEXLOT_SYSCONFDIR");
    return withSeparator(dir.isEmpty() ? QStringLiteral("/etc/vexlot") : dir);
}

QString SettingsFiles::userDir()
{
    return withSeparator(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation))
           + QStringLiteral("vexlot/");
}

QString SettingsFiles::stateDir()
{
    // A relative XDG_STATE_HOME is to be ignored, like an unset one.
    const QString home = qEnvironmentVariable("XDG_STATE_HOME");
    // An unset variable gives an empty, non-absolute text and so takes the default too.
    const QString base = QDir::isAbsolutePath(home) ? home : QDir::homePath() + QStringLiteral("/.local/state");
    return withSeparator(base) + QStringLiteral("vexlot/");
}

QString SettingsFiles::workDir(const QString &programDir, QString *error)
{
    if (portable(programDir))
        return programDir;
    const QString dir = stateDir();
    if (QFileInfo(dir).isDir())
        return dir;
    // Made for the user alone from the start: its files may name the office's
    // printers and results.
    const QString parent = QFileInfo(dir.chopped(1)).absolutePath();
    if (!QDir().mkpath(parent)
        || !QDir().mkdir(dir, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner)) {
        // Another program of the same user may have made it meanwhile.
        if (!QFileInfo(dir).isDir()) {
            *error = QStringLiteral("Pracovní složku %1 nelze vytvořit.").arg(QDir::toNativeSeparators(dir));
            return {};
        }
    }
    return dir;
}

SettingsFiles SettingsFiles::mainFiles(const QString &programDir)
{
    if (portable(programDir))
        return SettingsFiles(programDir + MainName);
    return SettingsFiles(systemDir() + MainName, userDir() + MainName);
}

QString SettingsFiles::senderFile(const QString &programDir)
{
    return officeFile(programDir, SenderName);
}

QString SettingsFiles::officeFile(const QString &programDir, const QString &name)
{
    return (portable(programDir) ? programDir : systemDir()) + name;
}

QString SettingsFiles::userValue(const QString &section, const QString &key, const QString &def) const
{
    IniFile user(m_user);
    user.load();
    // contains, not an empty value, decides, so a key kept empty in the user's file still hides
    // the office's value.
    if (user.contains(section, key))
        return user.value(section, key);
    // With one file for both, only the default is left.
    if (m_office == m_user)
        return def;
    IniFile office(m_office);
    office.load();
    return office.value(section, key, def);
}

bool SettingsFiles::setUserValue(const QString &section, const QString &key, const QString &value, QString *error) const
{
    // The user's folder is made on the first write; a portable folder exists.
    const QString dir = QFileInfo(m_user).absolutePath();
    if (!QDir().mkpath(dir)) {
        *error = QStringLiteral("složku %1 nelze vytvořit").arg(QDir::toNativeSeparators(dir));
        return false;
    }
    IniFile ini(m_user);
    ini.load();
    ini.setValue(section, key, value);
    // The load before setValue keeps the file's other keys; a failed save reports IniFile's
    // reason.
    if (!ini.save()) {
        *error = ini.errorString();
        return false;
    }
    return true;
}
