/*
 * Brings an existing database up to the expected layout in two stages: plan() inspects it and
 * apply() changes it. plan() reads the catalogue (columns, indexes, check constraints, triggers)
 * once through a Planner. It compares what it reads with the wanted keys, columns, defaults,
 * widths and checks, and builds a Plan of ordered changes, blocking conflicts and advisory
 * notices. apply() refuses any plan with conflicts and otherwise runs the changes in order. run()
 * drives both for a console and returns 0, 1 or 2. Conflicts over duplicate document or card
 * numbers carry proposed UPDATE statements that number the duplicates apart without deleting any
 * row.
 */
#include "SchemaUpgrade.h"

#include "HolderLists.h"
#include "RevenueSummary.h"
#include "SqlScript.h"

#include <QDateTime>
#include <QHash>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTextStream>

#include <algorithm>

namespace schemaupgrade {

namespace {

// --- What schema.sql gives every table beyond its columns ---------------------------

enum class KeyKind { Primary, Unique, Plain };

// One key or index the tables must have. kind decides what key() checks: for Plain, only an index
// whose leading columns match; for Unique, an index with exactly these columns; for Primary, the
// PRIMARY index, plus auto-numbering when asked.
struct KeyWanted {
    const char *table;
    const char *name; // the name a new index gets
    // Key columns in index order, written as schema.sql spells them; they are compared lower-cased
    // with IndexInfo::columns.
    QStringList columns;
    KeyKind kind;
    // Applied only to the first key column, through a MODIFY that keeps the column's type and adds
    // NOT NULL AUTO_INCREMENT.
    bool autoIncrement = false; // the server assigns a new key for an inserted 0
    // When such a column is missing, key() drops the key without adding a conflict; a missing
    // non-optional column is reported instead.
    bool optional = false;      // our own column, absent from older databases: left alone
    // Only the shown columns the table really has are printed; any it lacks are left out without a
    // conflict.
    QStringList shown = {};     // columns that identify a row standing in the way
};

// A column of ours that an older database lacks; added empty (NULL).
struct ColumnWanted {
    const char *table;
    const char *column;
    // Appended verbatim after the quoted column name in ADD COLUMN, so it must be a complete SQL
    // column definition.
    const char *definition;
};

// Who booked a document and where; older documents have nobody.
const QList<ColumnWanted> ColumnsWanted{
    {"platby", "ZKRATKA", "VARCHAR(64) NULL"},
    {"platby", "PRACOVISTE", "VARCHAR(255) NULL"},
};

// A default a column must carry. value is compared as text with the catalogue's default after one
// pair of single quotes is stripped, and is written unquoted into SET DEFAULT, so it must already
// be a valid SQL literal.
struct DefaultWanted {
    const char *table;
    const char *column;
    const char *value;
};

// A text column that must hold at least this many characters.
struct WidthWanted {
    const char *table;
    const char *column;
    // The column is only ever widened: width() does nothing when the column already holds this
    // many characters or more.
    int length;
};

// A named CHECK constraint. condition is both the constraint text and the filter (WHERE NOT
// (condition)) that lists the rows the constraint would refuse; shown names the columns printed
// for those rows, used exactly as given.
struct CheckWanted {
    const char *table;
    const char *name;
    const char *condition;
    QStringList shown;
};

// An obsolete constraint, dropped by name when the catalogue still lists it on its table.
struct CheckDropped {
    const char *table;
    const char *name;
};

// Every one must exist before anything else is planned; make() adds one conflict per missing table
// and stops there.
const QStringList Tables{"owners", "cards", "card_type", "basic_period", "streets",
                         "platby", "eet",   "user",      "historiem"};

// Built once, on first call, as a function-local static and handed out by reference. key() walks
// it in this order, so within a table's ALTER the primary key's pieces come before those of unique
// and plain indexes.
const QList<KeyWanted> &keysWanted()
{
    // Plain entries rely on the struct defaults (no auto-numbering, not optional, no shown
    // columns), because shown columns are needed only when duplicates are searched for.
    static const QList<KeyWanted> keys{
        {"owners", "PRIMARY", {"ID_owner"}, KeyKind::Primary, true, false, {"ID_owner", "OWN_name"}},
        {"cards", "PRIMARY", {"ID"}, KeyKind::Primary, true, false, {"ID", "CAR_cardNumber", "CAR_owner_id"}},
        {"card_type", "PRIMARY", {"ID"}, KeyKind::Primary, true, false, {"ID", "cardType"}},
        {"basic_period", "PRIMARY", {"ID"}, KeyKind::Primary, true, false, {"ID", "IDCardType", "basicPeriod"}},
        {"streets", "PRIMARY", {"ID"}, KeyKind::Primary, true, false, {"ID", "streetName"}},
        {"platby",
         "PRIMARY",
         {"CISLODOKLA"},
         KeyKind::Primary,
         false,
         false,
         {"CISLODOKLA", "POHYB", "DATUM", "CAR_cardNumber", "CENA"}},
        {"eet", "PRIMARY", {"ID"}, KeyKind::Primary, true, true, {"ID", "uctenka_cislo"}},
        {"user", "PRIMARY", {"ID"}, KeyKind::Primary, true, false, {"ID", "USER", "ZKRATKA"}},
        {"historiem", "PRIMARY", {"ID"}, KeyKind::Primary, true, true, {"ID", "pc", "datumcas"}},
        {"cards",
         "ux_cards_number",
         {"CAR_cardNumber"},
         KeyKind::Unique,
         false,
         false,
         {"CAR_cardNumber", "ID", "CAR_owner_id", "CAR_validFrom", "CAR_validTo", "CAR_cardStatus"}},
        {"owners", "ix_owners_name", {"OWN_name"}, KeyKind::Plain},
        {"owners", "ix_owners_ident", {"OWN_identOrICO"}, KeyKind::Plain},
        {"cards", "ix_cards_owner", {"CAR_owner_id"}, KeyKind::Plain},
        {"cards", "ix_cards_zone", {"CAR_parkStreet", "CAR_owner_id"}, KeyKind::Plain},
        {"cards", "ix_cards_box", {"CAR_Area_ID"}, KeyKind::Plain},
        {"card_type", "ix_card_type_zone", {"issueCardForStreet"}, KeyKind::Plain},
        {"basic_period", "ix_basic_period_type", {"IDCardType"}, KeyKind::Plain},
        {"platby", "ix_platby_datum", {"DATUM"}, KeyKind::Plain},
        {"platby", "ix_platby_card", {"CAR_owner_id", "CAR_cardNumber"}, KeyKind::Plain},
        {"platby", "ix_platby_cardnumber", {"CAR_cardNumber"}, KeyKind::Plain},
        {"platby", "ix_platby_card_datum", {"CAR_cardNumber", "DATUM", "POHYB", "CENA"}, KeyKind::Plain},
        {"cards", "ix_cards_kind", {"CAR_cardNumber", "CAR_parkStreet", "CAR_cardType"}, KeyKind::Plain},
        {"eet", "ix_eet_uctenka", {"uctenka_cislo"}, KeyKind::Plain},
        {"user", "ix_user_login", {"USER"}, KeyKind::Plain},
    };
    return keys;
}

// Each value is an SQL literal written unquoted after SET DEFAULT and compared as plain text with
// the catalogue's default.
const QList<DefaultWanted> DefaultsWanted{
    {"owners", "OWN_residence0", "0"},  {"owners", "OWN_residence1", "0"},
    {"cards", "CAR_Basic_Period", "0"}, {"cards", "DAN", "21"},
    {"card_type", "cardCount", "0"},    {"basic_period", "DAN", "21"},
};

// The clerk's abbreviation, wherever it is stored, up to the longest one that
// still names scratch tables.
const QList<WidthWanted> WidthsWanted{
    {"user", "ZKRATKA", 64},
    {"historiem", "pc", 64},
    // A password's hash (data/Passwords.h), and a long password as typed.
    {"user", "PASS", 255},
};

// Also a function-local static built on first call; check() walks it after every key, default and
// width has been queued.
const QList<CheckWanted> &checksWanted()
{
    // For platby the shown columns match those of its primary key, so rows that break a check list
    // like rows that break the key.
    static const QList<CheckWanted> checks{
        {"card_type",
         "ck_card_type_letter",
         "shortTypeName IN ('R', 'A', 'P', 'T', 'C')",
         {"ID", "cardType", "shortTypeName"}},
        {"card_type", "ck_card_type_kind", "basic_card_type BETWEEN 1 AND 5", {"ID", "cardType", "basic_card_type"}},
        // The movement compared byte for byte: the table's collation would let a
        // lower-case letter pass, which readers could take either way.
        {"platby",
         "ck_platby_pohyb",
         "CAST(POHYB AS CHAR CHARSET BINARY) IN ('P', 'D')",
         {"CISLODOKLA", "POHYB", "DATUM", "CAR_cardNumber", "CENA"}},
        {"platby", "ck_platby_typ", "TYP_PLATBY IN ('H', 'K', 'P')", {"CISLODOKLA", "TYP_PLATBY"}},
    };
    return checks;
}

// Checks of an earlier schema that refused what the period catalogue lets a
// supervisor type.
const QList<CheckDropped> ChecksDropped{
    {"basic_period", "ck_basic_period_months"},
    {"basic_period", "ck_basic_period_rate"},
};

// --- The database as it is ----------------------------------------------------------

struct ColumnInfo {
    QString name; // as spelled in the database
    // The full COLUMN_TYPE text, for example int(11) unsigned. key() reuses it verbatim when it
    // adds auto-numbering, so the type stays as it is.
    QString type;
    // COLUMN_DEFAULT as the catalogue returns it; null when the column has no default. Some
    // servers return it quoted, which defaultValue() and width() both allow for.
    QVariant def;
    // The EXTRA text, searched case-insensitively for auto_increment.
    QString extra;
    // DATA_TYPE lower-cased, so width() can compare it with "varchar" directly.
    QString dataType;
    // CHARACTER_MAXIMUM_LENGTH. It is NULL for non-text columns, and toInt() turns that into 0.
    int length = 0;
    // True only when IS_NULLABLE is the text YES.
    bool nullable = true;
    // Empty for non-text columns; width() restates the character set and collation only when this
    // is set.
    QString charset;
    QString collation;
    QString comment;
};

// One index, assembled from several STATISTICS rows. unique comes from NON_UNIQUE = 0, and columns
// keep SEQ_IN_INDEX order.
struct IndexInfo {
    QString name;
    bool unique = false;
    QStringList columns; // lower case
};

// What readStructure() learns of one table. The outer hash keys it by its lower-case name, so
// lookups ignore how the server spells it.
struct TableInfo {
    QString name;                       // as spelled in the database
    QHash<QString, ColumnInfo> columns; // by lower-case name
    // The primary key appears here under the index name PRIMARY; key() looks it up by that name.
    QList<IndexInfo> indexes;
    // From TABLE_CONSTRAINTS. A name listed here without an entry in checkClauses compares as an
    // empty condition in check(), so it is replaced.
    QStringList checks;                   // lower-case names
    QHash<QString, QString> checkClauses; // by lower-case name, as the server keeps them
};

// Used for the fixed, ASCII names in the tables above, so Latin-1 conversion suffices.
QString lower(const char *s)
{
    return QString::fromLatin1(s).toLower();
}

// Back-quotes an identifier and doubles any back-quote inside it: a`b becomes `a``b`.
QString quoted(const QString &name)
{
    return QLatin1Char('`') + QString(name).replace(QLatin1Char('`'), QStringLiteral("``")) + QLatin1Char('`');
}

// Runs four catalogue queries, each limited to DATABASE(): columns, index columns, check names and
// check clauses. Every query writes into the same entry for its lower-case table name, and
// operator[] creates an entry on first sight.
QHash<QString, TableInfo> readStructure(Db &db)
{
    QHash<QString, TableInfo> tables;
    QSqlQuery q = db.exec(QStringLiteral("SELECT TABLE_NAME, COLUMN_NAME, COLUMN_TYPE, COLUMN_DEFAULT, EXTRA, "
                                         "DATA_TYPE, CHARACTER_MAXIMUM_LENGTH, IS_NULLABLE, CHARACTER_SET_NAME, "
                                         "COLLATION_NAME, COLUMN_COMMENT "
                                         "FROM information_schema.COLUMNS WHERE TABLE_SCHEMA = DATABASE() "
                                         "ORDER BY TABLE_NAME, ORDINAL_POSITION"));
    while (q.next()) {
        // Rows come ordered by table and position; name is rewritten on each row with the same
        // spelling.
        TableInfo &t = tables[q.value(0).toString().toLower()];
        t.name = q.value(0).toString();
        t.columns.insert(q.value(1).toString().toLower(),
                         {q.value(1).toString(), q.value(2).toString(), q.value(3), q.value(4).toString(),
                          q.value(5).toString().toLower(), q.value(6).toInt(),
                          q.value(7).toString() == QLatin1String("YES"), q.value(8).toString(), q.value(9).toString(),
                          q.value(10).toString()});
    }
    q = db.exec(
        QStringLiteral("SELECT TABLE_NAME, INDEX_NAME, NON_UNIQUE, COLUMN_NAME FROM information_schema.STATISTICS "
                       "WHERE TABLE_SCHEMA = DATABASE() ORDER BY TABLE_NAME, INDEX_NAME, SEQ_IN_INDEX"));
    while (q.next()) {
        TableInfo &t = tables[q.value(0).toString().toLower()];
        const QString name = q.value(1).toString();
        // Rows are sorted by table, index and SEQ_IN_INDEX, so an index starts whenever the name
        // differs from the last one appended to this table. For example, the rows (cards, ix_a,
        // CAR_owner_id), (cards, ix_a, ID), (cards, PRIMARY, ID) give two indexes, the first with
        // two columns.
        if (t.indexes.isEmpty() || t.indexes.last().name != name)
            t.indexes.append({name, q.value(2).toInt() == 0, {}});
        t.indexes.last().columns << q.value(3).toString().toLower();
    }
    q = db.exec(QStringLiteral("SELECT TABLE_NAME, CONSTRAINT_NAME FROM information_schema.TABLE_CONSTRAINTS "
                               "WHERE TABLE_SCHEMA = DATABASE() AND CONSTRAINT_TYPE = 'CHECK'"));
    // Only the names of the checks; their clauses come from the next query.
    while (q.next())
        tables[q.value(0).toString().toLower()].checks << q.value(1).toString().toLower();
    q = db.exec(
        QStringLiteral("SELECT TABLE_NAME, CONSTRAINT_NAME, CHECK_CLAUSE FROM information_schema.CHECK_CONSTRAINTS "
                       "WHERE CONSTRAINT_SCHEMA = DATABASE()"));
    // Clauses are kept as the server stores them; check() normalises both sides before comparing
    // them.
    while (q.next())
        tables[q.value(0).toString().toLower()].checkClauses.insert(q.value(1).toString().toLower(),
                                                                    q.value(2).toString());
    return tables;
}

// A check's condition in a form that compares as the server means it: names
// without back-quotes and blanks, and words in lower case; quoted texts as
// they stand, so that 'D' and 'd' stay apart.
QString comparableCondition(const QString &condition)
{
    QString out;
    bool quoted = false;
    // The quote state flips at each single quote, and the quote itself is always copied. A doubled
    // '' inside a text flips twice and so stays inside. Example: `POHYB` IN ('P', 'D') becomes
    // pohybin('P','D'): the name is lower-cased, blanks and back-quotes go, and P and D keep their
    // case.
    for (const QChar ch : condition) {
        if (ch == QLatin1Char('\''))
            quoted = !quoted;
        if (quoted || ch == QLatin1Char('\'')) {
            out += ch;
            continue;
        }
        // Outside texts, back-quotes and whitespace are dropped, so `CENA` > 0 and cena>0 compare
        // equal.
        if (ch == QLatin1Char('`') || ch.isSpace())
            continue;
        out += ch.toLower();
    }
    return out;
}

// Gives wanted key columns the same case as IndexInfo::columns, which readStructure() stores
// lower-cased.
QStringList lowerAll(const QStringList &names)
{
    QStringList l;
    for (const QString &n : names)
        l << n.toLower();
    return l;
}

// Quotes each name and joins them with commas: {ID, USER} gives `ID`, `USER`.
QString columnList(const QStringList &columns)
{
    QStringList q;
    for (const QString &c : columns)
        q << quoted(c);
    return q.join(QStringLiteral(", "));
}

// Text for listings: NULL is spelled out, date-times take the form yyyy-MM-dd HH:mm:ss, and
// everything else goes through QVariant::toString().
QString valueText(const QVariant &v)
{
    if (v.isNull())
        return QStringLiteral("NULL");
    if (v.typeId() == QMetaType::QDateTime)
        return v.toDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    return v.toString();
}

// "COL=value, COL=value" for every row the statement selects.
QStringList rowsOf(Db &db, const QString &sql, const QVariantList &values = {})
{
    // Each field is labelled with the name the result record gives it, so an alias such as
    // radku_eet appears under that alias.
    QStringList rows;
    // values bind to the statement's ? placeholders in order.
    QSqlQuery q = db.exec(sql, values);
    while (q.next()) {
        QStringList fields;
        const QSqlRecord r = q.record();
        for (int i = 0; i < r.count(); ++i)
            fields << r.fieldName(i) + QLatin1Char('=') + valueText(q.value(i));
        rows << fields.join(QStringLiteral(", "));
    }
    return rows;
}

// A text as an SQL literal, for the statements the listing proposes.
QString literal(const QVariant &v)
{
    // A null becomes the bare word NULL. Otherwise backslashes are doubled and single quotes are
    // doubled, so a'b\c becomes 'a''b\\c'. Date-times take the same text form as valueText().
    if (v.isNull())
        return QStringLiteral("NULL");
    QString text = v.typeId() == QMetaType::QDateTime ? v.toDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"))
                                                      : v.toString();
    return QLatin1Char('\'')
           + text.replace(QLatin1Char('\\'), QStringLiteral("\\\\")).replace(QLatin1Char('\''), QStringLiteral("''"))
           + QLatin1Char('\'');
}

// "COL <=> value": matches NULL as well.
QString same(const QString &column, const QVariant &v)
{
    // <=> is the NULL-safe equality: NULL <=> NULL is true where NULL = NULL is not. Proposed
    // UPDATEs therefore still match rows whose date, owner or card is NULL.
    return quoted(column) + QStringLiteral(" <=> ") + literal(v);
}

// The leading digit of a zone's card numbers (0 for a street that is no zone).
int zoneDigit(int street)
{
    // Streets below 80 give 0. From 80 up the digit is street − 79, capped at 5: 80 gives 1, 82
    // gives 3, and 84 or anything above gives 5.
    return street < 80 ? 0 : std::min(street - 79, 5);
}

// Builds one Plan from a single read of the catalogue at the start of make(), and never reads it
// again. Every step therefore judges the database as it was before any planned change. ALTER
// pieces collect per table and become changes only in alterChanges(). Proposed renumberings cache
// the last number handed out per day and per zone, so two proposals never share a number.
class Planner
{
public:
    // Keeps only a reference to db, so the Planner must not outlive it; the progress callback is
    // copied.
    Planner(Db &db, const Progress &progress)
        : m_db(db)
        , m_progress(progress)
    {}

