/*
 * Sets up the streets catalogue editor on the streets table, with name and label columns. New rows
 * take their key from freeStreetId, the lowest free number below the zones, rather than the
 * server's next number.
 */
#include "ulice.h"

#include "CatalogueGrid.h"
#include "CatalogueTable.h"
#include "Streets.h"

TFulice::TFulice(AppContext &ctx, QWidget *parent)
    : CatalogueEditor(ctx, QStringLiteral("streets"),
                      {{QStringLiteral("streetName"), QStringLiteral("název"), 250},
                       {QStringLiteral("STR_CardLabel"), QStringLiteral("popis, tisk"), 250}},
                      QStringLiteral("Vexlot - lokality, ulice"), parent)
{
    setObjectName(QStringLiteral("TFulice"));
    setWindowTitle(QStringLiteral("ulice"));
    DBGrid1->setAccessibleName(QStringLiteral("ulice"));
    // A new street stays below the zones.
    FDTable1->setNewKey([](Db &db) { return QVariant(catalogues::freeStreetId(db)); });
    resize(546, 501);
}
