// Every writing action of the office, cut at every statement of its
// transaction: the connection closed before the statement reaches the server,
// the server's answer lost after it ran, or a deadlock answered instead. After
// each cut the action is stored wholly once or not at all, the clerk was told
// which, no counter or row stays locked, the revenue summary still equals the
// documents, an action the clerk was told to repeat goes through when repeated,
// and the workstation's next action works.
//
// Each action is first run once without a cut through the proxy: that run gives
// the statements to cut at (from BEGIN WORK to COMMIT), what the clerk is shown
// and what is stored afterwards. A statement is known by its kind, its text and
// how many times the same statement ran before it in the action.
#include "CardFixture.h"
#include "FaultProxy.h"
#include "cards/CardEditor.h"
#include "cards/zmenaSPZFlow.h"
#include "cards/zruseniFlow.h"
#include "data/Actions.h"
#include "data/Ledger.h"
#include "data/RevenueSummary.h"
#include "data/ScratchTable.h"
#include "data/Session.h"
#include "holders/HolderEditing.h"

#include <QElapsedTimer>
#include <QSqlQuery>
#include <QTest>
#include <memory>

using namespace cardfixture;
using cards::CardEditor;
using Cut = FaultProxy::Cut;

Q_DECLARE_METATYPE(FaultProxy::Cut)

