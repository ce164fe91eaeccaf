#pragma once
// Windows-style ini files shared with the office's other programs (Vexlot.ini,
// eet.ini): "[Section]" and "key=value" lines, read the way Windows reads them.
//
// Reading: section and key names compare without regard to case; the first
// section and the first key of a name count; blanks around the key and the
// value are dropped, and a value wrapped in double quotes ("x") loses them. A
// key present with nothing after "=" yields empty text, a missing key the
// caller's default.
//
// Encoding: a file that is valid UTF-8 (with or without a byte-order mark) is
// UTF-8; any other file is Windows-1250, the code page of Czech Windows.
//
// Writing one key changes that line alone (or adds it) and keeps every other
// byte of the file, in its own encoding and line endings. The file is replaced
// atomically: written aside, then renamed over the old one, so a failed write
// leaves the old file whole.

#include <QByteArray>
#include <QList>
#include <QString>

class QIODevice;

class IniFile
{
public:
    explicit IniFile(QString path);
    virtual ~IniFile() = default;

    // Reads the file; a missing or unreadable file reads as empty.
    void load();
    // Writes the file back; false (and errorString()) when it cannot be written,
    // in which case the file on disk is as it was.
    bool save();

    bool contains(const QString &section, const QString &key) const;
    QString value(const QString &section, const QString &key, const QString &def = {}) const;
    // Sets the key's value; line breaks in the value become blanks, so that a
    // value can never add lines of its own to the file.
    void setValue(const QString &section, const QString &key, const QString &value);

    const QString &path() const { return m_path; }
    QString errorString() const { return m_error; }

    // Windows-1250 to text and back; toCp1250 is false when a character has no
    // place in the code page.
    static QString fromCp1250(const QByteArray &bytes);
    static bool toCp1250(const QString &text, QByteArray *out);

protected:
    // Writes the new content to the file being saved; true when all of it was
    // written. The one place where the bytes reach the disk.
    virtual bool writeContent(QIODevice &file, const QByteArray &content);

private:
    enum class Encoding {
        Undecided, // nothing but ASCII so far (or no file): Windows-1250 unless a value needs UTF-8
        Utf8,
        Cp1250,
    };
    struct Line {
        QByteArray raw; // the bytes as in the file, without the line end
        QByteArray eol; // "\r\n", "\n" or nothing (the last line)
        QString text;   // raw, decoded
        bool changed = false;
    };

    // Index of the line holding the key in the section, or -1.
    int findKey(const QString &section, const QString &key) const;
    // Index of the section header, or -1.
    int findSection(const QString &section) const;
    static bool isSectionHeader(const QString &line, QString *name = nullptr);
    // Inserts a new line at index at, giving the line before it a line end.
    void insertLine(int at, const QString &text);
    bool encode(const QString &text, QByteArray *out);

    QString m_path;
    QList<Line> m_lines;
    QByteArray m_bom;
    QByteArray m_eol = "\r\n"; // for new lines: the file's first line end
    Encoding m_encoding = Encoding::Undecided;
    QString m_error;
};
