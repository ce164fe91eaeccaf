/*
 * Runs a program detached, reporting only whether it started, or waits without limit for a child
 * that shares this program's output channels.
 */
#include "Seams.h"

#include <QProcess>

bool ProcessLauncher::start(const QString &program, const QStringList &arguments, bool wait)
{
    if (!wait)
        return QProcess::startDetached(program, arguments);
    QProcess p;
    p.setProcessChannelMode(QProcess::ForwardedChannels);
    p.start(program, arguments);
    if (!p.waitForStarted(-1))
        return false;
    p.waitForFinished(-1);
    return p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}
