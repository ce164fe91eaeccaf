// The holder editor, opened from the overview as a clerk would: a new holder's
// note, the change lines while correcting one, the identity-number warning and
// its hostile texts, saving and leaving without saving, text longer than its
// column.
#include "Doubles.h"
#include "Fixture.h"
#include "data/AppContext.h"
#include "holders/HolderEditing.h"
#include "holders/hledat.h"
#include "holders/owners.h"
#include "holders/zakaznici.h"

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSqlQuery>
#include <QTest>

// The fixture's workstation is a base class, so db, ui, clock and ctx are members here. openOffice
// runs once, while init recreates the overview window w for each test.
class TestHolderEditor : public QObject, fixture::Workstation
{
    Q_OBJECT

    std::unique_ptr<TFzakaznici> w;

    // The line the editor adds on each save of an existing holder, formed from the workstation's
    // fixed clock and the clerk JN given in openOffice.
    const QString stamp = QStringLiteral("[03.04.2018 10:12:05, JN]");
    // The note that fixture::load writes for every holder. Its CHAR(13) comes back as the \r here.
    const QString created = QStringLiteral("[02.01.2018 08:00:00, JN]\rzaložení držitele");
    // An ALTER statement that cleanup() runs and then empties, so each narrowed column is restored
    // exactly once.
    QString restoreColumn; // a column narrowed by a test, put back after it

    // Opens the editor from the overview ("Přidat" or "Opravit" on holder id)
    // and lets steps act on it while it is shown.
    void edit(int id, const std::function<void(TFowners &)> &steps)
    {
        // Replaces the editor's modal run. The form is shown, the test's steps act on it, and its
        // result is returned as a dialog's would be. Capturing steps by reference holds only
        // because this runs before edit() returns.
        w->runHolderEditor = [&](TFowners &e) {
            e.show();
            steps(e);
            e.hide();
            return int(e.result());
        };
        // Resetting the combo box to its first entry before FormShow gives every test the same
        // starting list.
        w->ComboBox1->setCurrentIndex(0);
        w->FormShow();
        if (id == 0) {
            // id 0 stands for a new holder.
            w->Button1Click();
        } else {
            // The holder must be found in the overview's list before the correction can open.
            QVERIFY(w->selectHolder(id));
            w->Button2Click();
        }
    }
    // Types into a field and leaves it for the next one.
    static void type(TFowners &e, QLineEdit *field, const QString &text, QWidget *next = nullptr)
    {
        field->setText(text);
        // leaveField runs the checks tied to leaving a field. The default target is DBEdit9 when
        // no next field is given.
        e.leaveField(field, next ? next : e.DBEdit9);
    }
    QVariant stored(int id, const QString &column)
    {
        // The column name is placed into the SQL text, while the id is bound as a value.
        return db.scalar(QStringLiteral("select %1 from owners where ID_owner=?").arg(column), {id});
    }

private slots:
    void initTestCase() { openOffice(QStringLiteral("holdereditor")); }
    void init()
    {
        // Clearing and reloading the tables gives every test the four fixture holders and their
        // notes back.
        fixture::load(db);
        // ui records the messages shown and supplies the queued answers, so both are emptied per
        // test.
        ui.shown.clear();
        ui.answers.clear();
        w = std::make_unique<TFzakaznici>(*ctx, nullptr);
    }
    void cleanup()
    {
        w.reset();
        // std::exchange empties restoreColumn before its ALTER runs, so a later cleanup never
        // repeats it.
        if (!restoreColumn.isEmpty())
            db.exec(std::exchange(restoreColumn, QString()));
    }

    void newHolder()
    {
        QString title;
        edit(0, [&](TFowners &e) {
            title = e.headerTitle();
            type(e, e.DBEdit7, QStringLiteral("Eva Epsilon"), e.DBEdit10);
            type(e, e.DBEdit14, QStringLiteral("1234567")); // at most six characters
            e.Button1Click();
        });
        QCOMPARE(title, QStringLiteral("Vexlot - zadání nového držitele"));
        QVERIFY(ui.shown.isEmpty());
        const int id = db.scalar(QStringLiteral("select ID_owner from owners where OWN_name='Eva Epsilon'")).toInt();
        // The fixture's holders use ids 1 to 4, so a new holder's id must be above them.
        QVERIFY(id > 4);
        // No change lines for a new holder: its note is the creation line alone.
        QCOMPARE(stored(id, QStringLiteral("OWN_note_owner")).toString(),
                 stamp + QStringLiteral("\rzaložení držitele"));
        QCOMPARE(stored(id, QStringLiteral("OWN_PSC")).toString(), QStringLiteral("123456"));
        // The creation time comes from the workstation's FixedClock, not from the server.
        QCOMPARE(stored(id, QStringLiteral("OWN_dateAdd")).toDateTime(), clock.now());
        QCOMPARE(stored(id, QStringLiteral("OWN_residence0")).toInt(), 0);
        // The new holder is in the list but not selected.
        QCOMPARE(w->FDQuery1->rowCount(), 5);
        QCOMPARE(w->holder(QStringLiteral("ID_owner")).toInt(), 1);
    }

