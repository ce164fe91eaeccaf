// Qt's own words as a clerk sees them: with Qt's Czech translation installed as
// every program start installs it, the standard buttons of message boxes,
// button rows, the file dialog and the print preview read in Czech.
#include "widgets/QtCzech.h"
#include "widgets/QtUi.h"

#include <QAction>
#include <QApplication>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QMessageBox>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QPushButton>
#include <QTest>
#include <QTimer>

namespace {

// The texts of every push button of a widget, ampersands (shortcut marks) removed.
QStringList buttonTexts(const QWidget *w)
{
    QStringList texts;
    for (const QPushButton *b : w->findChildren<QPushButton *>()) {
        if (b->isVisibleTo(w) && !b->text().isEmpty())
            texts << b->text().remove(QLatin1Char('&'));
    }
    texts.sort();
    return texts;
}

} // namespace

class TestQtCzech : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { QVERIFY(installQtCzech(*qApp)); }

    // The three kinds of boxes the programs show through the Ui seam, as the
    // clerk meets them: each box's buttons are read while it is open, then it
    // is answered with its first button.
    void messageBoxes_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QStringList>("buttons");
        QTest::newRow("question") << "question" << QStringList{"Ano", "Ne"};
        QTest::newRow("warning with OK/Cancel") << "warning" << QStringList{"OK", "Zrušit"};
        QTest::newRow("error") << "error" << QStringList{"OK"};
    }
    void messageBoxes()
    {
        QFETCH(QString, kind);
        QFETCH(QStringList, buttons);
        QtUi ui;
        QStringList seen;
        QTimer::singleShot(0, [&seen] {
            auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
            QVERIFY(box);
            seen = buttonTexts(box);
            box->buttons().constFirst()->click();
        });
        if (kind == QLatin1String("question"))
            ui.question(QStringLiteral("Opravdu?"));
        else if (kind == QLatin1String("warning"))
            ui.warning(QStringLiteral("POZOR."), true);
        else
            ui.error(QStringLiteral("Chyba."));
        QCOMPARE(seen, buttons);
    }

    void buttonRow()
    {
        QDialogButtonBox row(QDialogButtonBox::Ok | QDialogButtonBox::Cancel | QDialogButtonBox::Save
                             | QDialogButtonBox::Close);
        QCOMPARE(buttonTexts(&row), (QStringList{"OK", "Uložit", "Zavřít", "Zrušit"}));
    }

    // Qt's own file dialog (as on a machine without a native one).
    void fileDialog()
    {
        QFileDialog dlg(nullptr, QStringLiteral("Uložit jako PDF"));
        dlg.setOption(QFileDialog::DontUseNativeDialog);
        dlg.setAcceptMode(QFileDialog::AcceptSave);
        dlg.show();
        QCOMPARE(buttonTexts(&dlg), (QStringList{"Uložit", "Zrušit"}));
        dlg.setAcceptMode(QFileDialog::AcceptOpen);
        QCOMPARE(buttonTexts(&dlg), (QStringList{"Otevřít", "Zrušit"}));
    }

    // The preview's tool buttons: no English word among their names.
    void printPreview()
    {
        QPrinter printer;
        QPrintPreviewDialog dlg(&printer);
        QStringList names;
        for (const QAction *a : dlg.findChildren<QAction *>()) {
            if (!a->text().isEmpty())
                names << a->text().remove(QLatin1Char('&'));
        }
        QVERIFY(!names.isEmpty());
        for (const char *czech : {"Tisk", "Nastavení strany"})
            QVERIFY2(names.contains(QString::fromUtf8(czech)), qPrintable(names.join(QLatin1String(", "))));
        for (const char *english : {"Print", "Page setup", "Zoom in", "Zoom out", "Next page", "Portrait"})
            QVERIFY2(!names.contains(QString::fromLatin1(english), Qt::CaseInsensitive),
                     qPrintable(names.join(QLatin1String(", "))));
    }
};

QTEST_MAIN(TestQtCzech)
#include "test_qtczech.moc"
