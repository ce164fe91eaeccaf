// A day at the counter in one process, through the real windows as a clerk
// works them: the login, a holder found by plate, a new holder, a card issued
// for cash and its receipt read back from the PDF, a plate-change fee and its
// payment type switched, a card ended with a refund, and the day closing of the
// reports, whose totals must be the documents of the day. Then a card issued
// again with the keyboard alone. Every message and every button the clerk sees
// on the way is Czech.
#include "../cards/CardFixture.h"
#include "PdfTools.h"
#include "app/heslo.h"
#include "cards/cards.h"
#include "cards/zmenaSPZ.h"
#include "cards/zruseni.h"
#include "core/Money.h"
#include "holders/hledat.h"
#include "holders/owners.h"
#include "holders/zakaznici.h"
#include "printhelper/PrintCommands.h"
#include "report/Report.h"
#include "reports/ReportSteps.h"
#include "reports/prehledy.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDialogButtonBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QSpinBox>
#include <QSqlQuery>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

using namespace cardfixture;

namespace {

const QDate Day(2018, 4, 3);
const QString Clerk = QStringLiteral("RF");

// Words of English that a clerk must never read: Qt's own button texts and the
// words of a raw server or driver message. "OK" is allowed only on a standard
// OK button, which Qt's Czech translation also calls OK.
const QStringList EnglishWords{
    "ok",     "cancel", "yes",    "no",      "save",       "close",  "apply",   "open",   "abort",     "retry",
    "ignore", "help",   "reset",  "discard", "back",       "print",  "search",  "find",   "delete",    "add",
    "edit",   "exit",   "quit",   "browse",  "next",       "finish", "error",   "failed", "unknown",   "duplicate",
    "table",  "column", "syntax", "server",  "connection", "query",  "doesn't", "can't",  "lost",      "deadlock",
    "denied", "access", "driver", "mysql",   "mariadb",    "qmysql", "entry",   "key",    "statement", "transaction",
};

// The English words of a text, in order.
QStringList englishIn(const QString &text)
{
    QStringList found;
    // Whole words, Czech letters included: "Zpět" is one word, not "Zp" and "t".
    static const QRegularExpression word(QStringLiteral("[\\p{L}']+"), QRegularExpression::UseUnicodePropertiesOption);
    for (auto it = word.globalMatch(text); it.hasNext();) {
        const QString w = it.next().captured().toLower();
        if (EnglishWords.contains(w))
            found << w;
    }
    return found;
}

bool isStandardOk(QAbstractButton *b)
{
    auto *box = qobject_cast<QDialogButtonBox *>(b->parentWidget());
    return box && box->standardButton(b) == QDialogButtonBox::Ok;
}

Money sumOf(Db &db, const QString &condition)
{
    return Money::fromVariant(
        db.scalar(QStringLiteral("SELECT COALESCE(SUM(CENA), 0) FROM platby WHERE DATE(DATUM) = ? "
                                 "AND ")
                      + condition,
                  {Day}));
}

} // namespace

class TestDay : public QObject
{
    Q_OBJECT

    Db db;
    FakeUi ui;
    FakeLauncher launcher;
    FixedClock clock{QDateTime(Day, QTime(10, 12, 5))};
    std::unique_ptr<AppContext> ctx;
    std::unique_ptr<TFhledat> search;
    std::unique_ptr<TFzakaznici> overview;

    // The clerk's hands: one action waiting for its modal window to show. The
    // waiting is a chain of single shots, not one repeating timer: a timer does
    // not fire again while its own slot runs, and an action blocks in the event
    // loop of the window it opens, where the next action waits for its window.
    std::function<bool()> pending;
    void look()
    {
        if (!pending)
            return;
        // Taken out before it runs: it may set the next action.
        std::function<bool()> act = std::exchange(pending, nullptr);
        if (!act() && !pending)
            pending = std::move(act);
        if (pending)
            QTimer::singleShot(10, this, &TestDay::look);
    }
    // Every window and button text seen, "window: text", and the English ones.
    QStringList seenButtons;
    QStringList english;
    // Controls the keyboard could not reach with Tab: "window: control".
    QStringList tabGaps;
    // Windows left open by the action meant to close them.
    QStringList stuck;

