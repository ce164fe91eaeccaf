// The report engine: templates filled with variables and rows, read back from
// the PDF it writes.
#include "report/Report.h"

#include "PdfTools.h"

#include <QDateTime>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using report::Dataset;
using report::Report;
using report::ReportError;

namespace {
// Two documents; the second has no note and no card number.
Dataset sampleRows()
{
    Dataset d;
    d.columns = QStringList{"CISLODOKLA", "CENA", "DATUM", "POZNAMKA", "TYP_PLATBY", "fik"};
    // The note holds a carriage return, so the first-row case looks for "úhrada karty" and "na
    // rok" separately; the empty fik makes the band's [if] false for this row.
    d.rows << QVariantList{"1180611006",           "1234.50", QDateTime(QDate(2018, 6, 11), QTime(9, 5, 7)),
                           "úhrada karty\rna rok", "H",       QVariant()};
    // The empty note and the "K" payment type give this row a different path through the map
    // format and the [if] condition than the first row.
    d.rows << QVariantList{"1180611007", "-91.67", QDateTime(QDate(2018, 6, 12), QTime(14, 0, 0)),
                           QVariant(),   "K",      "abc-fik"};
    return d;
}

// Builds the template source: header lines, a "---" separator, then the body. For example,
// page("<p>x</p>") gives "page: A5\nmargins: 10\nfont: 10 DejaVu Sans\n---\n<p>x</p>".
QString page(const QString &body, const QString &pageLine = QStringLiteral("page: A5"))
{
    return pageLine + QStringLiteral("\nmargins: 10\nfont: 10 DejaVu Sans\n---\n") + body;
}
} // namespace

// Each test builds a Report, writes or prepares it, and checks the PDF text, page count, page size
// or thrown ReportError.
class TestReport : public QObject
{
    Q_OBJECT
private slots:
    void fields_data()
    {
        QTest::addColumn<QString>("body");
        QTest::addColumn<QStringList>("variables"); // name=expression
        QTest::addColumn<QStringList>("shown");
        QTest::addColumn<QStringList>("notShown");

        // Variable values are quoted literals in which a doubled apostrophe stands for one. Markup
        // characters must come out verbatim, so "<b>&amp;" is expected as typed, not as bold text
        // or an ampersand.
        QTest::newRow("text variable with apostrophes and markup characters")
            << "<p>[Zahlavi1]</p><p>[Zahlavi2]</p>" << QStringList{"Zahlavi1='O''Brien, s.r.o.'", "Zahlavi2='<b>&amp;'"}
            << QStringList{"O'Brien, s.r.o.", "<b>&amp;"} << QStringList{"O''Brien"};
        // Outside a band the fields read the first row only, so the second document's number must
        // not appear. The field is written "cena" although the column is "CENA", so names are
        // expected to match regardless of case. Traced formats: money turns "1234.50" into "1
        // 234,50"; datetime drops the seconds, giving "11.06.2018 09:05"; date(d.M.yy) gives
        // "11.6.18"; map turns H into "hotově".
        QTest::newRow("first row outside a band, with formats")
            << "<p>[frxDBDataset1.\"CISLODOKLA\"] [frxDBDataset1.\"cena\"|money] Kč</p>"
               "<p>[frxDBDataset1.\"DATUM\"|datetime] / [frxDBDataset1.\"DATUM\"|date] / "
               "[frxDBDataset1.\"DATUM\"|date(d.M.yy)]</p>"
               "<p>platba [frxDBDataset1.\"TYP_PLATBY\"|map(H=hotově;K=kartou)]</p><p>[frxDBDataset1.\"POZNAMKA\"]</p>"
            << QStringList{}
            << QStringList{"1180611006 1 234,50 Kč", "11.06.2018 09:05 / 11.06.2018 / 11.6.18", "platba hotově",
                           "úhrada karty", "na rok"}
            << QStringList{"1180611007"};
        // The band repeats once per row and evaluates [if] per row, so only the second row shows
        // FIK. "1 234,50 FIK" must be absent, which proves the first row's condition was false.
        // "[[sic]]" is an escape that prints "[sic]".
        QTest::newRow("band once per row, condition per row")
            << "<p>Seznam</p>[band]<p>doklad [frxDBDataset1.\"CISLODOKLA\"] [frxDBDataset1.\"CENA\"|money]"
               "[if frxDBDataset1.\"fik\"] FIK [frxDBDataset1.\"fik\"][endif]</p>[/band]<p>konec [[sic]]</p>"
            << QStringList{}
            << QStringList{"Seznam", "doklad 1180611006 1 234,50", "doklad 1180611007 -91,67 FIK abc-fik",
                           "konec [sic]"}
            << QStringList{"1 234,50 FIK"};
    }
    void fields()
    {
        QFETCH(QString, body);
        QFETCH(QStringList, variables);
        QFETCH(QStringList, shown);
        QFETCH(QStringList, notShown);
        Report r;
        r.setDataset(QStringLiteral("frxDBDataset1"), sampleRows());
        r.loadFromText(page(body));
        // Splits at the first '=' only. "Zahlavi2='<b>&amp;'" gives the name "Zahlavi2" and the
        // expression "'<b>&amp;'". Variables are set after loadFromText because loading a template
        // forgets earlier variables.
        for (const QString &v : variables)
            r.setVariable(v.section(QLatin1Char('='), 0, 0), v.section(QLatin1Char('='), 1));
        QTemporaryDir dir;
        const QString pdf = dir.filePath(QStringLiteral("out.pdf"));
        r.prepare().writePdf(pdf);
        // The checks are plain substring searches in the extracted text, so the expected strings
        // must match its spacing exactly.
        const QString text = pdftools::text(pdf);
        for (const QString &s : shown)
            QVERIFY2(text.contains(s), qPrintable(s + QStringLiteral(" not in:\n") + text));
        for (const QString &s : notShown)
            QVERIFY2(!text.contains(s), qPrintable(s + QStringLiteral(" in:\n") + text));
    }

