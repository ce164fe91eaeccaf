/*
 * Qt side of the Ui seam from core/Seams.h; the parent may be null, and setParent can change it
 * later.
 */
#pragma once
// Message boxes of the office program.

#include "core/Seams.h"

class QWidget;

class QtUi : public Ui
{
public:
    explicit QtUi(QWidget *parent = nullptr)
        : m_parent(parent)
    {}
    void setParent(QWidget *parent) { m_parent = parent; }

    void error(const QString &text) override;
    bool warning(const QString &text, bool okCancel = false) override;
    bool question(const QString &text) override;
    void information(const QString &text) override;

private:
    QWidget *m_parent;
};
