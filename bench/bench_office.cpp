// An office at work: several workstations, each a thread with a connection and
// a clerk of its own, issue cards in one zone (zone 80) paid in cash, by payment
// card or by transfer, take fees, end cards with a refund and switch the payment
// type of their documents, for a given time. Reported per kind of action: how
// many were done, per second, the median and 99th percentile of one action's
// time, and every failure with its text. Afterwards the data is checked: the
// zone's card numbers unique and without gaps, every action reported done
// stored exactly once (its documents, its card, its journal row in akce), no
// action reported failed stored, every document with its card's note line, the
// day's document sequence without gaps, and the revenue summary exact.
//
// Faults while the office works:
//   --kill-every MS       a killer session kills a random workstation's
//                         connection every MS milliseconds (on average)
//   --restart-server N    the server is killed (SIGKILL) N times during the run
//                         and started again on its data directory and port
//                         (--datadir DIR --localdb PATH/localdb.sh)
//   --ports P1,P2,...     the workstations spread over several servers (the
//                         nodes of a cluster), in turn
//
//   vexbench_office PORT DATABASE [--workstations N] [--seconds D] [--think MS]
//                   [--kill-every MS] [--restart-server N --datadir DIR --localdb SCRIPT]
//                   [--ports P1,P2,P3] [--label TEXT] [--tamper]
//
// --tamper damages the stored data after the run (a journal row of a fee
// deleted, a document's payment type switched behind the journal's back, a card
// of the zone deleted), to show that the checks find such damage.
//
// Run it through bench/run_office.sh, which starts a private server, loads the
// schema into a fresh database per scenario and passes the options.
//
// A day holds at most 999 documents: the workstations share a budget of 960
// and, once it is spent, go on with the actions that book no document (a card
// paid by transfer, a payment switch). The think time between a workstation's
// actions (default 200 ms) keeps eight workstations within the budget for
// about 30 s.

#include "Figures.h"
#include "cards/CardEditor.h"
#include "cards/zmenaSPZFlow.h"
#include "cards/zruseniFlow.h"
#include "data/Actions.h"
#include "data/Db.h"
#include "data/Ledger.h"
#include "data/RevenueSummary.h"
#include "data/Session.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QHash>
#include <QMap>
#include <QMutex>
#include <QProcess>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSet>
#include <QSqlQuery>
#include <QTextStream>
#include <QThread>
#include <algorithm>
#include <atomic>
#include <memory>
#include <numeric>
#include <optional>
#include <signal.h>
#include <vector>