    // Pages: a band with "newpage" gives each row a page of its own; an 80 mm
    // roll grows with its content; a card keeps its exact size.
    void pages_data()
    {
        QTest::addColumn<QString>("source");
        QTest::addColumn<int>("pages");
        QTest::addColumn<QString>("size"); // points
        // Two rows with newpage give two A5 pages. A5 is 148 x 210 mm, and 148 × 72 / 25.4 ≈ 419.5
        // rounds to 420; 210 mm gives ≈ 595.3, so 595.
        QTest::newRow("band with newpage")
            << page("[band newpage]<p>[frxDBDataset1.\"CISLODOKLA\"]</p>[/band]") << 2 << "420 x 595";
        // 85.6 mm ≈ 242.6 pt, so 243; 54 mm ≈ 153.1 pt, so 153.
        QTest::newRow("card") << page("<p>karta</p>", "page: 85.6 x 54") << 1 << "243 x 153";
        // An 80 mm roll is ≈ 226.8 pt wide, so 227. Its height of 74 comes from a single line of
        // content.
        QTest::newRow("roll, short") << page("<p>a</p>", "page: 80 x auto") << 1 << "227 x 74";
        QTest::newRow("roll, long") << page(QStringLiteral("<p>řádek</p>").repeated(40), "page: 80 x auto") << 1
                                    << "227 x 970";
    }
    void pages()
    {
        QFETCH(QString, source);
        QFETCH(int, pages);
        QFETCH(QString, size);
        Report r;
        r.setDataset(QStringLiteral("frxDBDataset1"), sampleRows());
        r.loadFromText(source);
        QTemporaryDir dir;
        const QString pdf = dir.filePath(QStringLiteral("out.pdf"));
        r.prepare().writePdf(pdf);
        QCOMPARE(pdftools::pageCount(pdf), pages);
        // The roll's height follows the font's line height: compare it roughly.
        const QStringList got = pdftools::pageSize(pdf).split(QStringLiteral(" x "));
        const QStringList want = size.split(QStringLiteral(" x "));
        // The width must match exactly. The height may differ by an eighth of the expected value
        // in integer division, so 970 accepts 849 to 1091 and 74 accepts 65 to 83.
        QCOMPARE(got.value(0), want.value(0));
        QVERIFY2(qAbs(got.value(1).toInt() - want.value(1).toInt()) <= want.value(1).toInt() / 8,
                 qPrintable(pdftools::pageSize(pdf)));
    }