    void editWithoutChangeAddsOnlyTheStamp()
    {
        QString title;
        edit(2, [&](TFowners &e) {
            title = e.headerTitle();
            // Retyping the same name produces no change line, so the saved note only gains the
            // stamp.
            type(e, e.DBEdit7, e.DBEdit7->text(), e.DBEdit10);
            e.Button1Click();
        });
        QCOMPARE(title, QStringLiteral("Vexlot - oprava držitele"));
        QCOMPARE(stored(2, QStringLiteral("OWN_note_owner")).toString(), created + QLatin1Char('\r') + stamp);
        // A correction updates the row and never inserts another one.
        QCOMPARE(db.scalar(QStringLiteral("select count(*) from owners")).toInt(), 4);
    }

    void changeLines()
    {
        // An e-mail address is needed first, so that emptying it below has something to report.
        db.exec(QStringLiteral("UPDATE owners SET OWN_ownersEmail='a@b.cz' WHERE ID_owner=1"));
        QString memo;
        edit(1, [&](TFowners &e) {
            type(e, e.DBEdit10, QStringLiteral("husova 1")); // case only
            // Each change line compares with the value stored in the database, not the last value
            // typed. That is why both lines start from "Husova 1", and why a change of case alone
            // counts.
            type(e, e.DBEdit10, QStringLiteral("Husova 5")); // again against the stored value
            type(e, e.DBEdit25, QStringLiteral("777"));      // formerly empty
            type(e, e.DBEdit23, QString());                  // emptied
            type(e, e.DBEdit22, QStringLiteral("Písek"));    // second address
            // Retyping a stored value writes no line.
            type(e, e.DBEdit15, QStringLiteral("Merov"));    // unchanged
            memo = e.DBMemo1->toPlainText();
            e.Button1Click();
        });
        const QString expected = created + QLatin1Char('\r') + stamp
                                 + QStringLiteral("\rzměna Ulice: Husova 1 -> husova 1"
                                                  "\rzměna Ulice: Husova 1 -> Husova 5"
                                                  "\rzměna tel.:  -> 777"
                                                  "\rzměna emailu: a@b.cz -> "
                                                  "\rzměna Město 2:  -> Písek");
        QCOMPARE(stored(1, QStringLiteral("OWN_note_owner")).toString(), expected);
        // The memo shows the lines as they are added.
        QCOMPARE(memo, QString(expected).replace(QLatin1Char('\r'), QLatin1Char('\n')));
        QCOMPARE(stored(1, QStringLiteral("OWN_streetCP")).toString(), QStringLiteral("Husova 5"));
        QCOMPARE(stored(1, QStringLiteral("OWN_ownersEmail")).toString(), QString());
        QCOMPARE(stored(1, QStringLiteral("OWN_ownersPhone")).toString(), QStringLiteral("777"));
        QVERIFY(ui.shown.isEmpty());
    }

    // What the clerk types into the note is stored; a line break typed is CR LF,
    // the lines the program wrote keep their CR.
    void clerksNoteIsKept()
    {
        edit(1, [&](TFowners &e) {
            // setPlainText replaces the whole memo, including the creation line and the stamp the
            // editor put there on opening, so neither reaches the stored note.
            e.DBMemo1->setPlainText(QStringLiteral("první řádek\ndruhý"));
            type(e, e.DBEdit10, QStringLiteral("Husova 9"));
            e.Button1Click();
        });
        QCOMPARE(stored(1, QStringLiteral("OWN_note_owner")).toString(),
                 QStringLiteral("první řádek\r\ndruhý\rzměna Ulice: Husova 1 -> Husova 9"));
    }

