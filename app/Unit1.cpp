/*
 * Builds the main window from the menus, a two-panel status bar and a keep-alive timer, and runs
 * the login that gates it. The first show schedules Prihlaseni1Click, which calls m_loginRunner
 * (by default the modal TFheslo dialog) and then reads the outcome from the shared AppContext. An
 * empty cisloPC closes the window; otherwise panel 1 shows the abbreviation and the returned tag
 * switches the supervisor entries. The holder entries only emit holdersRequested with an index
 * from 0 to 5, and whoever connects to that signal opens the overview. The other entries hand the
 * context's ui, launcher and the program directory to commands outside this class.
 */
#include "Unit1.h"

#include "catalogues/typy.h"
#include "catalogues/ulice.h"
#include "catalogues/uzivatele.h"
#include "data/AppContext.h"
#include "data/ErrorGuard.h"
#include "heslo.h"
#include "widgets/HouseHeader.h"

#include "UpdateCommand.h"
#include "core/KvoFx.h"
#include "fiscal/FiscalCommands.h"

#include <QLabel>
#include <QMenuBar>
#include <QStatusBar>
#include <QTimer>
#include <QVBoxLayout>

namespace {
// The caller judges the outcome by ctx.cisloPC, not by the result of exec. The tag is whatever the
// dialog holds when it closes.
int runLoginDialog(AppContext &ctx, QWidget *parent)
{
    TFheslo dialog(ctx, parent);
    dialog.exec();
    return dialog.tag();
}
} // namespace