    // Looks at every visible button of a window for English.
    void sweep(QWidget *window)
    {
        const QString name = window->metaObject()->className();
        for (QAbstractButton *b : window->findChildren<QAbstractButton *>()) {
            if (!b->isVisibleTo(window) || b->text().isEmpty())
                continue;
            const QString text = QString(b->text()).remove(QLatin1Char('&'));
            seenButtons << name + QStringLiteral(": ") + text;
            QStringList words = englishIn(text);
            if (isStandardOk(b))
                words.removeAll(QStringLiteral("ok"));
            if (!words.isEmpty())
                english << name + QStringLiteral(" button \"") + text + QLatin1Char('"');
        }
        const QStringList title = englishIn(window->windowTitle());
        if (!title.isEmpty())
            english << name + QStringLiteral(" title \"") + window->windowTitle() + QLatin1Char('"');
    }

    // Runs act on the window of type W as soon as it shows (the caller then
    // does what opens it and blocks in its event loop until act closes it).
    template <class W> void when(std::function<void(W &)> act)
    {
        pending = [this, act] {
            for (QWidget *top : QApplication::topLevelWidgets()) {
                auto *w = qobject_cast<W *>(top);
                if (!w || !w->isVisible())
                    continue;
                sweep(w);
                act(*w);
                // A window the clerk's action did not close is closed here, so
                // the test fails instead of waiting.
                if (w->isVisible()) {
                    stuck << QString::fromLatin1(w->metaObject()->className()) + QLatin1Char(' ')
                                 + ui.shown.join(QLatin1Char('|'));
                    if (auto *d = qobject_cast<QDialog *>(w))
                        d->reject();
                }
                return true;
            }
            return false;
        };
        QTimer::singleShot(0, this, &TestDay::look);
    }

    static void choose(QComboBox *box, int index)
    {
        box->setCurrentIndex(index);
        emit box->activated(index);
    }
    static void type(QLineEdit *edit, const QString &text)
    {
        edit->setFocus();
        edit->selectAll();
        // Key by key, Czech letters included (keyClicks knows ASCII only).
        for (const QChar c : text)
            QTest::sendKeyEvent(QTest::Click, edit, Qt::Key_unknown, QString(c), Qt::NoModifier);
    }
    static QString captionOf(QWidget *w)
    {
        if (auto *b = qobject_cast<QAbstractButton *>(w))
            return b->text();
        return w ? w->objectName() : QStringLiteral("nothing");
    }

    // Tab from the focused control until target has the focus, at most 30
    // presses; a control that Tab cannot reach is noted and focused directly.
    void tabTo(QWidget *window, QWidget *target, const QString &name)
    {
        for (int i = 0; i < 30 && QApplication::focusWidget() != target; ++i) {
            QWidget *from = QApplication::focusWidget();
            QTest::keyClick(from ? from : window, Qt::Key_Tab);
        }
        if (QApplication::focusWidget() != target) {
            tabGaps << QStringLiteral("%1: %2 (Tab stays on %3)")
                           .arg(window->metaObject()->className(), name, captionOf(QApplication::focusWidget()));
            target->setFocus(Qt::TabFocusReason);
        }
    }
    static void key(int k, Qt::KeyboardModifiers m = Qt::NoModifier)
    {
        QWidget *to = QApplication::focusWidget() ? QApplication::focusWidget() : QApplication::activeWindow();
        QVERIFY2(to, "no window has the keyboard");
        QTest::keyClick(to, Qt::Key(k), m);
    }

    // The document numbers of the day, in order.
    QStringList documentsOfTheDay()
    {
        QStringList out;
        QSqlQuery q =
            db.exec(QStringLiteral("SELECT CISLODOKLA FROM platby WHERE DATE(DATUM) = ? ORDER BY CISLODOKLA"), {Day});
        while (q.next())
            out << q.value(0).toString();
        return out;
    }
    QString documentOf(const QString &condition)
    {
        return db.scalar(QStringLiteral("SELECT MAX(CISLODOKLA) FROM platby WHERE ") + condition).toString();
    }

private slots:
    void initTestCase()
    {
        db = Db(testdb::fresh(QStringLiteral("day")));
        seed(db);
        // The holder who comes with a plate, and the card to be ended later.
        Card held;
        held.plate = QStringLiteral("3C4 1234");
        addCard(db, held);
        db.exec(QStringLiteral("INSERT INTO user (USER, PASS, ZKRATKA, JMENO, SUPERVISOR) VALUES "
                               "('referent', 'referent', 'RF', 'Petr Referent', 0)"));
        db.exec(QStringLiteral("SET timestamp = UNIX_TIMESTAMP('2018-04-03 10:12:05')"));
        ctx = std::make_unique<AppContext>(AppContext{db, ui, launcher, clock, QString(), QString()});
    }