    void lineBreakTypedIntoTheNote()
    {
        edit(1, [&](TFowners &e) {
            e.DBMemo1->setFocus();
            e.DBMemo1->moveCursor(QTextCursor::End);
            // A real Return key press at the end of the memo. Each typed break is stored as CR LF,
            // while the program's own lines keep CR.
            QTest::keyClick(e.DBMemo1, Qt::Key_Return);
            QTest::keyClicks(e.DBMemo1, QStringLiteral("volat po 16 h"));
            QTest::keyClick(e.DBMemo1, Qt::Key_Return);
            QTest::keyClicks(e.DBMemo1, QStringLiteral("jen SMS"));
            e.Button1Click();
        });
        QCOMPARE(stored(1, QStringLiteral("OWN_note_owner")).toString(),
                 created + QLatin1Char('\r') + stamp + QStringLiteral("\r\nvolat po 16 h\r\njen SMS"));
    }

    // The note as stored and the box's text after the clerk's edits: breaks that
    // were there keep their form (CR, CR LF, LF), typed ones are CR LF.
    void noteFromTheBox_data()
    {
        // noteFromBox maps the box's lines back onto the stored note. Take the row "a line typed
        // between": stored a\rb\rc and shown a\nx\nb\nc give a\r\nx\rb\rc. The new line x brings a
        // CR LF, and the CRs before b and c stay.
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<QString>("note");
        QTest::newRow("unchanged") << "a\rb\r\nc\nd"
                                   << "a\nb\nc\nd"
                                   << "a\rb\r\nc\nd";
        QTest::newRow("lines added at the end") << "a\rb"
                                                << "a\nb\nc\nd"
                                                << "a\rb\r\nc\r\nd";
        QTest::newRow("a line typed between") << "a\rb\rc"
                                              << "a\nx\nb\nc"
                                              << "a\r\nx\rb\rc";
        QTest::newRow("a word typed into an earlier line") << "a\rbb\rc"
                                                           << "a\nbXb\nc"
                                                           << "a\rbXb\rc";
        QTest::newRow("a line split in two") << "a\rbc\rd"
                                             << "a\nb\nc\nd"
                                             << "a\rb\r\nc\rd";
        QTest::newRow("two lines joined") << "a\rb\rc"
                                          << "ab\nc"
                                          << "ab\rc";
        QTest::newRow("a line deleted") << "a\rb\rc"
                                        << "a\nc"
                                        << "a\rc";
        QTest::newRow("edits in two places") << "a\rb\rc\rd\re"
                                             << "a\nx\nb\nc\nd\ny\ne"
                                             << "a\r\nx\rb\rc\rd\r\ny\re";
        // Empty stored lines are matched like any other, so the break between them keeps its CR.
        QTest::newRow("empty lines kept") << "a\r\rb"
                                          << "a\n\nb\nc"
                                          << "a\r\rb\r\nc";
        QTest::newRow("an empty note typed into") << ""
                                                  << "a\nb"
                                                  << "a\r\nb";
        QTest::newRow("everything deleted") << "a\rb"
                                            << ""
                                            << "";
    }
    void noteFromTheBox()
    {
        QFETCH(QString, stored);
        QFETCH(QString, shown);
        // QTEST compares the result with the row's "note" column.
        QTEST(holders::HolderEditing::noteFromBox(stored, shown), "note");
    }

    void zpetDropsEverything()
    {
        edit(1, [&](TFowners &e) {
            type(e, e.DBEdit7, QStringLiteral("Někdo jiný"));
            // Button2 leaves without saving. Neither the typed name nor a stamp reaches the
            // database.
            e.Button2Click();
        });
        QCOMPARE(stored(1, QStringLiteral("OWN_name")).toString(), QStringLiteral("Adam Alfa"));
        QCOMPARE(stored(1, QStringLiteral("OWN_note_owner")).toString(), created);
    }

