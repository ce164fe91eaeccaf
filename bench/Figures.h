#pragma once
// The figures every benchmark reports of its samples (milliseconds), and the
// table row they are printed as.

#include <QElapsedTimer>
#include <QFile>
#include <QString>
#include <QTextStream>
#include <algorithm>
#include <functional>
#include <optional>
#include <vector>

namespace bench {

// A figure of this process's memory from /proc/self/status, in KiB ("VmRSS:"
// resident now, "VmHWM:" the peak); -1 where the system has none.
inline long statusKb(const char *key)
{
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : f.readAll().split('\n'))
        if (line.startsWith(key))
            return line.mid(qsizetype(qstrlen(key))).trimmed().split(' ').first().toLong();
    return -1;
}

inline long residentKb()
{
    return statusKb("VmRSS:");
}

struct Figures {
    double median = 0;
    double p90 = 0;
    double mean = 0;
};

inline Figures figures(std::vector<double> ms)
{
    std::sort(ms.begin(), ms.end());
    Figures f;
    f.median = ms[ms.size() / 2];
    f.p90 = ms[std::min(ms.size() - 1, ms.size() * 9 / 10)];
    double sum = 0;
    for (double v : ms)
        sum += v;
    f.mean = sum / static_cast<double>(ms.size());
    return f;
}

inline double median(const std::vector<double> &ms)
{
    return figures(ms).median;
}

// Each run of fn timed on its own, in milliseconds; prepare, when given, runs
// before each without being timed. Both get the run's index.
inline std::vector<double> timeMany(int samples, const std::function<void(int)> &prepare,
                                    const std::function<void(int)> &fn)
{
    std::vector<double> ms;
    for (int i = 0; i < samples; ++i) {
        if (prepare)
            prepare(i);
        QElapsedTimer t;
        t.start();
        fn(i);
        ms.push_back(t.nsecsElapsed() / 1e6);
    }
    return ms;
}

// Samples of the program's own step and of its floor.
struct Paired {
    std::vector<double> ours;
    std::vector<double> floor;
};

// Each sample runs the program's own step and its floor one right after the
// other, the order turning from sample to sample, so that whatever else the
// machine does at that moment falls on both alike. Here each step times
// itself and returns its milliseconds.
inline Paired interleave(int samples, const std::function<double(int)> &ours, const std::function<double(int)> &floor)
{
    Paired p;
    for (int i = 0; i < samples; ++i) {
        if (i % 2 == 1)
            p.floor.push_back(floor(i));
        p.ours.push_back(ours(i));
        if (i % 2 == 0)
            p.floor.push_back(floor(i));
    }
    return p;
}

// The same, each run timed as a whole; prepare, when given, runs before each
// of the two runs without being timed and learns whether the floor runs next.
inline Paired timeInterleaved(int samples, const std::function<void(int, bool)> &prepare,
                              const std::function<void(int)> &ours, const std::function<void(int)> &floor)
{
    const auto timed = [&](const std::function<void(int)> &fn, bool isFloor) {
        return [&, isFloor](int i) {
            if (prepare)
                prepare(i, isFloor);
            QElapsedTimer t;
            t.start();
            fn(i);
            return t.nsecsElapsed() / 1e6;
        };
    };
    return interleave(samples, timed(ours, false), timed(floor, true));
}

// The line each benchmark prints for every figure it reports, read by
// bench/run_all.sh into one table; fields are separated by tabs:
//
//   FIGURE <name> <median ms> <floor ms | -> <target | -> <met: yes | no | ->
//
// The name has no spaces; the target is the figure wanted in words
// ("< 5 ms", "< 150 ms, <= 2x floor").
inline QString figureLine(const QString &name, double medianMs, std::optional<double> floorMs = std::nullopt,
                          const QString &target = QString(), std::optional<bool> met = std::nullopt)
{
    const auto ms = [](double v) { return QString::number(v, 'f', v < 10 ? 3 : 1); };
    return QStringLiteral("FIGURE\t%1\t%2\t%3\t%4\t%5")
        .arg(name, ms(medianMs), floorMs ? ms(*floorMs) : QStringLiteral("-"),
             target.isEmpty() ? QStringLiteral("-") : target,
             met ? (*met ? QStringLiteral("yes") : QStringLiteral("no")) : QStringLiteral("-"));
}

inline void printFigure(QTextStream &out, const QString &name, double medianMs, std::optional<double> floorMs = {},
                        const QString &target = QString(), std::optional<bool> met = std::nullopt)
{
    out << figureLine(name, medianMs, floorMs, target, met) << '\n';
    out.flush();
}

// "| what | median | p90 | mean |"
inline QString row(const QString &what, const Figures &f)
{
    return QStringLiteral("| %1 | %2 | %3 | %4 |")
        .arg(what)
        .arg(f.median, 0, 'f', 3)
        .arg(f.p90, 0, 'f', 3)
        .arg(f.mean, 0, 'f', 3);
}

} // namespace bench
