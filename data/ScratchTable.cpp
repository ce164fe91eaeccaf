#include "ScratchTable.h"

#include <QSqlField>
#include <QSqlQuery>
#include <QStringList>

#include <algorithm>

namespace {

const char *const Prefix = "tmp";
const char *const Suffixes[] = {"own", "card", "card2"};
// The server's longest table name, in characters.
constexpr int MaxNameLength = 64;
// The longest file name the server can create for a table: 255 bytes less the
// extension of its files (".frm", ".ibd").
constexpr int MaxFileNameLength = 255 - 4;

QString suffixOf(ScratchTable::Kind kind)
{
    switch (kind) {
    case ScratchTable::Kind::Own:
        return QString::fromLatin1(Suffixes[0]);
    case ScratchTable::Kind::Card:
        return QString::fromLatin1(Suffixes[1]);
    case ScratchTable::Kind::Card2:
        return QString::fromLatin1(Suffixes[2]);
    }
    return {};
}

int longestSuffix()
{
    int longest = 0;
    for (const char *s : Suffixes)
        longest = std::max(longest, int(qstrlen(s)));
    return longest;
}

bool isNameCharacter(QChar c)
{
    // Characters outside the Basic Multilingual Plane (surrogate pairs) are no
    // part of a table name.
    if (c.isSurrogate())
        return false;
    if (c == QLatin1Char('_') || c == QLatin1Char('$'))
        return true;
    switch (c.category()) {
    case QChar::Letter_Uppercase:
    case QChar::Letter_Lowercase:
    case QChar::Letter_Titlecase:
    case QChar::Letter_Modifier:
    case QChar::Letter_Other:
    case QChar::Mark_NonSpacing:
    case QChar::Mark_SpacingCombining:
    case QChar::Number_DecimalDigit:
        return true;
    default:
        return false;
    }
}

// Bytes the character takes in the server's file name of the table: ASCII
// letters, digits and "_" stand for themselves, the letters of the Latin-1 and
// Latin Extended-A blocks (Czech among them) take three ("@0p"), everything
// else five ("@0024").
int fileNameBytes(QChar c)
{
    const char16_t u = c.unicode();
    if ((u >= '0' && u <= '9') || (u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') || u == '_')
        return 1;
    if (u >= 0x00C0 && u <= 0x017F && u != 0x00D7 && u != 0x00F7 && u != 0x0130)
        return 3;
    return 5;
}

QString quoted(const QString &column)
{
    QString c = column;
    c.replace(QLatin1Char('`'), QStringLiteral("``"));
    return QLatin1Char('`') + c + QLatin1Char('`');
}

} // namespace

int maxAbbreviationLength()
{
    return MaxNameLength - int(qstrlen(Prefix)) - longestSuffix();
}

QString abbreviationProblem(const QString &cisloPC)
{
    bool plain = !cisloPC.isEmpty();
    for (const QChar c : cisloPC)
        plain = plain && isNameCharacter(c);
    if (!plain)
        return QStringLiteral("Zkratka uživatele \"%1\" smí obsahovat jen písmena, číslice, podtržítko a znak $: "
                              "je součástí názvů pomocných tabulek.")
            .arg(cisloPC);
    int fileBytes = int(qstrlen(Prefix)) + longestSuffix();
    for (const QChar c : cisloPC)
        fileBytes += fileNameBytes(c);
    if (cisloPC.size() > maxAbbreviationLength() || fileBytes > MaxFileNameLength)
        return QStringLiteral("Zkratka uživatele \"%1\" je příliš dlouhá pro názvy pomocných tabulek "
                              "(nejvýše %2 znaků, písmen mimo češtinu méně).")
            .arg(cisloPC)
            .arg(maxAbbreviationLength());
    return {};
}

bool isPlainName(const QString &name)
{
    QString bare = name;
    if (bare.size() >= 2 && bare.startsWith(QLatin1Char('`')) && bare.endsWith(QLatin1Char('`')))
        bare = bare.mid(1, bare.size() - 2);
    if (bare.isEmpty() || bare.size() > MaxNameLength)
        return false;
    for (const QChar c : bare) {
        if (!isNameCharacter(c))
            return false;
    }
    return true;
}

QString scratchTableName(const QString &cisloPC, const QString &suffix)
{
    const QString problem = abbreviationProblem(cisloPC);
    if (!problem.isEmpty())
        throw DbError(problem);
    return QLatin1Char('`') + QString::fromLatin1(Prefix) + cisloPC + suffix + QLatin1Char('`');
}

ScratchTable::ScratchTable(Db &db, const QString &cisloPC, Kind kind)
    : m_db(db)
    , m_cisloPC(cisloPC)
    , m_kind(kind)
    , m_name(scratchTableName(cisloPC, suffixOf(kind)))
{}

void ScratchTable::requireKind(Kind kind, const char *what) const
{
    if (m_kind != kind)
        throw DbError(QStringLiteral("Pomocná tabulka %1 neumí: %2").arg(m_name, QString::fromLatin1(what)));
}

void ScratchTable::recreate(const QString &select, const QVariantList &values)
{
    // Two statements, one at a time: a failing CREATE must not go unnoticed.
    m_db.exec(QStringLiteral("DROP TABLE IF EXISTS ") + m_name);
    m_db.exec(QStringLiteral("CREATE TABLE ") + m_name + QStringLiteral(" \n") + select, values);
}

void ScratchTable::recreateEmpty()
{
    if (m_kind == Kind::Own)
        recreate(QStringLiteral(" select * from owners LIMIT 0,0"));
    else {
        requireKind(Kind::Card, "recreateEmpty");
        recreate(QStringLiteral(" select * from cards LIMIT 0,0"));
    }
}

void ScratchTable::recreateFromRow(const QVariant &key)
{
    if (m_kind == Kind::Own)
        recreate(QStringLiteral(" select * from owners where ID_owner=?"), {key});
    else {
        requireKind(Kind::Card, "recreateFromRow");
        recreate(QStringLiteral("select * from cards where ID=?"), {key});
    }
}

void ScratchTable::recreateFromCardTable()
{
    requireKind(Kind::Card2, "recreateFromCardTable");
    recreate(QStringLiteral("select * from ") + scratchTableName(m_cisloPC, QStringLiteral("card")));
}

QSqlRecord ScratchTable::open()
{
    QSqlQuery q = m_db.exec(QStringLiteral("select * from ") + m_name + QStringLiteral(" LIMIT 1"));
    if (q.next())
        return q.record();
    QSqlRecord empty = q.record();
    for (int i = 0; i < empty.count(); ++i)
        empty.setNull(i);
    return empty;
}

void ScratchTable::post(QSqlRecord &row)
{
    const bool empty = m_db.scalar(QStringLiteral("select count(*) from ") + m_name).toLongLong() == 0;
    QStringList columns;
    QVariantList values;
    if (empty) {
        for (int i = 0; i < row.count(); ++i) {
            if (row.isNull(i))
                continue;
            columns << quoted(row.fieldName(i));
            values << row.value(i);
        }
        m_db.exec(QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                      .arg(m_name, columns.join(QLatin1Char(',')),
                           QStringList(values.size(), QStringLiteral("?")).join(QLatin1Char(','))),
                  values);
    } else {
        // The table holds the one editing row.
        for (int i = 0; i < row.count(); ++i) {
            columns << quoted(row.fieldName(i)) + QStringLiteral("=?");
            values << row.value(i);
        }
        m_db.exec(QStringLiteral("UPDATE %1 SET %2").arg(m_name, columns.join(QLatin1Char(','))), values);
    }
    row = open();
}

int ScratchTable::writeBackHolder()
{
    requireKind(Kind::Own, "writeBackHolder");
    int id = 0;
    m_db.transaction([&] {
        const QVariant key = m_db.scalar(QStringLiteral("select ID_owner from ") + m_name + QStringLiteral(" LIMIT 1"));
        if (!key.isValid())
            throw DbError(QStringLiteral("Pomocná tabulka %1 neobsahuje žádného držitele.").arg(m_name));
        id = key.toInt();
        if (id != 0)
            m_db.exec(QStringLiteral("DELETE from owners where ID_owner=?"), {id});
        QSqlQuery q = m_db.exec(QStringLiteral("INSERT into owners \nselect * from ") + m_name);
        if (id == 0)
            id = q.lastInsertId().toInt();
    });
    return id;
}

int ScratchTable::writeBackCard(const std::optional<int> &replacedCardNumber)
{
    requireKind(Kind::Card, "writeBackCard");
    const QString card2 = scratchTableName(m_cisloPC, QStringLiteral("card2"));
    int newId = 0;
    m_db.transaction([&] {
        // The stored card is found by its number and by the ID the scratch row was
        // copied with: a new card carries ID 0 and deletes nothing, so a number that
        // another clerk took meanwhile fails on the unique card number instead of
        // deleting that clerk's card.
        auto deleteStored = [&](const QString &table, const std::optional<QVariant> &number) {
            QSqlQuery q =
                m_db.exec(QStringLiteral("select ID, CAR_cardNumber from ") + table + QStringLiteral(" LIMIT 1"));
            if (!q.next())
                throw DbError(QStringLiteral("Pomocná tabulka %1 neobsahuje žádnou kartu.").arg(table));
            const QVariant id = q.value(0);
            m_db.exec(QStringLiteral("DELETE from cards where CAR_cardNumber=? and ID=?"),
                      {number ? *number : q.value(1), id});
        };
        auto insertWithNewId = [&](const QString &table) {
            m_db.exec(QStringLiteral("UPDATE ") + table + QStringLiteral(" SET `ID`=0"));
            return m_db.exec(QStringLiteral("INSERT into cards select * from ") + table).lastInsertId().toInt();
        };
        deleteStored(m_name, std::nullopt);
        if (replacedCardNumber) {
            deleteStored(card2, QVariant(*replacedCardNumber));
            insertWithNewId(card2);
        }
        newId = insertWithNewId(m_name);
    });
    return newId;
}