    // Pieces are queued per table in the order of the loops below, so a table's ALTER first drops
    // old checks and then adds columns, keys, defaults, widths and checks. Every step consults
    // m_tables as read here, so none of them sees a column that another step adds.
    Plan make()
    {
        step(QStringLiteral("čtu stavbu tabulek"));
        m_tables = readStructure(m_db);
        for (const QString &t : Tables) {
            // A missing table stops planning early. Every later step looks its tables up through
            // table(), which needs them present.
            if (!m_tables.contains(t))
                m_plan.conflicts.append({QStringLiteral("Tabulka %1 v databázi chybí; nejde o databázi kanceláře, "
                                                        "nebo jí chybí část.")
                                             .arg(t),
                                         {}});
        }
        if (!m_plan.conflicts.isEmpty())
            return m_plan;
        for (const CheckDropped &c : ChecksDropped)
            dropCheck(c);
        for (const ColumnWanted &c : ColumnsWanted)
            column(c);
        for (const KeyWanted &k : keysWanted())
            key(k);
        for (const DefaultWanted &d : DefaultsWanted)
            defaultValue(d);
        for (const WidthWanted &w : WidthsWanted)
            width(w);
        for (const CheckWanted &c : checksWanted())
            check(c);
        // Runs only once every per-table step has queued its pieces, so each table gets a single
        // change. Altered tables come before new tables, triggers and refills in the plan.
        alterChanges();
        // Adds a notice only, never a conflict, so what it finds does not stop apply().
        doubleFiscalRows();
        newTables();
        summary();
        holderLists();
        return m_plan;
    }

private:
    // Dereferences the lookup without checking it, so it is only called with names that make() has
    // confirmed, those in Tables.
    const TableInfo &table(const char *name) const { return *m_tables.find(lower(name)); }

