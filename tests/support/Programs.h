#pragma once
// Running a program of the build (or a script of the source tree) as a real
// process, with what it printed.

#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

struct ProgramRun {
    int code = -1;
    QString out;
    QString err;
    QString all() const { return out + err; }
};

// Runs program with args, input written to its standard input; waits up to
// timeoutMs. env adds to the test's own environment.
inline ProgramRun runProgram(const QString &program, const QStringList &args, const QByteArray &input = {},
                             const QProcessEnvironment &env = {}, int timeoutMs = 120000)
{
    QProcess p;
    QProcessEnvironment e = QProcessEnvironment::systemEnvironment();
    e.insert(env);
    p.setProcessEnvironment(e);
    p.start(program, args);
    ProgramRun r;
    if (!p.waitForStarted(10000)) {
        r.err = QStringLiteral("cannot start ") + program;
        return r;
    }
    p.write(input);
    p.closeWriteChannel();
    if (!p.waitForFinished(timeoutMs)) {
        p.kill();
        p.waitForFinished();
        r.err = QStringLiteral("timed out: ") + program;
    } else if (p.exitStatus() == QProcess::NormalExit) {
        r.code = p.exitCode();
    }
    r.out = QString::fromUtf8(p.readAllStandardOutput());
    r.err += QString::fromUtf8(p.readAllStandardError());
    return r;
}
