#pragma once
// Windows-style ini files shared with other programs of the office: "[Section]"
// and "key=value" lines. Section and key names compare without regard to case;
// a value is the raw text after the first "="; a key present with nothing after
// "=" yields empty text, a missing key the caller's default. Writing one key
// leaves every other line of the file as it was.

#include <QString>
#include <QStringList>

class IniFile
{
public:
    explicit IniFile(QString path);

    // Reads the file; a missing or unreadable file reads as empty.
    void load();
    // Writes the file back; false (and errorString()) when it cannot be written.
    bool save();

    bool contains(const QString &section, const QString &key) const;
    QString value(const QString &section, const QString &key, const QString &def = {}) const;
    void setValue(const QString &section, const QString &key, const QString &value);

    const QString &path() const { return m_path; }
    QString errorString() const { return m_error; }

private:
    // Index of the line holding the key in the section, or -1.
    int findKey(const QString &section, const QString &key) const;
    // Index of the section header, or -1.
    int findSection(const QString &section) const;
    static bool isSectionHeader(const QString &line, QString *name = nullptr);

    QString m_path;
    QStringList m_lines;
    QString m_eol = QStringLiteral("\r\n");
    bool m_bom = false;
    bool m_finalEol = true;
    QString m_error;
};
