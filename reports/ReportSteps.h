#pragma once
// The reports the office closes its day with: the cash book, the day closing
// of each clerk, revenue by zone, card type and month, cards by zone and status
// on a day, the cards about to expire, and the journal of the clerks' actions
// for supervisors. Each report is one query read into
// rows with its totals added up in Money (the stored amounts, never a double),
// then printed through a template of fr3/ or written as CSV for a spreadsheet.
// No widgets here: the window runs these steps on a thread of its own.

#include "core/Money.h"
#include "data/Db.h"
#include "data/Session.h"

#include <QDate>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <atomic>
#include <functional>

namespace report {
class Report;
}

namespace prehledy {

enum class Kind { CashBook, DayClosing, Revenue, CardsByStatus, Expiring, Journal };

// Every report, in the order of the window's list.
QList<Kind> allKinds();
// Its name in the list and on paper.
QString kindName(Kind kind);
// The template file of fr3/ it prints with.
QString templateName(Kind kind);

// The clerk choice that selects the documents booked before clerks were recorded.
inline constexpr const char *UnknownClerk = "?";
// How a document without a recorded clerk is shown.
QString unknownClerkText();

// What a report is asked for. Which fields a report reads: see uses().
struct Params {
    QDate from;          // first day of the period
    QDate to;            // last day of the period (included)
    QDate onDate;        // cards by status: the day; expiring: the day counted from
    int zone = 0;        // streets.ID of a zone; 0 every zone
    QString clerk;       // ZKRATKA; empty every clerk; UnknownClerk the unrecorded ones
    QString paymentType; // "H" cash (refunds included, paid out in cash), "K" payment card; empty both
    int days = 30;       // expiring: validity ending within this many days
    QString workstation; // journal: PRACOVISTE; empty every workstation
    QString actionKind;  // journal: DRUH ("karta", "poplatek", ...); empty every kind
};

// The fields of Params a report reads.
enum Field {
    Period = 1,
    OnDate = 2,
    Zone = 4,
    Clerk = 8,
    PaymentType = 16,
    Days = 32,
    Workstation = 64,
    ActionKind = 128
};
int uses(Kind kind);

// Refuses parameters a report cannot run with (a period that ends before it
// starts, ...): the Czech text for the clerk, or empty when they are fine.
QString checkParams(Kind kind, const Params &params);

enum class ColumnType { Text, Money, Number, Date, DateTime };

struct Column {
    QString name;  // the field name templates read ([frxDBDataset1."NAME"])
    QString title; // heading in the window and the CSV
    ColumnType type = ColumnType::Text;
};

// Monthly sums of one series, for the revenue chart.
struct Series {
    QString name;
    QMap<QString, Money> byMonth; // "yyyy-MM"
};

struct Result {
    Kind kind = Kind::CashBook;
    Params params;
    QList<Column> columns;
    // One list per row, in column order. Money cells hold the exact amount as
    // Money::toSqlText(), dates as QDate, date-times as QDateTime.
    QList<QVariantList> rows;
    // Totals and counts by name, as text for the template ([SoucetHotove]).
    QMap<QString, QString> totals;
    // The same totals for the window, in order: label and text.
    QList<QPair<QString, QString>> summary;
    // Revenue only: the months of the period and one series per zone.
    QStringList months;
    QList<Series> chart;
    // The zone, clerk and payment type chosen, in words ("zóna STARÉ MĚSTO, referent JN").
    QString filter;

    int column(const QString &name) const;
    QVariant value(int row, const QString &name) const;
};

// Cancelling a report from another thread: the flag is looked at between rows,
// and the running statement is stopped with KILL QUERY on its connection.
struct Cancel {
    std::atomic<bool> requested{false};
    std::atomic<qlonglong> connectionId{0};
};

// Reading the database for a report: statements run on db; progress (0..100,
// -1 while unknown) and the step's text are reported through the callback when
// given. With cancel, the session's id is stored there first, for KILL QUERY.
using Progress = std::function<void(int percent, const QString &step)>;
Result run(Kind kind, Db &db, const Params &params, Cancel *cancel = nullptr, const Progress &progress = {});

// The statements of the cash book and of revenue with their values: what run()
// sends to the server for these (the benchmark times them bare). Empty for the
// other reports. With summary (the server keeps the revenue summary, see
// revenuesummary::installed), revenue reads its whole months from it.
struct Statement {
    QString sql;
    QVariantList values;
    // Revenue: the totals of each month, of which the rows the statements
    // before it gave for that month are not without a card.
    bool remainder = false;
};
QList<Statement> statements(Kind kind, const Params &params, bool summary = false);

// The reports program's own connection: the settings of Vexlot.ini, a session
// that can only read.
QSqlDatabase openReadOnly(const LogOn &logOn, const QString &connectionName);

// The cards ending within the days counted from params.onDate (in params.zone,
// when set) for which the holder holds no later valid card of the same type for
// the same plate, ordered by their last day. Columns: card number, zone
// (streets.ID), card type, plate, last day, holder's name, phone, e-mail,
// holder's ID, street, post code, town, delivery street, post code and town,
// then the last reminder that went out ("dopis" or "email" and its time, empty
// without one) and the time of a failed e-mail after it (empty without one).
Statement expiringStatement(const Params &params);
// How the list shows a card's last reminder: "připomenuto 03.04.2018 e-mailem",
// followed by "; e-mail neodeslán 05.04.2018" when one failed after it.
QString reminderText(const QString &kind, const QDateTime &sent, const QDateTime &failedAfter);

// The journal's lists: the workstations that wrote actions, and the kinds of
// actions the programs write (DRUH, as actions::kindCode gives them).
QStringList workstations(Db &db);
QStringList actionKinds();

// The zones (streets above 79) and the clerks, for the form's lists.
QList<QPair<int, QString>> zones(Db &db);
// ZKRATKA and JMENO; an abbreviation that older data gives to more clerks
// comes once, with all their names ("Jan Novák / Jana Nová").
QList<QPair<QString, QString>> clerks(Db &db);

// The text of a cell as the window and the print show it: money with two
// decimals and a decimal comma, dates in the Czech way.
QString cellText(const Result &r, int row, int column);

// CSV for Czech spreadsheet programs: UTF-8 with a byte-order mark, ";" between
// fields, decimal comma, CR LF line ends, fields with ";", quotes or line
// breaks in double quotes; the first line holds the column titles.
QByteArray csv(const Result &r);
// Writes the CSV file; DbError with the reason when it cannot.
void writeCsv(const Result &r, const QString &path);

// Loads the report's template from the folder and gives it the rows as
// frxDBDataset1, the totals and the parameters as variables (Nazev, Obdobi,
// Filtr, Vytisteno), and chartImage (a file path, may be empty) as Graf.
void fill(report::Report &rep, const Result &r, const QString &templateDir, const QDateTime &printedAt,
          const QString &chartImage = {});

// The day or period in words, for the heading ("01.04.2018 – 30.04.2018").
QString periodText(const Result &r);

} // namespace prehledy
