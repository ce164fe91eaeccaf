#include "CardIndex.h"

#include "TextScan.h"
#include "data/HolderLists.h"

#include <QDateTime>
#include <QSqlQuery>

#include <algorithm>
#include <charconv>
#include <cstring>
#include <limits>
#include <numeric>
#include <string_view>
#include <thread>

namespace holders {

namespace {

// Cards read again one by one up to this many; beyond it, or when the cards
// read again outgrow a quarter of all, everything is read anew.
constexpr int MostPatched = 20000;
// Cards read again at a time, by their keys.
constexpr int PatchChunk = 1000;

// A box's fields are read for the cards that have one (a box of blanks
// counts as none, as the server compares it).
const QString CardFields =
    QStringLiteral("select ID, CAR_cardNumber, UPPER(CAR_InfoTextSPZ), UPPER(CAR_streetName), CAR_owner_id, "
                   "NULLIF(CAR_Area_ID, ''), UPPER(NULLIF(CAR_Area_ID, '')), "
                   "IF(CAR_Area_ID <> '', CAR_cardStatus = 1, NULL), IF(CAR_Area_ID <> '', CAR_validTo, NULL) "
                   "from cards ");

// A date and time as seconds counted on its own figures (no time zone), held
// within what 32 bits count; the order against any time of these years stays.
quint32 seconds(const QDateTime &t)
{
    const qint64 s = QDateTime(t.date(), t.time(), Qt::UTC).toSecsSinceEpoch();
    return quint32(std::clamp<qint64>(s, 0, std::numeric_limits<quint32>::max()));
}

// Runs part(from, to) over the slots [0, n) in pieces, one a core (up to
// four), when there are enough of them to be worth a thread; each piece
// writes only its own slots.
template <typename Part> void inPieces(int n, const Part &part)
{
    const int pieces = std::clamp(int(std::thread::hardware_concurrency()), 1, 4);
    if (pieces == 1 || n < 65536) {
        part(0, n);
        return;
    }
    const int step = (n + pieces - 1) / pieces;
    std::vector<std::thread> others;
    for (int from = step; from < n; from += step)
        others.emplace_back(part, from, std::min(n, from + step));
    part(0, step);
    for (std::thread &t : others)
        t.join();
}

} // namespace

void KeySet::assign(const QVector<qint64> &keys, const QVector<qint64> &except)
{
    m_bits.clear();
    m_sorted.clear();
    qint64 low = 0, high = -1;
    for (const qint64 k : keys) {
        low = std::min(low, k);
        high = std::max(high, k);
    }
    // A bitmap of up to 64 bits a key (and 64 kB whatever the count).
    m_dense = low >= 0 && high < 64 * qint64(keys.size()) + (qint64(1) << 19);
    m_count = 0;
    if (m_dense)
        m_bits.assign(size_t(high + 1), false);
    for (const qint64 k : keys) {
        if (std::binary_search(except.cbegin(), except.cend(), k))
            continue;
        ++m_count;
        if (m_dense)
            m_bits[size_t(k)] = true;
        else
            m_sorted << k;
    }
    std::sort(m_sorted.begin(), m_sorted.end());
}

bool KeySet::contains(qint64 key) const
{
    if (m_dense)
        return key >= 0 && key < qint64(m_bits.size()) && m_bits[size_t(key)];
    return std::binary_search(m_sorted.cbegin(), m_sorted.cend(), key);
}

CardIndex::CardIndex(Db &db)
    : m_db(db)
{
    mapLargeBlocksApart();
}

bool CardIndex::answers(const QString &phrase)
{
    // The row text's fields are joined by three blanks: a hit that is not
    // within one field holds all three or begins or ends among them.
    return phrase.isEmpty()
           || (!phrase.startsWith(QLatin1Char(' ')) && !phrase.endsWith(QLatin1Char(' '))
               && !phrase.contains(QLatin1String("   ")) && !phrase.contains(QLatin1Char('\n'))
               && !phrase.contains(QChar(0)));
}

QVariantList CardIndex::stamp()
{
    return m_db.firstRow(
        QStringLiteral("select count(*), max(SEQ) from %1 where SEQ > ?").arg(QLatin1String(holderlists::CardChanges)),
        {m_since});
}

bool CardIndex::refresh()
{
    if (!m_loaded) {
        load();
        return true;
    }
    if (stamp() == m_stamp)
        return false;
    QVector<qint64> changed;
    qint64 last = m_since;
    QSqlQuery q = m_db.exec(
        QStringLiteral("select SEQ, ID from %1 where SEQ > ?").arg(QLatin1String(holderlists::CardChanges)), {m_since});
    while (q.next()) {
        const qint64 seq = q.value(0).toLongLong();
        last = std::max(last, seq);
        if (!m_applied.contains(seq)) {
            m_applied.insert(seq);
            changed << q.value(1).toLongLong();
        }
    }
    if (changed.isEmpty()) {
        m_stamp = stamp();
        return false;
    }
    const int added = int(m_ids.size() - m_order.size());
    if (changed.size() > MostPatched || added + changed.size() > m_order.size() / 4 + PatchChunk) {
        load();
        return true;
    }
    // A reading cut short leaves the cards to be read anew at the next search.
    m_loaded = false;
    patch(std::move(changed));
    m_loaded = true;
    const qint64 since = std::max(m_since, last - ChangeWindow);
    if (since != m_since) {
        m_since = since;
        for (auto it = m_applied.begin(); it != m_applied.end();)
            it = *it <= m_since ? m_applied.erase(it) : std::next(it);
    }
    m_stamp = stamp();
    return true;
}

void CardIndex::load()
{
    m_loaded = false;
    // The change rows first: a card changed while the cards are read is read
    // again at the next search.
    m_since = std::max<qint64>(
        0,
        m_db.scalar(QStringLiteral("select coalesce(max(SEQ), 0) from %1").arg(QLatin1String(holderlists::CardChanges)))
                .toLongLong()
            - ChangeWindow);
    m_applied.clear();
    {
        QSqlQuery q = m_db.exec(
            QStringLiteral("select SEQ from %1 where SEQ > ?").arg(QLatin1String(holderlists::CardChanges)), {m_since});
        while (q.next())
            m_applied.insert(q.value(0).toLongLong());
    }
    m_stamp = stamp();

    m_ids.clear();
    m_numbers.clear();
    m_owners.clear();
    m_streets.clear();
    m_wideStreets.clear();
    m_flags.clear();
    m_plates.clear();
    m_blockStarts.clear();
    m_streetTexts = {QByteArray()}; // 0: no street
    m_streetIds.clear();
    m_boxes.clear();
    m_areas.clear();
    m_areaIds.clear();
    m_ranksKnown = false;
    m_order.clear();
    m_dead = 0;

    // In key order a part at a time, into arrays made once for about as many
    // cards as the server's statistics count.
    const qint64 expected = m_db.scalar(QStringLiteral("select TABLE_ROWS from information_schema.TABLES "
                                                       "where TABLE_SCHEMA = DATABASE() and TABLE_NAME = 'cards'"))
                                .toLongLong();
    const int room = int(std::min<qint64>(expected + expected / 16 + 64, 1 << 28));
    m_ids.reserve(room);
    m_numbers.reserve(room);
    m_owners.reserve(room);
    m_flags.reserve(room);
    m_plates.reserve(room * 10);
    QVariant lastKey = -1LL;
    for (;;) {
        QSqlQuery q =
            m_db.exec(CardFields + QStringLiteral("where ID > ? order by ID limit %1").arg(LoadChunk), {lastKey});
        int read = 0;
        while (q.next()) {
            ++read;
            append(q);
            lastKey = q.value(0);
        }
        if (read < LoadChunk)
            break;
    }
    // The list's order of the slots as read, beside them: nothing is held
    // twice.
    m_order.resize(m_ids.size());
    std::iota(m_order.begin(), m_order.end(), 0);
    std::sort(m_order.begin(), m_order.end(), [this](qint32 a, qint32 b) { return before(a, b); });
    // Made for the count the statistics gave: down to the count read.
    m_ids.squeeze();
    m_numbers.squeeze();
    m_owners.squeeze();
    m_streets.squeeze();
    m_wideStreets.squeeze();
    m_flags.squeeze();
    m_plates.squeeze();
    m_boxes.squeeze();
    m_blockStarts.squeeze();
    m_loaded = true;
}

void CardIndex::append(const QSqlQuery &row)
{
    const QVariant id = row.value(0), number = row.value(1), plate = row.value(2), street = row.value(3),
                   owner = row.value(4);
    const int slot = int(m_ids.size());
    const QVariant area = row.value(5);
    if (!area.isNull()) {
        const QByteArray stored = area.toString().toUtf8();
        auto it = m_areaIds.constFind(stored);
        if (it == m_areaIds.cend()) {
            it = m_areaIds.insert(stored, quint32(m_areas.size()));
            m_areas.append({row.value(6).toString().toUtf8()});
            m_ranksKnown = false;
        }
        const QVariant validTo = row.value(8);
        m_boxes.append({slot, *it, validTo.isNull() ? 0 : seconds(validTo.toDateTime())});
    }
    if (slot % BlockSize == 0)
        m_blockStarts << qint32(m_plates.size());
    quint8 flags = 0;
    m_ids << qint32(id.toLongLong());
    m_numbers << qint32(number.toLongLong());
    if (number.isNull())
        flags |= NoNumber;
    m_owners << qint32(owner.toLongLong());
    if (owner.isNull())
        flags |= NoOwner;
    if (!area.isNull() && row.value(7).toInt() == 1 && !row.value(8).isNull())
        flags |= BoxValid;
    quint32 streetId = 0;
    if (street.isNull()) {
        flags |= NoStreet;
    } else {
        const QByteArray text = street.toString().toUtf8();
        auto it = m_streetIds.constFind(text);
        if (it == m_streetIds.cend()) {
            it = m_streetIds.insert(text, quint32(m_streetTexts.size()));
            m_streetTexts << text;
        }
        streetId = *it;
    }
    if (m_wideStreets.isEmpty() && streetId > std::numeric_limits<quint16>::max()) {
        m_wideStreets.reserve(m_streets.capacity());
        for (const quint16 id : std::as_const(m_streets))
            m_wideStreets << id;
        m_streets = {};
    }
    if (m_wideStreets.isEmpty())
        m_streets << quint16(streetId);
    else
        m_wideStreets << streetId;
    if (plate.isNull())
        flags |= NoPlate;
    // A line feed within a plate stands as NUL: no phrase searched here holds
    // either, so neither can be found across it.
    m_plates += plate.toString().toUtf8().replace('\n', '\0');
    m_plates += '\n';
    m_flags << flags;
}

bool CardIndex::before(int a, int b) const
{
    // By number, a card without one first, then by key.
    const bool numberA = !(m_flags[a] & NoNumber), numberB = !(m_flags[b] & NoNumber);
    if (numberA != numberB)
        return !numberA;
    if (numberA && m_numbers[a] != m_numbers[b])
        return m_numbers[a] < m_numbers[b];
    return m_ids[a] < m_ids[b];
}

void CardIndex::patch(QVector<qint64> changed)
{
    std::sort(changed.begin(), changed.end());
    changed.erase(std::unique(changed.begin(), changed.end()), changed.end());
    for (int s = 0; s < m_ids.size(); ++s)
        if (!(m_flags[s] & Dead) && std::binary_search(changed.cbegin(), changed.cend(), qint64(m_ids[s]))) {
            m_flags[s] |= Dead;
            ++m_dead;
        }
    for (int from = 0; from < changed.size(); from += PatchChunk) {
        const QVector<qint64> part = changed.mid(from, PatchChunk);
        QVariantList values;
        for (const qint64 id : part)
            values << id;
        QStringList marks(part.size(), QStringLiteral("?"));
        QSqlQuery q =
            m_db.exec(CardFields + QStringLiteral("where ID in (%1)").arg(marks.join(QLatin1Char(','))), values);
        while (q.next())
            append(q);
    }
}

template <typename Keep> QVector<qint64> CardIndex::ordered(Keep keep) const
{
    // The slots read at the start in the list's order, the slots added since
    // merged in.
    QVector<int> added;
    for (int s = int(m_order.size()); s < m_ids.size(); ++s)
        if (!(m_flags[s] & Dead) && keep(s))
            added << s;
    std::sort(added.begin(), added.end(), [this](int a, int b) { return before(a, b); });
    // Counted first: a list of millions of keys is made once, at its size.
    qsizetype count = added.size();
    for (const int s : m_order)
        count += !(m_flags[s] & Dead) && keep(s);
    QVector<qint64> out;
    out.reserve(count);
    auto next = added.cbegin();
    for (const int s : m_order) {
        if ((m_flags[s] & Dead) || !keep(s))
            continue;
        for (; next != added.cend() && before(*next, s); ++next)
            out << m_ids[*next];
        out << m_ids[s];
    }
    for (; next != added.cend(); ++next)
        out << m_ids[*next];
    return out;
}

void CardIndex::platesHolding(const QByteArray &needle, std::vector<quint8> &hit) const
{
    // One pass over all plates: the phrase holds no line feed, so a hit lies
    // within the plate it starts in, and the search goes on at the next plate.
    const char *begin = m_plates.constData();
    const char *end = begin + m_plates.size();
    int slot = 0;
    const char *plate = begin; // the start of slot's plate
    const char *at = begin;
    while (at < end) {
        const char *found = findBytes(at, end, needle);
        if (found == end)
            break;
        const int block = int(std::upper_bound(m_blockStarts.cbegin(), m_blockStarts.cend(), qint32(found - begin))
                              - m_blockStarts.cbegin())
                          - 1;
        if (block * BlockSize > slot) {
            slot = block * BlockSize;
            plate = begin + m_blockStarts[block];
        }
        const char *plateEnd = static_cast<const char *>(std::memchr(plate, '\n', size_t(end - plate)));
        while (plateEnd < found) {
            plate = plateEnd + 1;
            ++slot;
            plateEnd = static_cast<const char *>(std::memchr(plate, '\n', size_t(end - plate)));
        }
        hit[size_t(slot)] = 1;
        plate = plateEnd + 1;
        ++slot;
        at = plate;
    }
}

std::vector<quint8> CardIndex::fieldHits(const QString &phrase, const QByteArray &needle, bool numbers,
                                         NameIndex &names)
{
    const int n = int(m_ids.size());
    std::vector<quint8> hit(size_t(n), 0);

    platesHolding(needle, hit);

    std::vector<quint8> streetHit(size_t(m_streetTexts.size()), 0);
    bool anyStreet = false;
    for (int i = 1; i < m_streetTexts.size(); ++i)
        if (m_streetTexts[i].contains(needle)) {
            streetHit[size_t(i)] = 1;
            anyStreet = true;
        }
    if (anyStreet)
        for (int s = 0; s < n; ++s)
            hit[size_t(s)] |= streetHit[street(s)];

    // A number is written as its digits, a minus sign first when below zero.
    if (numbers
        && std::all_of(needle.cbegin(), needle.cend(), [](char c) { return (c >= '0' && c <= '9') || c == '-'; })) {
        const std::string_view wanted(needle.constData(), size_t(needle.size()));
        inPieces(n, [&](int from, int to) {
            char digits[16];
            for (int s = from; s < to; ++s) {
                const auto written = std::to_chars(digits, digits + sizeof digits, m_numbers[s]);
                if (std::string_view(digits, size_t(written.ptr - digits)).find(wanted) != std::string_view::npos)
                    hit[size_t(s)] = 1;
            }
        });
    }

    const QVector<qint64> byName = names.find(phrase);
    if (!byName.isEmpty()) {
        KeySet holders;
        holders.assign(byName);
        inPieces(n, [&](int from, int to) {
            for (int s = from; s < to; ++s)
                if (holders.contains(m_owners[s]))
                    hit[size_t(s)] = 1;
        });
    }

    if (m_ownersGeneration != names.generation()) {
        m_namedOwners.assign(names.keys(), names.keysWithoutName());
        m_ownersGeneration = names.generation();
    }
    return hit;
}

bool CardIndex::hasText(int slot, quint8 without) const
{
    // The row text is there only with every field: a holder that exists and
    // has a name.
    return !(m_flags[slot] & without) && m_namedOwners.contains(m_owners[slot]);
}

QVector<qint64> CardIndex::find(const QString &phrase, NameIndex &names)
{
    refresh();
    if (phrase.isEmpty())
        return ordered([](int) { return true; });
    const std::vector<quint8> hit = fieldHits(phrase, phrase.toUpper().toUtf8(), true, names);
    return ordered([&](int s) { return hit[size_t(s)] && hasText(s, NoText); });
}

void CardIndex::rankBoxes()
{
    for (Area &a : m_areas)
        a.rank = -1;
    // Boxes equal but for their bytes (case, trailing blanks) share a place,
    // as they do in the server's order.
    QSqlQuery q = m_db.exec(QStringLiteral("select a, DENSE_RANK() OVER (ORDER BY a) from (select MIN(CAR_Area_ID) "
                                           "as a from cards where CAR_Area_ID <> '' group by BINARY CAR_Area_ID) d"));
    while (q.next()) {
        const auto it = m_areaIds.constFind(q.value(0).toString().toUtf8());
        if (it != m_areaIds.cend())
            m_areas[*it].rank = q.value(1).toInt();
    }
    m_ranksKnown = true;
}

QVector<qint64> CardIndex::findBoxes(const QString &phrase, bool onlyValid, NameIndex &names)
{
    refresh();
    if (!m_ranksKnown)
        rankBoxes();
    const quint32 now = onlyValid ? seconds(m_db.scalar(QStringLiteral("select NOW()")).toDateTime()) : 0;
    const QByteArray needle = phrase.toUpper().toUtf8();
    std::vector<quint8> hit, areaHit;
    if (!phrase.isEmpty()) {
        hit = fieldHits(phrase, needle, false, names);
        areaHit.resize(size_t(m_areas.size()));
        for (int i = 0; i < m_areas.size(); ++i)
            areaHit[size_t(i)] = m_areas[i].upper.contains(needle);
    }
    QVector<const Box *> listed;
    for (const Box &b : m_boxes) {
        if ((m_flags[b.slot] & Dead) || (onlyValid && !((m_flags[b.slot] & BoxValid) && b.validTo >= now)))
            continue;
        if (!phrase.isEmpty()
            && !((hit[size_t(b.slot)] || areaHit[b.area]) && hasText(b.slot, NoPlate | NoStreet | NoOwner)))
            continue;
        listed << &b;
    }
    std::sort(listed.begin(), listed.end(), [this](const Box *a, const Box *b) {
        const qint32 ra = m_areas[a->area].rank, rb = m_areas[b->area].rank;
        return ra != rb ? ra < rb : m_ids[a->slot] < m_ids[b->slot];
    });
    QVector<qint64> out;
    out.reserve(listed.size());
    for (const Box *b : listed)
        out << m_ids[b->slot];
    return out;
}

} // namespace holders