namespace {

const QString Name = QStringLiteral("flowfaults");
const QString Clerk = QStringLiteral("JN");
// The server's time on the workstation's session, the same as the workstation's
// clock: every run of an action stores the same texts and times.
const QString PinnedTime = QStringLiteral("SET timestamp = UNIX_TIMESTAMP('2018-04-03 10:12:05')");
constexpr int StoredCard = 10001;
// The stored card's issue document, paid in cash.
const QString StoredDocument = QStringLiteral("1180110001");

// Raw server texts that a clerk must never read.
const QStringList RawServerTexts = {QStringLiteral("Lost connection"), QStringLiteral("Deadlock"),
                                    QStringLiteral("server has gone away"), QStringLiteral("Can't connect")};

DbLimits shortLimits()
{
    DbLimits l;
    l.connectTimeout = 3;
    l.readTimeout = 5;
    l.writeTimeout = 5;
    l.lockWait = 3;
    l.retryForMs = 2000;
    return l;
}

// One clerk's workstation connected through the proxy, with its seams and the
// editor its action works from.
struct Workstation {
    Workstation(const LogOn &logOn, const QString &connection)
        : db(openConnection(logOn, connection, shortLimits()), shortLimits())
    {
        db.keepSessionSetting(PinnedTime);
    }
    Db db;
    FakeUi ui;
    FakeLauncher launcher;
    FixedClock clock;
    AppContext ctx{db, ui, launcher, clock, QString(), Clerk};
    std::unique_ptr<CardEditor> editor;
    std::unique_ptr<holders::HolderEditing> holder;
};

// Removes the connection once the workstation that used it is gone.
struct ConnectionName {
    QString name;
    ~ConnectionName() { QSqlDatabase::removeDatabase(name); }
};

struct Flow {
    QString name;
    actions::Kind kind;
    // The editor's state before the clerk confirms (no stored row changes).
    std::function<void(Workstation &)> prepare;
    // The clerk's confirmation and the action; false when a check or the clerk stopped it.
    std::function<bool(Workstation &)> act;
};

int cardId(Db &db, int number)
{
    return db.scalar(QStringLiteral("select ID from cards where CAR_cardNumber=?"), {number}).toInt();
}

void newCard(Workstation &ws, int payment)
{
    cards::prepareNewCard(ws.db, Clerk, ws.clock, Holder, 81);
    ws.editor = std::make_unique<CardEditor>(ws.ctx, CardEditor::New);
    ws.editor->chooseType(0);
    ws.editor->setValue(QStringLiteral("CAR_InfoTextSPZ"), QStringLiteral("2CD 3456"));
    ws.editor->choosePeriod(0);
    ws.editor->choosePayment(payment);
    if (payment == 2)
        ws.editor->setValue(QStringLiteral("CAR_contractNumber"), QStringLiteral("FV-2018/77"));
}

void openStoredCard(Workstation &ws)
{
    cards::prepareCardEdit(ws.db, Clerk, cardId(ws.db, StoredCard));
    ws.editor = std::make_unique<CardEditor>(ws.ctx, CardEditor::Edit);
}

bool issue(Workstation &ws)
{
    ws.ui.answers = {true};
    return ws.editor->issue(QString());
}

// A window shows the notice of a booking that it gets back.
void show(Workstation &ws, const ledger::Booked &booked)
{
    if (!booked.notice.isEmpty())
        ws.ui.information(booked.notice);
}

const QList<Flow> &flows()
{
    static const QList<Flow> all = {
        {QStringLiteral("cash issue"), actions::Kind::CardIssue, [](Workstation &ws) { newCard(ws, 0); }, issue},
        {QStringLiteral("transfer issue"), actions::Kind::CardIssue, [](Workstation &ws) { newCard(ws, 2); }, issue},
        {QStringLiteral("renewal"), actions::Kind::CardCopy,
         [](Workstation &ws) {
             openStoredCard(ws);
             ws.ui.answers = {true, true}; // make the copy; the old card came back
             if (!ws.editor->copy())
                 throw DbError(QStringLiteral("the copy stopped: ") + ws.ui.shown.join(QLatin1Char('|')));
         },
         issue},
        {QStringLiteral("cancellation"), actions::Kind::Cancellation, openStoredCard,
         [](Workstation &ws) {
             // As the card window books it: the editor's own save inside the
             // cancellation, the editor's state put back when the cancellation fails.
             CardEditor &editor = *ws.editor;
             const CardEditor::SaveState before = editor.saveState();
             try {
                 cards::bookCancellation(ws.ctx, editor.row(), {QDate(2018, 4, 30), Money::fromKc(500), true},
                                         [&editor](QSqlRecord &row) {
                                             editor.row() = row;
                                             editor.save(QString());
                                             row = editor.row();
                                         });
             } catch (...) {
                 editor.restoreSaveState(before);
                 throw;
             }
             return true;
         }},
        {QStringLiteral("fee"), actions::Kind::Fee, [](Workstation &) {},
         [](Workstation &ws) {
             show(ws, cards::payFee(ws.ctx, Holder, StoredCard, audit::Fee::CardCopy, QStringLiteral("K"), true));
             return true;
         }},
        {QStringLiteral("payment switch"), actions::Kind::PaymentSwitch, [](Workstation &) {},
         [](Workstation &ws) {
             ledger::Ledger ledger(ws.db, ws.clock, ws.launcher, Clerk);
             show(ws, ledger.changePaymentType(QStringLiteral("H"), StoredDocument, StoredCard));
             return true;
         }},
        {QStringLiteral("card save"), actions::Kind::CardSave,
         [](Workstation &ws) {
             openStoredCard(ws);
             ws.editor->setValue(QStringLiteral("CAR_InfoTextSPZ"), QStringLiteral("1AB 9999"));
             ws.editor->plateLeft();
         },
         [](Workstation &ws) {
             ws.editor->save(QStringLiteral("volal kvůli RZ"));
             return true;
         }},
        {QStringLiteral("holder save"), actions::Kind::HolderSave,
         [](Workstation &ws) {
             ScratchTable(ws.db, Clerk, ScratchTable::Kind::Own).recreateFromRow(Holder);
             ws.holder = std::make_unique<holders::HolderEditing>(ws.db, ws.ui, Clerk, holders::HolderEditing::Edit);
             ws.holder->fieldLeft(QStringLiteral("OWN_name"), QStringLiteral("Novák Jan ml."));
         },
         [](Workstation &ws) {
             ws.holder->save();
             return true;
         }},
    };
    return all;
}

// The editing row the action started from: after a failure the clerk repeats it from there.
QSqlRecord editingRow(Workstation &ws)
{
    if (ws.editor)
        return ws.editor->row();
    if (ws.holder)
        return ws.holder->row();
    return {};
}

// What the clerk was told by one run of an action.
struct Told {
    bool stopped = false; // a check or the clerk stopped it
    bool threw = false;
    QString error;     // the DbError's text, as the window's error box shows it
    QStringList shown; // the message boxes
    int receipts = 0;  // print helper starts