    void cleanupTestCase()
    {
        overview.reset();
        search.reset();
    }

    void aDayAtTheCounter()
    {
        QTemporaryDir dir;
        // Logging in as the clerk.
        {
            ctx->settings = dir.filePath(QStringLiteral("Vexlot.ini"));
            TFheslo login(*ctx);
            login.show();
            sweep(&login);
            type(login.Edit1, QStringLiteral("referent"));
            type(login.Edit2, QStringLiteral("referent"));
            login.Button1->click();
            QCOMPARE(ctx->cisloPC, Clerk);
            QCOMPARE(login.tag(), 0);
        }

        // The overview as the program wires it, on zone STARÉ MĚSTO with every holder listed.
        search = std::make_unique<TFhledat>(*ctx);
        overview = std::make_unique<TFzakaznici>(*ctx, search.get());
        TFzakaznici *o = overview.get();
        o->openCardEditor = [this, o](const TFzakaznici::CardEditorRequest &r) {
            return cards::openCardEditor(*ctx, r.mode, r.ownerId, r.zone, r.cardId, o);
        };
        o->openFeeWindow = [this, o](int ownerId, int cardNumber) {
            const QString number = ::openFeeWindow(*ctx, ownerId, cardNumber, o);
            if (!number.isEmpty())
                o->reloadCardAndPayments(number);
        };
        o->ComboBox1->setCurrentIndex(1);
        o->show();
        // The working window is the active one, as when the program runs it, so
        // the focus comes back to it when a window it opened closes.
        o->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(o));
        sweep(o);
        if (o->CheckBox1->isChecked())
            o->CheckBox1->click();
        QCOMPARE(o->zoneTag(), 80);

        // A holder comes with a plate: "Hledat kartu", the plate typed, "převzít".
        when<TFhledat>([](TFhledat &d) {
            QTest::keyClicks(d.Edit1, QStringLiteral("3c4 1234"));
            d.Timer1Timer();
            QCOMPARE(d.FDQuery2->rowCount(), 1);
            d.Button1->click();
        });
        o->Button9->click();
        QVERIFY2(stuck.isEmpty() && !pending,
                 qPrintable(pending ? QStringLiteral("the window did not open") : stuck.join(QLatin1Char('\n'))));
        QCOMPARE(o->holder(QStringLiteral("ID_owner")).toInt(), Holder);
        QCOMPARE(o->card(QStringLiteral("CAR_cardNumber")).toInt(), 10001);

        // A new holder: "Přidat", the form filled, "Zapsat"; then found by name.
        when<TFowners>([](TFowners &e) {
            type(e.DBEdit7, QStringLiteral("Dvořák Petr"));
            type(e.DBEdit10, QStringLiteral("Husova 5"));
            type(e.DBEdit14, QStringLiteral("39001"));
            type(e.DBEdit15, QStringLiteral("Merov"));
            type(e.DBEdit8, QStringLiteral("800101/1234"));
            e.Button1->click();
        });
        o->Button1->click();
        QVERIFY2(stuck.isEmpty() && !pending,
                 qPrintable(pending ? QStringLiteral("the window did not open") : stuck.join(QLatin1Char('\n'))));
        const int newHolder =
            db.scalar(QStringLiteral("SELECT ID_owner FROM owners WHERE OWN_name = 'Dvořák Petr'")).toInt();
        QVERIFY(newHolder > 0);
        QCOMPARE(db.scalar(QStringLiteral("SELECT OWN_city FROM owners WHERE ID_owner = ?"), {newHolder}).toString(),
                 QStringLiteral("Merov"));
        // The card search showed every holder; the clerk chooses the zone again
        // and lists everyone in it.
        choose(o->ComboBox1, 1);
        if (o->CheckBox1->isChecked())
            o->CheckBox1->click();
        QCOMPARE(o->zoneTag(), 80);
        when<TFhledat>([](TFhledat &d) {
            QTest::keyClicks(d.Edit1, QStringLiteral("dvo"));
            d.Timer1Timer();
            QCOMPARE(d.FDQuery2->rowCount(), 1);
            d.Button1->click();
        });
        o->DBGrid1TitleClick(0);
        QVERIFY2(stuck.isEmpty() && !pending,
                 qPrintable(pending ? QStringLiteral("the window did not open") : stuck.join(QLatin1Char('\n'))));
        QCOMPARE(o->holder(QStringLiteral("ID_owner")).toInt(), newHolder);

