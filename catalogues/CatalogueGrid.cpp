#include "CatalogueGrid.h"

#include "CatalogueTable.h"
#include "core/Seams.h"
#include "data/ErrorGuard.h"

#include <QContextMenuEvent>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMenu>
#include <QSqlRecord>

CatalogueGrid::CatalogueGrid(Ui &ui, CatalogueTable *table, QWidget *parent)
    : QTableView(parent)
    , m_ui(ui)
    , m_table(table)
{
    setModel(table);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed
                    | QAbstractItemView::AnyKeyPressed);
    verticalHeader()->setDefaultSectionSize(22);
    connect(selectionModel(), &QItemSelectionModel::currentRowChanged, this, &CatalogueGrid::rowChanged);
}

void CatalogueGrid::applyColumns()
{
    const QSqlRecord rec = m_table->record();
    for (int c = 0; c < rec.count(); ++c)
        setColumnHidden(c, true);
    for (const GridColumn &col : m_table->gridColumns()) {
        const int c = rec.indexOf(col.name);
        if (c < 0)
            continue;
        setColumnHidden(c, false);
        setColumnWidth(c, col.width);
    }
}

int CatalogueGrid::firstVisibleColumn() const
{
    for (int c = 0; c < m_table->columnCount(); ++c) {
        if (!isColumnHidden(c))
            return c;
    }
    return 0;
}

void CatalogueGrid::moveTo(int row)
{
    if (m_table->rowCount() == 0)
        return;
    row = std::clamp(row, 0, m_table->rowCount() - 1);
    const int col = currentIndex().isValid() ? currentIndex().column() : firstVisibleColumn();
    setCurrentIndex(m_table->index(row, col));
}

void CatalogueGrid::rowChanged(const QModelIndex &current, const QModelIndex &previous)
{
    if (!previous.isValid() || current.row() == previous.row() || m_table->pendingRow() != previous.row())
        return;
    // The row left behind is stored once the view has finished moving.
    const int target = current.row();
    const int from = previous.row();
    QMetaObject::invokeMethod(
        this,
        [this, target, from] {
            if (m_table->pendingRow() != from)
                return;
            if (guarded(m_ui, [this] { m_table->storePending(); }))
                moveTo(target);
            else
                moveTo(from);
        },
        Qt::QueuedConnection);
}

bool CatalogueGrid::storePending()
{
    const int row = m_table->pendingRow();
    if (row < 0)
        return true;
    if (guarded(m_ui, [this] { m_table->storePending(); }))
        return true;
    moveTo(row);
    return false;
}

void CatalogueGrid::appendRow()
{
    if (!storePending())
        return;
    int row = -1;
    if (guarded(m_ui, [&] { row = m_table->appendRow(); }))
        setCurrentIndex(m_table->index(row, firstVisibleColumn()));
}

void CatalogueGrid::deleteCurrentRow()
{
    const int row = currentIndex().row();
    if (row < 0 || !m_ui.question(deleteQuestion()))
        return;
    guarded(m_ui, [&] { m_table->deleteRow(row); });
    moveTo(row);
}

void CatalogueGrid::dropPending()
{
    const int row = currentIndex().row();
    m_table->dropPending();
    moveTo(row);
}

void CatalogueGrid::keyPressEvent(QKeyEvent *event)
{
    const bool ctrl = event->modifiers() & Qt::ControlModifier;
    if (event->key() == Qt::Key_Insert) {
        appendRow();
        return;
    }
    if (event->key() == Qt::Key_Delete && ctrl) {
        deleteCurrentRow();
        return;
    }
    if (event->key() == Qt::Key_Escape && m_table->pendingRow() >= 0) {
        dropPending();
        return;
    }
    if (event->key() == Qt::Key_Down && currentIndex().row() == m_table->rowCount() - 1) {
        appendRow();
        return;
    }
    QTableView::keyPressEvent(event);
}

void CatalogueGrid::contextMenuEvent(QContextMenuEvent *event)
{
    QMenu menu(this);
    menu.addAction(QStringLiteral("Přidat řádek"), this, &CatalogueGrid::appendRow);
    QAction *del = menu.addAction(QStringLiteral("Smazat řádek"), this, &CatalogueGrid::deleteCurrentRow);
    del->setEnabled(currentIndex().isValid());
    QAction *drop = menu.addAction(QStringLiteral("Zrušit změny řádku"), this, &CatalogueGrid::dropPending);
    drop->setEnabled(m_table->pendingRow() >= 0);
    menu.exec(event->globalPos());
}