    // The callback may be empty; callers report before each query that can take long.
    void step(const QString &text)
    {
        if (m_progress)
            m_progress(text);
    }

    // The columns' names as the database spells them; false (and a conflict)
    // when one is missing.
    bool columnsPresent(const TableInfo &t, const QStringList &columns, bool optional, QStringList *spelled)
    {
        // Stops at the first missing column. spelled collects the database's own spelling, which
        // is then used in the SQL sent back.
        for (const QString &c : columns) {
            const auto it = t.columns.find(c.toLower());
            if (it == t.columns.end()) {
                // An optional key's missing column gives false without a conflict, so the caller
                // skips it silently.
                if (!optional)
                    m_plan.conflicts.append({QStringLiteral("Sloupec %1.%2 v databázi chybí.").arg(t.name, c), {}});
                return false;
            }
            *spelled << it->name;
        }
        return true;
    }

    // Tries the wanted name, then name_2, name_3 and so on, comparing case-insensitively with this
    // table's indexes as read at the start. For example, if ix_owners_name is taken, the result is
    // ix_owners_name_2.
    QString freeIndexName(const TableInfo &t, const QString &wanted) const
    {
        QString name = wanted;
        for (int n = 2;; ++n) {
            bool taken = false;
            for (const IndexInfo &i : t.indexes)
                taken = taken || i.name.compare(name, Qt::CaseInsensitive) == 0;
            if (!taken)
                return name;
            name = wanted + QLatin1Char('_') + QString::number(n);
        }
    }

    // Rows that a new primary or unique key on the columns would refuse.
    void findDuplicates(const TableInfo &t, const QStringList &columns, const QStringList &shown, bool primary)
    {
        // Rows with a NULL in any key column are left out of the grouping, because a unique key
        // accepts repeated NULLs. Such rows matter only for a primary key and are looked for
        // below.
        const QString cols = columnList(columns);
        QStringList notNull;
        for (const QString &c : columns)
            notNull << quoted(c) + QStringLiteral(" IS NOT NULL");
        QStringList rows;
        step(QStringLiteral("hledám v %1 řádky se stejným %2").arg(t.name, columns.join(QStringLiteral(", "))));
        // One query finds each combination of key values that occurs more than once; for every
        // such group, a second query lists its rows with the shown columns.
        QSqlQuery dup =
            m_db.exec(QStringLiteral("SELECT %1 FROM %2 WHERE %3 GROUP BY %1 HAVING COUNT(*) > 1 ORDER BY %1")
                          .arg(cols, quoted(t.name), notNull.join(QStringLiteral(" AND "))));
        QStringList match;
        for (const QString &c : columns)
            match << quoted(c) + QStringLiteral(" = ?");
        QVariantList groups; // the first column's value of each group
        while (dup.next()) {
            QVariantList values;
            // values bind to match's = ? placeholders in the order of the key columns.
            for (int i = 0; i < columns.size(); ++i)
                values << dup.value(i);
            // Only the first column's value is kept, because the advisers below are called only
            // for single-column keys.
            groups << values.first();
            rows << rowsOf(m_db,
                           QStringLiteral("SELECT %1 FROM %2 WHERE %3")
                               .arg(columnList(shown), quoted(t.name), match.join(QStringLiteral(" AND "))),
                           values);
        }
        if (!rows.isEmpty()) {
            QStringList advice;
            // Proposed fixes exist only for single-column duplicates in platby (document numbers)
            // and cards (card numbers); other tables just list their rows.
            if (t.name.compare(QLatin1String("platby"), Qt::CaseInsensitive) == 0 && columns.size() == 1)
                advice = adviseDocuments(groups);
            else if (t.name.compare(QLatin1String("cards"), Qt::CaseInsensitive) == 0 && columns.size() == 1)
                advice = adviseCards(groups);
            m_plan.conflicts.append({QStringLiteral("%1: více řádků se stejným %2; nový klíč je nepřipustí.")
                                         .arg(t.name, columns.join(QStringLiteral(", "))),
                                     rows, advice});
        }
        // Non-primary keys stop here: only a primary key, whose columns become NOT NULL, is
        // blocked by NULLs.
        if (!primary)
            return;
        QStringList isNull;
        for (const QString &c : columns)
            isNull << quoted(c) + QStringLiteral(" IS NULL");
        step(QStringLiteral("hledám v %1 řádky bez %2").arg(t.name, columns.join(QStringLiteral(", "))));
        // A row is listed when any of its key columns is NULL.
        const QStringList nulls =
            rowsOf(m_db, QStringLiteral("SELECT %1 FROM %2 WHERE %3")
                             .arg(columnList(shown), quoted(t.name), isNull.join(QStringLiteral(" OR "))));
        if (!nulls.isEmpty())
            m_plan.conflicts.append({QStringLiteral("%1: řádky bez %2; primární klíč je nepřipustí.")
                                         .arg(t.name, columns.join(QStringLiteral(", "))),
                                     nulls});
    }

