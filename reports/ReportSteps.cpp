/*
 * Builds the office's reports from the MariaDB tables. run checks the parameters, stores the
 * session's connection id in the shared Cancel, and hands a Result carrying kind and params to one
 * step per Kind. Each step sets the columns, runs its statements, fills the rows and adds totals
 * through Totals. statements and expiringStatement build the SQL with positional values; for
 * revenue, the partial months of the period are read from the documents and the whole months from
 * the server's summary table when it is installed. query and eachRow poll the Cancel flag and turn
 * a stopped statement into Cancelled; a finished Result is then shown by cellText, written by csv
 * and writeCsv, or passed to a template by fill.
 */
#include "ReportSteps.h"

#include "data/Actions.h"
#include "data/Ledger.h"
#include "data/RevenueSummary.h"
#include "report/Report.h"

#include <QFile>
#include <QSaveFile>
#include <QSet>
#include <QSqlQuery>
#include <QSqlRecord>

namespace prehledy {

namespace {

// Format of the date-time strings passed as statement values; dayStart and every period bound use
// it.
const QString DateTimeSql = QStringLiteral("yyyy-MM-dd HH:mm:ss");

// The start of a day as the statements compare DATUM with it: a day is the
// range [day 00:00:00, next day 00:00:00), which the DATUM index serves.
QString dayStart(const QDate &d)
{
    return QDateTime(d, QTime(0, 0)).toString(DateTimeSql);
}

// MariaDB's error when KILL QUERY stopped the statement.
constexpr int QueryInterrupted = 1317;

// Thrown when the user cancels; being a DbError, any handler of DbError also receives it, with
// this fixed message.
class Cancelled : public DbError
{
public:
    Cancelled()
        : DbError(QStringLiteral("Sestava byla zrušena."))
    {}
};

// A null Cancel means the report cannot be cancelled; otherwise a raised flag throws Cancelled at
// this point.
void checkCancel(const Cancel *c)
{
    if (c && c->requested.load())
        throw Cancelled();
}

// Runs the report's statement; a statement stopped by the cancel button ends
// the report as cancelled, not as an error.
QSqlQuery query(Db &db, const Cancel *c, const QString &sql, const QVariantList &values)
{
    // Checking before the statement ends the report without a round trip when cancel was pressed
    // between steps.
    checkCancel(c);
    try {
        return db.exec(sql, values);
    } catch (const DbError &e) {
        // Either the server's interrupted code or a raised flag counts as cancelled, so a
        // statement stopped by the cancel button never surfaces as a database error; any other
        // DbError is rethrown unchanged.
        if (e.nativeCode() == QueryInterrupted || (c && c->requested.load()))
            throw Cancelled();
        throw;
    }
}

// Reads the rows of q, calling each for every row; looks at the cancel flag and
// reports the count now and then.
void eachRow(QSqlQuery &q, const Cancel *c, const Progress &progress, const std::function<void()> &each)
{
    int n = 0;
    while (q.next()) {
        each();
        // Once every 1000 rows the flag is checked and progress gets the row count with -1 as its
        // first argument; a cancel between these points waits for the next thousand.
        if (++n % 1000 == 0) {
            checkCancel(c);
            if (progress)
                progress(-1, QStringLiteral("Načteno %1 řádků").arg(n));
        }
    }
    // A last check after the final row, so a cancel during the last partial thousand still ends
    // the report as cancelled.
    checkCancel(c);
}

// Payment type of a document as the till sees it: a refund without one was
// paid out in cash.
QString effectiveType(const QVariant &typ)
{
    // Returns the trimmed code, or H when the value is null or blank.
    const QString t = kvofx::textOf(typ).trimmed();
    return t.isEmpty() ? QStringLiteral("H") : t;
}

// Turns the codes H, K and P into the words shown; any other code is shown as it is.
QString typeWord(const QString &t)
{
    if (t == QLatin1String("H"))
        return QStringLiteral("hotově");
    if (t == QLatin1String("K"))
        return QStringLiteral("kartou");
    if (t == QLatin1String("P"))
        return QStringLiteral("převodem");
    return t;
}

// The trimmed abbreviation, or the unknown-clerk text when none is stored.
QString clerkText(const QVariant &zkratka)
{
    const QString z = kvofx::textOf(zkratka).trimmed();
    return z.isEmpty() ? unknownClerkText() : z;
}

// Line breaks become blanks so a cell prints on one line; CRLF is replaced first so that it gives
// one blank, not two.
QString oneLine(QString text)
{
    text.replace(QLatin1String("\r\n"), QLatin1String(" "));
    text.replace(QLatin1Char('\r'), QLatin1Char(' '));
    text.replace(QLatin1Char('\n'), QLatin1Char(' '));
    return text;
}

// Two decimals, decimal comma; thousands apart by a blank when asked.
QString moneyText(Money m, bool thousands)
{
    // Works on the absolute value and puts the minus sign back in front at the end.
    std::int64_t units = m.units();
    const bool negative = units < 0;
    if (negative)
        units = -units;
    // Stored amounts have two decimals; a third or fourth one is shown, not rounded away.
    const bool cents = units % 100 == 0;
    const std::int64_t whole = units / Money::Scale;
    const std::int64_t frac = units % Money::Scale;
    QString w = QString::number(whole);
    if (thousands)
        for (int i = int(w.size()) - 3; i > 0; i -= 3)
            w.insert(i, QLatin1Char(' '));
    // When the last two digits of the fraction are zero, frac divided by 100 is shown padded to
    // two digits; otherwise all of frac, padded to four.
    const QString f = cents ? QStringLiteral("%1").arg(frac / 100, 2, 10, QLatin1Char('0'))
                            : QStringLiteral("%1").arg(frac, 4, 10, QLatin1Char('0'));
    return (negative ? QStringLiteral("-") : QString()) + w + QLatin1Char(',') + f;
}

// Totals kept in order: for the template by name, for the window by label.
class Totals
{
public:
    // Keeps a reference, not a copy, so it writes straight into r and must not outlive it.
    explicit Totals(Result &r)
        : m_r(r)
    {}
    void money(const QString &name, const QString &label, Money m)
    {
        // The template gets the exact amount as SQL text; the window gets the grouped
        // decimal-comma form with the currency appended.
        m_r.totals.insert(name, m.toSqlText());
        m_r.summary.append({label, moneyText(m, true) + QStringLiteral(" Kč")});
    }
    void count(const QString &name, const QString &label, qlonglong n)
    {
        m_r.totals.insert(name, QString::number(n));
        m_r.summary.append({label, QString::number(n)});
    }

private:
    Result &m_r;
};

// ID to name for every street, used to name zones; the table is read again on each call.
QMap<int, QString> streetNames(Db &db)
{
    QMap<int, QString> names;
    QSqlQuery q = db.exec(QStringLiteral("select ID, streetName from streets"));
    while (q.next())
        names.insert(q.value(0).toInt(), q.value(1).toString());
    return names;
}

// ID to name for every card type.
QMap<int, QString> cardTypeNames(Db &db)
{
    QMap<int, QString> names;
    QSqlQuery q = db.exec(QStringLiteral("select ID, cardType from card_type"));
    while (q.next())
        names.insert(q.value(0).toInt(), q.value(1).toString());
    return names;
}

// A null zone means the document had no card; an ID missing from streets is shown as zóna followed
// by its number.
QString zoneText(const QMap<int, QString> &streets, const QVariant &zone)
{
    if (zone.isNull())
        return QStringLiteral("bez karty");
    return streets.value(zone.toInt(), QStringLiteral("zóna %1").arg(zone.toInt()));
}

// The documents' conditions shared by the cash book, the closing and revenue:
// the period, and zone, clerk and payment type where the report reads them.
struct Where {
    // Starts with " where " and holds one ? per entry of values, in the same order.
    QString sql;
    QVariantList values;
    // Set when a condition reads c.CAR_parkStreet, so the statement must join cards under the
    // alias c.
    bool needsCard = false;
};

Where documentWhere(Kind kind, const Params &p)
{
    Where w;
    // The end is exclusive, at the start of the day after to: from = to = 5 March gives [5 March
    // 00:00:00, 6 March 00:00:00).
    w.sql = QStringLiteral(" where p.DATUM >= ? and p.DATUM < ?");
    w.values << dayStart(p.from) << dayStart(p.to.addDays(1));
    const int u = uses(kind);
    // Zone 0 and an empty clerk or payment type mean no filter; a filter is also left out when
    // uses(kind) does not list it.
    if ((u & Zone) && p.zone != 0) {
        w.sql += QStringLiteral(" and c.CAR_parkStreet = ?");
        w.values << p.zone;
        w.needsCard = true;
    }
    if ((u & Clerk) && !p.clerk.isEmpty()) {
        // The unknown-clerk choice selects documents with a null ZKRATKA, so it adds no value.
        if (p.clerk == QLatin1String(UnknownClerk)) {
            w.sql += QStringLiteral(" and p.ZKRATKA is null");
        } else {
            w.sql += QStringLiteral(" and p.ZKRATKA = ?");
            w.values << p.clerk;
        }
    }
    if ((u & PaymentType) && !p.paymentType.isEmpty()) {
        // Null payment types count as cash in this condition.
        w.sql += QStringLiteral(" and COALESCE(p.TYP_PLATBY, 'H') = ?");
        w.values << p.paymentType;
    }
    return w;
}

// ----------------------------------------------------------------------------

Result cashBook(Db &db, Result r, const Cancel *c, const Progress &progress)
{
    // Thirteen columns; each row appended below gives its values in this order.
    r.columns = {{QStringLiteral("CISLODOKLA"), QStringLiteral("Doklad"), ColumnType::Text},
                 {QStringLiteral("DATUM"), QStringLiteral("Datum a čas"), ColumnType::DateTime},
                 {QStringLiteral("POZNAMKA"), QStringLiteral("Text"), ColumnType::Text},
                 {QStringLiteral("KARTA"), QStringLiteral("Karta"), ColumnType::Text},
                 {QStringLiteral("DRZITEL"), QStringLiteral("Držitel"), ColumnType::Text},
                 {QStringLiteral("POHYB"), QStringLiteral("Pohyb"), ColumnType::Text},
                 {QStringLiteral("TYP_PLATBY"), QStringLiteral("Platba"), ColumnType::Text},
                 {QStringLiteral("CENA"), QStringLiteral("Částka"), ColumnType::Money},
                 {QStringLiteral("ZAKLAD"), QStringLiteral("Základ"), ColumnType::Money},
                 {QStringLiteral("DPH"), QStringLiteral("DPH"), ColumnType::Money},
                 {QStringLiteral("DAN"), QStringLiteral("Sazba %"), ColumnType::Number},
                 {QStringLiteral("REFERENT"), QStringLiteral("Referent"), ColumnType::Text},
                 {QStringLiteral("ZUSTATEK"), QStringLiteral("Hotovost dne"), ColumnType::Money}};
    // For the cash book, statements returns a single statement.
    const Statement sql = statements(r.kind, r.params).value(0);
    if (progress)
        progress(-1, QStringLiteral("Čtu doklady"));
    QSqlQuery q = query(db, c, sql.sql, sql.values);

    // Indexed by whether the document is a refund and by H versus K; other payment types are added
    // to other instead.
    Money byKindType[2][2]; // [payment, refund][cash, card]
    qlonglong counts[2] = {0, 0};
    Money other, base, vat, balance;
    QDate day;
    eachRow(q, c, progress, [&] {
        const QDateTime datum = q.value(1).toDateTime();
        const bool refund = ledger::isRefund(q.value(5).toString());
        const QString typ = effectiveType(q.value(6));
        const Money cena = Money::fromVariant(q.value(7));
        // The running cash of the day starts again with each day.
        if (datum.date() != day) {
            day = datum.date();
            balance = Money();
        }
        // Only cash moves the day's running balance; card and other types leave it unchanged.
        if (typ == QLatin1String("H"))
            balance += cena;
        if (typ == QLatin1String("H") || typ == QLatin1String("K"))
            byKindType[refund ? 1 : 0][typ == QLatin1String("K") ? 1 : 0] += cena;
        else
            other += cena;
        ++counts[refund ? 1 : 0];
        const Money zaklad = Money::fromVariant(q.value(8));
        const Money dph = Money::fromVariant(q.value(9));
        base += zaklad;
        vat += dph;
        // Values in column order; the last one is the cash total of the day up to and including
        // this document, taken in document-number order.
        r.rows.append({q.value(0).toString(), datum, q.value(2).toString(), kvofx::textOf(q.value(3)),
                       q.value(4).toString(), refund ? QStringLiteral("vrácení") : QStringLiteral("platba"),
                       typeWord(typ), cena.toSqlText(), zaklad.toSqlText(), dph.toSqlText(), q.value(10),
                       clerkText(q.value(11)), balance.toSqlText()});
    });

    Totals t(r);
    // The window lists the totals in the order of these calls.
    t.count(QStringLiteral("Dokladu"), QStringLiteral("Dokladů"), counts[0] + counts[1]);
    t.money(QStringLiteral("PlatbyHotove"), QStringLiteral("Platby hotově"), byKindType[0][0]);
    t.money(QStringLiteral("PlatbyKartou"), QStringLiteral("Platby kartou"), byKindType[0][1]);
    t.money(QStringLiteral("VraceniHotove"), QStringLiteral("Vrácení hotově"), byKindType[1][0]);
    t.money(QStringLiteral("VraceniKartou"), QStringLiteral("Vrácení na kartu"), byKindType[1][1]);
    t.money(QStringLiteral("Hotove"), QStringLiteral("Hotově celkem"), byKindType[0][0] + byKindType[1][0]);
    t.money(QStringLiteral("Kartou"), QStringLiteral("Kartou celkem"), byKindType[0][1] + byKindType[1][1]);
    // Jinak appears only when some document had a payment type other than H or K.
    if (other != Money())
        t.money(QStringLiteral("Jinak"), QStringLiteral("Jiný typ platby"), other);
    t.count(QStringLiteral("PocetPlateb"), QStringLiteral("Plateb"), counts[0]);
    t.money(QStringLiteral("Platby"), QStringLiteral("Platby celkem"), byKindType[0][0] + byKindType[0][1]);
    t.count(QStringLiteral("PocetVraceni"), QStringLiteral("Vrácení"), counts[1]);
    t.money(QStringLiteral("Vraceni"), QStringLiteral("Vrácení celkem"), byKindType[1][0] + byKindType[1][1]);
    t.money(QStringLiteral("Zaklad"), QStringLiteral("Základ celkem"), base);
    t.money(QStringLiteral("Dph"), QStringLiteral("DPH celkem"), vat);
    // Grand total: all four cash and card buckets plus the other types.
    t.money(QStringLiteral("Celkem"), QStringLiteral("Celkem"),
            byKindType[0][0] + byKindType[0][1] + byKindType[1][0] + byKindType[1][1] + other);
    return r;
}

Result dayClosing(Db &db, Result r, const Cancel *c, const Progress &progress)
{
    r.columns = {{QStringLiteral("DEN"), QStringLiteral("Den"), ColumnType::Date},
                 {QStringLiteral("REFERENT"), QStringLiteral("Referent"), ColumnType::Text},
                 {QStringLiteral("JMENO"), QStringLiteral("Jméno"), ColumnType::Text},
                 {QStringLiteral("PRACOVISTE"), QStringLiteral("Pracoviště"), ColumnType::Text},
                 {QStringLiteral("DOKLADU"), QStringLiteral("Dokladů"), ColumnType::Number},
                 {QStringLiteral("PRIJATO"), QStringLiteral("Přijato hotově"), ColumnType::Money},
                 {QStringLiteral("VYPLACENO"), QStringLiteral("Vyplaceno hotově"), ColumnType::Money},
                 {QStringLiteral("KARTOU"), QStringLiteral("Kartou"), ColumnType::Money},
                 {QStringLiteral("POKLADNA"), QStringLiteral("Má být v pokladně"), ColumnType::Money}};
    // By abbreviation as the server compares it (without regard to case).
    QMap<QString, QString> names;
    for (const auto &[zkratka, jmeno] : clerks(db))
        names.insert(zkratka.toCaseFolded(), jmeno);
    // uses(DayClosing) lists only Period and Clerk, so the conditions never read c and no card
    // join is needed.
    const Where w = documentWhere(r.kind, r.params);
    if (progress)
        progress(-1, QStringLiteral("Čtu doklady"));
    QSqlQuery q = query(db, c,
                        QStringLiteral("select p.DATUM, p.ZKRATKA, p.PRACOVISTE, p.POHYB, p.TYP_PLATBY, p.CENA "
                                       "from platby p")
                            + w.sql + QStringLiteral(" order by p.CISLODOKLA"),
                        w.values);
    // Per day and clerk: the number of documents, cash taken and paid out split by the refund
    // flag, card and other amounts, and workstations in the order first seen.
    struct Sum {
        qlonglong documents = 0;
        Money taken, paidOut, card, other;
        QStringList workstations;
    };
    // Day, then clerk (documents without one last).
    QMap<QDate, QMap<QString, Sum>> sums;
    eachRow(q, c, progress, [&] {
        const QString z = kvofx::textOf(q.value(1)).trimmed();
        // Documents without a clerk are keyed by U+FFFF, so they sort after every clerk of their
        // day; the map creates the Sum on first use.
        Sum &s = sums[q.value(0).toDateTime().date()][z.isEmpty() ? QStringLiteral("\uffff") : z];
        ++s.documents;
        const QString ws = kvofx::textOf(q.value(2)).trimmed();
        if (!ws.isEmpty() && !s.workstations.contains(ws))
            s.workstations << ws;
        const QString typ = effectiveType(q.value(4));
        const Money cena = Money::fromVariant(q.value(5));
        // Cash is split by the refund flag and K goes to card; any other type only into other,
        // which reaches the totals but no column.
        if (typ == QLatin1String("H"))
            (ledger::isRefund(q.value(3).toString()) ? s.paidOut : s.taken) += cena;
        else if (typ == QLatin1String("K"))
            s.card += cena;
        else
            s.other += cena;
    });
    Sum all;
    for (auto d = sums.cbegin(); d != sums.cend(); ++d) {
        for (auto k = d->cbegin(); k != d->cend(); ++k) {
            // The U+FFFF key is shown as the unknown clerk, without a name.
            const bool unknown = k.key() == QStringLiteral("\uffff");
            const Sum &s = *k;
            r.rows.append({d.key(), unknown ? unknownClerkText() : k.key(),
                           unknown ? QString() : names.value(k.key().toCaseFolded()),
                           s.workstations.join(QStringLiteral(", ")), s.documents, s.taken.toSqlText(),
                           s.paidOut.toSqlText(), s.card.toSqlText(), (s.taken + s.paidOut).toSqlText()});
            all.documents += s.documents;
            all.taken += s.taken;
            all.paidOut += s.paidOut;
            all.card += s.card;
            all.other += s.other;
        }
    }
    Totals t(r);
    t.count(QStringLiteral("Dokladu"), QStringLiteral("Dokladů"), all.documents);
    t.money(QStringLiteral("Prijato"), QStringLiteral("Přijato hotově"), all.taken);
    t.money(QStringLiteral("Vyplaceno"), QStringLiteral("Vyplaceno hotově"), all.paidOut);
    t.money(QStringLiteral("Kartou"), QStringLiteral("Kartou"), all.card);
    // Jinak appears only when some document had another payment type.
    if (all.other != Money())
        t.money(QStringLiteral("Jinak"), QStringLiteral("Jiný typ platby"), all.other);
    t.money(QStringLiteral("Pokladna"), QStringLiteral("Má být v pokladně"), all.taken + all.paidOut);
    return r;
}

Result revenue(Db &db, Result r, const Cancel *c, const Progress &progress)
{
    r.columns = {{QStringLiteral("MESIC"), QStringLiteral("Měsíc"), ColumnType::Text},
                 {QStringLiteral("ZONA"), QStringLiteral("Zóna"), ColumnType::Text},
                 {QStringLiteral("TYP_KARTY"), QStringLiteral("Typ karty"), ColumnType::Text},
                 {QStringLiteral("DOKLADU"), QStringLiteral("Dokladů"), ColumnType::Number},
                 {QStringLiteral("PLATBY"), QStringLiteral("Platby"), ColumnType::Money},
                 {QStringLiteral("VRACENI"), QStringLiteral("Vrácení"), ColumnType::Money},
                 {QStringLiteral("CELKEM"), QStringLiteral("Celkem"), ColumnType::Money}};
    const QMap<int, QString> streets = streetNames(db);
    const QMap<int, QString> types = cardTypeNames(db);
    // One yyyy-MM label per calendar month the period touches: from mid-January to early March
    // gives three labels, January to March.
    for (QDate m(r.params.from.year(), r.params.from.month(), 1); m <= r.params.to; m = m.addMonths(1))
        r.months << m.toString(QStringLiteral("yyyy-MM"));
    // p, d and t hold payments, refunds and the total, matching the statements' last three sums.
    struct Row {
        QString month, zone, type;
        qlonglong n = 0;
        Money p, d, t;
    };
    // The statements give months as year*100+month: 202403 becomes 2024-03.
    const auto monthText = [](const QVariant &v) {
        const int ym = v.toInt();
        return QStringLiteral("%1-%2").arg(ym / 100).arg(ym % 100, 2, 10, QLatin1Char('0'));
    };
    // Rows by month, zone and type; a remainder statement gives each month's
    // totals, of which what the rows before it did not hold had no card.
    const QList<Statement> sql = statements(r.kind, r.params, revenuesummary::installed(db));
    QList<Row> rows;
    // The with-card rows of each month added up; the month's remainder row subtracts them to leave
    // the documents without a card.
    QMap<QString, Row> withCard; // by month
    // Order matters: documentRevenue puts the remainder statement after the by-card one, so
    // withCard is complete for those months when the remainder is read.
    for (const Statement &st : sql) {
        if (progress)
            progress(-1, st.remainder ? QStringLiteral("Sčítám doklady podle měsíců")
                                      : QStringLiteral("Sčítám doklady podle karet"));
        QSqlQuery q = query(db, c, st.sql, st.values);
        eachRow(q, c, progress, [&] {
            Row row;
            row.month = monthText(q.value(0));
            if (st.remainder) {
                // Example: a month total of 120 documents, of which the card rows already hold
                // 100, leaves a bez karty row of 20.
                const Row known = withCard.value(row.month);
                // An empty QVariant is null, so zoneText gives the no-card label.
                row.zone = zoneText(streets, {});
                row.n = q.value(1).toLongLong() - known.n;
                row.p = Money::fromVariant(q.value(2)) - known.p;
                row.d = Money::fromVariant(q.value(3)) - known.d;
                row.t = Money::fromVariant(q.value(4)) - known.t;
                // A remainder with nothing left in it is dropped.
                if (row.n != 0 || row.p != Money() || row.d != Money())
                    rows << row;
                return;
            }
            row.zone = zoneText(streets, q.value(1));
            // A null type gives empty text; an ID missing from card_type is shown as its raw
            // value.
            row.type = q.value(2).isNull() ? QString() : types.value(q.value(2).toInt(), q.value(2).toString());
            row.n = q.value(3).toLongLong();
            row.p = Money::fromVariant(q.value(4));
            row.d = Money::fromVariant(q.value(5));
            row.t = Money::fromVariant(q.value(6));
            Row &m = withCard[row.month];
            m.n += row.n;
            m.p += row.p;
            m.d += row.d;
            m.t += row.t;
            rows << row;
        });
    }
    // The statements return groups unsorted (order by null), so the rows are sorted here by month,
    // zone text and type text.
    std::sort(rows.begin(), rows.end(), [](const Row &a, const Row &b) {
        return std::tie(a.month, a.zone, a.type) < std::tie(b.month, b.zone, b.type);
    });
    qlonglong documents = 0;
    Money payments, refunds, total;
    // Index of each zone's chart series; series are created in the order zones first appear in the
    // sorted rows.
    QMap<QString, int> seriesOf;
    for (const Row &row : rows) {
        r.rows.append({row.month, row.zone, row.type, row.n, row.p.toSqlText(), row.d.toSqlText(), row.t.toSqlText()});
        documents += row.n;
        payments += row.p;
        refunds += row.d;
        total += row.t;
        if (!seriesOf.contains(row.zone)) {
            seriesOf.insert(row.zone, int(r.chart.size()));
            r.chart.append({row.zone, {}});
        }
        // Each zone's series adds the row's total to the row's month.
        r.chart[seriesOf.value(row.zone)].byMonth[row.month] += row.t;
    }
    Totals t(r);
    t.count(QStringLiteral("Dokladu"), QStringLiteral("Dokladů"), documents);
    t.money(QStringLiteral("Platby"), QStringLiteral("Platby"), payments);
    t.money(QStringLiteral("Vraceni"), QStringLiteral("Vrácení"), refunds);
    t.money(QStringLiteral("Celkem"), QStringLiteral("Tržba celkem"), total);
    return r;
}

Result cardsByStatus(Db &db, Result r, const Cancel *c, const Progress &progress)
{
    r.columns = {{QStringLiteral("ZONA"), QStringLiteral("Zóna"), ColumnType::Text},
                 {QStringLiteral("PLATNE"), QStringLiteral("Platné"), ColumnType::Number},
                 {QStringLiteral("BUDOUCI"), QStringLiteral("Dosud neplatné"), ColumnType::Number},
                 {QStringLiteral("PROSLE"), QStringLiteral("Prošlé"), ColumnType::Number},
                 {QStringLiteral("VRACENE"), QStringLiteral("Ukončené, karta vrácena"), ColumnType::Number},
                 {QStringLiteral("NEVRACENE"), QStringLiteral("Ukončené, karta nevrácena"), ColumnType::Number},
                 {QStringLiteral("CELKEM"), QStringLiteral("Celkem"), ColumnType::Number}};
    const QMap<int, QString> streets = streetNames(db);
    // day is the start of onDate and next the start of the following day; a comparison with next
    // means by the end of onDate.
    const QString day = dayStart(r.params.onDate);
    const QString next = dayStart(r.params.onDate.addDays(1));
    // A card counts from its issue. On the day it is ended when it was cancelled
    // by then (a card replaced by a copy or renewal runs out with its validity);
    // otherwise it is valid, not yet valid or expired by its dates.
    QString sql =
        QStringLiteral("select CAR_parkStreet, "
                       "sum(ended = 0 and CAR_validFrom < ? and CAR_validTo >= ?), "
                       "sum(ended = 0 and CAR_validFrom >= ?), "
                       "sum(ended = 0 and CAR_validFrom < ? and CAR_validTo < ?), "
                       "sum(ended = 1 and CAR_cardStatus = 4), sum(ended = 1 and CAR_cardStatus <> 4), count(*) "
                       "from (select CAR_parkStreet, CAR_validFrom, CAR_validTo, CAR_cardStatus, "
                       "COALESCE(CAR_cardStatus > 1 and CAR_date_D_contract < ?, 0) as ended from cards "
                       "where COALESCE(CAR_DateIssue, CAR_validFrom) < ?");
    // One value per ? in order: validFrom < next, validTo >= day, validFrom >= next, validFrom <
    // next, validTo < day, contract end < next, issue < next.
    QVariantList values = {next, day, next, next, day, next, next};
    // The zone condition goes inside the derived table after the issue condition, so its value
    // follows the seven above.
    if (r.params.zone != 0) {
        sql += QStringLiteral(" and CAR_parkStreet = ?");
        values << r.params.zone;
    }
    sql += QStringLiteral(") k group by CAR_parkStreet order by CAR_parkStreet");
    if (progress)
        progress(-1, QStringLiteral("Počítám karty"));
    QSqlQuery q = query(db, c, sql, values);
    // Running sums of the six counts, in the column order after the zone.
    qlonglong sums[6] = {0, 0, 0, 0, 0, 0};
    eachRow(q, c, progress, [&] {
        // A card with a null street is shown as bez zóny rather than zoneText's no-card label.
        QVariantList row = {q.value(0).isNull() ? QStringLiteral("bez zóny") : zoneText(streets, q.value(0))};
        for (int i = 0; i < 6; ++i) {
            // Result columns 1 to 6 are the six counts; each sum of a comparison counts the cards
            // for which it holds.
            const qlonglong n = q.value(i + 1).toLongLong();
            sums[i] += n;
            row << n;
        }
        r.rows << row;
    });
    Totals t(r);
    t.count(QStringLiteral("Platne"), QStringLiteral("Platné"), sums[0]);
    t.count(QStringLiteral("Budouci"), QStringLiteral("Dosud neplatné"), sums[1]);
    t.count(QStringLiteral("Prosle"), QStringLiteral("Prošlé"), sums[2]);
    t.count(QStringLiteral("Vracene"), QStringLiteral("Ukončené, karta vrácena"), sums[3]);
    t.count(QStringLiteral("Nevracene"), QStringLiteral("Ukončené, karta nevrácena"), sums[4]);
    t.count(QStringLiteral("Celkem"), QStringLiteral("Karet celkem"), sums[5]);
    return r;
}

Result expiring(Db &db, Result r, const Cancel *c, const Progress &progress)
{
    r.columns = {{QStringLiteral("KARTA"), QStringLiteral("Karta"), ColumnType::Text},
                 {QStringLiteral("ZONA"), QStringLiteral("Zóna"), ColumnType::Text},
                 {QStringLiteral("TYP_KARTY"), QStringLiteral("Typ karty"), ColumnType::Text},
                 {QStringLiteral("RZ"), QStringLiteral("RZ"), ColumnType::Text},
                 {QStringLiteral("PLATI_DO"), QStringLiteral("Platí do"), ColumnType::Date},
                 {QStringLiteral("DRZITEL"), QStringLiteral("Držitel"), ColumnType::Text},
                 {QStringLiteral("TELEFON"), QStringLiteral("Telefon"), ColumnType::Text},
                 {QStringLiteral("EMAIL"), QStringLiteral("E-mail"), ColumnType::Text},
                 {QStringLiteral("BEZ_EMAILU"), QStringLiteral("Bez e-mailu"), ColumnType::Text}};
    // A tenth column after the nine above; each row below gives ten values.
    r.columns.append({QStringLiteral("PRIPOMENUTO"), QStringLiteral("Připomenuto"), ColumnType::Text});
    const QMap<int, QString> streets = streetNames(db);
    const Statement sql = expiringStatement(r.params);
    if (progress)
        progress(-1, QStringLiteral("Hledám končící karty"));
    QSqlQuery q = query(db, c, sql.sql, sql.values);
    qlonglong withoutEmail = 0;
    // Column 7 is the holder's e-mail; a blank one counts toward withoutEmail and marks the row.
    eachRow(q, c, progress, [&] {
        const QString email = q.value(7).toString().trimmed();
        if (email.isEmpty())
            ++withoutEmail;
        // Columns 15, 16 and 17 are the last sent reminder's kind and time and the latest failed
        // one after it, turned into one text by reminderText.
        r.rows.append({kvofx::textOf(q.value(0)), zoneText(streets, q.value(1)), q.value(2).toString(),
                       q.value(3).toString(), q.value(4).toDateTime().date(), q.value(5).toString(),
                       q.value(6).toString(), email, email.isEmpty() ? QStringLiteral("bez e-mailu") : QString(),
                       reminderText(q.value(15).toString(), q.value(16).toDateTime(), q.value(17).toDateTime())});
    });
    Totals t(r);
    t.count(QStringLiteral("Karet"), QStringLiteral("Končících karet"), r.rows.size());
    t.count(QStringLiteral("BezEmailu"), QStringLiteral("Z toho bez e-mailu"), withoutEmail);
    return r;
}

Result journal(Db &db, Result r, const Cancel *c, const Progress &progress)
{
    r.columns = {{QStringLiteral("CAS"), QStringLiteral("Čas"), ColumnType::DateTime},
                 {QStringLiteral("DRUH"), QStringLiteral("Akce"), ColumnType::Text},
                 {QStringLiteral("REFERENT"), QStringLiteral("Referent"), ColumnType::Text},
                 {QStringLiteral("JMENO"), QStringLiteral("Jméno"), ColumnType::Text},
                 {QStringLiteral("PRACOVISTE"), QStringLiteral("Pracoviště"), ColumnType::Text},
                 {QStringLiteral("DOKLAD"), QStringLiteral("Doklad"), ColumnType::Text},
                 {QStringLiteral("KARTA"), QStringLiteral("Karta"), ColumnType::Text},
                 {QStringLiteral("DRZITEL"), QStringLiteral("Držitel č."), ColumnType::Text},
                 {QStringLiteral("DRZITEL_JMENO"), QStringLiteral("Držitel"), ColumnType::Text}};
    QMap<QString, QString> names;
    for (const auto &[zkratka, jmeno] : clerks(db))
        names.insert(zkratka.toCaseFolded(), jmeno);
    const Params &p = r.params;
    QString sql = QStringLiteral("select a.CAS, a.DRUH, a.ZKRATKA, a.PRACOVISTE, a.DOKLAD, a.KARTA, a.DRZITEL, "
                                 "o.OWN_name from akce a left join owners o on o.ID_owner = a.DRZITEL "
                                 "where a.CAS >= ? and a.CAS < ?");
    // The same half-open day range as documentWhere uses, here on the action time.
    QVariantList values = {dayStart(p.from), dayStart(p.to.addDays(1))};
    // Unlike documentWhere, these filters apply without consulting uses(kind).
    if (p.clerk == QLatin1String(UnknownClerk)) {
        sql += QStringLiteral(" and a.ZKRATKA is null");
    } else if (!p.clerk.isEmpty()) {
        sql += QStringLiteral(" and a.ZKRATKA = ?");
        values << p.clerk;
    }
    if (!p.workstation.isEmpty()) {
        sql += QStringLiteral(" and a.PRACOVISTE = ?");
        values << p.workstation;
    }
    if (!p.actionKind.isEmpty()) {
        sql += QStringLiteral(" and a.DRUH = ?");
        values << p.actionKind;
    }
    // KLIC orders actions that share the same time.
    sql += QStringLiteral(" order by a.CAS, a.KLIC");
    if (progress)
        progress(-1, QStringLiteral("Čtu deník akcí"));
    QSqlQuery q = query(db, c, sql, values);
    QMap<QString, qlonglong> byKind;
    QSet<QString> clerksSeen, workstationsSeen;
    eachRow(q, c, progress, [&] {
        const QString z = kvofx::textOf(q.value(2)).trimmed();
        const QString ws = kvofx::textOf(q.value(3)).trimmed();
        // Clerks are counted case-folded, so abbreviations that differ only in case count once.
        clerksSeen.insert(z.toCaseFolded());
        workstationsSeen.insert(ws);
        ++byKind[q.value(1).toString()];
        // A card or holder number of 0 is treated like null, as none.
        const QVariant card = q.value(5).isNull() || q.value(5).toLongLong() == 0 ? QVariant() : q.value(5);
        const QVariant holder = q.value(6).isNull() || q.value(6).toLongLong() == 0 ? QVariant() : q.value(6);
        // The holder's name is shown only when a holder number is present.
        r.rows.append({q.value(0).toDateTime(), q.value(1).toString(), clerkText(q.value(2)),
                       z.isEmpty() ? QString() : names.value(z.toCaseFolded()), ws, kvofx::textOf(q.value(4)).trimmed(),
                       card.isNull() ? QString() : card.toString(), holder.isNull() ? QString() : holder.toString(),
                       holder.isNull() ? QString() : q.value(7).toString()});
    });
    Totals t(r);
    t.count(QStringLiteral("Akci"), QStringLiteral("Akcí"), r.rows.size());
    t.count(QStringLiteral("Referentu"), QStringLiteral("Referentů"), clerksSeen.size());
    t.count(QStringLiteral("Pracovist"), QStringLiteral("Pracovišť"), workstationsSeen.size());
    // Each kind that occurs, for the window: "karta: 12".
    for (auto it = byKind.cbegin(); it != byKind.cend(); ++it)
        r.summary.append({it.key(), QString::number(it.value())});
    return r;
}

// Describes in words the active filters the kind uses, for the report header; with no filter it
// gives vše.
QString filterWords(Db &db, Kind kind, const Params &p)
{
    QStringList parts;
    const int u = uses(kind);
    if ((u & Zone) && p.zone != 0)
        parts << QStringLiteral("zóna ") + zoneText(streetNames(db), p.zone);
    if ((u & Clerk) && !p.clerk.isEmpty())
        parts << QStringLiteral("referent ") + (p.clerk == QLatin1String(UnknownClerk) ? unknownClerkText() : p.clerk);
    if ((u & PaymentType) && !p.paymentType.isEmpty())
        parts << QStringLiteral("platba ") + typeWord(p.paymentType);
    if ((u & Workstation) && !p.workstation.isEmpty())
        parts << QStringLiteral("pracoviště ") + p.workstation;
    if ((u & ActionKind) && !p.actionKind.isEmpty())
        parts << QStringLiteral("akce ") + p.actionKind;
    return parts.isEmpty() ? QStringLiteral("vše") : parts.join(QStringLiteral(", "));
}

// Revenue read from the documents of the period: each with its card's zone and
// type, then (for the whole office) every document of each month, of which
// what the first left out had no card.
QList<Statement> documentRevenue(const Params &params)
{
    // SUM over DECIMAL is exact on the server; the report adds the group sums up
    // in Money.
    const QString month = QStringLiteral("YEAR(p.DATUM) * 100 + MONTH(p.DATUM)");
    // Refunds are documents with POHYB D and payments all others; the last sum covers every
    // document.
    const QString sums = QStringLiteral("count(*), sum(if(p.POHYB = 'D', 0, p.CENA)), "
                                        "sum(if(p.POHYB = 'D', p.CENA, 0)), sum(p.CENA)");
    // The zone is left out of the shared conditions because it goes on the joined cards, placed
    // differently in each form of the join below.
    Params noZone = params;
    noZone.zone = 0;
    const Where w = documentWhere(Kind::Revenue, noZone); // " where p.DATUM >= ? and p.DATUM < ? ..."
    QVariantList values = w.values;
    const bool zone = params.zone != 0;
    QString byCard;
    // Over a period of more than 366 days, straight_join makes the server read cards first; the
    // period conditions move into the join's on clause without the leading " where ", and the zone
    // becomes the where.
    if (params.from.daysTo(params.to) > 366) {
        // A long period holds most documents: every card once, with its
        // documents of the period from the index on card number and date, costs
        // far less than looking up the card of each document.
        byCard = QStringLiteral("select straight_join %1, c.CAR_parkStreet, c.CAR_cardType, %2 from cards c "
                                "join platby p on p.CAR_cardNumber = c.CAR_cardNumber and ")
                     .arg(month, sums)
                 + w.sql.mid(QStringLiteral(" where ").size())
                 + (zone ? QStringLiteral(" where c.CAR_parkStreet = ?") : QString());
    } else {
        // Shorter periods join each document to its card; documents without a card drop out here
        // and reach the report through the remainder.
        byCard = QStringLiteral("select %1, c.CAR_parkStreet, c.CAR_cardType, %2 from platby p "
                                "join cards c on c.CAR_cardNumber = p.CAR_cardNumber")
                     .arg(month, sums)
                 + w.sql + (zone ? QStringLiteral(" and c.CAR_parkStreet = ?") : QString());
    }
    // The zone value comes after the period, clerk and type values in both forms, matching the
    // place of its ?.
    if (zone)
        values << params.zone;
    // The groups are few and sorted here: the server need not sort them.
    byCard += QStringLiteral(" group by 1, c.CAR_parkStreet, c.CAR_cardType order by null");
    // The by-card statement carries the zone value when set; the remainder below uses w.values,
    // which hold none.
    QList<Statement> list{{byCard, values}};
    // Documents without a card belong to no zone: only the whole office shows them.
    if (!zone)
        list.append({QStringLiteral("select %1, %2 from platby p").arg(month, sums) + w.sql
                         + QStringLiteral(" group by 1 order by null"),
                     w.values, true});
    return list;
}

// Revenue of the whole months from..to (first days) read from the summary the
// server keeps: a few rows a month instead of every document.
Statement summaryRevenue(const Params &params, const QDate &from, const QDate &to)
{
    Statement st;
    // ZONA and TYP_KARTY equal to revenuesummary::None come back as NULL, so revenue shows those
    // groups like document rows without a card.
    st.sql = QStringLiteral("select MESIC, if(ZONA = %1, NULL, ZONA), if(TYP_KARTY = %1, NULL, TYP_KARTY), "
                            "sum(DOKLADU), sum(PLATBY), sum(VRACENI), sum(PLATBY) + sum(VRACENI) from %2 "
                            "where MESIC between ? and ?")
                 .arg(revenuesummary::None)
                 .arg(QLatin1String(revenuesummary::Table));
    // Months as year*100+month, inclusive at both ends.
    st.values << from.year() * 100 + from.month() << to.year() * 100 + to.month();
    if (params.zone != 0) {
        st.sql += QStringLiteral(" and ZONA = ?");
        st.values << params.zone;
    }
    // The unknown clerk is matched by the BEZ_REFERENTA flag of the summary rows, not by a null
    // ZKRATKA.
    if (params.clerk == QLatin1String(UnknownClerk)) {
        st.sql += QStringLiteral(" and BEZ_REFERENTA = 1");
    } else if (!params.clerk.isEmpty()) {
        st.sql += QStringLiteral(" and BEZ_REFERENTA = 0 and ZKRATKA = ?");
        st.values << params.clerk;
    }
    if (!params.paymentType.isEmpty()) {
        st.sql += QStringLiteral(" and TYP_PLATBY = ?");
        st.values << params.paymentType;
    }
    // A group whose documents all moved to another zone or type keeps zeros.
    st.sql += QStringLiteral(" group by MESIC, ZONA, TYP_KARTY having sum(DOKLADU) <> 0 order by null");
    return st;
}

} // namespace

Statement expiringStatement(const Params &params)
{
    // Valid cards whose last day falls within the days counted from onDate, and
    // for which the holder holds no later valid card of the same type for the
    // same plate (a renewal bought already).
    Statement st;
    // expiring reads these columns by index: 0 the card number through 7 the e-mail, 15 and 16 the
    // last sent reminder, 17 the latest failed one after it, or after any time when none was sent.
    st.sql = QStringLiteral(
        "select c.CAR_cardNumber, c.CAR_parkStreet, t.cardType, c.CAR_InfoTextSPZ, c.CAR_validTo, o.OWN_name, "
        "o.OWN_ownersPhone, o.OWN_ownersEmail, c.CAR_owner_id, o.OWN_streetCP, o.OWN_PSC, o.OWN_city, "
        "o.OWN_streetOther, o.OWN_PSCOther, o.OWN_cityOther, r.DRUH, r.CAS, "
        "(select max(f.CAS) from pripominky f where f.KARTA = c.CAR_cardNumber and f.VYSLEDEK <> 'ok' "
        "and f.CAS > COALESCE(r.CAS, '1000-01-01')) "
        "from cards c "
        "left join owners o on o.ID_owner = c.CAR_owner_id left join card_type t on t.ID = c.CAR_cardType "
        // The card's last reminder that went out.
        "left join pripominky r on r.ID = (select p.ID from pripominky p where p.KARTA = c.CAR_cardNumber "
        "and p.VYSLEDEK = 'ok' order by p.CAS desc, p.ID desc limit 1) "
        "where c.CAR_cardStatus = 1 and c.CAR_validTo >= ? and c.CAR_validTo < ?");
    // The end is exclusive at the start of the day after onDate plus days: days 0 keeps only cards
    // whose last day is onDate.
    st.values = {dayStart(params.onDate), dayStart(params.onDate.addDays(params.days + 1))};
    if (params.zone != 0) {
        st.sql += QStringLiteral(" and c.CAR_parkStreet = ?");
        st.values << params.zone;
    }
    // <=> is the server's null-safe equality, so two cards that both lack a type or plate still
    // match.
    st.sql += QStringLiteral(" and not exists (select 1 from cards n where n.CAR_owner_id = c.CAR_owner_id "
                             "and n.ID <> c.ID and n.CAR_cardType <=> c.CAR_cardType "
                             "and n.CAR_InfoTextSPZ <=> c.CAR_InfoTextSPZ and n.CAR_cardStatus = 1 "
                             "and n.CAR_validTo > c.CAR_validTo) "
                             "order by c.CAR_validTo, c.CAR_cardNumber");
    return st;
}

QString reminderText(const QString &kind, const QDateTime &sent, const QDateTime &failedAfter)
{
    const auto day = [](const QDateTime &t) { return t.date().toString(QStringLiteral("dd.MM.yyyy")); };
    QStringList parts;
    // No sent part without a sent time; the kind email gives e-mailem, any other kind dopisem.
    if (sent.isValid())
        parts << QStringLiteral("připomenuto %1 %2")
                     .arg(day(sent),
                          kind == QLatin1String("email") ? QStringLiteral("e-mailem") : QStringLiteral("dopisem"));
    if (failedAfter.isValid())
        parts << QStringLiteral("e-mail neodeslán %1").arg(day(failedAfter));
    // The parts are joined by "; "; the text is empty when neither time is valid.
    return parts.join(QStringLiteral("; "));
}

// Distinct non-null workstation names from the action journal, sorted by the server.
QStringList workstations(Db &db)
{
    QStringList list;
    for (const QVariant &v : db.column(QStringLiteral("select distinct PRACOVISTE from akce "
                                                      "where PRACOVISTE is not null order by PRACOVISTE")))
        list << v.toString();
    return list;
}

// Codes of every action kind, in the order actions::allKinds gives them.
QStringList actionKinds()
{
    QStringList list;
    for (actions::Kind k : actions::allKinds())
        list << actions::kindCode(k);
    return list;
}

QList<Statement> statements(Kind kind, const Params &params, bool summary)
{
    if (kind == Kind::CashBook) {
        const Where w = documentWhere(kind, params);
        // The cards join is added only when the zone condition reads c.
        return {{QStringLiteral("select p.CISLODOKLA, p.DATUM, p.POZNAMKA, p.CAR_cardNumber, o.OWN_name, p.POHYB, "
                                "p.TYP_PLATBY, p.CENA, p.ZAKLAD, p.DPH, p.DAN, p.ZKRATKA from platby p "
                                "left join owners o on o.ID_owner = p.CAR_owner_id")
                     + (w.needsCard ? QStringLiteral(" left join cards c on c.CAR_cardNumber = p.CAR_cardNumber")
                                    : QString())
                     + w.sql + QStringLiteral(" order by p.CISLODOKLA"),
                 w.values}};
    }
    // Only the cash book and revenue have statements here; every other kind gets an empty list.
    if (kind != Kind::Revenue)
        return {};
    // Whole months come from the summary the server keeps, when it keeps one;
    // the days of a month only partly in the period from the documents.
    QList<Statement> list;
    // firstWhole is the first day of the first month wholly inside the period, endWhole the first
    // day after the last such month.
    QDate firstWhole(params.from.year(), params.from.month(), 1);
    if (firstWhole < params.from)
        firstWhole = firstWhole.addMonths(1);
    QDate endWhole(params.to.year(), params.to.month(), 1); // the day after the last whole month
    // Example: 15 January to 10 April gives firstWhole 1 February and endWhole 1 April, so
    // documents for 15 to 31 January, the summary for February and March, documents for 1 to 10
    // April; with to 30 April, endWhole becomes 1 May and no tail remains.
    if (params.to == endWhole.addMonths(1).addDays(-1))
        endWhole = endWhole.addMonths(1);
    // Without the summary, or with no whole month (10 to 20 January gives firstWhole 1 February
    // and endWhole 1 January), everything is read from the documents.
    if (!summary || firstWhole >= endWhole)
        return documentRevenue(params);
    if (params.from < firstWhole) {
        Params head = params;
        head.to = firstWhole.addDays(-1);
        // Each documentRevenue part brings its own by-card statement and, for the whole office,
        // its remainder statement.
        list << documentRevenue(head);
    }
    list << summaryRevenue(params, firstWhole, endWhole.addDays(-1));
    if (endWhole <= params.to) {
        Params tail = params;
        tail.from = endWhole;
        list << documentRevenue(tail);
    }
    return list;
}

// ----------------------------------------------------------------------------

QList<Kind> allKinds()
{
    return {Kind::CashBook, Kind::DayClosing, Kind::Revenue, Kind::CardsByStatus, Kind::Expiring, Kind::Journal};
}

QString kindName(Kind kind)
{
    switch (kind) {
    case Kind::CashBook:
        return QStringLiteral("Pokladní kniha");
    case Kind::DayClosing:
        return QStringLiteral("Uzávěrka dne podle referentů");
    case Kind::Revenue:
        return QStringLiteral("Tržby podle zón, typů karet a měsíců");
    case Kind::CardsByStatus:
        return QStringLiteral("Karty podle zón a stavu ke dni");
    case Kind::Expiring:
        return QStringLiteral("Končící karty k obnovení");
    case Kind::Journal:
        return QStringLiteral("Deník akcí referentů");
    }
    // Reached only for a value outside the enumerators.
    return {};
}

// File names that fill appends to the template directory.
QString templateName(Kind kind)
{
    switch (kind) {
    case Kind::CashBook:
        return QStringLiteral("pokladni_kniha.fr3");
    case Kind::DayClosing:
        return QStringLiteral("uzaverka.fr3");
    case Kind::Revenue:
        return QStringLiteral("trzby.fr3");
    case Kind::CardsByStatus:
        return QStringLiteral("karty_stav.fr3");
    case Kind::Expiring:
        return QStringLiteral("karty_konci.fr3");
    case Kind::Journal:
        return QStringLiteral("denik.fr3");
    }
    return {};
}

QString unknownClerkText()
{
    return QStringLiteral("neznámý");
}

// Bit set of the parameters a kind reads; documentWhere and filterWords skip filters outside it,
// and checkParams validates only those in it.
int uses(Kind kind)
{
    switch (kind) {
    case Kind::CashBook:
        return Period | Zone | Clerk | PaymentType;
    case Kind::DayClosing:
        return Period | Clerk;
    case Kind::Revenue:
        return Period | Zone | Clerk | PaymentType;
    case Kind::CardsByStatus:
        return OnDate | Zone;
    case Kind::Expiring:
        return OnDate | Zone | Days;
    case Kind::Journal:
        return Period | Clerk | Workstation | ActionKind;
    }
    return 0;
}

// Empty text means the parameters are acceptable; otherwise it is the message to show.
QString checkParams(Kind kind, const Params &p)
{
    const int u = uses(kind);
    if (u & Period) {
        if (!p.from.isValid() || !p.to.isValid())
            return QStringLiteral("Zadejte první a poslední den období.");
        if (p.to < p.from)
            return QStringLiteral("Poslední den období je dřív než první.");
    }
    if ((u & OnDate) && !p.onDate.isValid())
        return QStringLiteral("Zadejte den, ke kterému se sestava počítá.");
    // days may be from 0 to 3660 inclusive.
    if ((u & Days) && (p.days < 0 || p.days > 3660))
        return QStringLiteral("Počet dní musí být od 0 do 3660.");
    return {};
}

// Case-insensitive lookup by column name; the first match wins, and -1 means none.
int Result::column(const QString &name) const
{
    for (int i = 0; i < columns.size(); ++i)
        if (columns[i].name.compare(name, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

// A null QVariant for a row out of range or an unknown column name.
QVariant Result::value(int row, const QString &name) const
{
    const int c = column(name);
    if (row < 0 || row >= rows.size() || c < 0)
        return {};
    return rows[row].value(c);
}

Result run(Kind kind, Db &db, const Params &params, Cancel *cancel, const Progress &progress)
{
    // Bad parameters are reported as a DbError before any statement runs.
    const QString problem = checkParams(kind, params);
    if (!problem.isEmpty())
        throw DbError(problem);
    // Stored before any report statement runs, so a cancel can name this session.
    if (cancel)
        cancel->connectionId = db.scalar(QStringLiteral("select CONNECTION_ID()")).toLongLong();
    Result r;
    r.kind = kind;
    r.params = params;
    r.filter = filterWords(db, kind, params);
    switch (kind) {
    case Kind::CashBook:
        // r is moved into the step, which fills it and returns it.
        return cashBook(db, std::move(r), cancel, progress);
    case Kind::DayClosing:
        return dayClosing(db, std::move(r), cancel, progress);
    case Kind::Revenue:
        return revenue(db, std::move(r), cancel, progress);
    case Kind::CardsByStatus:
        return cardsByStatus(db, std::move(r), cancel, progress);
    case Kind::Expiring:
        return expiring(db, std::move(r), cancel, progress);
    case Kind::Journal:
        return journal(db, std::move(r), cancel, progress);
    }
    // Reached only for a value outside the enumerators; the result then has no columns or rows.
    return r;
}

QSqlDatabase openReadOnly(const LogOn &logOn, const QString &connectionName)
{
    QSqlDatabase handle = openConnection(logOn, connectionName);
    Db db(handle);
    // Reports only read: the server refuses any change on this session.
    db.exec(QStringLiteral("SET SESSION TRANSACTION READ ONLY"));
    // The handle is returned; the read-only setting stays with its session.
    return handle;
}

QList<QPair<int, QString>> zones(Db &db)
{
    QList<QPair<int, QString>> list;
    QSqlQuery q = db.exec(QStringLiteral("select ID, streetName from streets where ID > 79 order by ID"));
    while (q.next())
        list.append({q.value(0).toInt(), q.value(1).toString()});
    return list;
}

QList<QPair<QString, QString>> clerks(Db &db)
{
    QList<QPair<QString, QString>> list;
    // Older data may give one abbreviation to two clerks (new ones are
    // refused): the abbreviation then stands for all of them, named together,
    // and never for one of them alone.
    QSqlQuery q = db.exec(
        QStringLiteral("select ZKRATKA, group_concat(distinct nullif(trim(JMENO), '') order by JMENO separator ' / ') "
                       "from user where ZKRATKA is not null and ZKRATKA <> '' group by ZKRATKA order by ZKRATKA"));
    // Names are trimmed and empty ones dropped by nullif, so an abbreviation whose users all lack
    // a name gives empty text.
    while (q.next())
        list.append({q.value(0).toString(), q.value(1).toString()});
    return list;
}

QString cellText(const Result &r, int row, int column)
{
    // Cells out of range and null values give empty text.
    if (row < 0 || row >= r.rows.size() || column < 0 || column >= r.columns.size())
        return {};
    const QVariant v = r.rows[row].value(column);
    if (v.isNull())
        return {};
    // Money gets thousands blanks and two or four decimals, dates dd.MM.yyyy; numbers and text
    // fall through to their string form with line breaks flattened.
    switch (r.columns[column].type) {
    case ColumnType::Money:
        return moneyText(Money::fromVariant(v), true);
    case ColumnType::Date:
        return v.toDate().toString(QStringLiteral("dd.MM.yyyy"));
    case ColumnType::DateTime:
        return v.toDateTime().toString(QStringLiteral("dd.MM.yyyy HH:mm:ss"));
    case ColumnType::Number:
    case ColumnType::Text:
        break;
    }
    return oneLine(v.toString());
}

QByteArray csv(const Result &r)
{
    // Quotes a field that holds the separator, a quote or a line break, doubling inner quotes: a"b
    // becomes "a""b".
    auto field = [](QString text) {
        if (text.contains(QLatin1Char(';')) || text.contains(QLatin1Char('"')) || text.contains(QLatin1Char('\n'))
            || text.contains(QLatin1Char('\r'))) {
            text.replace(QLatin1Char('"'), QLatin1String("\"\""));
            return QLatin1Char('"') + text + QLatin1Char('"');
        }
        return text;
    };
    QString out;
    QStringList line;
    for (const Column &c : r.columns)
        line << field(c.title);
    // A header of column titles, then one line per row, each ended with CRLF.
    out += line.join(QLatin1Char(';')) + QLatin1String("\r\n");
    for (int i = 0; i < r.rows.size(); ++i) {
        line.clear();
        for (int j = 0; j < r.columns.size(); ++j) {
            const QVariant v = r.rows[i].value(j);
            // Amounts without thousands blanks, so the spreadsheet reads them as numbers.
            line << field(r.columns[j].type == ColumnType::Money && !v.isNull()
                              ? moneyText(Money::fromVariant(v), false)
                              : cellText(r, i, j));
        }
        out += line.join(QLatin1Char(';')) + QLatin1String("\r\n");
    }
    // Prefixed with the UTF-8 byte order mark so spreadsheets pick the encoding.
    return QByteArray("\xEF\xBB\xBF") + out.toUtf8();
}

void writeCsv(const Result &r, const QString &path)
{
    // QSaveFile writes to a temporary file and replaces path only on commit, so a failure leaves
    // an earlier file as it was; a failing open, write or commit throws with the path and Qt's
    // error text.
    QSaveFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(csv(r)) < 0 || !f.commit())
        throw DbError(QStringLiteral("Soubor %1 nelze zapsat: %2").arg(path, f.errorString()));
}

QString periodText(const Result &r)
{
    const auto d = [](const QDate &x) { return x.toString(QStringLiteral("dd.MM.yyyy")); };
    const Params &p = r.params;
    switch (r.kind) {
    case Kind::CardsByStatus:
        return QStringLiteral("ke dni ") + d(p.onDate);
    case Kind::Expiring:
        // The end is inclusive: onDate plus days is the last day expiringStatement keeps.
        return QStringLiteral("platnost končí %1 – %2").arg(d(p.onDate), d(p.onDate.addDays(p.days)));
    default:
        // A one-day period shows a single date.
        return p.from == p.to ? d(p.from) : d(p.from) + QStringLiteral(" – ") + d(p.to);
    }
}

void fill(report::Report &rep, const Result &r, const QString &templateDir, const QDateTime &printedAt,
          const QString &chartImage)
{
    // The name is appended directly, so templateDir must end with a separator.
    const QString path = templateDir + templateName(r.kind);
    rep.loadFromFile(path);
    // An empty report after loading is taken to mean the template is missing.
    if (rep.isEmpty())
        throw report::ReportError(QStringLiteral("Šablona sestavy %1 chybí.").arg(path));
    report::Dataset ds;
    for (const Column &c : r.columns)
        ds.columns << c.name;
    ds.rows = r.rows;
    // The template reads the rows under this dataset name, with columns named as in r.columns.
    rep.setDataset(QStringLiteral("frxDBDataset1"), ds);
    // Each total becomes a template variable under its name, as a literal; the header variables
    // follow.
    for (auto it = r.totals.cbegin(); it != r.totals.cend(); ++it)
        rep.setVariable(it.key(), report::Report::literal(it.value()));
    rep.setVariable(QStringLiteral("Nazev"), report::Report::literal(kindName(r.kind)));
    rep.setVariable(QStringLiteral("Obdobi"), report::Report::literal(periodText(r)));
    rep.setVariable(QStringLiteral("Filtr"), report::Report::literal(r.filter));
    rep.setVariable(QStringLiteral("Vytisteno"),
                    report::Report::literal(printedAt.toString(QStringLiteral("dd.MM.yyyy HH:mm"))));
    rep.setVariable(QStringLiteral("Graf"), report::Report::literal(chartImage));
}

} // namespace prehledy
