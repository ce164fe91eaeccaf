// Workstations at work while their connections are killed at random moments:
// fees, plain bookings, card and holder write-backs and card copies run on
// connections of their own while a killer session issues KILL CONNECTION. Every
// operation must end wholly done or wholly undone, nothing reported as done may
// be missing, and every workstation must work again afterwards.
//
// The normal run lasts a few seconds; VEXLOT_FAULT_SECONDS=60 runs it longer.
#include "Doubles.h"
#include "TestDb.h"
#include "data/Ledger.h"
#include "data/RevenueSummary.h"
#include "data/ScratchTable.h"

#include <QElapsedTimer>
#include <QMutex>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSqlQuery>
#include <QTest>
#include <QThread>
#include <atomic>
#include <memory>

namespace {

const QString Name = QStringLiteral("faults");
const QList<int> EditedCards = {10001, 10002, 10003, 10004}; // fees and the card editor
const QList<int> CopiedCards = {20001, 20002, 20003};        // fees and card copies

struct Outcome {
    QStringList done;       // what each workstation reported as done
    QStringList unexpected; // failures other than a lost connection or a refusal
    int failures = 0;
    bool worksAfterwards = false;
};

int random(int below)
{
    return static_cast<int>(QRandomGenerator::global()->bounded(below));
}

// A failure that the run allows: the connection was lost (the action fails, the
// next one reconnects), the lost-commit answer, or a save refused because another
// workstation changed the row meanwhile.
// The server may also answer an insert with "Failed to read auto-increment
// value from storage engine" (1467) when a neighbour's session is killed in the
// middle of its own insert: the statement fails whole, and what was stored is
// checked afterwards like everything else.
bool allowed(const DbError &e)
{
    return e.connectionLost() || e.nativeCode() == 1467 || e.text().contains(QStringLiteral("mezitím"))
           || e.text().contains(QStringLiteral("Spojení s databází"));
}

// A workstation's first connection may itself be killed while it sets up its
// session; like the program, it simply tries again.
QSqlDatabase connectDespiteKills(const QString &connection)
{
    for (int attempt = 1;; ++attempt) {
        try {
            return testdb::connect(Name, connection);
        } catch (const DbError &) {
            QSqlDatabase::removeDatabase(connection);
            if (attempt == 50)
                throw;
            QThread::msleep(20);
        }
    }
}

} // namespace

class TestFaults : public QObject
{
    Q_OBJECT

    Db db;
    std::atomic<bool> running{false};

    QVariant cardId(Db &ws, int number)
    {
        return ws.scalar(QStringLiteral("select ID from cards where CAR_cardNumber=?"), {number});
    }

