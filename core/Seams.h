#pragma once
// The three seams between the office's business steps and the world outside:
// message boxes (Ui), starting other programs (Launcher) and the workstation's
// clock (Clock). Production code uses the real ones; tests use doubles.

#include <QDateTime>
#include <QString>
#include <QStringList>

class Ui
{
public:
    virtual ~Ui() = default;
    // An error box with OK: a check that stops an operation, or a failure.
    virtual void error(const QString &text) = 0;
    // A warning box; with okCancel the clerk may cancel. True when OK was chosen.
    virtual bool warning(const QString &text, bool okCancel = false) = 0;
    // A Yes/No question; anything but Yes counts as No.
    virtual bool question(const QString &text) = 0;
    virtual void information(const QString &text) = 0;
};

class Launcher
{
public:
    virtual ~Launcher() = default;
    // Starts a program with its arguments (never through a shell); with wait,
    // returns when it has ended. True when it could be started and, with wait,
    // ended normally with exit code 0.
    virtual bool start(const QString &program, const QStringList &arguments, bool wait) = 0;
};

// Starts programs as separate processes.
class ProcessLauncher : public Launcher
{
public:
    bool start(const QString &program, const QStringList &arguments, bool wait) override;
};

class Clock
{
public:
    virtual ~Clock() = default;
    // The workstation's current local date-time.
    virtual QDateTime now() const = 0;
};

class SystemClock : public Clock
{
public:
    QDateTime now() const override { return QDateTime::currentDateTime(); }
};