    QStringList everything() const { return threw ? shown + QStringList{error} : shown; }
    QStringList informations() const
    {
        QStringList out;
        for (const QString &s : shown)
            if (s.startsWith(QLatin1String("information: ")))
                out << s;
        return out;
    }
    QStringList withoutInformations() const
    {
        QStringList out;
        for (const QString &s : shown)
            if (!s.startsWith(QLatin1String("information: ")))
                out << s;
        return out;
    }
};

Told perform(Workstation &ws, const Flow &flow)
{
    ws.ui.shown.clear();
    ws.launcher.calls.clear();
    Told told;
    try {
        told.stopped = !flow.act(ws);
    } catch (const DbError &e) {
        told.threw = true;
        told.error = e.text();
    }
    told.shown = ws.ui.shown;
    told.receipts = int(ws.launcher.calls.size());
    return told;
}

// One statement of an action: the n-th time this statement ran in it.
struct Step {
    QString kind; // "query" or "execute"
    QString sql;
    int occurrence = 0;
    bool begin = false;
    bool commit = false;
};

// The clean run of a flow.
struct Recording {
    QList<Step> steps;
    QStringList before; // stored rows before the action
    QStringList after;  // stored rows after it
    Told told;
};

// Every stored row an action may change, as text, without the values that
// differ from run to run (a card's ID, an action's key).
QStringList storedRows(Db &db)
{
    const QList<std::pair<QString, QStringList>> tables = {
        {QStringLiteral("platby"), {}}, {QStringLiteral("cards"), {QStringLiteral("ID")}},
        {QStringLiteral("owners"), {}}, {QStringLiteral("akce"), {QStringLiteral("KLIC")}},
        {QStringLiteral("citace"), {}}, {QLatin1String(revenuesummary::Table), {}},
    };
    QStringList out;
    for (const auto &[table, skipped] : tables) {
        QStringList rows;
        QSqlQuery q = db.exec(QStringLiteral("select * from ") + table);
        while (q.next()) {
            QStringList values;
            const QSqlRecord r = q.record();
            for (int i = 0; i < r.count(); ++i)
                if (!skipped.contains(r.fieldName(i), Qt::CaseInsensitive))
                    values << r.fieldName(i) + QLatin1Char('=')
                                  + (r.isNull(i) ? QStringLiteral("NULL") : r.value(i).toString());
            rows << table + QStringLiteral(": ") + values.join(QLatin1Char('|'));
        }
        rows.sort();
        out << rows;
    }
    return out;
}

QString difference(const QStringList &expected, const QStringList &stored)
{
    QStringList out;
    for (const QString &line : expected)
        if (!stored.contains(line))
            out << QStringLiteral("  missing: ") + line;
    for (const QString &line : stored)
        if (!expected.contains(line))
            out << QStringLiteral("  extra:   ") + line;
    if (out.isEmpty())
        out << QStringLiteral("  the same rows, counted differently: %1 expected, %2 stored")
                   .arg(expected.size())
                   .arg(stored.size());
    return out.join(QLatin1Char('\n'));
}

QString shortText(const QString &sql)
{
    const QString s = sql.simplified();
    return s.size() > 60 ? s.left(57) + QStringLiteral("...") : s;
}

QString cutName(Cut cut)
{
    switch (cut) {
    case Cut::Before:
        return QStringLiteral("cut before");
    case Cut::DropAnswer:
        return QStringLiteral("answer lost");
    case Cut::Error:
        return QStringLiteral("deadlock");
    }
    return {};
}

} // namespace

class TestFlowFaults : public QObject
{
    Q_OBJECT

    std::unique_ptr<FaultProxy> proxy;
    Db direct; // straight to the server: the office as stored
    Db locker; // a second workstation that tries the locks
    QList<Recording> recordings;
    int connections = 0;
    int cases = 0;
    QElapsedTimer running;

    QString nextConnection() { return QStringLiteral("workstation-%1").arg(++connections); }