    // One workstation's operation; returns what it reports as done.
    QString operate(Db &ws, int kind, const QString &clerk, int i, const FixedClock &clock)
    {
        FakeLauncher launcher;
        ledger::Ledger ledger(ws, clock, launcher, clerk);
        switch (kind) {
        case 0: { // a fee on any card
            const QList<int> cards = EditedCards + CopiedCards;
            const int card = cards[random(cards.size())];
            return QStringLiteral("fee ")
                   + ledger.fee(7, card, audit::Fee::PlateChange, QStringLiteral("H"), false).number;
        }
        case 1: { // a plain booking
            ledger::Booking b;
            b.typPlatby = QStringLiteral("K");
            b.amount = Money::fromKc(120);
            b.text = QStringLiteral("rezervace %1 %2").arg(clerk).arg(i);
            return QStringLiteral("booking ") + ledger::book(ws, clock, b);
        }
        case 2: { // the card editor saves a card
            const int card = EditedCards[random(EditedCards.size())];
            ScratchTable t(ws, clerk, ScratchTable::Kind::Card);
            t.recreateFromRow(cardId(ws, card));
            QSqlRecord row = t.open();
            const QString line = QStringLiteral("\rúprava %1 %2").arg(clerk).arg(i);
            row.setValue(QStringLiteral("CAR_InfoTextSPZ"), QStringLiteral("%1-%2").arg(clerk).arg(i));
            audit::appendToRow(row, QStringLiteral("CAR_Note"), line);
            t.post(row);
            t.writeBackCard();
            return QStringLiteral("line %1 %2").arg(card).arg(line.mid(1));
        }
        case 3: { // the holder editor saves a holder
            const int holder = 1 + random(3);
            ScratchTable t(ws, clerk, ScratchTable::Kind::Own);
            t.recreateFromRow(holder);
            QSqlRecord row = t.open();
            const QString line = QStringLiteral("\rúprava %1 %2").arg(clerk).arg(i);
            row.setValue(QStringLiteral("OWN_PSC"), QString::number(i));
            audit::appendToRow(row, QStringLiteral("OWN_note_owner"), line);
            t.post(row);
            t.writeBackHolder();
            return QStringLiteral("holder %1 %2").arg(holder).arg(line.mid(1));
        }
        default: { // a copy of a card: the old card closed, a new card written
            const int old = CopiedCards[random(CopiedCards.size())];
            const int fresh = 30000 + i;
            ScratchTable card(ws, clerk, ScratchTable::Kind::Card);
            ScratchTable card2(ws, clerk, ScratchTable::Kind::Card2);
            card.recreateFromRow(cardId(ws, old));
            card2.recreateFromCardTable();
            ws.exec(QStringLiteral("UPDATE ") + card2.name()
                        + QStringLiteral(" SET CAR_Note=CONCAT(IFNULL(CAR_Note,''), ?)"),
                    {QStringLiteral("\rkopie karty -> %1").arg(fresh)});
            QSqlRecord row = card.open();
            row.setValue(QStringLiteral("CAR_cardNumber"), fresh);
            row.setValue(QStringLiteral("CAR_Note"), QStringLiteral("kopie karty %1").arg(old));
            card.post(row);
            card.writeBackCard(old);
            return QStringLiteral("copy %1").arg(fresh);
        }
        }
    }

private slots:
    void initTestCase()
    {
        db = Db(testdb::fresh(Name));
        for (int h = 1; h <= 3; ++h)
            db.exec(QStringLiteral("INSERT INTO owners SET ID_owner=?, OWN_name=?, OWN_note_owner='založení'"),
                    {h, QStringLiteral("držitel %1").arg(h)});
        for (int card : EditedCards + CopiedCards)
            db.exec(QStringLiteral("INSERT INTO cards SET CAR_cardNumber=?, CAR_owner_id=7, CAR_cardStatus=1, "
                                   "CAR_Note='založení'"),
                    {card});
    }