    // Long documents: the page header and footer on every page with its number,
    // a table's headings repeated, a kept block and a list's row never split. The
    // filler before them grows line by line, so that some length puts the block
    // (or a row) across the end of a page.
    void pagedDocuments_data()
    {
        QTest::addColumn<QString>("body");  // %1: the filler paragraphs
        QTest::addColumn<QString>("first"); // the first and last line of what must stay together
        QTest::addColumn<QString>("last");
        QTest::addColumn<QStringList>("everyPage");
        // [Strana] and [Stran] are expected to print the page number and the page count, as
        // checked below.
        const QString frame = QStringLiteral("[pageheader]<p>Hlavička sestavy</p>[/pageheader]"
                                             "[pagefooter]<p>strana [Strana] / [Stran]</p>[/pagefooter]");
        QTest::newRow("kept block") << frame
                                           + "%1[keep]<p>začátek bloku</p><p>a</p><p>b</p><p>c</p><p>d</p>"
                                             "<p>konec bloku</p>[/keep]<p>za blokem</p>"
                                    << "začátek bloku"
                                    << "konec bloku" << QStringList{"Hlavička sestavy"};
        QTest::newRow("row of a list") << frame
                                              + "<table><thead><tr><th>Sloupec</th></tr></thead>%1"
                                                "<tr><td>začátek řádku<br>x<br>y<br>konec řádku</td></tr></table>"
                                       << "začátek řádku"
                                       << "konec řádku" << QStringList{"Hlavička sestavy", "Sloupec"};
    }
    void pagedDocuments()
    {
        QFETCH(QString, body);
        QFETCH(QString, first);
        QFETCH(QString, last);
        QFETCH(QStringList, everyPage);
        // Table bodies get filler rows; others get margin-free paragraphs, so each filler line
        // adds a small, even step in height.
        const bool inTable = body.contains(QLatin1String("<table>"));
        QTemporaryDir dir;
        int twoPages = 0;
        // Fifteen lengths, from 20 to 34. The final check needs at least one to spill onto a
        // second page and at least one to fit on a single page, so the sweep really crosses a page
        // end.
        for (int n = 20; n <= 34; ++n) {
            QString filler;
            for (int i = 0; i < n; ++i)
                filler += inTable ? QStringLiteral("<tr><td>řádek %1</td></tr>").arg(i)
                                  : QStringLiteral("<p style=\"margin: 0\">odstavec %1</p>").arg(i);
            Report r;
            // No dataset is set because these bodies use no fields.
            r.loadFromText(page(body.arg(filler)));
            const QString pdf = dir.filePath(QStringLiteral("out-%1.pdf").arg(n));
            r.prepare().writePdf(pdf);
            // Pages are split at form feeds. A trailing form feed leaves an empty last piece,
            // which is dropped so that the count matches the PDF's page count.
            QStringList pages = pdftools::text(pdf).split(QLatin1Char('\f'));
            if (pages.last().trimmed().isEmpty())
                pages.removeLast();
            QCOMPARE(pages.size(), pdftools::pageCount(pdf));
            if (pages.size() > 1)
                ++twoPages;
            for (int i = 0; i < pages.size(); ++i) {
                const QString where = QStringLiteral(" (%1 lines, page %2):\n").arg(n).arg(i + 1) + pages[i];
                for (const QString &t : everyPage)
                    QVERIFY2(pages[i].contains(t), qPrintable(t + where));
                const QString number = QStringLiteral("strana %1 / %2").arg(i + 1).arg(pages.size());
                QVERIFY2(pages[i].contains(number), qPrintable(number + where));
                // The first and last line must be both present or both absent on each page. A
                // split would put one of them on each of two pages.
                QVERIFY2(pages[i].contains(first) == pages[i].contains(last),
                         qPrintable(QStringLiteral("split") + where));
            }
        }
        // Counts lengths that gave more than one page, not exactly two.
        QVERIFY2(twoPages > 0 && twoPages < 15, qPrintable(QString::number(twoPages)));
    }

