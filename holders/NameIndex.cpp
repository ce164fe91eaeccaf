/*
 * Holds one holder list's upper-case names in a single byte buffer, each name ended by a line
 * feed, with an offsets vector and a parallel vector of keys, and searches them all in one pass.
 * load reads the names in chunks in the list's order and records a change stamp. refresh compares
 * a fresh stamp with it and reloads only when they differ. find calls refresh first, so a search
 * always sees the current list.
 */
#include "NameIndex.h"

#include "ListModel.h"
#include "TextScan.h"
#include "data/HolderLists.h"

#include <QSqlQuery>

#ifdef __GLIBC__
#include <malloc.h>
#endif
#include <algorithm>

namespace holders {

void mapLargeBlocksApart()
{
#ifdef __GLIBC__
    // The function-local static runs mallopt once per process, on the first construction of any
    // NameIndex; its result is kept only to make that happen once.
    static const bool done = mallopt(M_MMAP_THRESHOLD, 1 << 20) == 1;
    (void)done;
#endif
}

NameIndex::NameIndex(Db &db, int zone)
    : m_db(db)
    , m_zone(zone)
{
    mapLargeBlocksApart();
}

QVariantList NameIndex::stamp()
{
    // refresh compares this count and highest SEQ with the pair taken at load; a new change row
    // for this zone or for every list alters the pair.
    return m_db.firstRow(QStringLiteral("select count(*), max(SEQ) from %1 where SEQ > ? and ZONA in (?, ?)")
                             .arg(QLatin1String(holderlists::Changes)),
                         {m_since, m_zone, holderlists::AllLists});
}

bool NameIndex::refresh()
{
    if (m_loaded && stamp() == m_stamp)
        return false;
    load();
    return true;
}

void NameIndex::load()
{
    // The stamp first: a change made while the names are read makes the next
    // search read them again.
    m_since = std::max<qint64>(
        0, m_db.scalar(QStringLiteral("select coalesce(max(SEQ), 0) from %1").arg(QLatin1String(holderlists::Changes)))
                   .toLongLong()
               - ChangeWindow);
    // m_since trails the newest change row by ChangeWindow, floored at 0: with max SEQ 5200 the
    // stamp covers rows 4201 on, and with 300 it covers all of them.
    const QVariantList newStamp = stamp();
    QByteArray text;
    QVector<qint32> starts;
    QVector<qint64> keys;
    QVector<qint64> unnamed;
    QVariant lastName, lastKey;
    // Keyset paging: each chunk reads up to LoadChunk rows strictly after the last (name, key)
    // read, so no row is read twice or skipped; lastName holds the raw name because the order is
    // by OWN_name.
    for (;;) {
        QVariantList values{m_zone};
        QString condition = QStringLiteral("ZONA = ? AND KARET > 0");
        if (lastKey.isValid())
            condition += QStringLiteral(" AND ")
                         + keysetCondition(QStringLiteral("OWN_name"), QStringLiteral("ID_owner"), true, false,
                                           lastName, lastKey, values);
        QSqlQuery q = m_db.exec(QStringLiteral("select ID_owner, UPPER(OWN_name), OWN_name from %1 where %2 "
                                               "order by OWN_name, ID_owner limit %3")
                                    .arg(QLatin1String(holderlists::Table), condition)
                                    .arg(LoadChunk),
                                values);
        int read = 0;
        while (q.next()) {
            ++read;
            keys << q.value(0).toLongLong();
            if (q.value(2).isNull())
                unnamed << keys.constLast();
            starts << qint32(text.size());
            text += q.value(1).toString().toUtf8();
            text += '\n';
            lastKey = q.value(0);
            lastName = q.value(2);
        }
        // A short chunk ends the list; when its length is a multiple of LoadChunk, one more empty
        // query ends it.
        if (read < LoadChunk)
            break;
    }
    // The closing offset lets name i run from starts[i] to starts[i+1]-1 for every i: names AB and
    // C give starts 0, 3, 5.
    starts << qint32(text.size());
    text.squeeze();
    starts.squeeze();
    keys.squeeze();
    m_text = std::move(text);
    m_starts = std::move(starts);
    m_keys = std::move(keys);
    std::sort(unnamed.begin(), unnamed.end());
    m_unnamed = std::move(unnamed);
    ++m_generation;
    m_stamp = newStamp;
    m_loaded = true;
}

QVector<qint64> NameIndex::find(const QString &phrase)
{
    refresh();
    if (phrase.isEmpty())
        return m_keys;
    const QByteArray needle = phrase.toUpper().toUtf8();
    QVector<qint64> found;
    const char *begin = m_text.constData();
    const char *end = begin + m_text.size();
    if (needle.contains('\n')) {
        // A phrase with a line feed is looked for in each name alone.
        for (int i = 0; i < m_keys.size(); ++i) {
            const QByteArray name = QByteArray::fromRawData(begin + m_starts[i], m_starts[i + 1] - m_starts[i] - 1);
            if (name.contains(needle))
                found << m_keys[i];
        }
        return found;
    }
    // One pass over all names: the phrase holds no line feed, so a hit lies
    // within the name it starts in; the search goes on at the next name.
    const char *at = begin;
    while (at < end) {
        const char *hit = findBytes(at, end, needle);
        if (hit == end)
            break;
        // The first offset above the hit belongs to the next name, so the hit's name is the one
        // before; with starts 0, 3, 5 and a hit at 4 the key is m_keys[1] and the search resumes
        // at 5, reporting each name at most once.
        const auto next = std::upper_bound(m_starts.cbegin(), m_starts.cend(), qint32(hit - begin));
        found << m_keys[int(next - m_starts.cbegin()) - 1];
        at = begin + *next;
    }
    return found;
}

} // namespace holders
