#pragma once
// The cards in memory for the card search ("Hledat kartu"): each card's key,
// number, plate and street (upper case as the server writes them) and its
// holder's key, in the list's order (by number, then key). The row text the
// search matches is the number, the plate, the street and the holder's name
// joined by three blanks; a phrase that can only lie within one of them is
// answered here, the names from the holders' NameIndex, without a statement
// over every card. Cards named in karty_zmeny after what was read are read
// again at the next search, the rest stays. About 29 bytes a card, and 12
// more for one with a box.

#include "NameIndex.h"

#include "data/Db.h"

#include <QByteArray>
#include <QHash>
#include <QSet>
#include <QSqlQuery>
#include <QString>
#include <QVariantList>
#include <QVector>

#include <vector>

namespace holders {

// A set of holder keys: a bitmap when the keys are dense enough, else sorted.
class KeySet
{
public:
    void assign(const QVector<qint64> &keys, const QVector<qint64> &except = {});
    bool contains(qint64 key) const;
    bool isEmpty() const { return m_count == 0; }

private:
    std::vector<bool> m_bits;
    QVector<qint64> m_sorted;
    bool m_dense = true;
    qint64 m_count = 0;
};

class CardIndex
{
public:
    explicit CardIndex(Db &db);

    // Whether find gives exactly the server's match over the row text: the
    // empty phrase, and a phrase that neither begins nor ends with a blank,
    // holds no three blanks in a row and no line feed or NUL, so that it can
    // only lie within one field.
    static bool answers(const QString &phrase);

    // The keys of the cards whose row text holds the phrase (upper case on
    // both sides, diacritics count), in the list's order; every card for an
    // empty phrase. A card without a number, plate, street or named holder
    // has no row text and is found only by the empty phrase. names: every
    // holder (zone 0).
    QVector<qint64> find(const QString &phrase, NameIndex &names);
    // The same for the cards with a box (CAR_Area_ID not empty), whose row
    // text begins with the box in place of the number, in the order of their
    // boxes (as the server sorts them), then key; onlyValid: only cards of
    // status 1 valid now (by the server's clock).
    QVector<qint64> findBoxes(const QString &phrase, bool onlyValid, NameIndex &names);

    // Brings the cards up to date: the first time all of them, later those
    // named in the change rows not yet seen; true when it read any.
    bool refresh();
    int size() const { return int(m_ids.size()) - m_dead; }
    // Whether the cards have been read (the first search reads them all).
    bool loaded() const { return m_loaded; }

private:
    // BoxValid: a card with a box, of status 1 and with an end of validity.
    enum Flag : quint8 { Dead = 1, NoNumber = 2, NoPlate = 4, NoStreet = 8, NoOwner = 16, BoxValid = 32 };
    static constexpr quint8 NoText = NoNumber | NoPlate | NoStreet | NoOwner;
    static constexpr int BlockSize = 64; // slots between two remembered plate offsets

    QVariantList stamp();
    void load();
    void patch(QVector<qint64> changed);
    // One row of the cards' statement (CardFields).
    void append(const QSqlQuery &row);
    // Which slots' plate, street or holder's name holds the needle (a
    // number's digits too when numbers); refreshes the holders with a name.
    std::vector<quint8> fieldHits(const QString &phrase, const QByteArray &needle, bool numbers, NameIndex &names);
    bool hasText(int slot, quint8 without) const;
    // The boxes' places in the server's order.
    void rankBoxes();
    bool before(int a, int b) const;
    // Live slots for which keep(slot) holds, in the list's order.
    template <typename Keep> QVector<qint64> ordered(Keep keep) const;
    void platesHolding(const QByteArray &needle, std::vector<quint8> &hit) const;

    Db &m_db;
    bool m_loaded = false;
    qint64 m_since = 0;     // the change rows after this one are compared
    QVariantList m_stamp;   // their count and the last one
    QSet<qint64> m_applied; // change rows after m_since already read

    // One slot per card read, in the order read; a card read again gets a
    // new slot and its old one is marked Dead. m_order: the slots read at the
    // start, in the list's order.
    QVector<qint32> m_ids;
    QVector<qint32> m_numbers;
    QVector<qint32> m_owners;
    // Index into m_streetTexts; the narrow array while there are fewer
    // different streets than it counts.
    QVector<quint16> m_streets;
    QVector<quint32> m_wideStreets;
    quint32 street(int slot) const { return m_wideStreets.isEmpty() ? m_streets[slot] : m_wideStreets[slot]; }
    QVector<quint8> m_flags;
    QByteArray m_plates; // each slot's plate followed by a line feed
    QVector<qint32> m_blockStarts;
    QVector<QByteArray> m_streetTexts;
    QHash<QByteArray, quint32> m_streetIds;
    QVector<qint32> m_order;
    int m_dead = 0;

    // The cards with a box, each with its box (into m_areas) and the end of
    // validity as seconds of its date and time.
    struct Box {
        qint32 slot;
        quint32 area;
        quint32 validTo;
    };
    struct Area {
        QByteArray upper;
        qint32 rank = -1; // in the server's order of boxes; -1 not known yet
    };
    QVector<Box> m_boxes;
    QVector<Area> m_areas;
    QHash<QByteArray, quint32> m_areaIds; // by the box as stored
    bool m_ranksKnown = false;

    int m_ownersGeneration = -1;
    KeySet m_namedOwners; // holders with a name
};

} // namespace holders