        // A yearly resident card for cash: "Přidat" under the cards, "Založení karty".
        ui.answers = {true};
        when<TFcards>([](TFcards &w) {
            choose(w.ComboBox1, 0);
            type(w.DBEdit3, QStringLiteral("5XY 9999"));
            w.DBEdit3Exit();
            choose(w.ComboBox2, 0);
            choose(w.ComboBox3, 0);
            QCOMPARE(w.DBEdit6->text(), QStringLiteral("1 200,00"));
            w.Button3->click();
        });
        QVERIFY(o->Button4->isEnabled());
        o->Button4->click();
        QVERIFY2(stuck.isEmpty() && !pending,
                 qPrintable(pending ? QStringLiteral("the window did not open") : stuck.join(QLatin1Char('\n'))));
        QVERIFY2(ui.answers.isEmpty(), qPrintable(ui.shown.join(QLatin1Char('\n'))));
        const int newCard = o->card(QStringLiteral("CAR_cardNumber")).toInt();
        QCOMPARE(o->card(QStringLiteral("CAR_InfoTextSPZ")).toString(), QStringLiteral("5XY 9999"));
        const QString issueDocument = documentOf(QStringLiteral("CAR_cardNumber = ") + QString::number(newCard));
        QVERIFY(!issueDocument.isEmpty());
        QCOMPARE(
            db.scalar(QStringLiteral("SELECT TYP_PLATBY FROM platby WHERE CISLODOKLA = ?"), {issueDocument}).toString(),
            QStringLiteral("H"));
        // The receipt: the print helper was asked for it, and prints it.
        QCOMPARE(launcher.calls.size(), 1);
        QVERIFY(launcher.calls[0].program.contains(QStringLiteral("vexprint")));
        QCOMPARE(launcher.calls[0].arguments, (QStringList{QStringLiteral("/UCTE"), issueDocument}));
        {
            QVERIFY(QFile::link(testdb::sourcePath(QStringLiteral("fr3")), dir.filePath(QStringLiteral("fr3"))));
            const QString pdf = dir.filePath(QStringLiteral("uctenka.pdf"));
            report::PdfFileOutput output(pdf);
            vexprint::PrintContext pc{db, ui, launcher, output, dir.path() + QLatin1Char('/'), false, true};
            vexprint::printReceipt(pc, issueDocument);
            const QString text = pdftools::text(pdf).simplified();
            for (const QString &s :
                 {QStringLiteral("PŘÍJMOVÝ POKLADNÍ DOKLAD"), QStringLiteral("číslo ") + issueDocument,
                  QStringLiteral("za kartu %1").arg(newCard), QStringLiteral("Celkem přijato 1 200,00 Kč"),
                  QStringLiteral("Způsob platby hotově")})
                QVERIFY2(text.contains(s), qPrintable(s + QStringLiteral(" not in the receipt:\n") + text));
            QVERIFY2(englishIn(text).isEmpty(), qPrintable(text));
        }

        // A plate change: "Poplatek" on the new card, in cash.
        when<TFzmenaSPZ>([](TFzmenaSPZ &f) {
            choose(f.ComboBox1, 0);
            choose(f.ComboBox2, 0);
            f.Button1->click();
        });
        o->Button12->click();
        QVERIFY2(stuck.isEmpty() && !pending,
                 qPrintable(pending ? QStringLiteral("the window did not open") : stuck.join(QLatin1Char('\n'))));
        const QString feeDocument = o->payment(QStringLiteral("CISLODOKLA")).toString();
        QVERIFY(feeDocument != issueDocument);
        QCOMPARE(db.scalar(QStringLiteral("SELECT CENA FROM platby WHERE CISLODOKLA = ?"), {feeDocument}).toString(),
                 QStringLiteral("50.00"));