    void killedConnectionsLeaveEveryOperationWhole()
    {
        const int seconds = qEnvironmentVariableIntValue("VEXLOT_FAULT_SECONDS") > 0
                                ? qEnvironmentVariableIntValue("VEXLOT_FAULT_SECONDS")
                                : 3;
        constexpr int Kinds = 5;
        QList<Outcome> outcomes(Kinds);
        std::atomic<int> kills{0};
        running = true;

        std::vector<std::unique_ptr<QThread>> threads;
        for (int w = 0; w < Kinds; ++w) {
            threads.emplace_back(QThread::create([&, w] {
                const QString connection = QStringLiteral("faults-ws%1").arg(w);
                const QString clerk = QStringLiteral("W%1").arg(w);
                Outcome &out = outcomes[w];
                {
                    Db ws(connectDespiteKills(connection));
                    const FixedClock clock;
                    int i = 0;
                    auto once = [&] {
                        ++i;
                        try {
                            out.done << operate(ws, w, clerk, i, clock);
                            return true;
                        } catch (const DbError &e) {
                            ++out.failures;
                            if (!allowed(e))
                                out.unexpected << e.text();
                        }
                        return false;
                    };
                    while (running) {
                        once();
                        // Bookings at an office's pace, so that a long run stays
                        // within a day's 999 documents.
                        if (w <= 1)
                            QThread::msleep(seconds > 3 ? 40 : 5);
                    }
                    // After the killing stops, the workstation works again (a
                    // copy or save may still be refused once by a neighbour's
                    // late change, so it gets a few tries).
                    for (int t = 0; t < 5 && !out.worksAfterwards; ++t)
                        out.worksAfterwards = once();
                    ws.handle().close();
                }
                QSqlDatabase::removeDatabase(connection);
            }));
            threads.back()->start();
        }

        const QVariant ownConnection = db.scalar(QStringLiteral("select CONNECTION_ID()"));
        std::unique_ptr<QThread> killer(QThread::create([&] {
            {
                Db k(testdb::connect(Name, QStringLiteral("faults-killer")));
                QElapsedTimer t;
                t.start();
                while (t.elapsed() < seconds * 1000) {
                    QThread::msleep(static_cast<unsigned long>(2 + random(25)));
                    try {
                        // SHOW PROCESSLIST rather than information_schema: the server
                        // crashed once (signal 11) freeing the temporary table of that
                        // query while the workstations were being killed.
                        const QVariant self = k.scalar(QStringLiteral("select CONNECTION_ID()"));
                        QSqlQuery q(k.handle());
                        if (!q.exec(QStringLiteral("SHOW PROCESSLIST")))
                            continue;
                        QVariantList ids;
                        while (q.next()) {
                            if (q.value(3).toString() == QStringLiteral("vexlot_t_") + Name
                                && q.value(0).toLongLong() != self.toLongLong()
                                && q.value(0).toLongLong() != ownConnection.toLongLong())
                                ids << q.value(0);
                        }
                        if (ids.isEmpty())
                            continue;
                        k.exec(QStringLiteral("KILL CONNECTION ?"), {ids[random(ids.size())]});
                        ++kills;
                    } catch (const DbError &) {
                        // The victim had ended already.
                    }
                }
                k.handle().close();
            }
            QSqlDatabase::removeDatabase(QStringLiteral("faults-killer"));
            running = false;
        }));
        killer->start();
        QVERIFY(killer->wait(seconds * 1000 + 60000));
        for (auto &t : threads)
            QVERIFY(t->wait(120000));

        QStringList done;
        int failures = 0;
        for (int w = 0; w < Kinds; ++w) {
            const Outcome &out = outcomes[w];
            QVERIFY2(out.unexpected.isEmpty(), qPrintable(out.unexpected.join(QStringLiteral("\n---\n"))));
            QVERIFY2(out.worksAfterwards,
                     qPrintable(QStringLiteral("workstation %1 does not work after the run").arg(w)));
            done += out.done;
            failures += out.failures;
        }
        qInfo("%d s: %d connections killed, %lld operations done, %d failed", seconds, kills.load(),
              qlonglong(done.size()), failures);
        QVERIFY(kills > 0);

        // Documents: the day's sequence has no gap, every fee has exactly its
        // note line on its card, and no note line names a missing document.
        QSqlQuery q = db.exec(QStringLiteral("select CISLODOKLA, CAR_cardNumber, POZNAMKA from platby order by 1"));
        QStringList numbers;
        QHash<QString, int> feeCard;
        while (q.next()) {
            numbers << q.value(0).toString();
            if (q.value(2).toString().startsWith(QStringLiteral("poplatek")))
                feeCard.insert(q.value(0).toString(), q.value(1).toInt());
        }
        for (int i = 0; i < numbers.size(); ++i)
            QCOMPARE(numbers[i].right(3).toInt(), i + 1);
        QHash<QString, int> lineCard;
        QHash<QString, int> lines;
        static const QRegularExpression docLine(QStringLiteral("doklad (\\d{10})"));
        q = db.exec(QStringLiteral("select CAR_cardNumber, CAR_Note from cards"));
        QHash<int, QString> notes;
        while (q.next()) {
            notes.insert(q.value(0).toInt(), q.value(1).toString());
            auto it = docLine.globalMatch(q.value(1).toString());
            while (it.hasNext()) {
                const QString n = it.next().captured(1);
                ++lines[n];
                lineCard.insert(n, q.value(0).toInt());
            }
        }
        for (auto it = feeCard.cbegin(); it != feeCard.cend(); ++it) {
            QVERIFY2(
                lines.value(it.key()) == 1,
                qPrintable(QStringLiteral("document %1 has %2 note lines").arg(it.key()).arg(lines.value(it.key()))));
            QCOMPARE(lineCard.value(it.key()), it.value());
        }
        for (auto it = lines.cbegin(); it != lines.cend(); ++it)
            QVERIFY2(feeCard.contains(it.key()), qPrintable(QStringLiteral("a note names document %1").arg(it.key())));

        // Holders: none lost, none doubled.
        QCOMPARE(db.scalar(QStringLiteral("select GROUP_CONCAT(ID_owner order by ID_owner) from owners")).toString(),
                 QStringLiteral("1,2,3"));
        QHash<int, QString> holderNotes;
        q = db.exec(QStringLiteral("select ID_owner, OWN_note_owner from owners"));
        while (q.next())
            holderNotes.insert(q.value(0).toInt(), q.value(1).toString());

        // Cards: the original ones all there; each new card of a copy there
        // exactly when its old card carries the copy line.
        for (int card : EditedCards + CopiedCards)
            QVERIFY2(notes.contains(card), qPrintable(QStringLiteral("card %1 is lost").arg(card)));
        QSet<int> copyLines;
        static const QRegularExpression copyLine(QStringLiteral("kopie karty -> (\\d+)"));
        for (int card : CopiedCards) {
            auto it = copyLine.globalMatch(notes.value(card));
            while (it.hasNext()) {
                const int fresh = it.next().captured(1).toInt();
                QVERIFY2(!copyLines.contains(fresh), "a copy line appears twice");
                copyLines.insert(fresh);
            }
        }
        for (auto it = notes.cbegin(); it != notes.cend(); ++it) {
            if (it.key() >= 30000)
                QVERIFY2(copyLines.contains(it.key()),
                         qPrintable(QStringLiteral("card %1 without its copy line").arg(it.key())));
        }
        for (int fresh : copyLines)
            QVERIFY2(notes.contains(fresh), qPrintable(QStringLiteral("copy line of missing card %1").arg(fresh)));
        QCOMPARE(db.scalar(QStringLiteral("select count(*) from cards")).toInt(),
                 EditedCards.size() + CopiedCards.size() + copyLines.size());

        // Nothing reported as done is missing.
        for (const QString &d : done) {
            const QStringList p = d.split(QLatin1Char(' '));
            if (p[0] == QLatin1String("fee") || p[0] == QLatin1String("booking"))
                QVERIFY2(numbers.contains(p[1]), qPrintable(d));
            else if (p[0] == QLatin1String("copy"))
                QVERIFY2(notes.contains(p[1].toInt()), qPrintable(d));
            else if (p[0] == QLatin1String("line"))
                QVERIFY2(notes.value(p[1].toInt()).contains(d.section(QLatin1Char(' '), 2)), qPrintable(d));
            else
                QVERIFY2(holderNotes.value(p[1].toInt()).contains(d.section(QLatin1Char(' '), 2)), qPrintable(d));
        }

        // The server's revenue summary counts every stored document once, in the
        // group of its card as the card is now.
        const QStringList differences = revenuesummary::differences(db);
        QVERIFY2(differences.isEmpty(), qPrintable(differences.join(QLatin1Char('\n'))));
    }
};

QTEST_GUILESS_MAIN(TestFaults)
#include "test_faults.moc"
