#pragma once
// The figures every benchmark reports of its samples (milliseconds), and the
// table row they are printed as.

#include <QElapsedTimer>
#include <QString>
#include <algorithm>
#include <functional>
#include <vector>

namespace bench {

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