    void key(const KeyWanted &k)
    {
        const TableInfo &t = table(k.table);
        QStringList columns;
        // If a key column is missing, nothing is planned for this key; only non-optional keys
        // leave a conflict behind.
        if (!columnsPresent(t, k.columns, k.optional, &columns))
            return;
        QStringList shown;
        for (const QString &c : k.shown) {
            if (t.columns.contains(c.toLower()))
                shown << t.columns[c.toLower()].name;
        }
        const QStringList wanted = lowerAll(k.columns);
        const QString what = columns.join(QStringLiteral(", "));
        // A plain index counts as present when any index starts with the wanted columns in order,
        // unique or not. A wanted (CAR_owner_id) is served by an index on (CAR_owner_id, ID), but
        // not by one on (ID, CAR_owner_id).
        if (k.kind == KeyKind::Plain) {
            for (const IndexInfo &i : t.indexes) {
                if (i.columns.mid(0, wanted.size()) == wanted)
                    return;
            }
            alter(t.name, QStringLiteral("index (%1)").arg(what),
                  QStringLiteral("ADD KEY %1 (%2)")
                      .arg(quoted(freeIndexName(t, QString::fromLatin1(k.name))), columnList(columns)));
            return;
        }
        // Only an index with exactly the wanted columns, in order, counts as the unique key; one
        // with extra columns does not.
        const IndexInfo *primary = nullptr;
        bool uniqueThere = false;
        for (const IndexInfo &i : t.indexes) {
            if (i.name == QLatin1String("PRIMARY"))
                primary = &i;
            uniqueThere = uniqueThere || (i.unique && i.columns == wanted);
        }
        if (k.kind == KeyKind::Unique) {
            if (uniqueThere)
                return;
            // The ALTER is queued even when duplicates are found; any conflict makes apply()
            // refuse the whole plan.
            findDuplicates(t, columns, shown, false);
            alter(t.name, QStringLiteral("unikátní klíč (%1)").arg(what),
                  QStringLiteral("ADD UNIQUE KEY %1 (%2)")
                      .arg(quoted(freeIndexName(t, QString::fromLatin1(k.name))), columnList(columns)));
            return;
        }
        // The primary key, with the server assigning new numbers where wanted.
        const bool keyThere = primary && primary->columns == wanted;
        // The first key column, the one that gets AUTO_INCREMENT; key columns are known to exist
        // by now.
        const ColumnInfo &first = t.columns[wanted.first()];
        const bool autoThere =
            !k.autoIncrement || first.extra.contains(QLatin1String("auto_increment"), Qt::CaseInsensitive);
        if (keyThere && autoThere)
            return;
        QStringList parts;
        QStringList texts;
        if (!keyThere) {
            // NULLs are searched for only when the table has no primary key yet. When another
            // primary key exists, ours becomes a unique key, which lets NULLs repeat.
            findDuplicates(t, columns, shown, !primary);
            if (primary) {
                // Another primary key stays; ours becomes a unique key beside it.
                parts << QStringLiteral("ADD UNIQUE KEY %1 (%2)")
                             .arg(quoted(
                                      freeIndexName(t, QStringLiteral("ux_") + t.name + QLatin1Char('_') + first.name)),
                                  columnList(columns));
                texts << QStringLiteral("unikátní klíč (%1)").arg(what);
            } else {
                parts << QStringLiteral("ADD PRIMARY KEY (%1)").arg(columnList(columns));
                texts << QStringLiteral("primární klíč (%1)").arg(what);
            }
        }
        if (!autoThere) {
            // The column keeps its type; only NOT NULL and the numbering are added.
            parts.prepend(QStringLiteral("MODIFY %1 %2 NOT NULL AUTO_INCREMENT").arg(quoted(first.name), first.type));
            texts << QStringLiteral("nová čísla %1 přiděluje server").arg(first.name);
        }
        // The key's texts and pieces go in through one alter() call, so they stay side by side in
        // the table's ALTER.
        alter(t.name, texts.join(QStringLiteral(", ")), parts.join(QStringLiteral(", ")));
    }

    // The name is checked case-insensitively; the new column is spelled as in ColumnsWanted, and
    // its definition is used verbatim.
    void column(const ColumnWanted &c)
    {
        const TableInfo &t = table(c.table);
        if (t.columns.contains(lower(c.column)))
            return;
        alter(t.name, QStringLiteral("nový sloupec %1 (prázdný)").arg(QLatin1String(c.column)),
              QStringLiteral("ADD COLUMN %1 %2").arg(quoted(QLatin1String(c.column)), QLatin1String(c.definition)));
    }

    void defaultValue(const DefaultWanted &d)
    {
        const TableInfo &t = table(d.table);
        QStringList columns;
        if (!columnsPresent(t, {QString::fromLatin1(d.column)}, false, &columns))
            return;
        const ColumnInfo &c = t.columns[lower(d.column)];
        // A column without a default gives an empty text, which differs from every wanted value,
        // so SET DEFAULT is queued for it.
        QString current = c.def.isNull() ? QString() : c.def.toString();
        // Some servers quote a default in the catalogue.
        if (current.size() >= 2 && current.startsWith(QLatin1Char('\'')) && current.endsWith(QLatin1Char('\'')))
            current = current.mid(1, current.size() - 2);
        // The comparison is textual: a catalogue default of '21' or 21 matches a wanted 21, but
        // 21.00 does not and would be set again.
        if (current == QLatin1String(d.value))
            return;
        alter(t.name, QStringLiteral("výchozí hodnota %1 = %2").arg(c.name, QLatin1String(d.value)),
              QStringLiteral("ALTER COLUMN %1 SET DEFAULT %2").arg(quoted(c.name), QLatin1String(d.value)));
    }

    // Widens a VARCHAR column; its values, character set, collation, default and
    // comment stay. Other types are left alone.
    void width(const WidthWanted &w)
    {
        const TableInfo &t = table(w.table);
        QStringList columns;
        if (!columnsPresent(t, {QString::fromLatin1(w.column)}, false, &columns))
            return;
        const ColumnInfo &c = t.columns[lower(w.column)];
        // Only varchar columns are widened. Other types return here, and so does a column already
        // at least as long as wanted.
        if (c.dataType != QLatin1String("varchar") || c.length >= w.length)
            return;
        // Same escaping as literal() above, applied to a plain QString.
        auto literal = [](const QString &text) {
            return QLatin1Char('\'')
                   + QString(text)
                         .replace(QLatin1Char('\\'), QStringLiteral("\\\\"))
                         .replace(QLatin1Char('\''), QStringLiteral("''"))
                   + QLatin1Char('\'');
        };
        // MODIFY replaces the whole column definition, so anything not restated here would be
        // lost. The character set, collation, nullability, default and comment are therefore all
        // added back.
        QString sql = QStringLiteral("MODIFY %1 varchar(%2)").arg(quoted(c.name)).arg(w.length);
        if (!c.charset.isEmpty())
            sql += QStringLiteral(" CHARACTER SET ") + c.charset + QStringLiteral(" COLLATE ") + c.collation;
        sql += c.nullable ? QStringLiteral(" NULL") : QStringLiteral(" NOT NULL");
        if (!c.def.isNull()) {
            // The catalogue gives the default as an expression: NULL or a quoted text.
            const QString d = c.def.toString();
            // The word NULL, or a default that already starts with a quote, is written as it
            // stands; anything else is quoted, so abc becomes 'abc'.
            sql += QStringLiteral(" DEFAULT ")
                   + (d == QLatin1String("NULL") || d.startsWith(QLatin1Char('\'')) ? d : literal(d));
        }
        if (!c.comment.isEmpty())
            sql += QStringLiteral(" COMMENT ") + literal(c.comment);
        // The text gives the new length followed by the old one.
        alter(t.name, QStringLiteral("%1 pojme %2 znaků (dosud %3)").arg(c.name).arg(w.length).arg(c.length), sql);
    }

