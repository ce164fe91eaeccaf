#include "ScratchTable.h"

#include <QRegularExpression>
#include <QSqlField>
#include <QSqlQuery>
#include <QStringList>

#include <algorithm>

namespace {

const char *const Prefix = "tmp";
// Every scratch table of a clerk: the editing copies and the snapshots beside them.
const char *const Suffixes[] = {"own", "card", "card2", "own0", "card0"};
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

// The copy of the stored row as it was when the editor opened it, kept beside
// the editing row so that the save can tell what other workstations changed.
QString snapshotSuffixOf(ScratchTable::Kind kind)
{
    switch (kind) {
    case ScratchTable::Kind::Own:
        return QString::fromLatin1(Suffixes[3]);
    case ScratchTable::Kind::Card:
        return QString::fromLatin1(Suffixes[4]);
    case ScratchTable::Kind::Card2:
        break;
    }
    return {};
}

// The newest audit stamp "[date time, clerk]" of text: who changed the row.
QString lastStamp(const QString &text)
{
    static const QRegularExpression stamp(
        QStringLiteral("\\[(\\d{2}\\.\\d{2}\\.\\d{4} \\d{2}:\\d{2}:\\d{2}), ([^\\]\\r\\n]*)\\]"));
    QString found;
    auto it = stamp.globalMatch(text);
    while (it.hasNext()) {
        const auto m = it.next();
        found = m.captured(2).trimmed() + QStringLiteral(", ") + m.captured(1);
    }
    return found;
}

bool sameValue(const QVariant &a, const QVariant &b)
{
    if (a.isNull() || b.isNull())
        return a.isNull() == b.isNull();
    return a.toString() == b.toString();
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

QString ScratchTable::snapshotName() const
{
    const QString suffix = snapshotSuffixOf(m_kind);
    return suffix.isEmpty() ? QString() : scratchTableName(m_cisloPC, suffix);
}

void ScratchTable::recreateEmpty()
{
    if (!snapshotName().isEmpty())
        m_db.exec(QStringLiteral("DROP TABLE IF EXISTS ") + snapshotName());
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
    const QString snapshot = snapshotName();
    m_db.exec(QStringLiteral("DROP TABLE IF EXISTS ") + snapshot);
    m_db.exec(QStringLiteral("CREATE TABLE ") + snapshot + QStringLiteral(" select * from ") + m_name);
}

std::optional<QVariant> ScratchTable::reconcile(const QString &editing, const QVariant &key, const QVariant &id)
{
    const bool own = m_kind == Kind::Own;
    const QString table = own ? QStringLiteral("owners") : QStringLiteral("cards");
    const QString keyColumn = own ? QStringLiteral("ID_owner") : QStringLiteral("CAR_cardNumber");
    const QString idColumn = own ? QStringLiteral("ID_owner") : QStringLiteral("ID");
    const QString noteColumn = own ? QStringLiteral("OWN_note_owner") : QStringLiteral("CAR_Note");

    QSqlRecord snap;
    try {
        QSqlQuery q = m_db.exec(QStringLiteral("select * from ") + snapshotName() + QStringLiteral(" LIMIT 1"));
        if (!q.next())
            return std::nullopt;
        snap = q.record();
    } catch (const DbError &e) {
        if (e.nativeCode() == 1146) // no copy kept: a table made before copies were kept
            return std::nullopt;
        throw;
    }
    if (!sameValue(snap.value(keyColumn), key) || !sameValue(snap.value(idColumn), id))
        return std::nullopt; // the editing row is not the row that was opened

    const QString what = own ? QStringLiteral("Držitele č. %1").arg(kvofx::textOf(key))
                             : QStringLiteral("Kartu č. %1").arg(kvofx::textOf(key));
    const QString redo = QStringLiteral(" Vaše úpravy nebyly uloženy, aby se jeho změna neztratila. Zavřete okno bez "
                                        "uložení, otevřete záznam znovu a své úpravy zopakujte.");
    QSqlQuery q = m_db.exec(QStringLiteral("select * from %1 where %2=? FOR UPDATE").arg(table, keyColumn), {key});
    if (!q.next())
        throw DbError(what + QStringLiteral(" mezitím na jiném pracovišti smazali nebo nahradili.") + redo);
    const QSqlRecord stored = q.record();

    const QString storedNote = kvofx::textOf(stored.value(noteColumn));
    const QString openedNote = kvofx::textOf(snap.value(noteColumn));
    auto refuse = [&] {
        QString since = storedNote.startsWith(openedNote) ? storedNote.mid(openedNote.size()) : storedNote;
        const QString who = lastStamp(since);
        throw DbError(what + QStringLiteral(" mezitím změnil jiný uživatel")
                      + (who.isEmpty() ? QStringLiteral(" nebo jiné pracoviště") : QStringLiteral(" (%1)").arg(who))
                      + QStringLiteral(".") + redo);
    };
    for (int i = 0; i < stored.count(); ++i) {
        const QString column = stored.fieldName(i);
        if (column.compare(noteColumn, Qt::CaseInsensitive) == 0 || column.compare(idColumn, Qt::CaseInsensitive) == 0)
            continue;
        if (!sameValue(stored.value(i), snap.value(column)))
            refuse();
    }
    if (storedNote != openedNote) {
        // Only lines appended by another workstation (a fee's "doklad N", say) are
        // taken over: after the lines the editor opened with, before its own.
        if (!storedNote.startsWith(openedNote))
            refuse();
        const QString appended = storedNote.mid(openedNote.size());
        const QString edited =
            kvofx::textOf(m_db.scalar(QStringLiteral("select %1 from %2 LIMIT 1").arg(noteColumn, editing)));
        const QString merged =
            edited.startsWith(openedNote) ? openedNote + appended + edited.mid(openedNote.size()) : edited + appended;
        m_db.exec(QStringLiteral("UPDATE %1 SET %2=?").arg(editing, noteColumn), {merged});
    }
    return stored.value(idColumn);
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
    m_db.retriedTransaction([&] {
        const QVariant key = m_db.scalar(QStringLiteral("select ID_owner from ") + m_name + QStringLiteral(" LIMIT 1"));
        if (!key.isValid())
            throw DbError(QStringLiteral("Pomocná tabulka %1 neobsahuje žádného držitele.").arg(m_name));
        id = key.toInt();
        if (id != 0) {
            reconcile(m_name, id, id);
            m_db.exec(QStringLiteral("DELETE from owners where ID_owner=?"), {id});
        }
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
    m_db.retriedTransaction([&] {
        // The stored card is found by its number and by the ID the scratch row was
        // copied with: a new card carries ID 0 and deletes nothing, so a number that
        // another clerk took meanwhile fails on the unique card number instead of
        // deleting that clerk's card.
        // The card that the editor opened (by number and ID) is first compared
        // with the stored card: lines that another workstation appended to its
        // note meanwhile are kept, any other change of it refuses the save.
        auto deleteStored = [&](const QString &table, const std::optional<QVariant> &number) {
            QSqlQuery q =
                m_db.exec(QStringLiteral("select ID, CAR_cardNumber from ") + table + QStringLiteral(" LIMIT 1"));
            if (!q.next())
                throw DbError(QStringLiteral("Pomocná tabulka %1 neobsahuje žádnou kartu.").arg(table));
            QVariant id = q.value(0);
            const QVariant cardNumber = number ? *number : q.value(1);
            if (sameValue(q.value(1), cardNumber)) {
                if (const auto storedId = reconcile(table, cardNumber, id))
                    id = *storedId;
            }
            m_db.exec(QStringLiteral("DELETE from cards where CAR_cardNumber=? and ID=?"), {cardNumber, id});
        };
        auto insertWithNewId = [&](const QString &table) {
            m_db.exec(QStringLiteral("UPDATE ") + table + QStringLiteral(" SET `ID`=0"));
            try {
                return m_db.exec(QStringLiteral("INSERT into cards select * from ") + table).lastInsertId().toInt();
            } catch (const DbError &e) {
                if (e.nativeCode() != 1062)
                    throw;
                const QVariant number =
                    m_db.scalar(QStringLiteral("select CAR_cardNumber from ") + table + QStringLiteral(" LIMIT 1"));
                throw DbError(QStringLiteral("Karta č. %1 už v evidenci je: mezitím ji uložil jiný uživatel nebo "
                                             "jiné pracoviště. Vaše úpravy nebyly uloženy. Zavřete okno bez uložení, "
                                             "otevřete kartu znovu a své úpravy zopakujte.")
                                  .arg(kvofx::textOf(number)),
                              e.nativeCode());
            }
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
