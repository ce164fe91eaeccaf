#include "Program.h"

#include "Style.h"
#include "Unit1.h"
#include "cards/cards.h"
#include "cards/tisky.h"
#include "cards/zmenaSPZ.h"
#include "data/AppContext.h"
#include "data/ErrorGuard.h"
#include "data/Session.h"
#include "holders/hledat.h"
#include "holders/zakaznici.h"
#include "widgets/QtCzech.h"
#include "widgets/QtUi.h"

#include <QApplication>
#include <QComboBox>

int runVexlot(int argc, char **argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Vexlot"));
    installQtCzech(app);
    applyHouseStyle(app);

    QtUi ui;
    ProcessLauncher launcher;
    SystemClock clock;
    const int rc = runVexlot(ui, launcher, clock, programSettings(), [&ui](QWidget *w) { ui.setParent(w); });
    ui.setParent(nullptr);
    return rc;
}

int runVexlot(Ui &ui, Launcher &launcher, Clock &clock, const SettingsFiles &settings,
              const std::function<void(QWidget *)> &mainWindowCreated)
{
    Db db;
    AppContext ctx{db, ui, launcher, clock, settings, QString()};

    // A connection that cannot be opened is reported; the login then fails
    // with a database error and the clerk can only leave.
    guarded(ui, [&] {
        openProgramConnection(db, LogOn::readFile(ctx.settings.office()), QStringLiteral("FDConnection1"));
    });

    int rc = 0;
    {
        TForm1 form(ctx);
        if (mainWindowCreated)
            mainWindowCreated(&form);
        // The holder overview and the search dialog live, hidden, until the end.
        auto *Fhledat = new TFhledat(ctx, &form);
        auto *Fzakaznici = new TFzakaznici(ctx, Fhledat, &form);
        Fzakaznici->openCardEditor = [&ctx, Fzakaznici](const TFzakaznici::CardEditorRequest &r) {
            return cards::openCardEditor(ctx, r.mode, r.ownerId, r.zone, r.cardId, Fzakaznici);
        };
        Fzakaznici->openPrintMenu = [&ctx, Fzakaznici](int cardId) { ::openPrintMenu(ctx, cardId, Fzakaznici); };
        // After a fee the overview shows the card again with the new document selected.
        Fzakaznici->openFeeWindow = [&ctx, Fzakaznici](int ownerId, int cardNumber) {
            const QString number = ::openFeeWindow(ctx, ownerId, cardNumber, Fzakaznici);
            if (!number.isEmpty())
                Fzakaznici->reloadCardAndPayments(number);
        };
        QObject::connect(&form, &TForm1::holdersRequested, Fzakaznici, [Fzakaznici](int index) {
            // The overview applies the index itself when it is shown.
            Fzakaznici->ComboBox1->setCurrentIndex(index);
            Fzakaznici->exec();
        });
        form.show();
        rc = QApplication::exec();
    }
    db = Db();
    QSqlDatabase::removeDatabase(QStringLiteral("FDConnection1"));
    return rc;
}
