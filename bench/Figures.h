#pragma once
// The figures every benchmark reports of its samples (milliseconds), and the
// table row they are printed as.

#include <QString>
#include <algorithm>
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