    void duplicateIdentityNumber_data()
    {
        QTest::addColumn<int>("holder");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("warning");
        // The warning joins the other holder's name, street and city with CR.
        const QString beta = QStringLiteral("POZOR. Toto číslo existuje:\rBožena Beta\rHusova 2\rMerov");
        QTest::newRow("another holder's number") << 1 << "222" << beta;
        QTest::newRow("its own number") << 2 << "222"
                                        << "";
        QTest::newRow("new holder, a taken number") << 0 << "333"
                                                    << "POZOR. Toto číslo existuje:\rCyril Cé\rHusova 3\rTábor";
        QTest::newRow("empty: no check") << 1 << ""
                                         << "";
        // 444/2 would equal 222 if it were evaluated. These rows show the typed text is compared
        // as text, so neither arithmetic, an OR, a quote nor a leading zero matches holder 2's
        // "222".
        QTest::newRow("slash is text, not arithmetic") << 1 << "444/2"
                                                       << "";
        QTest::newRow("injection") << 1 << "1 or 1=1"
                                   << "";
        QTest::newRow("quote") << 1 << "222' or '1'='1"
                               << "";
        QTest::newRow("leading zero is another number") << 1 << "0222"
                                                        << "";
    }
    void duplicateIdentityNumber()
    {
        QFETCH(int, holder);
        QFETCH(QString, typed);
        QFETCH(QString, warning);
        db.exec(QStringLiteral("UPDATE owners SET OWN_identOrICO='222' WHERE ID_owner=2"));
        edit(holder, [&](TFowners &e) {
            type(e, e.DBEdit8, typed);
            e.Button1Click();
        });
        // FakeUi records each message as "warning: " plus its text.
        QCOMPARE(ui.shown, warning.isEmpty() ? QStringList() : QStringList{QStringLiteral("warning: ") + warning});
        // OK (the default answer) saves the number like any other.
        const int id = holder ? holder : db.scalar(QStringLiteral("select max(ID_owner) from owners")).toInt();
        QCOMPARE(stored(id, QStringLiteral("OWN_identOrICO")).toString(), typed);
        // The count is unchanged for a correction and one higher for a new holder.
        QCOMPARE(db.scalar(QStringLiteral("select count(*) from owners")).toInt(), holder ? 4 : 5);
    }

    void duplicateWarningCancelled()
    {
        db.exec(QStringLiteral("UPDATE owners SET OWN_identOrICO='222' WHERE ID_owner=2"));
        QString noteAfterCancel, noteAfterOk;
        bool focusBack = false;
        edit(1, [&](TFowners &e) {
            // Real focus moves, as the clerk's Tab key makes them.
            QApplication::setActiveWindow(&e);
            if (!QTest::qWaitForWindowActive(&e))
                return;
            e.DBEdit8->setFocus();
            e.DBEdit8->setText(QStringLiteral("222"));
            // One answer is queued, and false stands for Cancel.
            ui.answers = {false};
            e.DBEdit9->setFocus();
            // Cancel sends focus back to the identity field and writes no change line.
            focusBack = e.focusWidget() == e.DBEdit8;
            noteAfterCancel = e.noteText();
            // Leaving again asks again; OK writes the change line.
            ui.answers = {true};
            // Leaving the identity field a second time asks again. This time OK is answered, so
            // the IČO change line is added.
            e.DBEdit9->setFocus();
            noteAfterOk = e.noteText();
            e.Button1Click();
        });
        QVERIFY(focusBack);
        // One warning for each time the field was left.
        QCOMPARE(ui.shown.size(), 2);
        QCOMPARE(noteAfterCancel, created + QLatin1Char('\r') + stamp);
        QCOMPARE(noteAfterOk, noteAfterCancel + QStringLiteral("\rzměna IČO: 111 -> 222"));
        QCOMPARE(stored(1, QStringLiteral("OWN_note_owner")).toString(), noteAfterOk);
    }

