#pragma once
// A small catalogue for the card tests: the five zones, one type per holder
// letter with yearly, monthly and weekly prices, a holder, and stored cards.

#include "Doubles.h"
#include "TestDb.h"
#include "data/AppContext.h"

#include <QSqlQuery>
#include <QSqlRecord>

namespace cardfixture {

inline constexpr int Holder = 7;
// Card types: 1 R zone 80 (counted: a holder keeps one), 2 A zone 81, 3 T zone 83,
// 4 C zone 84; 5 P zone 82 has no periods.
inline constexpr int Resident = 1, Subscriber = 2, Box = 3, Avurira = 4, NoPeriods = 5;

inline void seed(Db &db)
{
    testdb::clear(db, {QStringLiteral("platby"), QStringLiteral("cards"), QStringLiteral("basic_period"),
                       QStringLiteral("card_type"), QStringLiteral("streets"), QStringLiteral("owners")});
    db.exec(QStringLiteral("INSERT INTO streets (ID, streetName, STR_CardLabel) VALUES (5, 'Husova', NULL), "
                           "(80, 'STARÉ MĚSTO', 'Zóna A'), (81, 'NOVÉ MĚSTO', 'Zóna B'), "
                           "(82, 'MEROV KOMPLET', 'Zóna C'), (83, 'DRAVNICE', 'PD Dravnice'), "
                           "(84, 'Radiriv Avurira', 'Radiriv Avurira')"));
    db.exec(QStringLiteral("INSERT INTO card_type (ID, cardType, shortTypeName, basic_card_type, issueCardForStreet, "
                           "cardCount) VALUES (1, 'Rezident A', 'R', 1, 80, 1), (2, 'Abonent B', 'A', 2, 81, 0), "
                           "(3, 'Box Dravnice', 'T', 4, 83, 0), (4, 'Radiriv', 'C', 5, 84, 0), "
                           "(5, 'Předplatitel C', 'P', 3, 82, 0)"));
    // Period IDs: type*10 + 1 yearly, + 2 monthly, + 3 weekly.
    for (int type = 1; type <= 4; ++type)
        db.exec(QStringLiteral("INSERT INTO basic_period (ID, IDCardType, basicPeriod, monthsCount, CENA, DAN) VALUES "
                               "(?, ?, 'roční', 12, 1200, 21), (?, ?, 'měsíční', 1, 150, 21), "
                               "(?, ?, 'týdenní', 0, 50, 21)"),
                {type * 10 + 1, type, type * 10 + 2, type, type * 10 + 3, type});
    db.exec(QStringLiteral("INSERT INTO owners SET ID_owner=?, OWN_name='Novák Jan'"), {Holder});
}

struct Card {
    int number = 10001;
    int type = Resident;
    QString letter = QStringLiteral("R");
    int zone = 80;
    int period = 11;
    QString plate = QStringLiteral("1AB 2345");
    QString box;
    QDateTime from = QDateTime(QDate(2018, 1, 10), QTime(0, 0));
    QDateTime to = QDateTime(QDate(2019, 1, 9), QTime(0, 0));
    int status = 1;
    QString note = QStringLiteral("založení   [10.01.2018 09:00:00, JN]");
};

// Stores a card; returns its ID.
inline int addCard(Db &db, const Card &c)
{
    return db
        .exec(QStringLiteral("INSERT INTO cards SET ID=0, CAR_cardNumber=?, CAR_owner_id=?, CAR_cardType=?, "
                             "CAR_serialNumber=?, CAR_parkStreet=?, CAR_streetName='Zóna A', CAR_Basic_Period=?, "
                             "CAR_InfoTextSPZ=?, CAR_Area_ID=?, CAR_validFrom=?, CAR_validTo=?, CAR_cardStatus=?, "
                             "POCETM=1, CENAKS=1200, CELKEM=1200, ZAKLAD=991.74, DPH=208.26, DAN=21, TYP_PLATBY='H', "
                             "CAR_contractNumber='1180110001', CAR_Note=?"),
              {c.number, Holder, c.type, c.letter, c.zone, c.period, c.plate, c.box, c.from, c.to, c.status, c.note})
        .lastInsertId()
        .toInt();
}

// One stored card by number, or an empty record.
inline QSqlRecord storedCard(Db &db, int number)
{
    QSqlQuery q = db.exec(QStringLiteral("select * from cards where CAR_cardNumber=?"), {number});
    return q.next() ? q.record() : QSqlRecord();
}

inline int count(Db &db, const QString &table)
{
    return db.scalar(QStringLiteral("select count(*) from ") + table).toInt();
}

// The seams and context of one clerk's workstation.
struct Desk {
    explicit Desk(Db &db, const QString &clerk = QStringLiteral("JN"))
        : ctx{db, ui, launcher, clock, QString(), clerk}
    {}
    FakeUi ui;
    FakeLauncher launcher;
    FixedClock clock;
    AppContext ctx;
};

} // namespace cardfixture
