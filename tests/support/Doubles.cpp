/*
 * FakeUi records each shown text with its kind prefix and answers OK/Cancel warnings and questions
 * from the answers queue; FakeLauncher records each start and returns result.
 */
#include "Doubles.h"

void FakeUi::error(const QString &text)
{
    shown << QStringLiteral("error: ") + text;
}

bool FakeUi::warning(const QString &text, bool okCancel)
{
    shown << QStringLiteral("warning: ") + text;
    if (!okCancel || answers.isEmpty())
        return true;
    return answers.takeFirst();
}

bool FakeUi::question(const QString &text)
{
    shown << QStringLiteral("question: ") + text;
    return answers.isEmpty() ? false : answers.takeFirst();
}

void FakeUi::information(const QString &text)
{
    shown << QStringLiteral("information: ") + text;
}

QStringList FakeUi::errors() const
{
    QStringList out;
    for (const QString &s : shown) {
        if (s.startsWith(QLatin1String("error: ")))
            out << s.mid(7);
    }
    return out;
}

bool FakeLauncher::start(const QString &program, const QStringList &arguments, bool wait)
{
    calls.append({program, arguments, wait});
    return result;
}
