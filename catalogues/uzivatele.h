#pragma once
// The users editor: the clerks who may log in, edited in a grid.

#include "CatalogueEditor.h"

class TFuziva : public CatalogueEditor
{
    Q_OBJECT
public:
    explicit TFuziva(AppContext &ctx, QWidget *parent = nullptr);
};
