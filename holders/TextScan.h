#pragma once
// The first place of a phrase's bytes in a block of text (the names or plates
// kept in memory for the searches), or end when it is not there.

#include <QByteArray>

#include <algorithm>
#include <cstring>
#include <functional>

namespace holders {

inline const char *findBytes(const char *begin, const char *end, const QByteArray &needle)
{
    if (needle.isEmpty())
        return begin;
#ifdef __GLIBC__
    // The C library's search reads many bytes at a step.
    const void *at = memmem(begin, size_t(end - begin), needle.constData(), size_t(needle.size()));
    return at ? static_cast<const char *>(at) : end;
#else
    return std::search(begin, end, std::boyer_moore_horspool_searcher(needle.cbegin(), needle.cend()));
#endif
}

} // namespace holders