    void errors_data()
    {
        QTest::addColumn<QString>("source");
        QTest::addColumn<QString>("message");
        QTest::newRow("unknown column") << page("[frxDBDataset1.\"NONE\"]") << "neznámé pole";
        QTest::newRow("unknown variable") << page("[Zahlavi9]") << "neznámou proměnnou Zahlavi9";
        QTest::newRow("unknown dataset") << page("[frxDBDataset2.\"CENA\"]") << "neznámou datovou sadu";
        QTest::newRow("unknown format") << page("[frxDBDataset1.\"CENA\"|roman]") << "Neznámý formát";
        // "80 by 40" does not follow the "W x H" form used by the page lines above.
        QTest::newRow("page line") << QStringLiteral("page: 80 by 40\n---\nx") << "nelze přečíst";
        // A single margin of 12 is under the 20 mm width, so the expected error holds only if both
        // side margins together (24) are compared with the page.
        QTest::newRow("margins wider than the page")
            << QStringLiteral("page: 20 x 20\nmargins: 12\n---\nx") << "širší než stránka";
    }
    void errors()
    {
        QFETCH(QString, source);
        QFETCH(QString, message);
        Report r;
        r.setDataset(QStringLiteral("frxDBDataset1"), sampleRows());
        // loadFromText sits outside the try, so these sources must load without throwing; the
        // error is expected from prepare(). A throw from loading would escape as an uncaught
        // exception.
        r.loadFromText(source);
        try {
            r.prepare();
            QFAIL("prepared");
        } catch (const ReportError &e) {
            // The message is matched as a substring, so surrounding wording may vary.
            QVERIFY2(e.text().contains(message), qPrintable(e.text()));
        }
    }

    // A template file that does not exist leaves the report empty: no page, no
    // file. Loading another template forgets the variables of the previous one.
    void missingTemplateLeavesTheReportEmpty()
    {
        QTemporaryDir dir;
        Report r;
        r.loadFromText(page("[Zahlavi1]"));
        r.setVariable(QStringLiteral("Zahlavi1"), QStringLiteral("'x'"));
        // Loading a missing file after a valid template, with a variable already set, shows that
        // the failed load clears both the template and the variables.
        r.loadFromFile(dir.filePath(QStringLiteral("none.fr3")));
        QVERIFY(r.isEmpty());
        QVERIFY(r.variables().isEmpty());
        // Preparing an empty report does not throw. It yields zero pages, and writing it creates
        // no file.
        const report::PreparedReport doc = r.prepare();
        QCOMPARE(doc.pageCount(), 0);
        doc.writePdf(dir.filePath(QStringLiteral("out.pdf")));
        QVERIFY(!QFile::exists(dir.filePath(QStringLiteral("out.pdf"))));
    }

    // A printer that this computer does not have: a message naming it, and nothing printed.
    void unknownPrinterIsNamed()
    {
        Report r;
        r.loadFromText(page("<p>x</p>"));
        try {
            // The whole message is compared exactly with QCOMPARE, including the printer's name in
            // quotes.
            report::printOn(r.prepare(), QStringLiteral("Pokladna 7 neexistuje"));
            QFAIL("printed");
        } catch (const ReportError &e) {
            QCOMPARE(e.text(), QStringLiteral("Tiskárna \"Pokladna 7 neexistuje\" v tomto počítači není. "
                                              "Nic se nevytisklo."));
        }
    }
};

// QTEST_MAIN supplies main and runs every private slot, each *_data slot feeding its namesake one
// row at a time. The class is declared in this .cpp, so the moc output included below is needed
// for Q_OBJECT.
QTEST_MAIN(TestReport)
#include "test_report.moc"