    // Text longer than its column, pasted and typed on: the field stops at the
    // column's width in characters (a Ž takes two bytes, yet counts once), and
    // the save stores what the field shows instead of failing. The width is the
    // office database's own: a column narrower there stops typing sooner.
    void textLongerThanItsColumn_data()
    {
        QTest::addColumn<QString>("field");    // object name
        QTest::addColumn<QString>("column");   // of owners
        QTest::addColumn<QString>("narrowed"); // the column's type in the office's database, or as ours
        QTest::addColumn<QString>("pasted");
        // A width counts characters, not bytes.
        QTest::addColumn<int>("width");
        // Ten thousand copies of one Czech letter, two bytes each in UTF-8, far more than any
        // width here.
        const QString czech = QString(10000, QChar(0x017D));
        QTest::newRow("name") << "DBEdit7"
                              << "OWN_name"
                              << "" << czech << 255;
        QTest::newRow("street") << "DBEdit10"
                                << "OWN_streetCP"
                                << "" << czech << 255;
        QTest::newRow("city") << "DBEdit15"
                              << "OWN_city"
                              << "" << czech << 100;
        QTest::newRow("identity number") << "DBEdit8"
                                         << "OWN_identOrICO"
                                         << "" << czech << 255;
        QTest::newRow("e-mail") << "DBEdit23"
                                << "OWN_ownersEmail"
                                << "" << czech << 100;
        QTest::newRow("phone") << "DBEdit25"
                               << "OWN_ownersPhone"
                               << "" << czech << 100;
        QTest::newRow("second street") << "DBEdit18"
                                       << "OWN_streetOther"
                                       << "" << czech << 100;
        QTest::newRow("postcode keeps its six") << "DBEdit14"
                                                << "OWN_PSC"
                                                << "" << QStringLiteral("1234567890") << 6;
        QTest::newRow("name narrower in the office's database") << "DBEdit7"
                                                                << "OWN_name"
                                                                << "VARCHAR(60)" << czech << 60;
        // A TEXT column holds 65 535 bytes: the note stops where four-byte
        // characters would still fit.
        QTest::newRow("note in a TEXT column") << "DBMemo1"
                                               << "OWN_note_owner"
                                               << "TEXT" << QString(70000, QLatin1Char('x')) << 65535 / 4;
    }
    void textLongerThanItsColumn()
    {
        QFETCH(QString, field);
        QFETCH(QString, column);
        QFETCH(QString, narrowed);
        QFETCH(QString, pasted);
        QFETCH(int, width);
        if (!narrowed.isEmpty()) {
            // The column's current type is read before it is altered, so cleanup can restore it
            // even if this test fails later.
            const QString type = db.scalar(QStringLiteral("SELECT COLUMN_TYPE FROM information_schema.COLUMNS WHERE "
                                                          "TABLE_SCHEMA = DATABASE() AND TABLE_NAME = 'owners' AND "
                                                          "COLUMN_NAME = ?"),
                                           {column})
                                     .toString();
            db.exec(QStringLiteral("ALTER TABLE owners MODIFY %1 %2 NULL").arg(column, narrowed));
            restoreColumn = QStringLiteral("ALTER TABLE owners MODIFY %1 %2 NULL").arg(column, type);
        }
        QString shown;
        edit(1, [&](TFowners &e) {
            // Pasting from the clipboard, as the clerk would. In a line field selectAll makes the
            // paste replace the text, while the memo pastes after its existing note.
            QApplication::clipboard()->setText(pasted);
            if (auto *line = e.findChild<QLineEdit *>(field)) {
                line->selectAll();
                line->paste();
                // Typing past the width must be dropped, so "abc" never shows in a full field.
                QTest::keyClicks(line, QStringLiteral("abc"));
                shown = line->text();
            } else if (auto *memo = e.findChild<QPlainTextEdit *>(field)) {
                memo->moveCursor(QTextCursor::End);
                memo->paste();
                QTest::keyClicks(memo, QStringLiteral("abc"));
                shown = memo->toPlainText();
            }
            e.Button1Click();
        });
        // Saving text at the column's width must bring up no error message.
        QCOMPARE(ui.shown, QStringList());
        QCOMPARE(shown.size(), width);
        const QString storedText = stored(1, column).toString();
        if (field == QLatin1String("DBMemo1")) {
            // What the note held, then the paste up to the width.
            QVERIFY(shown.startsWith(QString(created).replace(QLatin1Char('\r'), QLatin1Char('\n'))));
            QVERIFY(storedText.startsWith(QString(shown).replace(QLatin1Char('\n'), QLatin1Char('\r'))));
        } else {
            // A line field keeps the first width characters of the paste.
            QCOMPARE(shown, pasted.left(width));
            QCOMPARE(storedText, shown);
        }
    }

    void zpetStraightFromTheIdentityField()
    {
        db.exec(QStringLiteral("UPDATE owners SET OWN_identOrICO='222' WHERE ID_owner=2"));
        edit(1, [&](TFowners &e) {
            e.DBEdit8->setText(QStringLiteral("222"));
            // Leaving the identity field toward Button2 (leave without saving) must succeed
            // without a warning and without a change line.
            QVERIFY(e.leaveField(e.DBEdit8, e.Button2));
            QCOMPARE(e.noteText(), created + QLatin1Char('\r') + stamp);
            e.Button2Click();
        });
        QVERIFY(ui.shown.isEmpty());
        // Leaving without saving keeps holder 1's original number.
        QCOMPARE(stored(1, QStringLiteral("OWN_identOrICO")).toString(), QStringLiteral("111"));
    }
};

// Creates the QApplication that the editor's widgets and the clipboard need, then runs the slots
// in order.
QTEST_MAIN(TestHolderEditor)
#include "test_holdereditor.moc"