TForm1::TForm1(AppContext &ctx, QWidget *parent)
    : QMainWindow(parent)
    , m_ctx(ctx)
{
    setObjectName(QStringLiteral("TForm1"));
    setWindowTitle(QStringLiteral("     Vexlot"));
    setWindowIcon(QIcon(vexlotLogo(64)));
    // Prihlaseni1Click reaches the login only through this member, so setLoginRunner can replace
    // the dialog without touching the menu or the first-show logic.
    m_loginRunner = [this](AppContext &c) { return runLoginDialog(c, this); };

    QMenuBar *bar = menuBar();
    QMenu *drzitele = bar->addMenu(QStringLiteral(" Držitelé "));
    drzitele->setObjectName(QStringLiteral("Drzitele1"));
    addEntry(drzitele, QStringLiteral("Přehled držitelů"), "Pehleddritel1", &TForm1::Pehleddritel1Click);
    drzitele->addSeparator();
    addEntry(drzitele, QStringLiteral("STARÉ MĚSTO"), "STARMSTO1", &TForm1::STARMSTO1Click);
    addEntry(drzitele, QStringLiteral("NOVÉ MĚSTO"), "NOVMSTO1", &TForm1::NOVMSTO1Click);
    addEntry(drzitele, QStringLiteral("MEROV KOMPLET"), "BORKOMPLET1", &TForm1::BORKOMPLET1Click);
    addEntry(drzitele, QStringLiteral("DRAVNICE"), "ABAKA1", &TForm1::ABAKA1Click);
    addEntry(drzitele, QStringLiteral("Radiriv Avurira"), "ParkingCentrum1", &TForm1::ParkingCentrum1Click);

    QMenu *eet = bar->addMenu(QStringLiteral(" EET "));
    eet->setObjectName(QStringLiteral("EET1"));
    addEntry(eet, QStringLiteral("Znovu odeslat účtenky"), "Znovuodeslattenky1", &TForm1::Znovuodeslattenky1Click);
    addEntry(eet, QStringLiteral("Tisk pokladního dokladu"), "iskdokladu1", &TForm1::iskdokladu1Click);

    QMenu *sestavy = bar->addMenu(QStringLiteral(" Sestavy "));
    sestavy->setObjectName(QStringLiteral("Sestavy1"));
    addEntry(sestavy, QStringLiteral("Výstupy"), "Vstupy1", &TForm1::Vstupy1Click);

    QMenu *uzivatel = bar->addMenu(QStringLiteral(" Uživatel "));
    uzivatel->setObjectName(QStringLiteral("Uivatel1"));
    addEntry(uzivatel, QStringLiteral("Přihlášení"), "Prihlaseni1", &TForm1::Prihlaseni1Click);

    QMenu *nastaveni = bar->addMenu(QStringLiteral(" Nastavení "));
    nastaveni->setObjectName(QStringLiteral("Nastaveni1"));
    addEntry(nastaveni, QStringLiteral("Kontrola nové verze"), "Kontrolanovverze1", &TForm1::Kontrolanovverze1Click);
    nastaveni->addSeparator();
    // These four actions are kept in members because supervisorActions returns them and each login
    // enables or disables them. Every other entry stays enabled for any clerk.
    m_uzivatele = addEntry(nastaveni, QStringLiteral("Uživatelé"), "Uivatel2", &TForm1::Uivatel2Click);
    m_typyKaret = addEntry(nastaveni, QStringLiteral("Typy karet"), "typykaret1", &TForm1::typykaret1Click);
    m_ulice = addEntry(nastaveni, QStringLiteral("Ulice"), "Ulice1", &TForm1::Ulice1Click);
    m_eet = addEntry(nastaveni, QStringLiteral("EET"), "EET2", &TForm1::EET2Click);
    addEntry(nastaveni, QStringLiteral("Tiskárny"), "iskrny1", &TForm1::iskrny1Click);

    QMenu *konec = bar->addMenu(QStringLiteral(" Konec "));
    konec->setObjectName(QStringLiteral("Konec1"));
    addEntry(konec, QStringLiteral("Opravdu"), "Opravdu1", &TForm1::Opravdu1Click);

    auto *central = new QWidget(this);
    auto *layout = new QVBoxLayout(central);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new HouseHeader(QStringLiteral("Vexlot - parkovací karty Merov"), central));
    layout->addStretch(1);
    setCentralWidget(central);

    QStatusBar *status = statusBar();
    status->setObjectName(QStringLiteral("StatusBar1"));
    status->setSizeGripEnabled(false);
    // Panel 0 carries messages such as the resend command's progress. Panel 1 starts as "DU" and
    // holds the logged-in clerk's abbreviation once a login succeeds.
    m_panels[0] = new QLabel(QString(), status);
    m_panels[0]->setObjectName(QStringLiteral("StatusPanel0"));
    m_panels[0]->setFixedWidth(580);
    m_panels[0]->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    m_panels[1] = new QLabel(QStringLiteral("DU"), status);
    m_panels[1]->setObjectName(QStringLiteral("StatusPanel1"));
    m_panels[1]->setFixedWidth(50);
    m_panels[1]->setAlignment(Qt::AlignCenter);
    // The panel reads as the clerk's abbreviation it shows; the bar says whose it is.
    m_panels[1]->setAccessibleDescription(QStringLiteral("uživatel"));
    status->addWidget(m_panels[0]);
    status->addWidget(m_panels[1]);

    // Client area 645 x 121 under the menu; fixed size, top-left corner.
    setFixedSize(645, bar->sizeHint().height() + 121);
    move(0, 0);

    Timer1Test = new QTimer(this);
    Timer1Test->setObjectName(QStringLiteral("Timer1Test"));
    // With 59000 ms the connection is checked a little under once a minute.
    Timer1Test->setInterval(KeepAliveMs);
    connect(Timer1Test, &QTimer::timeout, this, &TForm1::Timer1TestTimer);
    Timer1Test->start();
}

// The handler defaults to null. An entry without one is still added and named, but triggering it
// does nothing.
QAction *TForm1::addEntry(QMenu *menu, const QString &caption, const char *name, void (TForm1::*handler)())
{
    QAction *a = menu->addAction(caption);
    a->setObjectName(QString::fromLatin1(name));
    if (handler)
        connect(a, &QAction::triggered, this, handler);
    return a;
}

