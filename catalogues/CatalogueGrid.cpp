/*
 * A table view over a CatalogueTable that adds the editing commands: append, delete after a
 * confirmation, drop changes, and storing a changed row once the current row moves off it. Every
 * store goes through CatalogueTable::storePending. A failure is shown through guarded or through a
 * question on Ui, and the grid then moves back onto the refused row. applyColumns reads the
 * table's record, so it needs an open table, and neededWidth sums the widths that applyColumns
 * sets.
 */
#include "CatalogueGrid.h"

#include "CatalogueTable.h"
#include "core/Seams.h"
#include "data/Db.h"
#include "data/ErrorGuard.h"

#include <QContextMenuEvent>
#include <QFontMetrics>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMenu>
#include <QScrollBar>
#include <QSqlRecord>
#include <QStyle>
#include <algorithm>

CatalogueGrid::CatalogueGrid(Ui &ui, CatalogueTable *table, QWidget *parent)
    : QTableView(parent)
    , m_ui(ui)
    , m_table(table)
{
    setModel(table);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::SingleSelection);
    // AnyKeyPressed starts editing a cell as soon as the clerk types into it.
    setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed
                    | QAbstractItemView::AnyKeyPressed);
    verticalHeader()->setDefaultSectionSize(22);
    // selectionModel() exists only once a model is set, so this connect must come after setModel.
    connect(selectionModel(), &QItemSelectionModel::currentRowChanged, this, &CatalogueGrid::rowChanged);
}

void CatalogueGrid::applyColumns()
{
    const QSqlRecord rec = m_table->record();
    // Everything is hidden first, so only the columns listed in gridColumns show; the key column
    // stays hidden unless it is listed.
    for (int c = 0; c < rec.count(); ++c)
        setColumnHidden(c, true);
    for (const GridColumn &col : m_table->gridColumns()) {
        const int c = rec.indexOf(col.name);
        // A listed column that the table lacks is skipped.
        if (c < 0)
            continue;
        setColumnHidden(c, false);
        // A title never cut: the column is at least as wide as its heading.
        setColumnWidth(c, std::max(col.width, titleWidth(col.title)));
    }
}

int CatalogueGrid::titleWidth(const QString &title) const
{
    // Measured in bold: the heading of the current column is drawn in bold.
    QFont font = horizontalHeader()->font();
    font.setBold(true);
    const int margin = horizontalHeader()->style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, horizontalHeader());
    // For example, a title 60 px wide in bold with a 3 px header margin needs 60 + 6 + 6 = 72 px.
    return QFontMetrics(font).horizontalAdvance(title) + 2 * margin + 6;
}

int CatalogueGrid::neededWidth() const
{
    int width = verticalHeader()->isVisible() ? verticalHeader()->width() : 0;
    for (int c = 0; c < m_table->columnCount(); ++c) {
        if (!isColumnHidden(c))
            width += columnWidth(c);
    }
    // The scroll bar's width is always added, whether or not the bar shows; e.g. a 30 px row
    // header, columns of 200 and 150, a 1 px frame and a 16 px bar give 398.
    return width + 2 * frameWidth() + verticalScrollBar()->sizeHint().width();
}

int CatalogueGrid::firstVisibleColumn() const
{
    for (int c = 0; c < m_table->columnCount(); ++c) {
        if (!isColumnHidden(c))
            return c;
    }
    // Falls back to 0 when every column is hidden.
    return 0;
}

void CatalogueGrid::moveTo(int row)
{
    if (m_table->rowCount() == 0)
        return;
    // Clamping lets callers pass a row that no longer exists: after the last of five rows (row 4)
    // is deleted, moveTo(4) lands on row 3.
    row = std::clamp(row, 0, m_table->rowCount() - 1);
    // The current column is kept, so moving between rows leaves the cursor in the same column.
    const int col = currentIndex().isValid() ? currentIndex().column() : firstVisibleColumn();
    setCurrentIndex(m_table->index(row, col));
}

void CatalogueGrid::rowChanged(const QModelIndex &current, const QModelIndex &previous)
{
    // Only leaving the pending row triggers a store; moving within a row or away from an unchanged
    // row does nothing.
    if (!previous.isValid() || current.row() == previous.row() || m_table->pendingRow() != previous.row())
        return;
    // The row left behind is stored once the view has finished moving.
    const int target = current.row();
    const int from = previous.row();
    // Queued, so the store and any move back happen after the view has finished changing the
    // current row, not inside its signal.
    QMetaObject::invokeMethod(
        this,
        [this, target, from] {
            // A move made stale meanwhile (the row dropped, the grid moved on) is
            // no reason to store anything.
            if (m_table->pendingRow() != from || currentIndex().row() != target)
                return;
            // On success the grid goes on to the row the clerk chose; on a refusal it returns to
            // the refused row, which stays pending.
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
    // No pending row counts as stored.
    if (row < 0)
        return true;
    if (guarded(m_ui, [this] { m_table->storePending(); }))
        return true;
    moveTo(row);
    return false;
}

QString CatalogueGrid::dropQuestion(const QString &reason, bool newRow)
{
    return newRow ? QStringLiteral("Nový řádek nelze uložit:\n%1\n\nZahodit ho a zavřít okno?").arg(reason)
                  : QStringLiteral("Změny řádku nelze uložit:\n%1\n\nZahodit změny řádku a zavřít okno?").arg(reason);
}

bool CatalogueGrid::storeOrDropPending()
{
    const int row = m_table->pendingRow();
    if (row < 0)
        return true;
    // newRow picks the wording of the question: drop the whole new row, or only the changes of an
    // existing row.
    const bool newRow = m_table->isAppended(row);
    QString reason;
    // The exception is caught here so that its text can go into the question.
    try {
        m_table->storePending();
        return true;
    } catch (const DbError &e) {
        reason = e.text();
    } catch (const std::exception &e) {
        reason = QString::fromLocal8Bit(e.what());
    }
    // The grid returns to the refused row before asking, so the clerk sees which row the question
    // is about.
    moveTo(row);
    if (!m_ui.question(dropQuestion(reason, newRow)))
        return false;
    dropPending();
    return true;
}

void CatalogueGrid::appendRow()
{
    // A refused pending row blocks the append, and the grid stays on the refused row.
    if (!storePending())
        return;
    int row = -1;
    if (guarded(m_ui, [&] { row = m_table->appendRow(); }))
        setCurrentIndex(m_table->index(row, firstVisibleColumn()));
}

void CatalogueGrid::deleteCurrentRow()
{
    // The row is -1 when there is no current cell.
    const int row = currentIndex().row();
    if (row < 0)
        return;
    // A row appended and not stored yet is simply dropped: nothing to delete.
    if (m_table->isAppended(row)) {
        dropPending();
        return;
    }
    if (!m_ui.question(deleteQuestion()))
        return;
    // guarded reports a failed delete. moveTo then settles on the same row number, or on the new
    // last row if the deleted row was the last one.
    guarded(m_ui, [&] { m_table->deleteRow(row); });
    moveTo(row);
}

void CatalogueGrid::dropPending()
{
    // The row number is taken before reverting, because reverting removes an appended row; moveTo
    // clamps the number back into the table.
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
    // Down on the last row appends a row: with 3 rows, Down on row 2 adds row 3.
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
    // Delete needs a current cell, and dropping changes is offered only while a row is pending.
    del->setEnabled(currentIndex().isValid());
    QAction *drop = menu.addAction(QStringLiteral("Zrušit změny řádku"), this, &CatalogueGrid::dropPending);
    drop->setEnabled(m_table->pendingRow() >= 0);
    menu.exec(event->globalPos());
}
