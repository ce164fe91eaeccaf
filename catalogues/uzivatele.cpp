#include "uzivatele.h"

#include "CatalogueGrid.h"
#include "CatalogueTable.h"
#include "Clerks.h"
#include "core/KvoFx.h"
#include "data/AppContext.h"
#include "data/Passwords.h"

#include <QSqlRecord>

namespace {

QList<GridColumn> userColumns()
{
    const Qt::Alignment left = Qt::AlignLeft | Qt::AlignVCenter;
    return {{QStringLiteral("USER"), QStringLiteral("USER"), 100},
            {QStringLiteral("PASS"), QStringLiteral("PASS"), 100},
            {QStringLiteral("ZKRATKA"), QStringLiteral("zkratka"), 45, left, Qt::AlignCenter},
            {QStringLiteral("JMENO"), QStringLiteral("Jméno, Příjmení"), 150},
            {QStringLiteral("SUPERVISOR"), QStringLiteral("SUPERVISOR"), 70, Qt::AlignCenter},
            {QStringLiteral("DATUM"), QStringLiteral("DATUM"), 120}};
}

} // namespace

TFuziva::TFuziva(AppContext &ctx, QWidget *parent)
    : CatalogueEditor(ctx, QStringLiteral("user"), userColumns(), QStringLiteral("Vexlot - definice přihlášení"),
                      parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint)
{
    setObjectName(QStringLiteral("TFuziva"));
    setWindowTitle(QStringLiteral("uživatelé"));
    DBGrid1->setAccessibleName(QStringLiteral("uživatelé"));
    resize(635, 255);
    // The clerks' table of the database the settings name, as every other
    // statement of the program uses it (never a database of a fixed name).
    // The abbreviation names the clerk's scratch tables: a new or changed one
    // must make valid table names and belong to this clerk alone.
    FDTable1->setRowCheck([](Db &db, const QSqlRecord &row, bool isNew, const QStringList &changed) {
        if (isNew || changed.contains(QStringLiteral("ZKRATKA"), Qt::CaseInsensitive))
            catalogues::checkClerkAbbreviation(db, row.value(QStringLiteral("ID")),
                                               kvofx::textOf(row.value(QStringLiteral("ZKRATKA"))));
    });
    // A new or changed password is stored hashed once the office keeps hashes.
    FDTable1->setStoredValues([](Db &db, const QSqlRecord &row, bool isNew, const QStringList &changed) {
        QVariantMap values;
        const QString pass = QStringLiteral("PASS");
        if (isNew || changed.contains(pass, Qt::CaseInsensitive))
            values.insert(pass, passwords::storedForm(db, row.value(pass)));
        return values;
    });
}