    void check(const CheckWanted &c)
    {
        const TableInfo &t = table(c.table);
        // A check of that name stays when it is the one wanted; one of another
        // condition (an earlier, looser one) is replaced.
        const bool there = t.checks.contains(lower(c.name));
        if (there
            && comparableCondition(t.checkClauses.value(lower(c.name)))
                   == comparableCondition(QLatin1String(c.condition)))
            return;
        // Existing rows are tested even when only the condition changes, because the new
        // constraint would refuse them just the same.
        step(QStringLiteral("hledám v %1 řádky mimo %2").arg(t.name, QLatin1String(c.condition)));
        // WHERE NOT (condition) leaves out the rows for which the condition is NULL.
        const QStringList rows =
            rowsOf(m_db, QStringLiteral("SELECT %1 FROM %2 WHERE NOT (%3)")
                             .arg(columnList(c.shown), quoted(t.name), QLatin1String(c.condition)));
        if (!rows.isEmpty())
            m_plan.conflicts.append(
                {QStringLiteral("%1: řádky mimo povolené hodnoty (%2).").arg(t.name, QLatin1String(c.condition)),
                 rows});
        // The drop and the add share one piece and keep the same name; the text quotes the old
        // clause beside the new one.
        if (there)
            alter(t.name,
                  QStringLiteral("kontrola %1 místo dosavadní (%2)")
                      .arg(QLatin1String(c.condition), t.checkClauses.value(lower(c.name))),
                  QStringLiteral("DROP CONSTRAINT %1, ADD CONSTRAINT %1 CHECK (%2)")
                      .arg(quoted(QString::fromLatin1(c.name)), QLatin1String(c.condition)));
        else
            alter(t.name, QStringLiteral("kontrola %1").arg(QLatin1String(c.condition)),
                  QStringLiteral("ADD CONSTRAINT %1 CHECK (%2)")
                      .arg(quoted(QString::fromLatin1(c.name)), QLatin1String(c.condition)));
    }

    // The changes of one table go into one ALTER TABLE: a new primary key or
    // check makes the server copy or rebuild the table, and it does so once,
    // building every new index on the way, instead of once per change.
    void alter(const QString &table, const QString &text, const QString &part)
    {
        // operator[] creates the pending entry on first use. m_alterOrder records the order of
        // first use, so tables are listed in the order they were first touched; for example,
        // basic_period comes before platby when its old checks are still there.
        PendingAlter &pending = m_alters[table];
        pending.texts << text;
        pending.parts << part;
        if (!m_alterOrder.contains(table))
            m_alterOrder << table;
    }

    // One change per touched table. Its text is the table name with its texts joined; its SQL is
    // ALTER TABLE followed by the pieces joined by commas, for example ALTER TABLE `cards` ADD
    // UNIQUE KEY `ux_cards_number` (`CAR_cardNumber`), ADD KEY ….
    void alterChanges()
    {
        for (const QString &name : m_alterOrder) {
            const PendingAlter &p = m_alters[name];
            m_plan.changes.append(
                {name + QStringLiteral(": ") + p.texts.join(QStringLiteral(", ")),
                 QStringLiteral("ALTER TABLE %1 %2").arg(quoted(name), p.parts.join(QStringLiteral(", ")))});
        }
    }

    // --- How to put duplicates right ---------------------------------------------

    // The next free number of a day's documents ("1" + yyMMdd + three digits),
    // after the numbers already proposed; empty when the day is full.
    QString nextDocumentNumber(const QString &day)
    {
        // On the first call for a day, reads the highest stored number in that day's range
        // (1yyMMdd000 to 1yyMMdd999) and caches it; later calls continue from the cache. For
        // example, a stored highest of 1yyMMdd017 gives 1yyMMdd018 and then 1yyMMdd019.
        auto it = m_lastDocument.find(day);
        if (it == m_lastDocument.end()) {
            const QString low = QStringLiteral("1") + day + QStringLiteral("000");
            const QString high = QStringLiteral("1") + day + QStringLiteral("999");
            const QVariant max = m_db.scalar(
                QStringLiteral("SELECT MAX(CISLODOKLA) FROM platby WHERE CISLODOKLA BETWEEN ? AND ?"), {low, high});
            // With no document stored that day, the cache starts at the …000 number, so the first
            // proposal ends in 001.
            it = m_lastDocument.insert(day, max.isNull() ? low.toLongLong() : max.toString().toLongLong());
        }
        // The day is full once the cached number ends in 999. The cache stays there, so every
        // later request for that day is empty too.
        if (*it % 1000 == 999)
            return QString();
        return QString::number(++*it);
    }

    // The next free card number of the zone whose numbers start with the digit,
    // after the numbers already proposed.
    qint64 nextCardNumber(int digit)
    {
        // On the first use of a digit, queries each length from five to nine digits; for digit 2
        // the ranges are 20000–29999, 200000–299999, and so on up to nine digits. Lengths are
        // scanned shortest first, so highest ends as the maximum within the longest length that
        // has any card.
        auto it = m_lastCard.find(digit);
        if (it == m_lastCard.end()) {
            qint64 highest = 0;
            qint64 power = 10000; // the shortest card number has five digits
            for (int length = 5; length <= 9; ++length, power *= 10) {
                const QVariant max = m_db.scalar(
                    QStringLiteral("SELECT MAX(CAR_cardNumber) FROM cards WHERE CAR_cardNumber BETWEEN ? AND ?"),
                    {digit * power, (digit + 1) * power - 1});
                if (!max.isNull())
                    highest = max.toLongLong();
            }
            // With no card in any range, the cache starts at digit × 10000, so the first proposal
            // for digit 2 is 20001.
            it = m_lastCard.insert(digit, highest == 0 ? digit * 10000 : highest);
        }
        // The last number of a length is followed by the first of the next.
        qint64 power = 10000;
        // power grows until the range from digit × power to (digit + 1) × power − 1 contains the
        // cached number. At the top of a range, the next number is the first of the next length
        // plus one: for digit 2, 29999 is followed by 200001.
        while ((digit + 1) * power - 1 < *it)
            power *= 10;
        *it = *it == (digit + 1) * power - 1 ? digit * power * 10 + 1 : *it + 1;
        return *it;
    }