        // The holder pays the fee by card after all: the switch under the documents.
        QCOMPARE(o->Button11->text(), QStringLiteral("H -> K"));
        ui.answers = {true};
        o->Button11->click();
        QVERIFY2(stuck.isEmpty() && !pending,
                 qPrintable(pending ? QStringLiteral("the window did not open") : stuck.join(QLatin1Char('\n'))));
        QVERIFY2(ui.answers.isEmpty(), qPrintable(ui.shown.join(QLatin1Char('\n'))));
        QCOMPARE(
            db.scalar(QStringLiteral("SELECT TYP_PLATBY FROM platby WHERE CISLODOKLA = ?"), {feeDocument}).toString(),
            QStringLiteral("K"));
        QCOMPARE(o->Button11->text(), QStringLiteral("K -> H"));

        // The first holder's card ends today with a refund: "Opravit", "Ukončení
        // karty", "Vrátit hotově".
        QVERIFY(o->selectHolder(Holder));
        QVERIFY(o->selectCard(QStringLiteral("CAR_cardNumber"), 10001));
        ui.answers = {true};
        when<TFcards>([this](TFcards &w) {
            when<TFzruseni>([](TFzruseni &z) {
                QVERIFY(Money::parse(z.CurrencyEdit1->text()).value_or(Money()) != Money());
                z.Button1->click();
            });
            w.Button7->click();
        });
        o->Button5->click();
        QVERIFY2(stuck.isEmpty() && !pending,
                 qPrintable(pending ? QStringLiteral("the window did not open") : stuck.join(QLatin1Char('\n'))));
        QVERIFY2(ui.answers.isEmpty(), qPrintable(ui.shown.join(QLatin1Char('\n'))));
        QCOMPARE(storedCard(db, 10001).value(QStringLiteral("CAR_cardStatus")).toInt(), 3); // ended, the card kept
        const QString refundDocument = documentOf(QStringLiteral("POHYB = 'D'"));
        QVERIFY(!refundDocument.isEmpty());
        const Money refund = Money::fromVariant(
            db.scalar(QStringLiteral("SELECT CENA FROM platby WHERE CISLODOKLA = ?"), {refundDocument}));
        QVERIFY(refund < Money());

        // The day's documents are exactly the three the clerk made, all of hers.
        QCOMPARE(documentsOfTheDay(), (QStringList{issueDocument, feeDocument, refundDocument}));
        QCOMPARE(
            db.scalar(QStringLiteral("SELECT COUNT(*) FROM platby WHERE DATE(DATUM) = ? AND ZKRATKA = ?"), {Day, Clerk})
                .toInt(),
            3);

        // The day closing in the reports window.
        {
            prehledy::TFprehledy w(db, testdb::logOn(QStringLiteral("day")), ui,
                                   testdb::sourcePath(QStringLiteral("fr3/")));
            w.show();
            sweep(&w);
            w.selectKind(prehledy::Kind::DayClosing);
            w.DateEditOd->setDate(Day);
            w.DateEditDo->setDate(Day);
            w.DateEditKe->setDate(Day);
            w.Button1->click();
            QTRY_VERIFY_WITH_TIMEOUT(!w.running(), 10000);
            QVERIFY(w.result());
            const prehledy::Result &r = *w.result();
            const QString cash = QStringLiteral("COALESCE(TYP_PLATBY, 'H') = 'H'");
            const QList<std::pair<QString, Money>> expected{
                {QStringLiteral("Prijato"), sumOf(db, cash + QStringLiteral(" AND POHYB = 'P'"))},
                {QStringLiteral("Vyplaceno"), sumOf(db, cash + QStringLiteral(" AND POHYB = 'D'"))},
                {QStringLiteral("Kartou"), sumOf(db, QStringLiteral("TYP_PLATBY = 'K'"))},
                {QStringLiteral("Pokladna"), sumOf(db, cash)},
            };
            for (const auto &[name, money] : expected)
                QCOMPARE(name + QLatin1Char(' ') + r.totals.value(name), name + QLatin1Char(' ') + money.toSqlText());
            // And what those are: the card in cash, the fee by card, the refund in cash.
            QCOMPARE(r.totals.value(QStringLiteral("Prijato")), Money::fromKc(1200).toSqlText());
            QCOMPARE(r.totals.value(QStringLiteral("Kartou")), Money::fromKc(50).toSqlText());
            QCOMPARE(r.totals.value(QStringLiteral("Vyplaceno")), refund.toSqlText());
            QCOMPARE(r.totals.value(QStringLiteral("Dokladu")), QStringLiteral("3"));
            QCOMPARE(r.rows.size(), 1);
            QCOMPARE(r.value(0, QStringLiteral("REFERENT")).toString(), Clerk);
            QCOMPARE(r.value(0, QStringLiteral("JMENO")).toString(), QStringLiteral("Petr Referent"));
        }

