#pragma once
// The grid of a catalogue table: cells are edited in place, Insert (or moving
// down from the last row) appends a row, Ctrl+Delete deletes the current row
// after a confirmation, Escape drops the changes of the pending row. A changed
// row is stored when the grid moves to another row; a refused row is reported
// with its reason and the grid stays on it.

#include <QTableView>

class CatalogueTable;
class Ui;

class CatalogueGrid : public QTableView
{
    Q_OBJECT
public:
    CatalogueGrid(Ui &ui, CatalogueTable *table, QWidget *parent = nullptr);

    // Shows the table's columns with their widths, each at least as wide as its
    // heading; hides the others.
    void applyColumns();
    // The width that shows every column whole.
    int neededWidth() const;
    // Stores the pending row; false when it was refused (the reason was shown
    // and the grid stays on the row).
    bool storePending();
    // Stores the pending row before the window closes; when it is refused, the
    // reason is shown in a question that offers to drop the row (a new row) or
    // its changes. False when the row stays (refused and kept).
    bool storeOrDropPending();
    // The grid's own commands, also offered in its context menu.
    void appendRow();
    void deleteCurrentRow();
    void dropPending();

    static QString deleteQuestion() { return QStringLiteral("Smazat záznam?"); }
    static QString dropQuestion(const QString &reason, bool newRow);

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;

private:
    void rowChanged(const QModelIndex &current, const QModelIndex &previous);
    void moveTo(int row);
    int firstVisibleColumn() const;
    int titleWidth(const QString &title) const;

    Ui &m_ui;
    CatalogueTable *m_table;
};
