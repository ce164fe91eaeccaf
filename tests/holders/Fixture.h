#pragma once
// A small office for the holder tests, on 3 April 2018 at 10:12:05 (the
// workstation's clock and the server's NOW() alike):
//   1 "Adam Alfa", zone 80: 10001 valid (a cash payment of today, a card payment
//     of yesterday), 10002 ending today, 10003 ended yesterday, 10004 status 3
//     with validity ahead, 10005 status 4 ended;
//   2 "Božena Beta", zone 81: 20001 valid, paid by card today and a refund today,
//     its note NULL;
//   3 "Cyril Cé": no card;
//   4 "Dana Delta", zone 80: 10006 ended last year.
#include "Doubles.h"
#include "TestDb.h"
#include "data/AppContext.h"

#include <QVariantList>

#include <memory>

namespace fixture {

inline void setClock(Db &db)
{
    db.exec(QStringLiteral("SET timestamp = UNIX_TIMESTAMP('2018-04-03 10:12:05')"));
}

// A holder test's workstation: its connection, seams and context (clerk JN).
// openOffice() makes the test's own fresh database with the office's clock; the
// office's rows come with load().
struct Workstation {
    Db db;
    FakeUi ui;
    FakeLauncher launcher;
    FixedClock clock;
    std::unique_ptr<AppContext> ctx;

    void openOffice(const QString &name)
    {
        db = Db(testdb::fresh(name));
        setClock(db);
        ctx = std::make_unique<AppContext>(AppContext{db, ui, launcher, clock, QString(), QStringLiteral("JN")});
    }
};

inline void load(Db &db)
{
    testdb::clear(db, {QStringLiteral("owners"), QStringLiteral("cards"), QStringLiteral("platby"),
                       QStringLiteral("basic_period")});
    const QList<QVariantList> owners{
        {1, "Adam Alfa", "Husova 1", "39001", "Merov", "111"},
        {2, "Božena Beta", "Husova 2", "39002", "Merov", "222"},
        {3, "Cyril Cé", "Husova 3", "39003", "Tábor", "333"},
        {4, "Dana Delta", "Husova 4", "39004", "Merov", "444"},
    };
    for (const QVariantList &o : owners)
        db.exec(QStringLiteral("INSERT INTO owners SET ID_owner=?, OWN_name=?, OWN_streetCP=?, OWN_PSC=?, OWN_city=?, "
                               "OWN_identOrICO=?, OWN_dateAdd='2018-01-02 08:00:00', "
                               "OWN_note_owner=CONCAT('[02.01.2018 08:00:00, JN]', CHAR(13), 'založení držitele')"),
                o);
    db.exec(QStringLiteral("INSERT INTO basic_period SET ID=1, IDCardType=1, basicPeriod='roční', monthsCount=12"));
    // number, owner, zone, status, valid to, plate, box, payment type
    const QList<QVariantList> cards{
        {10001, 1, 80, 1, "2019-01-01 00:00:00", "1A1 0001", "", "H"},
        {10002, 1, 80, 1, "2018-04-03 00:00:00", "1A1 0002", "", "H"},
        {10003, 1, 80, 1, "2018-04-02 00:00:00", "1A1 0003", "", "H"},
        {10004, 1, 80, 3, "2019-01-01 00:00:00", "1A1 0004", "", "H"},
        {10005, 1, 80, 4, "2018-01-01 00:00:00", "1A1 0005", "", "H"},
        {20001, 2, 81, 1, "2019-01-01 00:00:00", "2B2 0001", "7", "K"},
        {10006, 4, 80, 1, "2017-01-01 00:00:00", "4D4 0001", "", "H"},
    };
    for (const QVariantList &c : cards)
        db.exec(QStringLiteral("INSERT INTO cards SET ID=0, CAR_cardNumber=?, CAR_owner_id=?, CAR_parkStreet=?, "
                               "CAR_cardStatus=?, CAR_validTo=?, CAR_InfoTextSPZ=?, CAR_Area_ID=?, TYP_PLATBY=?, "
                               "CAR_validFrom='2018-01-01 09:00:00', CAR_Basic_Period=1, CELKEM=1200, "
                               "CAR_streetName='Zóna', CAR_Note=IF(CAR_owner_id=2, NULL, 'založení')"),
                c);
    // number, movement, date, owner, card, type, amount
    const QList<QVariantList> documents{
        {"1180403001", "P", "2018-04-03 09:00:00", 1, 10001, "H", 1200},
        {"1180402001", "P", "2018-04-02 15:00:00", 1, 10001, "K", 50},
        {"1180403002", "P", "2018-04-03 09:30:00", 2, 20001, "K", 12242.5},
        {"1180403003", "D", "2018-04-03 09:45:00", 2, 20001, QVariant(), -91.67},
    };
    for (const QVariantList &d : documents)
        db.exec(QStringLiteral("INSERT INTO platby SET CISLODOKLA=?, POHYB=?, DATUM=?, CAR_owner_id=?, "
                               "CAR_cardNumber=?, TYP_PLATBY=?, CENA=?, DAN=21, POZNAMKA='úhrada'"),
                d);
}

} // namespace fixture