    // The office every action starts from: a holder, a valid card paid in cash
    // with its document, the counters, no journal.
    void reset()
    {
        testdb::clear(direct, {QStringLiteral("platby"), QStringLiteral("cards"), QStringLiteral("owners"),
                               QStringLiteral("akce"), QStringLiteral("citace"), QLatin1String(revenuesummary::Table)});
        direct.exec(QStringLiteral("INSERT INTO owners SET ID_owner=?, OWN_name='Novák Jan', "
                                   "OWN_note_owner='[02.01.2018 08:00:00, JN]'"),
                    {Holder});
        addCard(direct, Card{});
        direct.exec(QStringLiteral("INSERT INTO platby SET POHYB='P', CISLODOKLA=?, DATUM='2018-01-10 09:00:00', "
                                   "CAR_owner_id=?, CAR_cardNumber=?, TYP_PLATBY='H', CENA=1200, ZAKLAD=991.74, "
                                   "DPH=208.26, DAN=21, POZNAMKA='úhrada poplatku za kartu 10001', ZKRATKA='JN'"),
                    {StoredDocument, Holder, StoredCard});
        direct.exec(QStringLiteral("INSERT INTO citace (RADA, PRIDELENO) VALUES ('doklady', 1), ('karty1', 1), "
                                   "('karty2', 0), ('karty3', 0), ('karty4', 0), ('karty5', 0)"));
    }

    // Empty, or what another workstation cannot lock: a counter, a card, a
    // document or a holder that a finished action still holds.
    QString heldLock()
    {
        try {
            locker.transaction([&] {
                locker.column(QStringLiteral("select RADA from citace FOR UPDATE"));
                locker.column(QStringLiteral("select CAR_cardNumber from cards FOR UPDATE"));
                locker.column(QStringLiteral("select CISLODOKLA from platby FOR UPDATE"));
                locker.column(QStringLiteral("select ID_owner from owners FOR UPDATE"));
            });
        } catch (const DbError &e) {
            return e.text() + QStringLiteral(" / ") + e.serverText();
        }
        return {};
    }

    int documents() { return direct.scalar(QStringLiteral("select count(*) from platby")).toInt(); }

    // The workstation's next action after the faulted one: a fee for the stored card.
    void nextActionWorks(Workstation &ws)
    {
        const int before = documents();
        ledger::Ledger ledger(ws.db, ws.clock, ws.launcher, Clerk);
        ledger::Booked booked;
        try {
            booked = ledger.fee(Holder, StoredCard, audit::Fee::PlateChange, QStringLiteral("H"), false);
        } catch (const DbError &e) {
            QFAIL(qPrintable(QStringLiteral("the next action failed: ") + e.text()));
        }
        QCOMPARE(booked.notice, QString());
        QCOMPARE(documents(), before + 1);
    }

    // The clean run of a flow through the proxy.
    void record(const Flow &flow, Recording &rec)
    {
        reset();
        const ConnectionName connection{nextConnection()};
        Workstation ws(proxy->logOn(Name), connection.name);
        flow.prepare(ws);
        rec.before = storedRows(direct);
        proxy->clear();
        rec.told = perform(ws, flow);
        const QList<FaultProxy::Command> commands = proxy->commands();
        QVERIFY2(!rec.told.threw && !rec.told.stopped,
                 qPrintable(flow.name + QStringLiteral(": ") + rec.told.everything().join(QLatin1Char('|'))));
        QCOMPARE(rec.told.informations(), QStringList());
        rec.after = storedRows(direct);
        QVERIFY2(rec.after != rec.before, qPrintable(flow.name + QStringLiteral(" stored nothing")));

        // One transaction from BEGIN WORK to COMMIT, its journal row written last.
        QHash<QString, int> seen;
        int begins = 0;
        int commits = 0;
        bool inside = false;
        for (const FaultProxy::Command &c : commands) {
            if (c.kind != QLatin1String("query") && c.kind != QLatin1String("execute"))
                continue;
            const QString key = c.kind + QLatin1Char(' ') + c.sql;
            const int occurrence = seen[key]++;
            const bool begin = c.kind == QLatin1String("query") && c.sql == QLatin1String("BEGIN WORK");
            const bool commit = c.kind == QLatin1String("query") && c.sql == QLatin1String("COMMIT");
            begins += begin ? 1 : 0;
            inside = inside || begin;
            if (inside)
                rec.steps << Step{c.kind, c.sql, occurrence, begin, commit};
            if (commit) {
                ++commits;
                inside = false;
            }
        }
        const QString log = proxy->lines().join(QLatin1Char('\n'));
        QVERIFY2(begins == 1 && commits == 1,
                 qPrintable(flow.name + QStringLiteral(" is not one transaction:\n") + log));
        QVERIFY2(rec.steps.size() >= 3 && rec.steps.last().commit, qPrintable(log));
        QVERIFY2(rec.steps[rec.steps.size() - 2].sql.startsWith(QLatin1String("INSERT INTO akce")),
                 qPrintable(flow.name + QStringLiteral(": the journal row is not the last statement:\n") + log));
        nextActionWorks(ws);
    }

private slots:
    void initTestCase()
    {
        running.start();
        direct = Db(testdb::fresh(Name));
        seed(direct);
        DbLimits quick;
        quick.lockWait = 1;
        locker = Db(testdb::connect(Name, QStringLiteral("locker")), quick);
        locker.setLimits(quick);
        proxy = std::make_unique<FaultProxy>();
        for (const Flow &flow : flows()) {
            Recording rec;
            record(flow, rec);
            if (QTest::currentTestFailed())
                return;
            recordings << rec;
        }
    }

