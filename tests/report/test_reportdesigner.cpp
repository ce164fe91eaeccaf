// The template designer: live preview of the edited text, saved back to the file.
#include "report/ReportWindows.h"

#include "Doubles.h"

#include <QFile>
#include <QLabel>
#include <QPlainTextEdit>
#include <QTemporaryDir>
#include <QTest>

class TestReportDesigner : public QObject
{
    Q_OBJECT
private slots:
    void editPreviewAndSave()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("uct1.fr3"));
        {
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("page: A5\n---\n<p>[Zahlavi1]</p>\n");
        }
        report::Report r;
        r.loadFromFile(path);
        r.setVariable(QStringLiteral("Zahlavi1"), report::Report::literal(QStringLiteral("Správa")));
        FakeUi ui;
        report::ReportDesigner d(r, ui);
        QCOMPARE(d.status()->text(), QStringLiteral("Stran: 1"));

        // A mistake shows in the status line, not in a message box.
        d.editor()->setPlainText(QStringLiteral("page: A5\n---\n<p>[Zahlavi7]</p>\n"));
        d.refresh();
        QVERIFY2(d.status()->text().contains(QStringLiteral("Zahlavi7")), qPrintable(d.status()->text()));

        // Saving writes the text back and keeps the report's variables.
        const QString text = QStringLiteral("page: A5\n---\n<p>[Zahlavi1] – nová</p>\n");
        d.editor()->setPlainText(text);
        QVERIFY(d.save());
        QFile f(path);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(QString::fromUtf8(f.readAll()), text);
        QCOMPARE(r.source(), text);
        QCOMPARE(r.variables().value(QStringLiteral("Zahlavi1")), QStringLiteral("'Správa'"));
        QVERIFY(ui.shown.isEmpty());
    }
};

QTEST_MAIN(TestReportDesigner)
#include "test_reportdesigner.moc"
