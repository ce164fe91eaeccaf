#pragma once
// The holder's note viewer: the same window as the card's, with its own caption.

#include "historie.h"

class TFhistorie1 : public TFhistorie
{
    Q_OBJECT
public:
    explicit TFhistorie1(QWidget *parent = nullptr);
};