    // Two or more documents under one number: the earliest keeps it; each later
    // one gets the day's next free number, and with it its fiscal row and the
    // number recorded on its card.
    QStringList adviseDocuments(const QVariantList &numbers)
    {
        // eet may lack an ID column. Its rows are then matched by their four fiscal fields instead
        // of by ID.
        const bool eetHasId = table("eet").columns.contains(QStringLiteral("id"));
        QStringList advice;
        advice << QStringLiteral("Žádný doklad nemažte: nejstarší doklad čísla si číslo ponechá, každý další dostane "
                                 "další volné číslo svého dne; s ním se přečísluje jeho řádek v eet (uctenka_cislo) a "
                                 "číslo smlouvy nebo dodatku na jeho kartě (cards.CAR_contractNumber, "
                                 "CAR_contract_D_Number). Příkazy proveďte v tomto pořadí:");
        for (const QVariant &numberValue : numbers) {
            const QString number = numberValue.toString();
            // The documents under one number, earliest date first, with ties broken by owner; the
            // first of them keeps the number.
            QSqlQuery docs = m_db.exec(QStringLiteral("SELECT DATUM, CAR_owner_id, CAR_cardNumber, POHYB, CENA "
                                                      "FROM platby WHERE CISLODOKLA = ? ORDER BY DATUM, CAR_owner_id"),
                                       {number});
            // The fiscal rows in the order they were written: the sender
            // registers documents in the order of their numbers and dates.
            QList<QVariantList> fiscal;
            const QString eetColumns = eetHasId ? QStringLiteral("ID, idkasa, idprovoz, fik, bkp")
                                                : QStringLiteral("idkasa, idprovoz, fik, bkp");
            // Without an ID there is no ORDER BY, so the fiscal rows come in whatever order the
            // server returns them.
            QSqlQuery e = m_db.exec(QStringLiteral("SELECT %1 FROM eet WHERE uctenka_cislo = ?%2")
                                        .arg(eetColumns, eetHasId ? QStringLiteral(" ORDER BY ID") : QString()),
                                    {number});
            while (e.next()) {
                QVariantList row;
                for (int i = 0; i < e.record().count(); ++i)
                    row << e.value(i);
                fiscal << row;
            }
            // A ten-digit number starting with 1 carries its day in digits 2–7, so 1yyMMdd005
            // gives yyMMdd. For any other number, the day comes from the document's DATUM.
            bool dayFromNumber = number.size() == 10 && number.startsWith(QLatin1Char('1'));
            for (const QChar ch : number)
                dayFromNumber = dayFromNumber && ch.isDigit();
            int index = 0;
            while (docs.next()) {
                const QVariant datum = docs.value(0);
                const QVariant owner = docs.value(1);
                const QVariant card = docs.value(2);
                const QString what = QStringLiteral("doklad %1 z %2 (karta %3, držitel %4, %5 %6 Kč)")
                                         .arg(number, valueText(datum), valueText(card), valueText(owner),
                                              docs.value(3).toString(), valueText(docs.value(4)));
                // mine pairs the nth document with the nth fiscal row: the first document keeps
                // the first eet row, the second document takes the second, and so on.
                const int mine = index++;
                if (mine == 0) {
                    advice << QStringLiteral("  %1: číslo ponechá%2.")
                                  .arg(what, fiscal.isEmpty() ? QString() : QStringLiteral(" i první řádek eet"));
                    continue;
                }
                // With no DATUM and no day in the number, the day is empty. nextDocumentNumber()
                // then searches the range 1000 to 1999.
                const QString day =
                    dayFromNumber ? number.mid(1, 6) : datum.toDateTime().date().toString(QStringLiteral("yyMMdd"));
                const QString next = nextDocumentNumber(day);
                if (next.isEmpty()) {
                    advice << QStringLiteral("  %1: den %2 nemá volné číslo dokladu (999 dokladů); "
                                             "přečíslujte ho ručně.")
                                  .arg(what, day);
                    continue;
                }
                // The day yyMMdd is printed as dd.MM.20yy.
                advice << QStringLiteral("  %1: přečíslujte na %2 (další volné číslo dne %3.%4.20%5):")
                              .arg(what, next, day.mid(4, 2), day.mid(2, 2), day.mid(0, 2));
                // LIMIT 1 together with the NULL-safe match on date, owner and card moves only one
                // row. If two documents agree on all three, each statement in turn moves one of
                // them, because the row already moved no longer carries the old number.
                advice << QStringLiteral("    UPDATE platby SET CISLODOKLA = %1 WHERE CISLODOKLA = %2 AND %3 AND %4 "
                                         "AND %5 LIMIT 1;")
                              .arg(literal(next), literal(number), same(QStringLiteral("DATUM"), datum),
                                   same(QStringLiteral("CAR_owner_id"), owner),
                                   same(QStringLiteral("CAR_cardNumber"), card));
                // When there are fewer fiscal rows than documents, each later document gets a note
                // instead of an eet UPDATE.
                if (mine < fiscal.size()) {
                    const QVariantList &row = fiscal[mine];
                    QStringList match{QStringLiteral("uctenka_cislo = ") + literal(number)};
                    if (eetHasId) {
                        match << same(QStringLiteral("ID"), row[0]);
                    } else {
                        const QStringList names{QStringLiteral("idkasa"), QStringLiteral("idprovoz"),
                                                QStringLiteral("fik"), QStringLiteral("bkp")};
                        for (int i = 0; i < names.size(); ++i)
                            match << same(names[i], row[i]);
                    }
                    advice << QStringLiteral("    UPDATE eet SET uctenka_cislo = %1 WHERE %2 LIMIT 1;")
                                  .arg(literal(next), match.join(QStringLiteral(" AND ")));
                } else if (!fiscal.isEmpty()) {
                    advice << QStringLiteral("    (řádek eet čísla %1 je jen pro dřívější doklad; patří-li podle "
                                             "účtenky tomuto, přečíslujte ho s ním)")
                                  .arg(number);
                }
                // The count decides only whether to propose an UPDATE for each contract column.
                // The proposed UPDATE has no LIMIT and changes every matching card row of that
                // card number and owner.
                for (const char *column : {"CAR_contractNumber", "CAR_contract_D_Number"}) {
                    const QString c = QString::fromLatin1(column);
                    const int n = m_db.scalar(QStringLiteral("SELECT COUNT(*) FROM cards WHERE %1 = ? AND %2 AND %3")
                                                  .arg(quoted(c), same(QStringLiteral("CAR_cardNumber"), card),
                                                       same(QStringLiteral("CAR_owner_id"), owner)),
                                              {number})
                                      .toInt();
                    if (n > 0)
                        advice << QStringLiteral("    UPDATE cards SET %1 = %2 WHERE %1 = %3 AND %4 AND %5;")
                                      .arg(quoted(c), literal(next), literal(number),
                                           same(QStringLiteral("CAR_cardNumber"), card),
                                           same(QStringLiteral("CAR_owner_id"), owner));
                }
            }
        }
        return advice;
    }

    // Two or more cards under one number: the earliest issued keeps it; each
    // later one gets its zone's next free number, and its documents with it.
    QStringList adviseCards(const QVariantList &numbers)
    {
        QStringList advice;
        advice << QStringLiteral("Žádnou kartu nemažte: nejdříve vydaná karta si číslo ponechá, každá další dostane "
                                 "další volné číslo své zóny a s ní se přečíslují její doklady (platby). "
                                 "Příkazy proveďte v tomto pořadí:");
        for (const QVariant &numberValue : numbers) {
            const qint64 number = numberValue.toLongLong();
            // Cards ordered by issue date, then by validity start when there is no issue date,
            // then by ID; the first card keeps the number.
            QSqlQuery q = m_db.exec(QStringLiteral("SELECT ID, CAR_owner_id, CAR_parkStreet FROM cards "
                                                   "WHERE CAR_cardNumber = ? "
                                                   "ORDER BY COALESCE(CAR_DateIssue, CAR_validFrom), ID"),
                                    {number});
            QVariantList owners;
            int index = 0;
            while (q.next()) {
                const QVariant id = q.value(0);
                const QVariant owner = q.value(1);
                const QString what =
                    QStringLiteral("karta %1 (ID %2, držitel %3)").arg(number).arg(valueText(id), valueText(owner));
                // True when an earlier card of this number has the same owner. The owner then
                // cannot tell their documents apart, so only a note is given instead of an UPDATE.
                const bool ownerShared = owners.contains(owner);
                owners << owner;
                if (index++ == 0) {
                    advice << QStringLiteral("  %1: číslo ponechá.").arg(what);
                    continue;
                }
                // The digit comes from the park street when that is 80 or above, otherwise from
                // the number's first digit. For example, card 31234 with no street gives 3.
                int digit = q.value(2).isNull() ? 0 : zoneDigit(q.value(2).toInt());
                if (digit == 0)
                    digit = QString::number(number).left(1).toInt();
                // Only digits 1 to 5 are numbered automatically; a card numbered 61234 with a
                // street below 80 is left for manual renumbering.
                if (digit < 1 || digit > 5) {
                    advice << QStringLiteral("  %1: není karta zóny; přečíslujte ji ručně.").arg(what);
                    continue;
                }
                const qint64 next = nextCardNumber(digit);
                // Counts this owner's documents under the old number; the proposed UPDATE moves
                // all of them together.
                const int documents = m_db.scalar(QStringLiteral("SELECT COUNT(*) FROM platby WHERE CAR_cardNumber "
                                                                 "= ? AND %1")
                                                      .arg(same(QStringLiteral("CAR_owner_id"), owner)),
                                                  {number})
                                          .toInt();
                advice << QStringLiteral("  %1: přečíslujte na %2 (další volné číslo zóny, jejíž karty začínají "
                                         "číslicí %3), s ní její doklady (%4):")
                              .arg(what)
                              .arg(next)
                              .arg(digit)
                              .arg(documents);
                // The card is matched by its ID, so only the row with that ID is renumbered, even
                // when others share the number.
                advice << QStringLiteral("    UPDATE cards SET CAR_cardNumber = %1 WHERE ID = %2;")
                              .arg(next)
                              .arg(valueText(id));
                if (ownerShared)
                    advice << QStringLiteral("    (karty mají téhož držitele: jeho doklady s kartou %1 přiřaďte "
                                             "podle data a textu dokladu)")
                                  .arg(number);
                else if (documents > 0)
                    advice << QStringLiteral("    UPDATE platby SET CAR_cardNumber = %1 WHERE CAR_cardNumber = %2 "
                                             "AND %3;")
                                  .arg(next)
                                  .arg(number)
                                  .arg(same(QStringLiteral("CAR_owner_id"), owner));
            }
        }
        return advice;
    }