namespace {

QTextStream out(stdout);
QTextStream err(stderr);

constexpr int Zone = 80;
constexpr int CardType = 1;
constexpr int SeededCards = 200; // 10001 to 10200, valid, for the fees
constexpr int Holders = 500;
constexpr int DocumentBudget = 960;

// --- Options -------------------------------------------------------------------------

struct Options {
    QList<QString> ports;
    QString database;
    int workstations = 8;
    int seconds = 30;
    int thinkMs = 200;
    int killEveryMs = 0;
    int restarts = 0;
    QString dataDir;
    QString localdb;
    QString label;
    bool tamper = false;
};

std::optional<Options> options(const QStringList &args)
{
    if (args.size() < 3) {
        err << "usage: vexbench_office PORT DATABASE [--workstations N] [--seconds D] [--think MS] "
               "[--kill-every MS] [--restart-server N --datadir DIR --localdb SCRIPT] [--ports P1,P2,...] "
               "[--label TEXT]\n";
        return std::nullopt;
    }
    Options o;
    o.ports = {args[1]};
    o.database = args[2];
    for (int i = 3; i < args.size(); ++i) {
        const QString &a = args[i];
        const QString v = i + 1 < args.size() ? args[i + 1] : QString();
        auto number = [&](int &field) {
            bool ok = false;
            field = v.toInt(&ok);
            ++i;
            return ok;
        };
        bool ok = true;
        if (a == QLatin1String("--workstations"))
            ok = number(o.workstations) && o.workstations > 0;
        else if (a == QLatin1String("--seconds"))
            ok = number(o.seconds) && o.seconds > 0;
        else if (a == QLatin1String("--think"))
            ok = number(o.thinkMs) && o.thinkMs >= 0;
        else if (a == QLatin1String("--kill-every"))
            ok = number(o.killEveryMs) && o.killEveryMs > 0;
        else if (a == QLatin1String("--restart-server"))
            ok = number(o.restarts) && o.restarts >= 0;
        else if (a == QLatin1String("--datadir"))
            o.dataDir = v, ++i;
        else if (a == QLatin1String("--localdb"))
            o.localdb = v, ++i;
        else if (a == QLatin1String("--tamper"))
            o.tamper = true;
        else if (a == QLatin1String("--label"))
            o.label = v, ++i;
        else if (a == QLatin1String("--ports")) {
            o.ports = v.split(QLatin1Char(','), Qt::SkipEmptyParts);
            ++i;
            ok = !o.ports.isEmpty();
        } else
            ok = false;
        if (!ok) {
            err << "vexbench_office: bad option " << a << ' ' << v << '\n';
            return std::nullopt;
        }
    }
    if (o.restarts > 0 && (o.dataDir.isEmpty() || o.localdb.isEmpty())) {
        err << "vexbench_office: --restart-server needs --datadir and --localdb\n";
        return std::nullopt;
    }
    return o;
}

LogOn logOnFor(const Options &o, const QString &port)
{
    LogOn l;
    l.ip = QStringLiteral("127.0.0.1");
    l.port = port;
    l.database = o.database;
    return l;
}

QString loadAverage()
{
    QFile f(QStringLiteral("/proc/loadavg"));
    if (!f.open(QIODevice::ReadOnly))
        return QStringLiteral("?");
    return QString::fromLatin1(f.readAll()).section(QLatin1Char(' '), 0, 2);
}

// --- Seams of a workstation ------------------------------------------------------------

// Answers every question Yes; an error box becomes the action's failure, as the
// clerk reads it; the notices after a lost answer are counted.
class YesUi : public Ui
{
public:
    void error(const QString &text) override { throw DbError(text); }
    bool warning(const QString &, bool) override { return true; }
    bool question(const QString &) override { return true; }
    void information(const QString &text) override { notices << text; }
    QStringList notices;
};

class NoLauncher : public Launcher
{
public:
    bool start(const QString &, const QStringList &, bool) override { return true; }
};

// --- The catalogue and the cards the fees are taken for --------------------------------

void seed(Db &db, int workstations)
{
    db.exec(QStringLiteral("INSERT INTO streets (ID, streetName, STR_CardLabel) VALUES (80, 'STARÉ MĚSTO', 'Zóna A'), "
                           "(81, 'NOVÉ MĚSTO', 'Zóna B'), (82, 'MEROV KOMPLET', 'Zóna C'), (83, 'DRAVNICE', 'PD'), "
                           "(84, 'Radiriv Avurira', 'RA')"));
    db.exec(QStringLiteral("INSERT INTO card_type (ID, cardType, shortTypeName, basic_card_type, issueCardForStreet, "
                           "cardCount) VALUES (1, 'Rezident A', 'R', 1, 80, 0)"));
    db.exec(QStringLiteral("INSERT INTO basic_period (ID, IDCardType, basicPeriod, monthsCount, CENA, DAN) VALUES "
                           "(11, 1, 'roční', 12, 1200, 21), (12, 1, 'měsíční', 1, 150, 21)"));
    db.exec(QStringLiteral("INSERT INTO owners (ID_owner, OWN_name, OWN_note_owner) SELECT seq, CONCAT('Držitel ', "
                           "seq), 'založení' FROM seq_1_to_%1")
                .arg(Holders));
    db.exec(QStringLiteral("INSERT INTO cards (ID, CAR_cardNumber, CAR_owner_id, CAR_cardType, CAR_serialNumber, "
                           "CAR_parkStreet, CAR_streetName, CAR_Basic_Period, CAR_InfoTextSPZ, CAR_validFrom, "
                           "CAR_validTo, CAR_DateIssue, CAR_cardStatus, POCETM, CENAKS, CELKEM, ZAKLAD, DPH, DAN, "
                           "TYP_PLATBY, CAR_Note) SELECT 0, 10000 + seq, seq, 1, 'R', 80, 'Zóna A', 11, "
                           "CONCAT('1A', seq), CURDATE() - INTERVAL 30 DAY, CURDATE() + INTERVAL 335 DAY, "
                           "CURDATE() - INTERVAL 30 DAY, 1, 1, 1200, 1200, 991.74, 208.26, 21, 'H', 'založení' "
                           "FROM seq_1_to_%1")
                .arg(SeededCards));
    for (int w = 1; w <= workstations; ++w)
        db.exec(QStringLiteral("INSERT INTO user SET USER=?, ZKRATKA=?, JMENO=?, SUPERVISOR=0"),
                {QStringLiteral("pracoviste%1").arg(w), QStringLiteral("W%1").arg(w),
                 QStringLiteral("Referent %1").arg(w)});
}

// --- What the workstations do and report -------------------------------------------------

enum Kind { IssueCash, IssueTransfer, Fee, Cancellation, Switch, Kinds };

const char *kindName(int k)
{
    static const char *names[] = {"card issue, cash or payment card", "card issue, bank transfer", "fee (payFee)",
                                  "cancellation with refund", "payment switch"};
    return names[k];
}

// The journal's kind of each.
QString journalKind(int k)
{
    switch (k) {
    case IssueCash:
    case IssueTransfer:
        return actions::kindCode(actions::Kind::CardIssue);
    case Fee:
        return actions::kindCode(actions::Kind::Fee);
    case Cancellation:
        return actions::kindCode(actions::Kind::Cancellation);
    default:
        return actions::kindCode(actions::Kind::PaymentSwitch);
    }
}

struct Done {
    int kind;
    double ms;
    QString document; // the document booked (issue in cash, fee, refund) or switched
    int card = 0;
    QString type; // the payment type after it ("H", "K"; the issue's own, the switch's new one)
};

struct Failure {
    int kind;
    QString text;
    bool unknown = false; // "cannot be known yet": it may be stored
};

struct Desk {
    QString clerk;
    std::vector<Done> done;
    std::vector<Failure> failures;
    std::vector<double> openIssueMs;  // prepareNewCard + the editor opened and filled
    std::vector<double> openCancelMs; // prepareCardEdit + the editor opened + the proposal
    int notices = 0;                  // done after a lost answer, found by the action's key
    QSet<QString> unknownSwitches;    // documents whose switch may or may not be stored
};

// The cards fees may be taken for: the seeded ones and every card issued so far.
struct CardPool {
    QMutex mutex;
    std::vector<int> cards;
    int pick(QRandomGenerator &r)
    {
        QMutexLocker l(&mutex);
        return cards[r.bounded(static_cast<int>(cards.size()))];
    }
    void add(int card)
    {
        QMutexLocker l(&mutex);
        cards.push_back(card);
    }
};

// What the benchmark itself refuses (a state it did not expect); no clerk reads it.
const QString BenchRefusal = QStringLiteral("(benchmark) ");

// A text the clerk could not read: no Czech letter in it, or words of the
// server's or driver's English.
bool rawEnglish(const QString &text)
{
    if (text.startsWith(BenchRefusal))
        return false;
    static const QRegularExpression czech(
        QStringLiteral("[áčďéěíňóřšťúůýžÁČĎÉĚÍŇÓŘŠŤÚŮÝŽ]|\\b(doklad|karta|karty|akce|nebyl|nebyla|nelze|chyba)\\b"),
        QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression english(
        QStringLiteral("\\b(the|connection|lost|gone|failed|unable|query|deadlock|lock wait|timeout|mysql|driver|"
                       "statement|transaction|error|access denied)\\b"),
        QRegularExpression::CaseInsensitiveOption);
    return !text.contains(czech) || text.contains(english);
}

// A failure's text with its numbers as N, so that one message counts once.
QString textShape(const QString &text)
{
    static const QRegularExpression digits(QStringLiteral("\\d+"));
    QString t = text;
    return t.replace(digits, QStringLiteral("N")).replace(QLatin1Char('\r'), QLatin1Char(' '));
}

struct Shared {
    Options options;
    std::atomic<bool> running{true};
    std::atomic<int> documentsLeft{DocumentBudget};
    std::atomic<qint64> budgetSpentAtMs{-1};
    QElapsedTimer clock;
    CardPool pool;
};

// A connection, tried again while the server restarts or a killer ends it.
QSqlDatabase connectPersistently(const LogOn &logOn, const QString &name, const Shared &shared)
{
    for (int attempt = 1;; ++attempt) {
        try {
            return openConnection(logOn, name);
        } catch (const DbError &) {
            QSqlDatabase::removeDatabase(name);
            if (attempt >= 600 || (!shared.running && attempt >= 50))
                throw;
            QThread::msleep(100);
        }
    }
}

class Workstation
{
public:
    Workstation(Db &db, Desk &desk, Shared &shared, int index)
        : m_db(db)
        , m_desk(desk)
        , m_shared(shared)
        , m_ctx{db, m_ui, m_launcher, m_clock, QString(), desk.clerk}
        , m_random(0x5eed + static_cast<quint32>(index))
        , m_holder(1 + index * 37 % Holders)
    {}

    void work()
    {
        while (m_shared.running) {
            once();
            if (m_shared.options.thinkMs > 0)
                QThread::msleep(static_cast<unsigned long>(
                    m_random.bounded(m_shared.options.thinkMs / 2, m_shared.options.thinkMs * 3 / 2 + 1)));
        }
        m_desk.notices = static_cast<int>(m_ui.notices.size());
    }

private:
    // One document of the day's budget; false when it is spent.
    bool takeDocument()
    {
        if (m_shared.documentsLeft.fetch_sub(1) > 0)
            return true;
        m_shared.documentsLeft.fetch_add(1);
        qint64 none = -1;
        m_shared.budgetSpentAtMs.compare_exchange_strong(none, m_shared.clock.elapsed());
        return false;
    }
    void giveBackDocument() { m_shared.documentsLeft.fetch_add(1); }

    int chooseKind()
    {
        const int r = static_cast<int>(m_random.bounded(100));
        int kind = r < 20 ? IssueCash : r < 35 ? IssueTransfer : r < 65 ? Fee : r < 80 ? Cancellation : Switch;
        if (kind == Cancellation && m_valid.empty())
            kind = IssueCash;
        if (kind == Switch && m_documents.empty())
            kind = IssueCash;
        return kind;
    }

    void once()
    {
        int kind = chooseKind();
        bool document = kind == IssueCash || kind == Fee || kind == Cancellation;
        if (document && !takeDocument()) {
            kind = m_documents.empty() ? IssueTransfer : (m_random.bounded(2) ? IssueTransfer : Switch);
            document = false;
        }
        try {
            switch (kind) {
            case IssueCash:
            case IssueTransfer:
                issue(kind);
                break;
            case Fee:
                fee();
                break;
            case Cancellation:
                cancel();
                break;
            default:
                switchType();
                break;
            }
        } catch (const DbError &e) {
            fail(kind, e.text(), document);
        } catch (const std::exception &e) {
            fail(kind, BenchRefusal + QStringLiteral("not a DbError: ") + QString::fromUtf8(e.what()), document);
        }
    }

    void fail(int kind, const QString &text, bool document)
    {
        Failure f{kind, text};
        f.unknown = text.contains(QStringLiteral("nelze zjistit"));
        // A document that is surely not stored goes back to the budget.
        if (document && !f.unknown)
            giveBackDocument();
        if (kind == Switch && f.unknown && m_lastSwitched) {
            m_desk.unknownSwitches.insert(*m_lastSwitched);
            m_seen.remove(*m_lastSwitched); // read afresh before the next switch
        }
        if (kind == Cancellation && f.unknown && m_lastCancelled)
            std::erase(m_valid, *m_lastCancelled);
        m_desk.failures.push_back(f);
        // The clerk reads the message before the next action.
        QThread::msleep(100);
    }

    void issue(int kind)
    {
        const bool transfer = kind == IssueTransfer;
        QElapsedTimer t;
        t.start();
        cards::prepareNewCard(m_db, m_ctx.cisloPC, m_clock, m_holder, Zone);
        cards::CardEditor e(m_ctx, cards::CardEditor::New);
        e.chooseType(0);
        e.choosePeriod(0);
        e.setValue(QStringLiteral("CAR_InfoTextSPZ"),
                   QStringLiteral("%1 %2").arg(m_ctx.cisloPC).arg(m_random.bounded(10000)));
        const int payment = transfer ? 2 : (m_random.bounded(3) == 0 ? 1 : 0);
        e.choosePayment(payment);
        if (transfer)
            e.setValue(QStringLiteral("CAR_contractNumber"),
                       QStringLiteral("FA%1-%2").arg(m_ctx.cisloPC).arg(++m_invoices));
        m_desk.openIssueMs.push_back(t.nsecsElapsed() / 1e6);
        t.restart();
        if (!e.issue(QString()))
            throw DbError(BenchRefusal + QStringLiteral("the editor refused the issue"));
        const double ms = t.nsecsElapsed() / 1e6;
        const int card = e.tag();
        const QString document = transfer ? QString() : e.text(QStringLiteral("CAR_contractNumber"));
        const QString type = cards::paymentTypeLetters()[payment];
        m_desk.done.push_back({kind, ms, document, card, type});
        m_valid.push_back(card);
        m_shared.pool.add(card);
        if (!transfer) {
            m_documents.push_back({document, card});
            m_seen.insert(document, type);
        }
        m_holder = 1 + (m_holder + 7) % Holders;
    }

    void fee()
    {
        const int card = m_shared.pool.pick(m_random);
        const int owner =
            card <= 10000 + SeededCards
                ? card - 10000
                : m_db.scalar(QStringLiteral("select CAR_owner_id from cards where CAR_cardNumber=?"), {card}).toInt();
        const QString type = m_random.bounded(2) ? QStringLiteral("H") : QStringLiteral("K");
        QElapsedTimer t;
        t.start();
        const ledger::Booked b = cards::payFee(m_ctx, owner, card, audit::Fee::PlateChange, type, false);
        m_desk.done.push_back({Fee, t.nsecsElapsed() / 1e6, b.number, card, type});
    }

    void cancel()
    {
        const int card = m_valid[m_random.bounded(static_cast<int>(m_valid.size()))];
        m_lastCancelled = card;
        QElapsedTimer t;
        t.start();
        const QVariant id = m_db.scalar(QStringLiteral("select ID from cards where CAR_cardNumber=?"), {card});
        cards::prepareCardEdit(m_db, m_ctx.cisloPC, id.toInt());
        cards::CardEditor e(m_ctx, cards::CardEditor::Edit);
        if (!e.canEnd())
            throw DbError(BenchRefusal + QStringLiteral("card %1 it issued is no longer valid").arg(card));
        const QDate end = QDate::currentDate();
        const auto proposal = cards::propose(cards::cardToEnd(m_db, e.row()), end);
        cards::Cancellation c;
        c.endDate = end;
        c.amount = proposal && proposal->amount > Money() ? proposal->amount : Money::fromKc(100);
        c.cardReturned = m_random.bounded(2) == 0;
        m_desk.openCancelMs.push_back(t.nsecsElapsed() / 1e6);
        t.restart();
        const ledger::Booked b = cards::bookCancellation(m_ctx, e.row(), c);
        m_desk.done.push_back({Cancellation, t.nsecsElapsed() / 1e6, b.number, card, QString()});
        std::erase(m_valid, card);
    }

    void switchType()
    {
        const auto &[document, card] = m_documents[m_random.bounded(static_cast<int>(m_documents.size()))];
        m_lastSwitched = document;
        if (!m_seen.contains(document)) // after an answer that did not come: the list read afresh
            m_seen.insert(document,
                          kvofx::textOf(m_db.scalar(QStringLiteral("select TYP_PLATBY from platby where CISLODOKLA=?"),
                                                    {document})));
        const QString seen = m_seen.value(document);
        ledger::Ledger ledger(m_db, m_clock, m_launcher, m_ctx.cisloPC);
        QElapsedTimer t;
        t.start();
        ledger.changePaymentType(seen, document, card);
        const QString now = ledger::switchedPaymentType(seen);
        m_desk.done.push_back({Switch, t.nsecsElapsed() / 1e6, document, card, now});
        m_seen.insert(document, now);
    }

    Db &m_db;
    Desk &m_desk;
    Shared &m_shared;
    YesUi m_ui;
    NoLauncher m_launcher;
    SystemClock m_clock;
    AppContext m_ctx;
    QRandomGenerator m_random;
    int m_holder;
    int m_invoices = 0;
    std::vector<int> m_valid;                         // cards it issued, not ended
    std::vector<std::pair<QString, int>> m_documents; // issue documents it booked, with their cards
    QHash<QString, QString> m_seen;                   // the payment type it last saw, by document
    std::optional<QString> m_lastSwitched;
    std::optional<int> m_lastCancelled;
};

// --- Faults ---------------------------------------------------------------------------------

// Kills a random workstation's connection every few milliseconds; returns how many.
int killer(const Options &o, Shared &shared, qint64 ownConnection)
{
    int kills = 0;
    QRandomGenerator random(0x4b11);
    {
        Db k(connectPersistently(logOnFor(o, o.ports.first()), QStringLiteral("killer"), shared));
        while (shared.running) {
            QThread::msleep(static_cast<unsigned long>(random.bounded(o.killEveryMs / 2, o.killEveryMs * 3 / 2 + 1)));
            try {
                const qint64 self = k.scalar(QStringLiteral("select CONNECTION_ID()")).toLongLong();
                // SHOW PROCESSLIST rather than information_schema (see tests/data/test_faults.cpp).
                QSqlQuery q(k.handle());
                if (!q.exec(QStringLiteral("SHOW PROCESSLIST")))
                    continue;
                QVariantList ids;
                while (q.next())
                    if (q.value(3).toString() == o.database && q.value(0).toLongLong() != self
                        && q.value(0).toLongLong() != ownConnection)
                        ids << q.value(0);
                if (ids.isEmpty())
                    continue;
                k.exec(QStringLiteral("KILL CONNECTION ?"), {ids[random.bounded(static_cast<int>(ids.size()))]});
                ++kills;
            } catch (const DbError &) {
                // the victim had ended already
            }
        }
        k.handle().close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("killer"));
    return kills;
}

bool processAlive(qint64 pid)
{
    return QFile::exists(QStringLiteral("/proc/%1").arg(pid));
}

// Kills the server N times, evenly over the run, and starts it again; returns
// the seconds each restart took (from the kill until the server answered).
std::vector<double> restarter(const Options &o, Shared &shared)
{
    std::vector<double> downtimes;
    const qint64 period = qint64(o.seconds) * 1000 / (o.restarts + 1);
    for (int i = 1; i <= o.restarts && shared.running; ++i) {
        while (shared.running && shared.clock.elapsed() < period * i)
            QThread::msleep(20);
        if (!shared.running)
            break;
        QFile pidFile(o.dataDir + QStringLiteral("/mariadbd.pid"));
        if (!pidFile.open(QIODevice::ReadOnly)) {
            err << "vexbench_office: no pid file in " << o.dataDir << '\n';
            break;
        }
        const qint64 pid = QString::fromLatin1(pidFile.readAll()).trimmed().toLongLong();
        QElapsedTimer t;
        t.start();
        ::kill(static_cast<pid_t>(pid), SIGKILL);
        while (processAlive(pid))
            QThread::msleep(10);
        QProcess start;
        start.setStandardOutputFile(QProcess::nullDevice());
        start.start(o.localdb, {QStringLiteral("start"), o.dataDir, o.ports.first()});
        const int rc =
            start.waitForFinished(120000) && start.exitStatus() == QProcess::NormalExit ? start.exitCode() : -1;
        downtimes.push_back(t.nsecsElapsed() / 1e9);
        if (rc != 0) {
            err << "vexbench_office: the server did not start again (" << o.localdb << " start: " << rc << ")\n";
            break;
        }
    }
    return downtimes;
}

// --- Checking the data ---------------------------------------------------------------------------

struct Check {
    explicit Check(QString w)
        : what(std::move(w))
    {}
    QString what;
    int count = 0;
    QStringList examples;
    void add(const QString &example)
    {
        ++count;
        if (examples.size() < 5)
            examples << example;
    }
};

double percentile(std::vector<double> ms, double p)
{
    if (ms.empty())
        return 0;
    std::sort(ms.begin(), ms.end());
    const auto i = std::min(ms.size() - 1, static_cast<size_t>(static_cast<double>(ms.size()) * p));
    return ms[i];
}

QString flipped(const QString &type, int times)
{
    QString t = type;
    for (int i = 0; i < times; ++i)
        t = ledger::switchedPaymentType(t);
    return t;
}

// Checks the stored data against what the desks reported; returns the damaged
// actions (reported done but missing, stored in part, stored twice, or stored
// though reported failed) and prints every check.
int verify(Db &db, const std::vector<Desk> &desks)
{
    Check numbers{QStringLiteral("zone 80 card numbers duplicated or missing from the sequence")};
    Check dayGaps{QStringLiteral("gaps or duplicates in the day's document sequence")};
    Check missing{QStringLiteral("actions reported done but not stored (or stored other than reported)")};
    Check partial{
        QStringLiteral("actions stored in part (a document or card without its journal row, or the reverse)")};
    Check twice{QStringLiteral("actions stored twice (two journal rows or documents for one)")};
    Check failedStored{QStringLiteral("actions reported failed but stored (journal rows beyond done + unknown)")};
    Check noteLines{QStringLiteral("documents without their card's note line (or with it more than once)")};
    Check summary{QStringLiteral("revenue summary groups that differ from the documents")};

    // Zone 80: every number once, from 10001 on without a gap.
    {
        QSqlQuery q = db.exec(
            QStringLiteral("select CAR_cardNumber, ID from cards where CAR_parkStreet=? order by CAR_cardNumber"),
            {Zone});
        int expected = 10001;
        while (q.next()) {
            if (q.value(0).isNull()) {
                numbers.add(QStringLiteral("a card without a number (ID %1)").arg(q.value(1).toString()));
                continue;
            }
            const int n = q.value(0).toInt();
            if (n != expected)
                numbers.add(QStringLiteral("%1 where %2 was expected").arg(n).arg(expected));
            expected = n + 1;
        }
    }
    // The day's documents: 001 on, without a gap.
    QHash<QString, QVariantList> documents; // number -> POHYB, card, TYP_PLATBY, CENA
    {
        QSqlQuery q = db.exec(QStringLiteral("select CISLODOKLA, POHYB, CAR_cardNumber, TYP_PLATBY, CENA from platby "
                                             "order by CISLODOKLA"));
        int expected = 1;
        while (q.next()) {
            const QString n = q.value(0).toString().trimmed();
            if (n.right(3).toInt() != expected)
                dayGaps.add(QStringLiteral("%1 where sequence %2 was expected").arg(n).arg(expected));
            expected = n.right(3).toInt() + 1;
            documents.insert(n, {q.value(1), q.value(2), q.value(3), q.value(4)});
        }
    }
    // The journal: rows by document and kind, by card and kind, by clerk and kind.
    QHash<QString, int> journalByDocument; // kind + document
    QHash<QString, int> journalByCard;     // kind + card
    QHash<QString, int> journalByClerk;    // kind + clerk
    QHash<QString, int> documentActions;   // document -> journal rows of the actions that book one
    {
        QSqlQuery q = db.exec(QStringLiteral("select DRUH, ZKRATKA, DOKLAD, KARTA from akce"));
        while (q.next()) {
            const QString kind = q.value(0).toString();
            const QString doc = kvofx::textOf(q.value(2)).trimmed();
            ++journalByClerk[kind + QLatin1Char('|') + q.value(1).toString()];
            if (!doc.isEmpty())
                ++journalByDocument[kind + QLatin1Char('|') + doc];
            if (!q.value(3).isNull())
                ++journalByCard[kind + QLatin1Char('|') + q.value(3).toString()];
            if (!doc.isEmpty() && kind != journalKind(Switch)) {
                ++documentActions[doc];
                if (!documents.contains(doc))
                    partial.add(QStringLiteral("journal row %1 names document %2, which is missing").arg(kind, doc));
            }
            if (kind == journalKind(IssueCash)
                && db.scalar(QStringLiteral("select count(*) from cards where CAR_cardNumber=?"), {q.value(3)}).toInt()
                       != 1)
                partial.add(QStringLiteral("journal row of card %1, which is missing").arg(q.value(3).toString()));
        }
    }
    for (auto it = documents.cbegin(); it != documents.cend(); ++it) {
        const int rows = documentActions.value(it.key());
        if (rows == 0)
            partial.add(QStringLiteral("document %1 without a journal row").arg(it.key()));
        else if (rows > 1)
            twice.add(QStringLiteral("document %1 named by %2 journal rows").arg(it.key()).arg(rows));
    }
    // Cards: state and note lines.
    QHash<int, QVariantList> cardRows; // number -> status, contract, D contract, note
    {
        QSqlQuery q = db.exec(QStringLiteral(
            "select CAR_cardNumber, CAR_cardStatus, CAR_contractNumber, CAR_contract_D_Number, CAR_Note from cards"));
        while (q.next())
            cardRows.insert(q.value(0).toInt(), {q.value(1), q.value(2), q.value(3), q.value(4)});
    }
    QHash<QString, int> lineCount;  // document -> note lines naming it
    QHash<QString, int> lineOnCard; // document -> the card whose note names it
    {
        static const QRegularExpression docLine(QStringLiteral("doklad (\\d{10})"));
        for (auto it = cardRows.cbegin(); it != cardRows.cend(); ++it) {
            auto m = docLine.globalMatch(it.value()[3].toString());
            while (m.hasNext()) {
                const QString n = m.next().captured(1);
                ++lineCount[n];
                lineOnCard.insert(n, it.key());
            }
        }
    }
    // Each action reported done.
    QHash<QString, int> doneSwitches;  // document -> switches reported done
    QHash<QString, QString> issueType; // document -> the type it was booked with
    QHash<QString, int> doneByClerk;   // kind + clerk
    QHash<QString, int> unknownByClerk;
    QSet<QString> unknownSwitchDocuments;
    for (const Desk &d : desks) {
        for (const Failure &f : d.failures)
            if (f.unknown)
                ++unknownByClerk[journalKind(f.kind) + QLatin1Char('|') + d.clerk];
        unknownSwitchDocuments.unite(d.unknownSwitches);
        for (const Done &x : d.done) {
            ++doneByClerk[journalKind(x.kind) + QLatin1Char('|') + d.clerk];
            const QString jk = journalKind(x.kind);
            switch (x.kind) {
            case IssueCash:
            case IssueTransfer: {
                const int rows = journalByCard.value(jk + QLatin1Char('|') + QString::number(x.card));
                if (!cardRows.contains(x.card) || rows == 0)
                    missing.add(QStringLiteral("card %1 (%2)").arg(x.card).arg(kindName(x.kind)));
                else if (rows > 1)
                    twice.add(QStringLiteral("card %1 has %2 journal rows").arg(x.card).arg(rows));
                if (x.kind == IssueCash) {
                    const QVariantList doc = documents.value(x.document);
                    if (doc.isEmpty() || doc[0].toString() != QLatin1String("P") || doc[1].toInt() != x.card)
                        missing.add(QStringLiteral("document %1 of card %2").arg(x.document).arg(x.card));
                    else if (kvofx::textOf(cardRows.value(x.card).value(1)).trimmed() != x.document)
                        missing.add(
                            QStringLiteral("card %1 does not name its document %2").arg(x.card).arg(x.document));
                    issueType.insert(x.document, x.type);
                }
                break;
            }
            case Fee:
            case Cancellation: {
                const QVariantList doc = documents.value(x.document);
                const bool refund = x.kind == Cancellation;
                if (doc.isEmpty() || doc[0].toString() != (refund ? QLatin1String("D") : QLatin1String("P"))
                    || doc[1].toInt() != x.card)
                    missing.add(QStringLiteral("document %1 of the %2 of card %3")
                                    .arg(x.document, QString::fromLatin1(kindName(x.kind)))
                                    .arg(x.card));
                const int rows = journalByDocument.value(jk + QLatin1Char('|') + x.document);
                if (rows == 0)
                    missing.add(QStringLiteral("journal row of document %1").arg(x.document));
                else if (rows > 1)
                    twice.add(QStringLiteral("document %1 has %2 journal rows").arg(x.document).arg(rows));
                if (refund) {
                    const QVariantList c = cardRows.value(x.card);
                    if (c.isEmpty() || (c[0].toInt() != 3 && c[0].toInt() != 4)
                        || kvofx::textOf(c[2]).trimmed() != x.document)
                        missing.add(QStringLiteral("card %1 not ended by document %2").arg(x.card).arg(x.document));
                }
                break;
            }
            default:
                ++doneSwitches[x.document];
                break;
            }
        }
    }
    // Switches: the journal rows of each document between those reported done
    // and those plus the ones whose outcome was not known; its type follows them.
    QSet<QString> switched;
    for (auto it = doneSwitches.cbegin(); it != doneSwitches.cend(); ++it)
        switched.insert(it.key());
    for (auto it = journalByDocument.cbegin(); it != journalByDocument.cend(); ++it)
        if (it.key().startsWith(journalKind(Switch) + QLatin1Char('|')))
            switched.insert(it.key().section(QLatin1Char('|'), 1));
    for (const QString &doc : std::as_const(switched)) {
        const int rows = journalByDocument.value(journalKind(Switch) + QLatin1Char('|') + doc);
        const int done = doneSwitches.value(doc);
        if (rows < done)
            missing.add(QStringLiteral("%1 switches of document %2 reported, %3 stored").arg(done).arg(doc).arg(rows));
        else if (rows > done && !unknownSwitchDocuments.contains(doc))
            failedStored.add(
                QStringLiteral("%1 switches of document %2 reported, %3 stored").arg(done).arg(doc).arg(rows));
        const QVariantList stored = documents.value(doc);
        if (issueType.contains(doc) && !stored.isEmpty()
            && kvofx::textOf(stored[2]) != flipped(issueType.value(doc), rows))
            partial.add(QStringLiteral("document %1 is \"%2\" after %3 switches from \"%4\"")
                            .arg(doc, kvofx::textOf(stored[2]))
                            .arg(rows)
                            .arg(issueType.value(doc)));
    }
    // Per clerk and kind: nothing stored beyond what was reported done and what
    // could not be known.
    for (auto it = journalByClerk.cbegin(); it != journalByClerk.cend(); ++it) {
        const int done = doneByClerk.value(it.key());
        const int unknown = unknownByClerk.value(it.key());
        if (it.value() > done + unknown)
            failedStored.add(QStringLiteral("%1: %2 journal rows, %3 done, %4 unknown")
                                 .arg(it.key())
                                 .arg(it.value())
                                 .arg(done)
                                 .arg(unknown));
    }
    // Every document's card carries its line: once, plus once per switch.
    for (auto it = documents.cbegin(); it != documents.cend(); ++it) {
        const int expected = 1 + journalByDocument.value(journalKind(Switch) + QLatin1Char('|') + it.key());
        const int found = lineCount.value(it.key());
        if (found != expected || lineOnCard.value(it.key()) != it.value()[1].toInt())
            noteLines.add(QStringLiteral("document %1: named by %2 note lines (on card %3), %4 expected on card %5")
                              .arg(it.key())
                              .arg(found)
                              .arg(lineOnCard.value(it.key()))
                              .arg(expected)
                              .arg(it.value()[1].toInt()));
    }
    for (const QString &d : revenuesummary::differences(db, 10))
        summary.add(d);

    int damaged = missing.count + partial.count + twice.count + failedStored.count;
    out << "\n| check | found | examples |\n|---|---|---|\n";
    for (const Check *c : {&numbers, &dayGaps, &missing, &partial, &twice, &failedStored, &noteLines, &summary})
        out << "| " << c->what << " | " << c->count << " | " << c->examples.join(QStringLiteral("; ")) << " |\n";
    out << "\ndocuments stored: " << documents.size() << ", zone 80 cards: "
        << db.scalar(QStringLiteral("select count(*) from cards where CAR_parkStreet=?"), {Zone}).toInt()
        << ", journal rows: " << db.scalar(QStringLiteral("select count(*) from akce")).toInt() << '\n';
    out << "**damaged actions: " << damaged << "**; numbering faults: " << numbers.count + dayGaps.count
        << "; note line faults: " << noteLines.count << "; revenue summary differences: " << summary.count << '\n';
    return damaged + numbers.count + dayGaps.count + noteLines.count + summary.count;
}

// One booking through the ledger beside the bare INSERT of the same document,
// on the main connection after the run (the day's documents cleared first),
// sample by sample in turn. The bare rows carry tomorrow's digits, out of the
// way of the day's numbering. Returns the two medians.
std::pair<double, double> bookingFloor(Db &db)
{
    db.exec(QStringLiteral("DELETE FROM platby WHERE DATUM >= CURDATE()"));
    const SystemClock clock;
    ledger::Booking b;
    b.ownerId = 1;
    b.cardNumber = 10001;
    b.typPlatby = QStringLiteral("H");
    b.amount = Money::fromKc(1200);
    b.text = QStringLiteral("úhrada poplatku za kartu 10001");
    b.clerk = QStringLiteral("W1");
    const VatSplit split = splitVat(b.amount);
    const QString tomorrow =
        db.scalar(QStringLiteral("select CONCAT('1', DATE_FORMAT(CURDATE() + INTERVAL 1 DAY, '%y%m%d'))")).toString();
    for (int i = 0; i < 10; ++i)
        ledger::book(db, clock, b);
    const bench::Paired paired = bench::timeInterleaved(
        200, {}, [&](int) { ledger::book(db, clock, b); },
        [&](int i) {
            const QString number = tomorrow + QStringLiteral("%1").arg(i + 1, 3, 10, QLatin1Char('0'));
            db.exec(QStringLiteral("INSERT into platby SET POHYB=?,CISLODOKLA=?,DATUM=Now(),CAR_owner_id=?,"
                                   "CAR_cardNumber=?,TYP_PLATBY=?,CENA=?,DPH=?,ZAKLAD=?,DAN=?,POZNAMKA=?"),
                    {QStringLiteral("P"), number, b.ownerId, b.cardNumber, b.typPlatby, b.amount.toSqlText(),
                     split.vat.toSqlText(), split.base.toSqlText(), b.dan, b.text});
        });
    out << "\nbooking alone after the run (200 samples each, in turn, ms, load average " << loadAverage() << "):\n\n"
        << "| operation | median | p90 | mean |\n|---|---|---|---|\n"
        << bench::row(QStringLiteral("ledger::book (numbering, insert, journal, commit)"), bench::figures(paired.ours))
        << '\n'
        << bench::row(QStringLiteral("bare INSERT into platby (autocommit)"), bench::figures(paired.floor)) << '\n';
    return {bench::median(paired.ours), bench::median(paired.floor)};
}

// The scenario's short name among all the figures: the letter of a label
// "(a) plain load", else "office".
QString figurePrefix(const QString &label)
{
    static const QRegularExpression letter(QStringLiteral("^\\((\\w+)\\)"));
    const QRegularExpressionMatch m = letter.match(label);
    return QStringLiteral("office.") + (m.hasMatch() ? m.captured(1) : QStringLiteral("run"));
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const auto parsed = options(app.arguments());
    if (!parsed)
        return 2;
    const Options &o = *parsed;
    Shared shared;
    shared.options = o;
    try {
        Db db(openConnection(logOnFor(o, o.ports.first()), QStringLiteral("office")));
        seed(db, o.workstations);
        for (int c = 10001; c <= 10000 + SeededCards; ++c)
            shared.pool.cards.push_back(c);
        const qint64 ownConnection = db.scalar(QStringLiteral("select CONNECTION_ID()")).toLongLong();

        QString scenario = o.label;
        if (scenario.isEmpty())
            scenario = o.restarts > 0       ? QStringLiteral("server restarts")
                       : o.killEveryMs > 0  ? QStringLiteral("connections killed")
                       : o.ports.size() > 1 ? QStringLiteral("several servers")
                                            : QStringLiteral("plain load");
        out << "### " << scenario << "\n\n"
            << o.workstations << " workstations, " << o.seconds << " s, think time " << o.thinkMs << " ms";
        if (o.killEveryMs > 0)
            out << ", a connection killed every " << o.killEveryMs << " ms";
        if (o.restarts > 0)
            out << ", server killed and started " << o.restarts << " times";
        if (o.ports.size() > 1)
            out << ", servers on ports " << o.ports.join(QStringLiteral(", "));
        out << "; load average before: " << loadAverage() << '\n';
        out.flush();

        std::vector<Desk> desks(static_cast<size_t>(o.workstations));
        std::vector<std::unique_ptr<QThread>> threads;
        shared.clock.start();
        for (int w = 0; w < o.workstations; ++w) {
            desks[w].clerk = QStringLiteral("W%1").arg(w + 1);
            threads.emplace_back(QThread::create([&, w] {
                const QString name = QStringLiteral("ws%1").arg(w + 1);
                {
                    try {
                        Db ws(connectPersistently(logOnFor(o, o.ports[w % o.ports.size()]), name, shared));
                        Workstation(ws, desks[w], shared, w).work();
                        ws.handle().close();
                    } catch (const DbError &e) {
                        desks[w].failures.push_back({Kinds, QStringLiteral("(no connection) ") + e.text()});
                    }
                }
                QSqlDatabase::removeDatabase(name);
            }));
            threads.back()->start();
        }
        std::atomic<int> kills{0};
        std::unique_ptr<QThread> killing;
        if (o.killEveryMs > 0) {
            killing.reset(QThread::create([&] { kills = killer(o, shared, ownConnection); }));
            killing->start();
        }
        std::vector<double> downtimes;
        std::unique_ptr<QThread> restarting;
        if (o.restarts > 0) {
            restarting.reset(QThread::create([&] { downtimes = restarter(o, shared); }));
            restarting->start();
        }
        QThread::msleep(static_cast<unsigned long>(o.seconds) * 1000);
        shared.running = false;
        for (auto &t : threads)
            t->wait();
        const double seconds = shared.clock.elapsed() / 1000.0;
        if (killing)
            killing->wait();
        if (restarting)
            restarting->wait();
        const QString loadAfter = loadAverage();

        // Per kind.
        std::vector<std::vector<double>> ms(Kinds);
        std::vector<int> failed(Kinds + 1);
        int notices = 0;
        std::vector<double> openIssue, openCancel;
        QMap<QString, int> failureTexts; // "kind | text"
        int rawTexts = 0;
        int unknown = 0;
        int benchRefusals = 0;
        for (const Desk &d : desks) {
            for (const Done &x : d.done)
                ms[x.kind].push_back(x.ms);
            for (const Failure &f : d.failures) {
                ++failed[f.kind];
                unknown += f.unknown;
                const bool raw = rawEnglish(f.text);
                benchRefusals += f.text.startsWith(BenchRefusal);
                rawTexts += raw;
                ++failureTexts[QStringLiteral("%1 | %2%3")
                                   .arg(f.kind < Kinds ? QString::fromLatin1(kindName(f.kind))
                                                       : QStringLiteral("connecting"),
                                        raw ? QStringLiteral("**raw:** ") : QString(), textShape(f.text))];
            }
            notices += d.notices;
            openIssue.insert(openIssue.end(), d.openIssueMs.begin(), d.openIssueMs.end());
            openCancel.insert(openCancel.end(), d.openCancelMs.begin(), d.openCancelMs.end());
        }
        out << "ran " << QString::number(seconds, 'f', 1) << " s; load average after: " << loadAfter;
        if (shared.budgetSpentAtMs >= 0)
            out << "; the day's document budget (" << DocumentBudget << ") was spent after "
                << QString::number(shared.budgetSpentAtMs / 1000.0, 'f', 1) << " s, later actions book no document";
        if (o.killEveryMs > 0)
            out << "; connections killed: " << kills;
        if (!downtimes.empty()) {
            out << "; server restarts took";
            for (double s : downtimes)
                out << ' ' << QString::number(s, 'f', 1) << " s";
        }
        out << "\n\n| action | done | per s | median ms | p99 ms | failed |\n|---|---|---|---|---|---|\n";
        std::vector<double> allIssues;
        int issueFailures = 0;
        for (int k = 0; k < Kinds; ++k) {
            out << "| " << kindName(k) << " | " << ms[k].size() << " | "
                << QString::number(static_cast<double>(ms[k].size()) / seconds, 'f', 1) << " | "
                << QString::number(percentile(ms[k], 0.5), 'f', 1) << " | "
                << QString::number(percentile(ms[k], 0.99), 'f', 1) << " | " << failed[k] << " |\n";
            if (k == IssueCash || k == IssueTransfer) {
                allIssues.insert(allIssues.end(), ms[k].begin(), ms[k].end());
                issueFailures += failed[k];
            }
        }
        out << "| card issue, all | " << allIssues.size() << " | "
            << QString::number(static_cast<double>(allIssues.size()) / seconds, 'f', 1) << " | "
            << QString::number(percentile(allIssues, 0.5), 'f', 1) << " | "
            << QString::number(percentile(allIssues, 0.99), 'f', 1) << " | " << issueFailures << " |\n";
        out << "| (editor prepared and filled, before an issue) | " << openIssue.size() << " | | "
            << QString::number(percentile(openIssue, 0.5), 'f', 1) << " | "
            << QString::number(percentile(openIssue, 0.99), 'f', 1) << " | |\n";
        out << "| (card opened and refund proposed, before a cancellation) | " << openCancel.size() << " | | "
            << QString::number(percentile(openCancel, 0.5), 'f', 1) << " | "
            << QString::number(percentile(openCancel, 0.99), 'f', 1) << " | |\n";
        if (failed[Kinds])
            out << "| (workstations without a connection) | | | | | " << failed[Kinds] << " |\n";
        out << "\nfailures: " << std::accumulate(failed.begin(), failed.end(), 0) << " (" << unknown
            << " not known whether stored), texts a clerk could not read: " << rawTexts
            << ", states the benchmark did not expect: " << benchRefusals
            << "; done after a lost answer (the key found it stored): " << notices << '\n';
        if (!failureTexts.isEmpty()) {
            out << "\n| action | text (numbers as N) | count |\n|---|---|---|\n";
            for (auto it = failureTexts.cbegin(); it != failureTexts.cend(); ++it)
                out << "| " << it.key() << " | " << it.value() << " |\n";
        }
        out.flush();

        // The check reads on the first server; on several servers, after every
        // node applied what the others certified.
        db.check();
        try {
            db.exec(QStringLiteral("SET SESSION wsrep_sync_wait=1"));
        } catch (const DbError &) {
            // not a cluster node
        }
        if (o.tamper) {
            db.exec(QStringLiteral("DELETE FROM akce WHERE DRUH=? LIMIT 1"), {journalKind(Fee)});
            db.exec(QStringLiteral("UPDATE platby SET TYP_PLATBY=IF(TYP_PLATBY='H','K','H') WHERE POHYB='P' "
                                   "AND CENA>50 LIMIT 1"));
            db.exec(QStringLiteral("DELETE FROM cards WHERE CAR_cardNumber=10150"));
            out << "\n(--tamper: one fee's journal row deleted, one issue document's type switched, card 10150 "
                   "deleted)\n";
        }
        const int faults = verify(db, desks);
        const auto [booked, bare] = bookingFloor(db);
        const QString prefix = figurePrefix(o.label);
        out << '\n';
        const auto kindFigure = [&](const QString &name, const std::vector<double> &v, double targetMs) {
            if (v.empty())
                return;
            const double median = percentile(v, 0.5);
            if (targetMs > 0)
                out << bench::figureLine(prefix + name, median, std::nullopt, QStringLiteral("< %1 ms").arg(targetMs),
                                         median < targetMs);
            else
                out << bench::figureLine(prefix + name, median);
            out << '\n';
        };
        kindFigure(QStringLiteral(".issue"), allIssues, 50);
        if (!allIssues.empty()) {
            const double p99 = percentile(allIssues, 0.99);
            out << bench::figureLine(prefix + QStringLiteral(".issue_p99"), p99, std::nullopt,
                                     QStringLiteral("< 200 ms"), p99 < 200)
                << '\n';
        }
        kindFigure(QStringLiteral(".fee"), ms[Fee], 10);
        kindFigure(QStringLiteral(".cancellation"), ms[Cancellation], 0);
        kindFigure(QStringLiteral(".switch"), ms[Switch], 10);
        out << bench::figureLine(prefix + QStringLiteral(".book_after_run"), booked, bare, QStringLiteral("< 5 ms"),
                                 booked < 5)
            << '\n';
        // Not a time: the faults the checks found (damaged actions, numbering,
        // note lines, summary) and the failure texts a clerk could not read.
        out << bench::figureLine(prefix + QStringLiteral(".faults_found(count)"), faults + rawTexts + benchRefusals,
                                 std::nullopt, QStringLiteral("0"), faults + rawTexts + benchRefusals == 0)
            << '\n';
        out.flush();
        return faults == 0 && rawTexts == 0 && benchRefusals == 0 ? 0 : 1;
    } catch (const DbError &e) {
        err << "vexbench_office: " << e.text() << " (" << e.serverText() << ")\n";
        return 2;
    }
}
