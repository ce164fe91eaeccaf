#pragma once
// The streets editor: the streets and zones, edited in a grid.

#include "CatalogueEditor.h"

class TFulice : public CatalogueEditor
{
    Q_OBJECT
public:
    explicit TFulice(AppContext &ctx, QWidget *parent = nullptr);
};
