#include "IniFile.h"

#include <QFile>

IniFile::IniFile(QString path)
    : m_path(std::move(path))
{}

void IniFile::load()
{
    m_lines.clear();
    m_bom = false;
    m_finalEol = true;
    QFile f(m_path);
    if (!f.open(QIODevice::ReadOnly))
        return;
    QByteArray data = f.readAll();
    if (data.startsWith("\xEF\xBB\xBF")) {
        m_bom = true;
        data.remove(0, 3);
    }
    QString text = QString::fromUtf8(data);
    m_eol = text.contains(QLatin1String("\r\n")) || !text.contains(QLatin1Char('\n')) ? QStringLiteral("\r\n")
                                                                                      : QStringLiteral("\n");
    text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    m_lines = text.split(QLatin1Char('\n'));
    // A final line break leaves one empty element behind, which save() restores.
    m_finalEol = !m_lines.isEmpty() && m_lines.last().isEmpty();
    if (m_finalEol)
        m_lines.removeLast();
}

bool IniFile::save()
{
    QFile f(m_path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        m_error = f.errorString();
        return false;
    }
    QByteArray out;
    if (m_bom)
        out += "\xEF\xBB\xBF";
    for (int i = 0; i < m_lines.size(); ++i) {
        out += m_lines[i].toUtf8();
        if (i + 1 < m_lines.size() || m_finalEol)
            out += m_eol.toUtf8();
    }
    if (f.write(out) != out.size() || !f.flush()) {
        m_error = f.errorString();
        return false;
    }
    f.close();
    return true;
}

bool IniFile::isSectionHeader(const QString &line, QString *name)
{
    const QString t = line.trimmed();
    if (!t.startsWith(QLatin1Char('[')))
        return false;
    const int end = t.indexOf(QLatin1Char(']'));
    if (end < 0)
        return false;
    if (name)
        *name = t.mid(1, end - 1).trimmed();
    return true;
}

int IniFile::findSection(const QString &section) const
{
    for (int i = 0; i < m_lines.size(); ++i) {
        QString name;
        if (isSectionHeader(m_lines[i], &name) && name.compare(section, Qt::CaseInsensitive) == 0)
            return i;
    }
    return -1;
}

int IniFile::findKey(const QString &section, const QString &key) const
{
    int i = findSection(section);
    if (i < 0)
        return -1;
    for (++i; i < m_lines.size(); ++i) {
        const QString &line = m_lines[i];
        if (isSectionHeader(line))
            return -1;
        const int eq = line.indexOf(QLatin1Char('='));
        if (eq < 0)
            continue;
        if (line.left(eq).trimmed().compare(key, Qt::CaseInsensitive) == 0)
            return i;
    }
    return -1;
}

bool IniFile::contains(const QString &section, const QString &key) const
{
    return findKey(section, key) >= 0;
}

QString IniFile::value(const QString &section, const QString &key, const QString &def) const
{
    const int i = findKey(section, key);
    if (i < 0)
        return def;
    const QString &line = m_lines[i];
    QString v = line.mid(line.indexOf(QLatin1Char('=')) + 1);
    return v.isNull() ? QStringLiteral("") : v;
}

void IniFile::setValue(const QString &section, const QString &key, const QString &value)
{
    const int at = findKey(section, key);
    if (at >= 0) {
        const QString &line = m_lines[at];
        m_lines[at] = line.left(line.indexOf(QLatin1Char('=')) + 1) + value;
        return;
    }
    const int header = findSection(section);
    const QString entry = key + QLatin1Char('=') + value;
    if (header < 0) {
        if (!m_lines.isEmpty() && !m_lines.last().trimmed().isEmpty())
            m_lines.append(QString());
        m_lines.append(QLatin1Char('[') + section + QLatin1Char(']'));
        m_lines.append(entry);
        return;
    }
    // After the last non-blank line of the section.
    int insertAt = header + 1;
    for (int i = header + 1; i < m_lines.size() && !isSectionHeader(m_lines[i]); ++i) {
        if (!m_lines[i].trimmed().isEmpty())
            insertAt = i + 1;
    }
    m_lines.insert(insertAt, entry);
}