    // Two fiscal rows under one document number: the receipt shows one of
    // them. No key needs them apart; listed so that the office can look.
    void doubleFiscalRows()
    {
        step(QStringLiteral("hledám v eet více řádků jednoho dokladu"));
        // Groups eet rows by document number and sets the count of platby rows under that number
        // (dokladu) beside the eet count (radku_eet). Equal counts point to renumbering, unequal
        // ones to a repeated registration.
        const QStringList rows = rowsOf(
            m_db, QStringLiteral("SELECT e.uctenka_cislo, COUNT(*) AS radku_eet, "
                                 "(SELECT COUNT(*) FROM platby p WHERE p.CISLODOKLA = e.uctenka_cislo) AS dokladu "
                                 "FROM eet e WHERE e.uctenka_cislo IS NOT NULL GROUP BY e.uctenka_cislo "
                                 "HAVING COUNT(*) > 1 ORDER BY e.uctenka_cislo"));
        if (rows.isEmpty())
            return;
        // Notices go into their own list, which apply() never looks at; run() only prints them.
        m_plan.notices.append(
            {QStringLiteral("eet: více řádků (fiskálních údajů) pod jedním číslem dokladu."),
             rows,
             {QStringLiteral("Je-li pod číslem tolik dokladů, kolik řádků eet, přečíslujte s každým dalším dokladem "
                             "i jeho řádek eet (viz výše). Jinak byl doklad zaevidován vícekrát: platí řádek, jehož "
                             "FIK a BKP jsou na vydané účtence; ostatní nemažte, úpravě nebrání.")}});
    }

    // Queued only while the constraint's name is still in the catalogue, so a second run of the
    // upgrade plans nothing here.
    void dropCheck(const CheckDropped &c)
    {
        const TableInfo &t = table(c.table);
        if (!t.checks.contains(lower(c.name)))
            return;
        alter(t.name, QStringLiteral("zrušit omezení %1").arg(QLatin1String(c.name)),
              QStringLiteral("DROP CONSTRAINT %1").arg(quoted(QString::fromLatin1(c.name))));
    }

    // The tables the programs' actions write beside the office's own: the
    // numbering counters, the journal of actions, the renewal reminders sent
    // and the settings every workstation shares, made as schema.sql has them.
    void newTables()
    {
        // Only the tables missing from the catalogue are planned; each takes its CREATE statement
        // from sqlscript::schemaText().
        static const QList<std::pair<const char *, QString>> wanted = {
            {"citace", QStringLiteral("číselné řady dokladů a karet")},
            {"akce", QStringLiteral("deník akcí referentů")},
            {"pripominky", QStringLiteral("připomínky obnovení karet")},
            {"nastaveni", QStringLiteral("nastavení společná všem pracovištím")}};
        for (const auto &[name, what] : wanted) {
            // m_tables is keyed by lower-case name, and these names are lower case already.
            if (m_tables.contains(QLatin1String(name)))
                continue;
            // The trailing space in the prefix keeps one name from matching a longer one that
            // begins with it, and the statement must begin with exactly this text to be found.
            const QString start = QStringLiteral("CREATE TABLE %1 ").arg(QLatin1String(name));
            for (const QString &statement : sqlscript::statements(sqlscript::schemaText()))
                if (statement.startsWith(start))
                    m_plan.changes.append(
                        {QStringLiteral("nová tabulka %1 (%2)").arg(QLatin1String(name), what), statement});
        }
    }

    // The revenue summary: its table, its triggers as schema.sql has them, and
    // contents that match the documents. Planned last: the triggers read the
    // columns added above.
    void summary()
    {
        // refill becomes true when the table or any of its triggers is new or replaced. The fill
        // is queued then, or when the contents differ, and at most once.
        const QString summaryTable = QLatin1String(revenuesummary::Table);
        bool refill = false;
        if (!m_tables.contains(summaryTable)) {
            m_plan.changes.append({QStringLiteral("nová tabulka %1 (tržby po měsících, zónách, typech karet, "
                                                  "typech platby a referentech; udržuje ji server)")
                                       .arg(summaryTable),
                                   revenuesummary::tableDefinition()});
            refill = true;
        }
        // triggers() comes first in the ||, so it always runs and queues its changes, whatever
        // refill already holds.
        refill = triggers(revenuesummary::triggers()) || refill;
        // The contents are compared only for an existing, unchanged setup, and only when platby
        // already has zkratka, a column this same plan would otherwise add.
        if (!refill && table("platby").columns.contains(QStringLiteral("zkratka"))) {
            step(QStringLiteral("porovnávám %1 s doklady").arg(summaryTable));
            const QStringList differences = revenuesummary::differences(m_db, 5);
            if (!differences.isEmpty()) {
                // A change with empty SQL and a steps function: apply() calls revenuesummary::fill
                // instead of executing text. The return keeps the second fill below from being
                // queued.
                m_plan.changes.append({QStringLiteral("%1 neodpovídá dokladům (%2), naplnit znovu")
                                           .arg(summaryTable, differences.join(QStringLiteral("; "))),
                                       QString(), revenuesummary::fill});
                return;
            }
        }
        if (refill)
            m_plan.changes.append(
                {QStringLiteral("%1: naplnit z dokladů").arg(summaryTable), QString(), revenuesummary::fill});
    }

    // The triggers as schema.sql has them: each one missing is made, each one
    // of another form is replaced. True when any was.
    bool triggers(const QList<sqlscript::Trigger> &wanted)
    {
        // The catalogue's triggers are read once per Planner and cached; summary() and
        // holderLists() share the cache.
        if (!m_triggersRead) {
            QSqlQuery q = m_db.exec(QStringLiteral("SELECT TRIGGER_NAME, ACTION_TIMING, EVENT_MANIPULATION, "
                                                   "EVENT_OBJECT_TABLE, ACTION_STATEMENT FROM "
                                                   "information_schema.TRIGGERS WHERE TRIGGER_SCHEMA = DATABASE()"));
            // Timing and event are upper-cased for comparison with the wanted ones; the last field
            // is left empty.
            while (q.next())
                m_triggers.insert(q.value(0).toString().toLower(),
                                  {q.value(0).toString(), q.value(1).toString().toUpper(),
                                   q.value(2).toString().toUpper(), q.value(3).toString(), q.value(4).toString(),
                                   QString()});
            m_triggersRead = true;
        }
        bool made = false;
        for (const sqlscript::Trigger &t : wanted) {
            const auto it = m_triggers.constFind(t.name.toLower());
            // A trigger counts as equal when timing, event and table match and the bodies match
            // after simplified() collapses whitespace, so a reformatted but identical body is
            // kept.
            if (it != m_triggers.cend() && it->timing == t.timing && it->event == t.event
                && it->table.compare(t.table, Qt::CaseInsensitive) == 0 && it->body.simplified() == t.body.simplified())
                continue;
            const bool replace = it != m_triggers.cend();
            m_plan.changes.append({QStringLiteral("trigger %1 (%2 %3 ON %4)%5")
                                       .arg(t.name, t.timing, t.event, t.table,
                                            replace ? QStringLiteral(": nová podoba místo dosavadní") : QString()),
                                   t.sql, [replace, t](Db &db) {
                                       if (replace)
                                           db.exec(QStringLiteral("DROP TRIGGER %1").arg(quoted(t.name)));
                                       db.exec(t.sql);
                                   }});
            made = true;
        }
        return made;
    }

    // The texts and pieces grow together, one of each per alter() call.
    struct PendingAlter {
        QStringList texts;
        QStringList parts;
    };

    // The holder lists of the overview: their tables, their triggers as
    // schema.sql has them, and contents that match owners and cards. The
    // triggers that write the change rows come after the filling, which
    // leaves one change row for all it wrote.
    void holderLists()
    {
        const QString table = QLatin1String(holderlists::Table);
        const QString changes = QLatin1String(holderlists::Changes);
        bool refill = false;
        if (!m_tables.contains(table)) {
            m_plan.changes.append({QStringLiteral("nová tabulka %1 (držitelé po zónách v pořadí jmen pro přehled "
                                                  "držitelů; udržuje ji server)")
                                       .arg(table),
                                   holderlists::tableDefinition()});
            refill = true;
        }
        // The changes table is created when missing, but its absence alone does not cause a
        // refill.
        if (!m_tables.contains(changes))
            m_plan.changes.append({QStringLiteral("nová tabulka %1 (změny seznamů držitelů)").arg(changes),
                                   holderlists::changesDefinition()});
        // As in summary(), triggers() is called before the ||, so it runs and queues its changes
        // in every case.
        refill = triggers(holderlists::listTriggers()) || refill;
        // Unlike summary(), the content comparison has no column precondition here.
        if (!refill) {
            step(QStringLiteral("porovnávám %1 s držiteli a kartami").arg(table));
            const QStringList differences = holderlists::differences(m_db, 5);
            if (!differences.isEmpty()) {
                m_plan.changes.append({QStringLiteral("%1 neodpovídá držitelům a kartám (%2), naplnit znovu")
                                           .arg(table, differences.join(QStringLiteral("; "))),
                                       QString(), holderlists::fill});
            }
        }
        if (refill)
            m_plan.changes.append(
                {QStringLiteral("%1: naplnit z držitelů a karet").arg(table), QString(), holderlists::fill});
        // Planned after the fill changes, so the fill runs before these triggers exist; its
        // true-or-false result is not used.
        triggers(holderlists::changeTriggers());
        // The card search's change rows start empty: a workstation reads all
        // cards at its first search anyway.
        const QString cardChanges = QLatin1String(holderlists::CardChanges);
        // Only the table is created; no fill is planned for it.
        if (!m_tables.contains(cardChanges))
            m_plan.changes.append({QStringLiteral("nová tabulka %1 (změny karet pro hledání karet)").arg(cardChanges),
                                   holderlists::cardChangesDefinition()});
        triggers(holderlists::cardChangeTriggers());
    }

