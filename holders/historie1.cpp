/*
 * Reuses the card note window for a holder's note, with its own names.
 */
#include "historie1.h"

TFhistorie1::TFhistorie1(QWidget *parent)
    : TFhistorie(parent)
{
    setObjectName(QStringLiteral("TFhistorie1"));
    setWindowTitle(QStringLiteral("Historie držitele, poznámky"));
}
