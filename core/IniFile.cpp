/*
 * Reads an INI file as a list of lines, each keeping its raw bytes, its line end and its decoded
 * text, and writes it back with only the lines a set touched re-encoded. load picks the encoding
 * from a UTF-8 byte order mark, from content that is valid UTF-8, or else Windows-1250; plain
 * ASCII stays undecided until save. Lookups go through findSection and findKey, which match names
 * without regard to case. setValue edits a line in place or inserts one, marking it changed. save
 * encodes the changed lines, joins all raw lines and replaces the file through QSaveFile.
 */
#include "IniFile.h"

#include <QFile>
#include <QSaveFile>
#include <QStringDecoder>

namespace {

// Windows-1250, bytes 0x80..0xFF. The five bytes the code page leaves unused map
// to the control characters of the same number, as Windows maps them.
const char16_t Cp1250High[128] = {
    0x20AC, 0x0081, 0x201A, 0x0083, 0x201E, 0x2026, 0x2020, 0x2021, //
    0x0088, 0x2030, 0x0160, 0x2039, 0x015A, 0x0164, 0x017D, 0x0179, //
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014, //
    0x0098, 0x2122, 0x0161, 0x203A, 0x015B, 0x0165, 0x017E, 0x017A, //
    0x00A0, 0x02C7, 0x02D8, 0x0141, 0x00A4, 0x0104, 0x00A6, 0x00A7, //
    0x00A8, 0x00A9, 0x015E, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x017B, //
    0x00B0, 0x00B1, 0x02DB, 0x0142, 0x00B4, 0x00B5, 0x00B6, 0x00B7, //
    0x00B8, 0x0105, 0x015F, 0x00BB, 0x013D, 0x02DD, 0x013E, 0x017C, //
    0x0154, 0x00C1, 0x00C2, 0x0102, 0x00C4, 0x0139, 0x0106, 0x00C7, //
    0x010C, 0x00C9, 0x0118, 0x00CB, 0x011A, 0x00CD, 0x00CE, 0x010E, //
    0x0110, 0x0143, 0x0147, 0x00D3, 0x00D4, 0x0150, 0x00D6, 0x00D7, //
    0x0158, 0x016E, 0x00DA, 0x0170, 0x00DC, 0x00DD, 0x0162, 0x00DF, //
    0x0155, 0x00E1, 0x00E2, 0x0103, 0x00E4, 0x013A, 0x0107, 0x00E7, //
    0x010D, 0x00E9, 0x0119, 0x00EB, 0x011B, 0x00ED, 0x00EE, 0x010F, //
    0x0111, 0x0144, 0x0148, 0x00F3, 0x00F4, 0x0151, 0x00F6, 0x00F7, //
    0x0159, 0x016F, 0x00FA, 0x0171, 0x00FC, 0x00FD, 0x0163, 0x02D9, //
};

// An empty array counts as ASCII, which leaves an empty file undecided.
bool isAscii(const QByteArray &bytes)
{
    for (const char c : bytes) {
        if (static_cast<unsigned char>(c) >= 0x80)
            return false;
    }
    return true;
}

// Stateless decoding of the whole buffer: a sequence cut off at the end counts as an error, so
// such a file falls back to Windows-1250.
bool isValidUtf8(const QByteArray &bytes)
{
    QStringDecoder decoder(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
    const QString text = decoder.decode(bytes);
    Q_UNUSED(text);
    return !decoder.hasError();
}

// Windows drops blanks around keys and values.
QString trimmedBlanks(const QString &s)
{
    qsizetype from = 0;
    qsizetype to = s.size();
    // Only space, tab and carriage return are blanks here; QString::trimmed would also drop other
    // whitespace.
    auto blank = [](QChar c) { return c == QLatin1Char(' ') || c == QLatin1Char('\t') || c == QLatin1Char('\r'); };
    while (from < to && blank(s[from]))
        ++from;
    while (to > from && blank(s[to - 1]))
        --to;
    return s.mid(from, to - from);
}

} // namespace

QString IniFile::fromCp1250(const QByteArray &bytes)
{
    QString text;
    text.reserve(bytes.size());
    for (const char c : bytes) {
        const auto b = static_cast<unsigned char>(c);
        // Bytes below 0x80 are ASCII; the rest index the table by b - 0x80, so byte 0x8A reads
        // entry 10.
        text.append(b < 0x80 ? QChar(b) : QChar(Cp1250High[b - 0x80]));
    }
    return text;
}

bool IniFile::toCp1250(const QString &text, QByteArray *out)
{
    QByteArray bytes;
    bytes.reserve(text.size());
    for (const QChar ch : text) {
        const char16_t u = ch.unicode();
        if (u < 0x80) {
            bytes.append(static_cast<char>(u));
            continue;
        }
        // Reverse lookup by linear search over the 128 entries. A character with no entry fails
        // the whole conversion and leaves out untouched.
        int found = -1;
        for (int i = 0; i < 128; ++i) {
            if (Cp1250High[i] == u) {
                found = i;
                break;
            }
        }
        if (found < 0)
            return false;
        bytes.append(static_cast<char>(0x80 + found));
    }
    *out = bytes;
    return true;
}

IniFile::IniFile(QString path)
    : m_path(std::move(path))
{}

void IniFile::load()
{
    // Everything is reset first, so a missing or unreadable file loads as empty and undecided,
    // with CRLF for any lines added.
    m_lines.clear();
    m_bom.clear();
    m_eol = "\r\n";
    m_encoding = Encoding::Undecided;
    m_error.clear();
    QFile f(m_path);
    if (!f.open(QIODevice::ReadOnly))
        return;
    QByteArray data = f.readAll();
    // The mark is kept apart so that save writes it back in front.
    if (data.startsWith("\xEF\xBB\xBF")) {
        m_bom = data.left(3);
        data.remove(0, 3);
        m_encoding = Encoding::Utf8;
    } else if (!isAscii(data)) {
        // Only a file with high bytes gets an encoding here; plain ASCII fits both and is decided
        // in save.
        m_encoding = isValidUtf8(data) ? Encoding::Utf8 : Encoding::Cp1250;
    }
    bool eolSeen = false;
    qsizetype start = 0;
    while (start < data.size()) {
        const qsizetype nl = data.indexOf('\n', start);
        Line line;
        if (nl < 0) {
            // The last line without a line end keeps an empty eol, which save reproduces.
            line.raw = data.mid(start);
            start = data.size();
        } else {
            // A carriage return just before the line feed belongs to the line end, not the text.
            // Example: "a=1\r\nb=2" gives a=1 with CRLF and b=2 with no line end.
            const bool crlf = nl > start && data[nl - 1] == '\r';
            line.raw = data.mid(start, nl - start - (crlf ? 1 : 0));
            line.eol = crlf ? QByteArray("\r\n") : QByteArray("\n");
            // The first line end seen becomes the one given to inserted lines.
            if (!eolSeen) {
                m_eol = line.eol;
                eolSeen = true;
            }
            start = nl + 1;
        }
        // A valid UTF-8 file splits into valid UTF-8 lines: no sequence holds a line feed.
        line.text = m_encoding == Encoding::Cp1250 ? fromCp1250(line.raw) : QString::fromUtf8(line.raw);
        m_lines.append(line);
    }
}

bool IniFile::encode(const QString &text, QByteArray *out)
{
    if (m_encoding == Encoding::Utf8) {
        *out = text.toUtf8();
        return true;
    }
    return toCp1250(text, out);
}

bool IniFile::writeContent(QIODevice &file, const QByteArray &content)
{
    // A short write counts as a failure.
    return file.write(content) == content.size();
}

bool IniFile::save()
{
    m_error.clear();
    // A file of plain ASCII (or a new one) has no encoding of its own yet: it
    // takes Windows-1250, the office's code page, unless a new value needs UTF-8.
    if (m_encoding == Encoding::Undecided) {
        // Only changed lines matter, since unchanged ones go out as their raw bytes.
        for (const Line &line : m_lines) {
            QByteArray unused;
            if (line.changed && !toCp1250(line.text, &unused)) {
                m_encoding = Encoding::Utf8;
                break;
            }
        }
    }
    // The byte order mark, if one was read, comes first, and unchanged lines are copied byte for
    // byte.
    QByteArray out = m_bom;
    for (Line &line : m_lines) {
        if (line.changed) {
            QByteArray bytes;
            // This fails only for Windows-1250. Nothing is written then, and the lines keep their
            // changed marks.
            if (!encode(line.text, &bytes)) {
                m_error = QStringLiteral("\"%1\" nelze zapsat v kódování Windows-1250 tohoto souboru").arg(line.text);
                return false;
            }
            line.raw = bytes;
        }
        out += line.raw;
        out += line.eol;
    }
    // Once it holds more than ASCII, the file keeps the encoding it was given.
    if (m_encoding == Encoding::Undecided && !isAscii(out))
        m_encoding = Encoding::Cp1250;

    QSaveFile f(m_path);
    // Never write into the old file: when the new one cannot be written aside,
    // the old one stays as it was.
    f.setDirectWriteFallback(false);
    if (!f.open(QIODevice::WriteOnly)) {
        m_error = f.errorString();
        return false;
    }
    if (!writeContent(f, out)) {
        // A fixed message is used when the device gives no error text.
        m_error = f.errorString().isEmpty() || f.error() == QFileDevice::NoError ? QStringLiteral("zápis selhal")
                                                                                 : f.errorString();
        // cancelWriting drops the new file aside and leaves the old one.
        f.cancelWriting();
        return false;
    }
    if (!f.commit()) {
        m_error = f.errorString();
        return false;
    }
    // The marks are cleared only after the commit, so a failed save can be tried again with the
    // same changes.
    for (Line &line : m_lines)
        line.changed = false;
    return true;
}

bool IniFile::isSectionHeader(const QString &line, QString *name)
{
    // A header is a trimmed line starting with '['. Text after the first ']' is ignored and the
    // name is trimmed, so "[ Main ] ; x" names Main.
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
        if (isSectionHeader(m_lines[i].text, &name) && name.compare(section, Qt::CaseInsensitive) == 0)
            return i;
    }
    return -1;
}

