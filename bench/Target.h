#pragma once
// The database a benchmark runs on, from the command line its run script gives
// it (PORT DATABASE [SAMPLES]), and the bounds of the connection that fills it.

#include "data/Db.h"
#include "data/Session.h"

#include <QStringList>
#include <QTextStream>
#include <optional>

namespace bench {

struct Target {
    LogOn logOn; // the private server on the loopback
    int samples = 0;
};

// Empty, after printing the usage, when the port or the database is missing.
inline std::optional<Target> target(const QStringList &args, const char *program, int defaultSamples)
{
    if (args.size() < 3) {
        QTextStream(stderr) << "usage: " << program << " PORT DATABASE [SAMPLES]\n";
        return std::nullopt;
    }
    Target t;
    t.logOn.ip = QStringLiteral("127.0.0.1");
    t.logOn.port = args[1];
    t.logOn.database = args[2];
    t.samples = args.size() > 3 ? args[3].toInt() : defaultSamples;
    return t;
}

// Filling years of data takes statements of minutes, longer than a
// workstation's bounds allow.
inline DbLimits fillingLimits()
{
    DbLimits l;
    l.readTimeout = 1800;
    l.writeTimeout = 1800;
    return l;
}

} // namespace bench