    void cleanupTestCase() { qInfo("%d cases in %.1f s", cases, running.elapsed() / 1000.0); }

    void cutAtEveryStatement_data()
    {
        QTest::addColumn<int>("flow");
        QTest::addColumn<int>("step");
        QTest::addColumn<Cut>("cut");
        for (int f = 0; f < recordings.size(); ++f)
            for (int s = 0; s < recordings[f].steps.size(); ++s)
                for (Cut cut : {Cut::Before, Cut::DropAnswer, Cut::Error}) {
                    const Step &step = recordings[f].steps[s];
                    QTest::addRow("%s #%02d %s %s: %s", qPrintable(flows()[f].name), s, qPrintable(cutName(cut)),
                                  qPrintable(step.kind), qPrintable(shortText(step.sql)))
                        << f << s << cut;
                }
    }

    void cutAtEveryStatement()
    {
        QFETCH(int, flow);
        QFETCH(int, step);
        QFETCH(Cut, cut);
        ++cases;
        const Flow &f = flows()[flow];
        const Recording &rec = recordings[flow];
        const Step at = rec.steps[step];
        // A deadlock runs the action again; a commit whose answer was lost has
        // committed; any other cut leaves nothing of the action.
        const bool stored = cut == Cut::Error || (cut == Cut::DropAnswer && at.commit);

        reset();
        const ConnectionName connection{nextConnection()};
        Workstation ws(proxy->logOn(Name), connection.name);
        f.prepare(ws);
        const QSqlRecord editing = editingRow(ws);
        const int tag = ws.editor ? ws.editor->tag() : 0;
        QString editorFault;
        proxy->clear();
        auto seen = std::make_shared<int>(0);
        proxy->arm(
            [kind = at.kind, sql = at.sql, occurrence = at.occurrence, seen](const FaultProxy::Command &c, int) {
                return c.kind == kind && c.sql == sql && (*seen)++ == occurrence;
            },
            cut);
        const Told told = perform(ws, f);
        proxy->disarm();
        QVERIFY2(proxy->fired(), qPrintable(QStringLiteral("the statement was not reached:\n")
                                            + proxy->lines().join(QLatin1Char('\n'))));

        for (const QString &text : told.everything())
            for (const QString &raw : RawServerTexts)
                QVERIFY2(!text.contains(raw, Qt::CaseInsensitive), qPrintable(QStringLiteral("told: ") + text));

        // Stored wholly once, or not at all.
        const QStringList now = storedRows(direct);
        const QStringList &expected = stored ? rec.after : rec.before;
        QVERIFY2(
            now == expected,
            qPrintable(QStringLiteral("%1 (told: %2)\n%3")
                           .arg(stored ? QStringLiteral("expected stored once") : QStringLiteral("expected absent"),
                                told.everything().join(QStringLiteral(" | ")), difference(expected, now))));
        QCOMPARE(direct.scalar(QStringLiteral("select count(*) from akce where DRUH=?"), {actions::kindCode(f.kind)})
                     .toInt(),
                 stored ? 1 : 0);

        // Told what is stored.
        QVERIFY(!told.stopped);
        if (stored) {
            QVERIFY2(!told.threw, qPrintable(QStringLiteral("stored, but the clerk was told: ") + told.error));
            QCOMPARE(told.withoutInformations(), rec.told.shown);
            if (cut == Cut::Error) {
                QCOMPARE(told.informations(), QStringList());
            } else {
                QCOMPARE(told.informations().size(), 1);
                const QString notice = told.informations().constFirst();
                QVERIFY2(notice.contains(QStringLiteral("JE uložena")), qPrintable(notice));
                // With the numbers it stored.
                const QVariantList numbers = direct.firstRow(
                    QStringLiteral("select DOKLAD, KARTA from akce where DRUH=?"), {actions::kindCode(f.kind)});
                if (!numbers.value(0).isNull())
                    QVERIFY2(notice.contains(QStringLiteral("doklad č. ") + numbers.value(0).toString()),
                             qPrintable(notice));
                if (numbers.value(1).toInt() != 0)
                    QVERIFY2(notice.contains(QStringLiteral("karta č. ") + numbers.value(1).toString()),
                             qPrintable(notice));
            }
            QCOMPARE(told.receipts, rec.told.receipts);
            if (ws.editor)
                QVERIFY(ws.editor->closed());
        } else {
            QVERIFY2(told.threw, qPrintable(QStringLiteral("nothing stored, but the clerk was told: ")
                                            + told.shown.join(QStringLiteral(" | "))));
            QVERIFY2(!told.error.contains(QStringLiteral("JE uložena")), qPrintable(told.error));
            if (at.begin) {
                // Nothing of the action was sent: the clerk reads that it did not go through.
                QVERIFY2(told.error.contains(QLatin1String("NEBYLA"))
                             || told.error.contains(QStringLiteral("nedokončila")),
                         qPrintable(told.error));
            } else {
                // Cut inside its transaction: the action's key was looked up and not found.
                QVERIFY2(told.error.contains(QLatin1String("NEBYLA"))
                             && told.error.contains(QLatin1String("zopakovat")),
                         qPrintable(told.error));
            }
            QCOMPARE(told.shown, rec.told.shown);
            QCOMPARE(told.receipts, 0);
            // The editor holds what the clerk confirmed, ready to repeat it.
            QCOMPARE(editingRow(ws), editing);
            // The card window stays open on the card as it was and reports no saved
            // card (checked last, so that the checks below run as well).
            if (ws.editor && (ws.editor->closed() || ws.editor->tag() != tag))
                editorFault = QStringLiteral("the card editor counts the card saved though nothing was stored: "
                                             "closed %1, tag %2 (was %3)")
                                  .arg(ws.editor->closed())
                                  .arg(ws.editor->tag())
                                  .arg(tag);
        }

        // Nothing stays locked; the summary equals the documents.
        const QString held = heldLock();
        QVERIFY2(held.isEmpty(), qPrintable(QStringLiteral("a lock is still held: ") + held));
        QCOMPARE(revenuesummary::differences(direct), QStringList());

        if (!stored) {
            // The clerk repeats it, as told: it is stored once, as in the clean run.
            const Told again = perform(ws, f);
            QVERIFY2(!again.threw && !again.stopped, qPrintable(QStringLiteral("the repeat failed: ")
                                                                + again.everything().join(QStringLiteral(" | "))));
            QCOMPARE(again.shown, rec.told.shown);
            const QStringList repeated = storedRows(direct);
            QVERIFY2(repeated == rec.after,
                     qPrintable(QStringLiteral("the repeat stored:\n") + difference(rec.after, repeated)));
        }

        nextActionWorks(ws);
        if (QTest::currentTestFailed())
            return;
        QVERIFY(heldLock().isEmpty());
        QCOMPARE(revenuesummary::differences(direct), QStringList());
        QVERIFY2(editorFault.isEmpty(), qPrintable(editorFault));
    }
};

QTEST_GUILESS_MAIN(TestFlowFaults)
#include "test_flowfaults.moc"