int IniFile::findKey(const QString &section, const QString &key) const
{
    // Only the first section of that name is searched, from the line after its header up to the
    // next header, and the first matching key wins.
    int i = findSection(section);
    if (i < 0)
        return -1;
    for (++i; i < m_lines.size(); ++i) {
        const QString &line = m_lines[i].text;
        if (isSectionHeader(line))
            return -1;
        const int eq = line.indexOf(QLatin1Char('='));
        if (eq < 0)
            continue;
        // Keys match without regard to case or blanks: " Path =x" matches path.
        if (trimmedBlanks(line.left(eq)).compare(key, Qt::CaseInsensitive) == 0)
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
    const QString &line = m_lines[i].text;
    // The value is the text after the first '=', trimmed of blanks, with one pair of enclosing
    // double quotes removed: ' "a b" ' gives a b.
    QString v = trimmedBlanks(line.mid(line.indexOf(QLatin1Char('=')) + 1));
    if (v.size() >= 2 && v.front() == QLatin1Char('"') && v.back() == QLatin1Char('"'))
        v = v.mid(1, v.size() - 2);
    // An empty value comes back as an empty string rather than a null one.
    return v.isNull() ? QStringLiteral("") : v;
}

void IniFile::insertLine(int at, const QString &text)
{
    Line line;
    line.text = text;
    line.changed = true;
    if (at > 0 && m_lines[at - 1].eol.isEmpty()) {
        // The line before was the file's last one, without a line end: it gets
        // one, and the new last line goes without, as the file did.
        m_lines[at - 1].eol = m_eol;
    } else {
        line.eol = m_eol;
    }
    m_lines.insert(at, line);
}

void IniFile::setValue(const QString &section, const QString &key, const QString &value)
{
    QString v = value;
    // Line breaks become spaces so the entry stays on one line; CRLF is replaced first, so it
    // gives one space rather than two.
    v.replace(QLatin1String("\r\n"), QLatin1String(" "));
    v.replace(QLatin1Char('\r'), QLatin1Char(' '));
    v.replace(QLatin1Char('\n'), QLatin1Char(' '));
    const int at = findKey(section, key);
    if (at >= 0) {
        Line &line = m_lines[at];
        // Keeps the key's own spelling and spacing up to and including '=' and replaces only the
        // value, written as given.
        line.text = line.text.left(line.text.indexOf(QLatin1Char('=')) + 1) + v;
        line.changed = true;
        return;
    }
    const int header = findSection(section);
    const QString entry = key + QLatin1Char('=') + v;
    if (header < 0) {
        // A new section at the end is set off by a blank line, unless the file is empty or already
        // ends in one.
        if (!m_lines.isEmpty() && !trimmedBlanks(m_lines.last().text).isEmpty())
            insertLine(m_lines.size(), QString());
        insertLine(m_lines.size(), QLatin1Char('[') + section + QLatin1Char(']'));
        insertLine(m_lines.size(), entry);
        return;
    }
    // After the last non-blank line of the section.
    int insertAt = header + 1;
    for (int i = header + 1; i < m_lines.size() && !isSectionHeader(m_lines[i].text); ++i) {
        if (!trimmedBlanks(m_lines[i].text).isEmpty())
            insertAt = i + 1;
    }
    // Example: a header at index 3 with entries at 4 and 5 and a blank line at 6 puts the new
    // entry at 6, ahead of the blank line.
    insertLine(insertAt, entry);
}
