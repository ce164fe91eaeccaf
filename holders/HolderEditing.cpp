#include "HolderEditing.h"

#include "core/KvoFx.h"
#include "data/Actions.h"
#include "data/AuditNotes.h"

#include <QRegularExpression>
#include <QSqlQuery>

#include <algorithm>

namespace holders {

HolderEditing::HolderEditing(Db &db, Ui &ui, const QString &cisloPC, Mode mode)
    : m_db(db)
    , m_ui(ui)
    , m_cisloPC(cisloPC)
    , m_table(db, cisloPC, ScratchTable::Kind::Own)
    , m_mode(mode)
    , m_row(m_table.open())
{}

QString HolderEditing::text(const QString &column) const
{
    return kvofx::textOf(m_row.value(column));
}

void HolderEditing::setText(const QString &column, const QString &value)
{
    if (m_row.indexOf(column) < 0)
        throw DbError(QStringLiteral("Editovaný řádek nemá pole %1.").arg(column));
    // An untouched empty field stays as it was stored (NULL stays NULL).
    if (value.isEmpty() && m_row.isNull(column))
        return;
    m_row.setValue(column, value);
}

void HolderEditing::fieldLeft(const QString &column, const QString &value)
{
    setText(column, value);
    if (m_mode != Edit)
        return;
    const QString line = audit::holderChange(m_db, m_row.value(QStringLiteral("ID_owner")), column, value);
    if (!line.isNull())
        audit::appendToRow(m_row, QStringLiteral("OWN_note_owner"), line);
}

QString HolderEditing::duplicateText(const QString &name, const QString &street, const QString &city)
{
    return QStringLiteral("POZOR. Toto číslo existuje:") + audit::CR + name + audit::CR + street + audit::CR + city;
}

QString HolderEditing::noteFromBox(const QString &stored, const QString &shown)
{
    // The stored lines with the break that follows each, as the box showed them.
    static const QRegularExpression breaks(QStringLiteral("\r\n|\r|\n"));
    QStringList before;
    QStringList storedBreaks;
    qsizetype from = 0;
    for (auto it = breaks.globalMatch(stored); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        before << stored.mid(from, m.capturedStart() - from);
        storedBreaks << m.captured();
        from = m.capturedEnd();
    }
    before << stored.mid(from);
    const QStringList after = shown.split(QLatin1Char('\n'));

    // Lines the clerk left as they were are matched with the stored ones (the
    // longest common run of lines); the break before a matched line is the
    // stored break before it, any other break was typed.
    const QString typedBreak = QStringLiteral("\r\n");
    const qsizetype n = before.size();
    const qsizetype m = after.size();
    QList<qsizetype> matchOf(m, -1); // stored line of each shown line
    qsizetype head = 0;
    while (head < n && head < m && before[head] == after[head]) {
        matchOf[head] = head;
        ++head;
    }
    qsizetype tail = 0;
    while (tail < n - head && tail < m - head && before[n - 1 - tail] == after[m - 1 - tail]) {
        matchOf[m - 1 - tail] = n - 1 - tail;
        ++tail;
    }
    const qsizetype rows = n - head - tail;
    const qsizetype cols = m - head - tail;
    // The lines between are few (what one visit to the box changed); a note
    // rewritten on a grand scale keeps its breaks only where it starts and ends.
    if (rows > 0 && cols > 0 && rows * cols <= 4'000'000) {
        QList<int> lcs((rows + 1) * (cols + 1), 0);
        auto at = [&](qsizetype i, qsizetype j) -> int & { return lcs[i * (cols + 1) + j]; };
        for (qsizetype i = rows - 1; i >= 0; --i)
            for (qsizetype j = cols - 1; j >= 0; --j)
                at(i, j) =
                    before[head + i] == after[head + j] ? at(i + 1, j + 1) + 1 : std::max(at(i + 1, j), at(i, j + 1));
        for (qsizetype i = 0, j = 0; i < rows && j < cols;) {
            if (before[head + i] == after[head + j]) {
                matchOf[head + j] = head + i;
                ++i;
                ++j;
            } else if (at(i + 1, j) >= at(i, j + 1)) {
                ++i;
            } else {
                ++j;
            }
        }
    }
    QList<bool> kept(n, false); // stored lines found unchanged
    for (qsizetype i : matchOf)
        if (i >= 0)
            kept[i] = true;
    QString note = after.first();
    for (qsizetype j = 1; j < m; ++j) {
        const qsizetype i = matchOf[j];
        const qsizetype previous = matchOf[j - 1];
        if (i > 0)
            note += storedBreaks[i - 1];
        // After an unchanged line comes one the clerk changed: the break between
        // them was there.
        else if (i < 0 && previous >= 0 && previous + 1 < n && !kept[previous + 1])
            note += storedBreaks[previous];
        else
            note += typedBreak;
        note += after[j];
    }
    return note;
}

bool HolderEditing::icoLeft(const QString &value)
{
    setText(QStringLiteral("OWN_identOrICO"), value);
    if (!value.trimmed().isEmpty()) {
        // The typed number is data: it is compared with the stored text as a bound value.
        QSqlQuery q = m_db.exec(QStringLiteral("select OWN_name, OWN_streetCP, OWN_city from owners "
                                               "where OWN_identOrICO=? and ID_owner<>? order by ID_owner LIMIT 1"),
                                {value, m_row.value(QStringLiteral("ID_owner")).toInt()});
        if (q.next()) {
            const QString text =
                duplicateText(kvofx::textOf(q.value(0)), kvofx::textOf(q.value(1)), kvofx::textOf(q.value(2)));
            if (!m_ui.warning(text, true))
                return false;
        }
    }
    fieldLeft(QStringLiteral("OWN_identOrICO"), value);
    return true;
}

int HolderEditing::save()
{
    // The editing row into the clerk's table and the holder written back, as one
    // action: run again from the row as typed when the server asks for it, and
    // settled by its key when the answer is lost.
    const QSqlRecord typed = m_row;
    int id = 0;
    actions::Action action(m_db, actions::Kind::HolderSave, m_cisloPC);
    try {
        action.run([&] {
            m_row = typed;
            m_table.post(m_row);
            id = m_table.writeBackHolder();
            action.numbers().holder = id;
        });
    } catch (...) {
        m_row = typed;
        throw;
    }
    if (!action.notice().isEmpty()) {
        id = action.numbers().holder.toInt();
        m_ui.information(action.notice());
    }
    return id;
}

} // namespace holders
