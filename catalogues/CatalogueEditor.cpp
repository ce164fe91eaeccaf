/*
 * Builds the supervisor's table editor around a CatalogueTable and the CatalogueGrid bound to it,
 * with a back button and two buttons that start the grid's append and delete commands. Showing the
 * window opens the table, applies the grid's columns and widens the window to fit them. The back
 * button, Escape and the close box (through reject) all end in done(). done() first has the grid
 * store or drop a pending row, and it closes the table only after that succeeds.
 */
#include "CatalogueEditor.h"

#include "CatalogueGrid.h"
#include "CatalogueTable.h"
#include "data/AppContext.h"
#include "data/ErrorGuard.h"
#include "widgets/Buttons.h"
#include "widgets/HouseHeader.h"
#include "widgets/Placement.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPushButton>
#include <QVBoxLayout>

CatalogueEditor::CatalogueEditor(AppContext &ctx, const QString &table, const QList<GridColumn> &columns,
                                 const QString &title, QWidget *parent, Qt::WindowFlags flags)
    : QDialog(parent, flags)
    , m_ctx(ctx)
{
    // The table is created first because the grid's constructor takes it as its model.
    FDTable1 = new CatalogueTable(ctx.db, table, columns, this);
    DBGrid1 = new CatalogueGrid(ctx.ui, FDTable1, this);
    DBGrid1->setObjectName(QStringLiteral("DBGrid1"));
    Button1 = namedButton(QStringLiteral("zpět"), "Button1", this);
    // The grid's own commands (Insert, Ctrl+Delete, its context menu) as buttons a
    // supervisor sees.
    Button2 = namedButton(QStringLiteral("Přidat řádek"), "Button2", this);
    Button3 = namedButton(QStringLiteral("Smazat řádek"), "Button3", this);
    Button2->setToolTip(QStringLiteral("Nový řádek pod posledním (klávesa Insert); uloží se, když přejdete na jiný "
                                       "řádek nebo okno zavřete."));
    Button3->setToolTip(QStringLiteral("Smaže řádek, na kterém stojíte (Ctrl+Delete); nový neuložený řádek jen "
                                       "zahodí."));

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 8);
    layout->addWidget(new HouseHeader(title, this));
    layout->addWidget(DBGrid1, 1);
    auto *bar = new QHBoxLayout;
    bar->setContentsMargins(8, 0, 8, 0);
    bar->addWidget(Button1);
    bar->addStretch(1);
    bar->addWidget(Button2);
    bar->addWidget(Button3);
    layout->addLayout(bar);

    connect(Button1, &QPushButton::clicked, this, &CatalogueEditor::Button1Click);
    // Focus goes back to the grid so the clerk can type into the new row at once instead of
    // staying on the button.
    connect(Button2, &QPushButton::clicked, this, [this] {
        DBGrid1->setFocus();
        DBGrid1->appendRow();
    });
    connect(Button3, &QPushButton::clicked, this, [this] {
        DBGrid1->setFocus();
        DBGrid1->deleteCurrentRow();
    });
}

void CatalogueEditor::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    centerOnScreen(this);
    FormShow();
}

void CatalogueEditor::keyPressEvent(QKeyEvent *event)
{
    // Escape that the grid left (no row's changes to drop, no cell being
    // edited) is "zpět".
    if (event->key() == Qt::Key_Escape) {
        Button1->click();
        return;
    }
    QDialog::keyPressEvent(event);
}

void CatalogueEditor::FormShow()
{
    // The result of guarded is ignored, so the columns are still applied and the window sized when
    // opening fails.
    guarded(m_ctx.ui, [this] { FDTable1->open(); });
    DBGrid1->applyColumns();
    // Wide enough for every column whole.
    const int missing = DBGrid1->neededWidth() - DBGrid1->width();
    if (missing > 0)
        resize(width() + missing, height());
    DBGrid1->setFocus();
}

void CatalogueEditor::Button1Click()
{
    // Going through done() means the pending-row check also applies to the back button.
    done(QDialog::Accepted);
}

void CatalogueEditor::FormClose()
{
    FDTable1->close();
}

void CatalogueEditor::done(int result)
{
    // A refused row is not refused again and again: the clerk may drop it.
    if (!DBGrid1->storeOrDropPending())
        return;
    // FormClose reverts unsaved changes, so it may run only after the pending row was stored or
    // deliberately dropped.
    FormClose();
    QDialog::done(result);
}
