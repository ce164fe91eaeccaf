#pragma once
// The names of one holder list (every holder, or a zone's) in memory, for the
// search by name: each name in upper case as the server writes it, in the
// list's order, with its holder's key. A phrase is looked for in all of them
// at once; the list is read again when the server's change rows say it has
// changed. About 35 bytes a holder.

#include "data/Db.h"

#include <QByteArray>
#include <QString>
#include <QVariantList>
#include <QVector>

namespace holders {

// The searches' lists in memory are read once in parts and held for the
// session: from the first of them on, the C library maps every block of a
// megabyte or more on its own, so that what the reading held in between goes
// back to the system when it is freed rather than staying with the program.
void mapLargeBlocksApart();

// How many change rows back the searches' lists look: a change written this
// many changes before the last one seen and committed later still counts.
inline constexpr qint64 ChangeWindow = 1000;
// The lists are read in parts of this many rows, so that the client never
// holds a whole answer of a million rows.
inline constexpr int LoadChunk = 50000;

class NameIndex
{
public:
    // zone: 0 for every holder, else the zone's holders (as the overview lists them).
    NameIndex(Db &db, int zone);

    // The keys of the holders whose name holds the phrase, in the list's order
    // (by name, then key). The phrase is put in upper case by the workstation's
    // rules and the name by the server's, as they were compared on the server;
    // diacritics count, blanks count like any other character. Every holder for
    // an empty phrase; a holder without a name only then.
    QVector<qint64> find(const QString &phrase);

    // Reads the list again when it has changed since it was read (or was never
    // read); true when it read it.
    bool refresh();
    int size() const { return int(m_keys.size()); }

    // As last read: every holder's key in the list's order, the keys of the
    // holders without a name (NULL), in ascending order, and a number that
    // grows with each reading.
    const QVector<qint64> &keys() const { return m_keys; }
    const QVector<qint64> &keysWithoutName() const { return m_unnamed; }
    int generation() const { return m_generation; }

private:
    QVariantList stamp();
    void load();

    Db &m_db;
    int m_zone;
    bool m_loaded = false;
    qint64 m_since = 0;   // the change rows after this one are compared
    QVariantList m_stamp; // their count and the last one when the list was read
    QByteArray m_text;    // the names, each followed by a line feed
    QVector<qint32> m_starts;
    QVector<qint64> m_keys;
    QVector<qint64> m_unnamed;
    int m_generation = 0;
};

} // namespace holders
