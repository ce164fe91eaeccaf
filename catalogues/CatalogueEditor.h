#pragma once
// A plain table editor of a supervisor: the house header, one grid bound to a
// catalogue table and a "zpět" button. The table is open from the window's
// show until its close; a row still being edited is stored on closing, and a
// refused one keeps the window open on that row.

#include <QDialog>

struct AppContext;
struct GridColumn;
class CatalogueGrid;
class CatalogueTable;
class QPushButton;

class CatalogueEditor : public QDialog
{
    Q_OBJECT
public:
    CatalogueTable *FDTable1;
    CatalogueGrid *DBGrid1;
    QPushButton *Button1; // zpět
    QPushButton *Button2; // přidat řádek
    QPushButton *Button3; // smazat řádek

public slots:
    void FormShow();
    void Button1Click();
    void FormClose();
    // The close box and the window's reject act as "zpět".
    void reject() override { Button1Click(); }

protected:
    CatalogueEditor(AppContext &ctx, const QString &table, const QList<GridColumn> &columns, const QString &title,
                    QWidget *parent, Qt::WindowFlags flags = Qt::Dialog);

    void showEvent(QShowEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void done(int result) override;

    AppContext &m_ctx;
};