// The panel indexes m_panels directly, so only 0 and 1 are valid for this method and for
// setStatusText.
QString TForm1::statusText(int panel) const
{
    return m_panels[panel]->text();
}

void TForm1::setStatusText(int panel, const QString &text)
{
    m_panels[panel]->setText(text);
    // Only panel 1 renames the status bar for screen readers: after a login as AB it reads
    // "uživatel AB".
    if (panel == 1)
        statusBar()->setAccessibleName(QStringLiteral("uživatel ") + text);
}

QList<QAction *> TForm1::supervisorActions() const
{
    return {m_uzivatele, m_typyKaret, m_ulice, m_eet};
}

void TForm1::showEvent(QShowEvent *event)
{
    QMainWindow::showEvent(event);
    // The flag limits the login to the first show, so restoring a minimised window does not ask
    // again.
    if (!m_loginShown) {
        // The login runs before the clerk can do anything else.
        m_loginShown = true;
        // The zero-delay call lets the show finish and the window appear before the modal login
        // starts its own event loop.
        QTimer::singleShot(0, this, &TForm1::Prihlaseni1Click);
    }
}

void TForm1::Prihlaseni1Click()
{
    const int tag = m_loginRunner(m_ctx);
    // Zpět clears cisloPC, so choosing it closes the main window, on the first login as on a later
    // one from the menu. A dialog closed another way leaves cisloPC as it was, and the earlier
    // clerk stays logged in.
    if (m_ctx.cisloPC.isEmpty()) {
        close();
        return;
    }
    setStatusText(1, m_ctx.cisloPC);
    // Only the value 1 counts as supervisor. A 2, or the 0 read for a NULL SUPERVISOR, disables
    // all four entries.
    const bool supervisor = tag == 1;
    for (QAction *a : supervisorActions())
        a->setEnabled(supervisor);
}

void TForm1::Uivatel2Click()
{
    TFuziva window(m_ctx, this);
    window.exec();
}

void TForm1::typykaret1Click()
{
    TFtypy window(m_ctx, this);
    window.exec();
}

void TForm1::Ulice1Click()
{
    TFulice window(m_ctx, this);
    window.exec();
}

void TForm1::Opravdu1Click()
{
    close();
}

void TForm1::Timer1TestTimer()
{
    // With the timer stopped during the check, the next 59 s interval counts from the end of the
    // check rather than its start.
    Timer1Test->stop();
    // The connection is checked quietly and opened again when the server ended
    // it; the clerk hears of it only when the server stays unreachable (two
    // checks in a row), once until it answers again.
    try {
        m_ctx.db.check();
        m_keepAliveFailures = 0;
    } catch (const DbError &e) {
        // The pre-increment compared with 2 makes the first failure silent and reports the second.
        // Counts of 3, 4 and so on never equal 2 again, so nothing more is shown until a
        // successful check resets the count to 0.
        if (++m_keepAliveFailures == 2)
            m_ctx.ui.error(e.text());
    }
    Timer1Test->start();
}

void TForm1::Znovuodeslattenky1Click()
{
    // The resend command reports its progress through this callback into status panel 0.
    fiscal::resendCommand(m_ctx.ui, m_ctx.launcher, kvofx::programDir(),
                          [this](const QString &text) { setStatusText(0, text); });
}

void TForm1::Vstupy1Click()
{
    // The reports command also receives the logged-in clerk's abbreviation.
    fiscal::reportsCommand(m_ctx.ui, m_ctx.launcher, kvofx::programDir(), m_ctx.cisloPC);
}

void TForm1::Kontrolanovverze1Click()
{
    // The update check runs against the default directory, the program directory.
    runUpdateCheck(m_ctx, this);
}

void TForm1::EET2Click()
{
    fiscal::openSenderSettings(m_ctx.ui, kvofx::programDir());
}

void TForm1::iskrny1Click()
{
    fiscal::printerListCommand(m_ctx.ui, kvofx::programDir());
}