    // Every catalogue query and every proposal query goes through this connection.
    Db &m_db;
    Progress m_progress;
    // The catalogue as read at the start of make(); it is never updated afterwards.
    QHash<QString, TableInfo> m_tables;
    Plan m_plan;
    QHash<QString, PendingAlter> m_alters;         // by the table's name
    QHash<QString, sqlscript::Trigger> m_triggers; // in the database, by lower-case name
    // Set once the trigger cache is filled, so later triggers() calls skip the query.
    bool m_triggersRead = false;
    // Tables in order of their first alter() call; QHash keeps no order of its own.
    QStringList m_alterOrder;
    QHash<QString, qlonglong> m_lastDocument; // the highest number, proposed or stored, by day
    // Keyed by zone digit, 1 to 5, as nextCardNumber() is called only for those.
    QHash<int, qint64> m_lastCard;            // the same by zone digit
};

} // namespace

// Wraps Planner::make() with a larger temporary-table allowance for this session, and puts the old
// sizes back whether planning returns or throws.
Plan plan(Db &db, const Progress &progress)
{
    // Looking for duplicates groups a whole table: a larger in-memory temporary
    // table for this session keeps the grouping off the disk.
    const QVariantList sizes = db.firstRow(QStringLiteral("SELECT @@SESSION.tmp_table_size, "
                                                          "@@SESSION.max_heap_table_size"));
    // 512 × 1024 × 1024 = 536870912 bytes.
    const qint64 wanted = 512LL * 1024 * 1024;
    // Raised only when both sizes were read and at least one is below the wanted size. For
    // example, 16 MiB and 16 MiB both become 512 MiB, while 1 GiB and 16 MiB keep the first
    // through GREATEST and raise the second.
    const bool larger = sizes.size() == 2 && (sizes[0].toLongLong() < wanted || sizes[1].toLongLong() < wanted);
    // Writes back both values read above, so a size that was not lowered is simply set to itself.
    const auto restore = [&] {
        if (larger)
            db.exec(QStringLiteral("SET SESSION tmp_table_size = ?, max_heap_table_size = ?"), {sizes[0], sizes[1]});
    };
    if (larger)
        db.exec(QStringLiteral("SET SESSION tmp_table_size = GREATEST(@@SESSION.tmp_table_size, ?), "
                               "max_heap_table_size = GREATEST(@@SESSION.max_heap_table_size, ?)"),
                {wanted, wanted});
    // catch (...) restores the sizes and rethrows, so a DbError still reaches run().
    try {
        Plan p = Planner(db, progress).make();
        restore();
        return p;
    } catch (...) {
        restore();
        throw;
    }
}

// Runs plan.changes in order, each one either as its SQL or through its steps function; done and
// started may be empty. The first change that throws stops the loop, and earlier changes are not
// undone here.
void apply(Db &db, const Plan &plan, const std::function<void(const Change &)> &done,
           const std::function<void(const Change &)> &started)
{
    if (!plan.conflicts.isEmpty())
        throw DbError(QStringLiteral("Databázi nelze upravit, dokud v ní zůstávají řádky, které brání změnám."));
    // A key of 0 stays 0 when its column starts numbering: no row is renumbered.
    const QVariant mode = db.scalar(QStringLiteral("SELECT @@SESSION.sql_mode"));
    db.exec(QStringLiteral("SET SESSION sql_mode = CONCAT_WS(',', NULLIF(@@SESSION.sql_mode, ''), "
                           "'NO_AUTO_VALUE_ON_ZERO')"));
    try {
        for (const Change &c : plan.changes) {
            if (started)
                started(c);
            if (c.steps)
                c.steps(db);
            else
                db.exec(c.sql);
            if (done)
                done(c);
        }
    } catch (...) {
        // The old mode is restored before the error is passed on, so the session keeps its
        // previous settings.
        db.exec(QStringLiteral("SET SESSION sql_mode = ?"), {mode});
        throw;
    }
    db.exec(QStringLiteral("SET SESSION sql_mode = ?"), {mode});
}

// Prints the plan and returns an exit code. It returns 0 when nothing is needed or the upgrade
// ran, 1 when conflicts block the upgrade or checkOnly finds work, and 2 on a DbError; other
// exceptions propagate.
int run(Db &db, QTextStream &out, bool checkOnly)
{
    try {
        // The database name comes first, so the output says which schema was inspected.
        out << "Databáze " << db.scalar(QStringLiteral("SELECT DATABASE()")).toString() << "\n";
        out.flush();
        // Each planning step is printed and flushed at once, so it shows while a slow query is
        // still running.
        const Plan p = plan(db, [&out](const QString &text) {
            out << "  zjišťuji: " << text << " ...\n";
            out.flush();
        });
        // Prints one conflict or notice: its text, its rows, and any advice, indented one level
        // deeper.
        const auto list = [&out](const Conflict &c) {
            out << "  " << c.text << "\n";
            for (const QString &r : c.rows)
                out << "    " << r << "\n";
            if (!c.advice.isEmpty()) {
                out << "    Jak to napravit:\n";
                for (const QString &a : c.advice)
                    out << "      " << a << "\n";
            }
        };
        // Notices are printed in every outcome except a database error, and they never change the
        // exit code.
        const auto notices = [&] {
            if (p.notices.isEmpty())
                return;
            out << "K prověření (úpravě nebrání):\n";
            for (const Conflict &c : p.notices)
                list(c);
        };
        if (p.changes.isEmpty() && p.conflicts.isEmpty()) {
            notices();
            out << "Databáze odpovídá schématu, není co měnit.\n";
            return 0;
        }
        if (!p.changes.isEmpty()) {
            out << "Úprava provede tyto změny (řádky zůstanou, jak jsou):\n";
            for (const Change &c : p.changes)
                out << "  " << c.text << "\n";
        }
        // Conflicts return before apply(), which would refuse the plan anyway.
        if (!p.conflicts.isEmpty()) {
            out << "Tyto řádky brání změnám; vyřešte je (nic se nemaže ani nepřepisuje samo):\n";
            for (const Conflict &c : p.conflicts)
                list(c);
            notices();
            out << "Nic nebylo změněno.\n";
            return 1;
        }
        notices();
        // Nothing is applied in check-only mode, and the exit code still reports that an upgrade
        // is needed.
        if (checkOnly) {
            // Something to change: a script that runs the check before the
            // upgrade, or instead of it, sees it in the exit code.
            out << "Nic nebylo změněno (jen kontrola); úprava je potřeba.\n";
            return 1;
        }
        out.flush();
        // started and done print and flush around each change, so a failing change is the last one
        // shown as started.
        apply(
            db, p,
            [&out](const Change &c) {
                out << "  hotovo: " << c.text << "\n";
                out.flush();
            },
            [&out](const Change &c) {
                out << "  provádím: " << c.text << " ...\n";
                out.flush();
            });
        out << "Databáze odpovídá schématu.\n";
        // The documents of before the move have no fiscal rows, and must not be
        // registered now with this office's till and premises.
        const QDate today = db.scalar(QStringLiteral("SELECT CURDATE()")).toDate();
        out << "Doklady z doby před přechodem nemají fiskální údaje; aby je odesílání účtenek "
               "neevidovalo, zapište do eet.ini do oddílu [EET] den přechodu:\n"
            << "  evidovatOd=" << today.toString(QStringLiteral("d.M.yyyy")) << "\n";
        return 0;
    } catch (const DbError &e) {
        out << "Chyba databáze: " << e.text() << "\n";
        return 2;
    }
}

} // namespace schemaupgrade
