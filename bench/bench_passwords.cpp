// The clerks' passwords: the administrator's hashing step for 50 clerks, and a
// login against a hashed password (right, wrong, unknown name) beside the same
// login while passwords are kept as typed.
//
//   vexbench_passwords PORT DATABASE [SAMPLES]
//
// Run it through bench/run.sh (NAME passwords), which starts a private server
// and loads the schema.

#include "Figures.h"
#include "Target.h"
#include "app/Login.h"
#include "data/Db.h"
#include "data/Passwords.h"
#include "data/Session.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTextStream>

#include <algorithm>
#include <ctime>

namespace {

QTextStream out(stdout);

constexpr int Clerks = 50;

// Fifty clerks with their passwords as typed, and no mark.
void clerksAsTyped(Db &db)
{
    db.exec(QStringLiteral("DELETE FROM nastaveni"));
    db.exec(QStringLiteral("DELETE FROM user"));
    for (int i = 1; i <= Clerks; ++i)
        db.exec(QStringLiteral("INSERT INTO user (USER, PASS, ZKRATKA, SUPERVISOR) VALUES (?, ?, ?, 0)"),
                {QStringLiteral("referent%1").arg(i), QStringLiteral("heslo %1 pro přihlášení").arg(i),
                 QStringLiteral("R%1").arg(i)});
}

QString loadAverage()
{
    QFile f(QStringLiteral("/proc/loadavg"));
    if (!f.open(QIODevice::ReadOnly))
        return QStringLiteral("?");
    return QString::fromLatin1(f.readAll()).section(QLatin1Char(' '), 0, 2);
}

// The processor time this program has used, in milliseconds: what a step
// costs whatever else the machine runs (the wall time grows with the load).
double cpuMs()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

void login(Db &db, const char *what, int samples, const QString &name, const QString &password, bool expected)
{
    std::vector<double> cpu;
    const std::vector<double> ms = bench::timeMany(samples, {}, [&](int) {
        const double before = cpuMs();
        if (findClerk(db, name, password).has_value() != expected)
            qFatal("the login did not give the expected answer");
        cpu.push_back(cpuMs() - before);
    });
    const bench::Figures f = bench::figures(ms);
    out << QStringLiteral("  %1: median %2 ms, p90 %3 ms; processor time median %4 ms\n")
               .arg(QLatin1String(what))
               .arg(f.median, 0, 'f', 1)
               .arg(f.p90, 0, 'f', 1)
               .arg(bench::median(cpu), 0, 'f', 1);
    out.flush();
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const auto target = bench::target(QCoreApplication::arguments(), "vexbench_passwords", 20);
    if (!target)
        return 2;
    try {
        Db db(openConnection(target->logOn, QStringLiteral("bench")));
        out << "load average before: " << loadAverage() << "\n";

        clerksAsTyped(db);
        login(db, "login, passwords as typed", target->samples, QStringLiteral("referent7"),
              QStringLiteral("heslo 7 pro přihlášení"), true);

        std::vector<double> seconds;
        std::vector<double> cpuSeconds;
        for (int round = 0; round < 3; ++round) {
            clerksAsTyped(db);
            QElapsedTimer t;
            t.start();
            const double before = cpuMs();
            const int hashed = passwords::hashAll(db);
            seconds.push_back(t.nsecsElapsed() / 1e9);
            cpuSeconds.push_back((cpuMs() - before) / 1e3);
            if (hashed != Clerks)
                qFatal("hashed %d passwords instead of %d", hashed, Clerks);
        }
        out << QStringLiteral("hashing step, %1 clerks: median %2 s of 3 runs (%3 s to %4 s)\n")
                   .arg(Clerks)
                   .arg(bench::median(seconds), 0, 'f', 2)
                   .arg(*std::min_element(seconds.begin(), seconds.end()), 0, 'f', 2)
                   .arg(*std::max_element(seconds.begin(), seconds.end()), 0, 'f', 2)
            << QStringLiteral("  processor time median %1 s\n").arg(bench::median(cpuSeconds), 0, 'f', 2);
        out << "login with hashed passwords, " << target->samples << " samples each:\n";
        login(db, "right password", target->samples, QStringLiteral("referent7"),
              QStringLiteral("heslo 7 pro přihlášení"), true);
        login(db, "wrong password", target->samples, QStringLiteral("referent7"), QStringLiteral("heslo 8"), false);
        login(db, "unknown name", target->samples, QStringLiteral("nikdo"), QStringLiteral("heslo 7"), false);
        out << "load average after: " << loadAverage() << "\n";
    } catch (const DbError &e) {
        QTextStream(stderr) << "vexbench_passwords: " << e.text() << "\n";
        return 1;
    }
    QSqlDatabase::removeDatabase(QStringLiteral("bench"));
    return 0;
}