        // A card again, with the keyboard alone: a weekly subscriber card in
        // zone NOVÉ MĚSTO for the new holder, in cash.
        o->ComboBox1->setCurrentIndex(2);
        o->FormShow();
        if (o->CheckBox1->isChecked())
            o->CheckBox1->click();
        QVERIFY(o->selectHolder(newHolder));
        o->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(o));
        o->DBGrid1->setFocus();
        tabTo(o, o->Button4, QStringLiteral("Přidat (karta)"));
        const int cardsBefore = count(db, QStringLiteral("cards"));
        ui.answers = {true};
        when<TFcards>([this](TFcards &w) {
            // The window that opens takes the keyboard.
            // (The offscreen platform leaves that to the window manager it
            // does not have; the activation is what one would do.)
            w.activateWindow();
            QTRY_VERIFY_WITH_TIMEOUT(QApplication::activeWindow() == &w, 2000);
            QVERIFY(QApplication::focusWidget() && QApplication::focusWidget()->window() == &w);
            tabTo(&w, w.ComboBox1, QStringLiteral("typ parkovací karty"));
            key(Qt::Key_Down); // the first type of the zone
            tabTo(&w, w.DBEdit3, QStringLiteral("text / RZ"));
            QTest::keyClicks(w.DBEdit3, QStringLiteral("7KL 1111"));
            tabTo(&w, w.ComboBox2, QStringLiteral("doba platnosti karty"));
            key(Qt::Key_Down);
            key(Qt::Key_Down);
            key(Qt::Key_Down); // yearly, monthly, weekly
            QCOMPARE(w.ComboBox2->currentText(), QStringLiteral("týdenní"));
            tabTo(&w, w.ComboBox3, QStringLiteral("typ platby"));
            if (w.ComboBox3->currentIndex() != 0)
                key(Qt::Key_Home);
            tabTo(&w, w.Button3, QStringLiteral("Založení karty"));
            key(Qt::Key_Space);
        });
        key(Qt::Key_Space);
        QVERIFY2(stuck.isEmpty() && !pending,
                 qPrintable(pending ? QStringLiteral("the window did not open") : stuck.join(QLatin1Char('\n'))));
        QVERIFY2(ui.answers.isEmpty(), qPrintable(ui.shown.join(QLatin1Char('\n'))));
        QCOMPARE(count(db, QStringLiteral("cards")), cardsBefore + 1);
        QCOMPARE(o->card(QStringLiteral("CAR_InfoTextSPZ")).toString(), QStringLiteral("7KL 1111"));
        QCOMPARE(o->card(QStringLiteral("CAR_parkStreet")).toInt(), 81);
        const QString weekly =
            documentOf(QStringLiteral("CAR_cardNumber = ") + o->card(QStringLiteral("CAR_cardNumber")).toString());
        QCOMPARE(db.scalar(QStringLiteral("SELECT CENA FROM platby WHERE CISLODOKLA = ?"), {weekly}).toString(),
                 QStringLiteral("50.00"));
        o->hide();

        if (!tabGaps.isEmpty())
            qWarning("Tab does not reach: %s", qPrintable(tabGaps.join(QStringLiteral("; "))));
        // Czech everywhere: no error box, no English in any message or button.
        QVERIFY2(ui.errors().isEmpty(), qPrintable(ui.errors().join(QLatin1Char('\n'))));
        for (const QString &m : ui.shown) {
            if (!englishIn(m).isEmpty())
                english << QStringLiteral("message \"") + m + QLatin1Char('"');
        }
        QVERIFY2(english.isEmpty(), qPrintable(english.join(QLatin1Char('\n'))));
        for (const char *window : {"TFheslo", "TFzakaznici", "TFhledat", "TFowners", "TFcards", "TFzmenaSPZ",
                                   "TFzruseni", "prehledy::TFprehledy"})
            QVERIFY2(!seenButtons.filter(QString::fromLatin1(window) + QStringLiteral(": ")).isEmpty(), window);
    }
};

QTEST_MAIN(TestDay)
#include "test_day.moc"
