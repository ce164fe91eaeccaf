#pragma once
// A program folder of a test's own, as an office has it: portable (Vexlot.ini
// beside the programs, which write there too) or installed (no Vexlot.ini, and
// read-only, as /usr/lib/vexlot is for a clerk). contents() lists every file
// with its size and time, so that a test sees anything written into it, also
// when it runs as root and the folder's mode stops nobody.

#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QStringList>
#include <QTemporaryDir>

class ProgramFolder
{
public:
    explicit ProgramFolder(bool portable)
        : m_portable(portable)
    {
        if (portable)
            write(QStringLiteral("Vexlot.ini"), "[LogON]\r\n");
    }
    ~ProgramFolder() { QFile::setPermissions(m_dir.path(), ownerAll() | readExecuteOthers()); }
    ProgramFolder(const ProgramFolder &) = delete;
    ProgramFolder &operator=(const ProgramFolder &) = delete;

    bool portable() const { return m_portable; }
    // With a trailing separator, as kvofx::programDir().
    QString path() const { return m_dir.path() + QLatin1Char('/'); }

    bool write(const QString &name, const QByteArray &content)
    {
        QFile f(path() + name);
        return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(content) == content.size();
    }
    // A program of the build, copied in (a link would lead the program back to
    // the build's own folder).
    bool copyProgram(const QString &program) { return QFile::copy(program, path() + QFileInfo(program).fileName()); }
    // An installed folder becomes read-only (0555); a portable one stays as it is.
    bool seal() { return m_portable || QFile::setPermissions(m_dir.path(), readExecuteOwner() | readExecuteOthers()); }

    // "name size modified" of every file below the folder, sorted.
    QStringList contents() const
    {
        QStringList files;
        QDirIterator it(m_dir.path(), QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QFileInfo fi(it.next());
            files << QStringLiteral("%1 %2 %3")
                         .arg(QDir(m_dir.path()).relativeFilePath(fi.filePath()))
                         .arg(fi.size())
                         .arg(fi.lastModified().toMSecsSinceEpoch());
        }
        files.sort();
        return files;
    }
    // The names alone.
    QStringList names() const
    {
        QStringList n;
        for (const QString &f : contents())
            n << f.section(QLatin1Char(' '), 0, 0);
        return n;
    }

private:
    static QFile::Permissions ownerAll() { return QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner; }
    static QFile::Permissions readExecuteOwner() { return QFile::ReadOwner | QFile::ExeOwner; }
    static QFile::Permissions readExecuteOthers()
    {
        return QFile::ReadGroup | QFile::ExeGroup | QFile::ReadOther | QFile::ExeOther;
    }

    QTemporaryDir m_dir;
    bool m_portable;
};
