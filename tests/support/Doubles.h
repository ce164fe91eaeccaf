#pragma once
// Test doubles of the seams: a Ui that records what it shows and answers from
// a queue, a Launcher that records the starts, a Clock that stands still.

#include "core/Seams.h"

#include <QList>
#include <QStringList>

class FakeUi : public Ui
{
public:
    // Everything shown, as "error: text", "warning: text", "question: text", "information: text".
    QStringList shown;
    // Answers for warnings with OK/Cancel and for questions, taken in order;
    // when empty, a question is answered No and a warning OK.
    QList<bool> answers;

    void error(const QString &text) override;
    bool warning(const QString &text, bool okCancel = false) override;
    bool question(const QString &text) override;
    void information(const QString &text) override;

    // The texts of the error boxes alone.
    QStringList errors() const;
};

class FakeLauncher : public Launcher
{
public:
    struct Call {
        QString program;
        QStringList arguments;
        bool wait;
    };
    QList<Call> calls;
    bool result = true;

    bool start(const QString &program, const QStringList &arguments, bool wait) override;
};

class FixedClock : public Clock
{
public:
    explicit FixedClock(QDateTime t = QDateTime(QDate(2018, 4, 3), QTime(10, 12, 5)))
        : time(std::move(t))
    {}
    QDateTime now() const override { return time; }
    QDateTime time;
};
