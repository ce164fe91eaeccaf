/*
 * Turns a text template and the rows of a query into painted pages. Template::parse splits the
 * settings lines above a "---" line from the rich-text body. Report keeps the source, named
 * datasets and variables, and prepare expands the fields, conditions, one repeating band, the page
 * header and footer, and the keep markers into HTML. prepare then lays that HTML out at 96 dots
 * per inch and fixes the page breaks. The PreparedReport it returns shares that layout and paints
 * any page scaled to a printer, an image or a PDF. Every template problem ends in a ReportError
 * with its Czech message.
 */
#include "Report.h"

#include "core/Money.h"

#include <QAbstractTextDocumentLayout>
#include <QDate>
#include <QDateTime>
#include <QFile>
#include <QLocale>
#include <QPainter>
#include <QPrinter>
#include <QPrinterInfo>
#include <QRegularExpression>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextOption>
#include <QTextTable>
#include <QUrl>

#include <cmath>
#include <vector>

namespace report {

namespace {

// Templates are laid out at 96 dots per inch (1 px = 1/96 inch) whatever the
// screen says, so a page looks the same in the preview, on paper and in a PDF.
constexpr qreal LayoutDpi = 96.0;
constexpr qreal MmPerInch = 25.4;

// 210 mm gives 210 × 96 / 25.4 ≈ 793.7 px.
qreal mmToPx(qreal mm)
{
    return mm * LayoutDpi / MmPerInch;
}

// These private-use characters take the place of markers while fields are expanded, so the field
// pattern never sees their square brackets. "[[Pozor]]" in a template prints as "[Pozor]".
const QChar OpenBracket(0xE000);  // stands for "[[" while fields are replaced
const QChar CloseBracket(0xE001); // stands for "]]"
const QChar KeepOpen(0xE002);     // stands for "[keep]"
const QChar KeepClose(0xE003);    // stands for "[/keep]"
const QChar PageNumber(0xE004);   // stands for "[Strana]" in a page header or footer
const QChar PageCount(0xE005);    // stands for "[Stran]"

// A block kept on one page lies between two empty paragraphs, told apart by
// their block state; each is one point high.
constexpr int KeepStartState = 0x4B50;
// keepTogether reads both states back with userState(); the HTML from prepare carries them in
// -qt-user-state.
constexpr int KeepEndState = 0x4B51;
// Between the page header and the body, and between the body and the footer.
constexpr qreal PageGapPx = 8;

// "\r\n" is replaced first, so a Windows line end gives one <br> rather than two.
QString htmlText(const QString &text)
{
    QString t = text.toHtmlEscaped();
    t.replace(QLatin1String("\r\n"), QLatin1String("<br>"));
    t.replace(QLatin1Char('\r'), QLatin1String("<br>"));
    t.replace(QLatin1Char('\n'), QLatin1String("<br>"));
    return t;
}

// Null or blank gives an empty text; a value Money cannot parse is printed as it stands.
QString moneyText(const QVariant &v)
{
    if (v.isNull() || v.toString().trimmed().isEmpty())
        return {};
    const std::optional<Money> m = Money::parse(v.toString());
    if (!m)
        return v.toString();
    // Two decimals, halves away from zero, decimal comma, a blank between thousands.
    std::int64_t units = m->units();
    const bool negative = units < 0;
    if (negative)
        units = -units;
    // Adding half a cent's worth of units before dividing rounds the absolute value half up, so
    // halves go away from zero on both signs. An amount worth -1234567.891 gives 123456789 cents
    // and prints "-1 234 567,89".
    const std::int64_t cents = (units + Money::Scale / 200) / (Money::Scale / 100);
    QString whole = QString::number(cents / 100);
    // Blanks go in from the right every three digits: "1234567" becomes "1234 567", then "1 234
    // 567".
    for (int i = int(whole.size()) - 3; i > 0; i -= 3)
        whole.insert(i, QLatin1Char(' '));
    return (negative ? QStringLiteral("-") : QString()) + whole + QLatin1Char(',')
           + QStringLiteral("%1").arg(cents % 100, 2, 10, QLatin1Char('0'));
}

QDateTime dateTimeOf(const QVariant &v)
{
    if (v.metaType().id() == QMetaType::QDateTime)
        return v.toDateTime();
    if (v.metaType().id() == QMetaType::QDate)
        return QDateTime(v.toDate(), QTime(0, 0));
    // ISO text first ("2024-05-01T08:30:00"), then the form with a blank; when neither fits, an
    // invalid value is returned.
    QDateTime dt = QDateTime::fromString(v.toString(), Qt::ISODate);
    if (!dt.isValid())
        dt = QDateTime::fromString(v.toString(), QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    return dt;
}

QString plainText(const QVariant &v)
{
    if (v.isNull())
        return {};
    // Dates print day first, as in "01.05.2024 08:30:00".
    if (v.metaType().id() == QMetaType::QDateTime)
        return v.toDateTime().toString(QStringLiteral("dd.MM.yyyy HH:mm:ss"));
    if (v.metaType().id() == QMetaType::QDate)
        return v.toDate().toString(QStringLiteral("dd.MM.yyyy"));
    return v.toString();
}

// Known formats are: empty, "money", "map(k=v;...)", "upper", and "date", "time" or "datetime"
// with an optional pattern in the parentheses. With map(0=ne;1=ano), a value of 1 prints "ano" and
// a value of 2 prints "2"; a map without a list prints the key.
QString formatted(const QVariant &v, const QString &format)
{
    const QString f = format.trimmed();
    if (f.isEmpty())
        return plainText(v);
    if (f == QLatin1String("money"))
        return moneyText(v);
    static const QRegularExpression call(QStringLiteral(R"(^(\w+)\s*\((.*)\)$)"),
                                         QRegularExpression::DotMatchesEverythingOption);
    const QRegularExpressionMatch m = call.match(f);
    const QString name = m.hasMatch() ? m.captured(1) : f;
    const QString arg = m.hasMatch() ? m.captured(2) : QString();
    if (name == QLatin1String("map")) {
        const QString key = plainText(v);
        for (const QString &pair : arg.split(QLatin1Char(';'))) {
            const int eq = pair.indexOf(QLatin1Char('='));
            if (eq >= 0 && pair.left(eq).trimmed() == key)
                return pair.mid(eq + 1).trimmed();
        }
        return key;
    }
    if (name == QLatin1String("upper"))
        return plainText(v).toUpper();
    if (name == QLatin1String("date") || name == QLatin1String("time") || name == QLatin1String("datetime")) {
        // A date format on an empty field prints nothing, and text that is no date prints as it
        // is.
        if (v.isNull() || plainText(v).isEmpty())
            return {};
        const QDateTime dt = dateTimeOf(v);
        if (!dt.isValid())
            return plainText(v);
        QString pattern = arg;
        if (pattern.isEmpty())
            pattern = name == QLatin1String("date")   ? QStringLiteral("dd.MM.yyyy")
                      : name == QLatin1String("time") ? QStringLiteral("HH:mm:ss")
                                                      : QStringLiteral("dd.MM.yyyy HH:mm");
        return dt.toString(pattern);
    }
    // An unknown format stops the whole print instead of printing the raw value.
    throw ReportError(QStringLiteral("Neznámý formát \"%1\" v šabloně.").arg(f));
}

// The paint device the layout measures fonts on: 96 dots per inch.
QImage layoutDevice()
{
    // 96 / 25.4 × 1000 ≈ 3780 dots per meter on both axes, so fonts are measured the same on every
    // screen.
    QImage img(1, 1, QImage::Format_RGB32);
    img.setDotsPerMeterX(qRound(LayoutDpi / MmPerInch * 1000));
    img.setDotsPerMeterY(qRound(LayoutDpi / MmPerInch * 1000));
    return img;
}

// Also reads font sizes in points; a negative or unreadable number stops the print and names the
// template line.
qreal readMm(const QString &text, const QString &line)
{
    bool ok = false;
    const qreal v = text.trimmed().toDouble(&ok);
    if (!ok || v < 0)
        throw ReportError(QStringLiteral("Řádek šablony \"%1\" nelze přečíst.").arg(line));
    return v;
}

// Takes "[name] ... [/name]" out of the text and gives what stood between.
QString takeSection(QString &text, const QString &name)
{
    // Non-greedy, and only the first section of that name is taken; when there is none, the text
    // stays as it was and the result is empty.
    const QRegularExpression re(QStringLiteral(R"(\[%1\](.*?)\[/%1\])").arg(name),
                                QRegularExpression::DotMatchesEverythingOption);
    const QRegularExpressionMatch m = re.match(text);
    if (!m.hasMatch())
        return {};
    const QString inner = m.captured(1);
    text.remove(m.capturedStart(), m.capturedLength());
    return inner;
}

// A document laid out on the layout device, its pictures read from their files
// now, so a file may go afterwards.
std::unique_ptr<QTextDocument> newDocument(const QString &html, const QFont &font, QPaintDevice *device, qreal width)
{
    auto doc = std::make_unique<QTextDocument>();
    doc->documentLayout()->setPaintDevice(device);
    // With no document margin, the text width given below is exactly the printable width.
    doc->setDocumentMargin(0);
    doc->setDefaultFont(font);
    // A long code without blanks (a signature code on a receipt) wraps inside the page.
    QTextOption wrap = doc->defaultTextOption();
    wrap.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    doc->setDefaultTextOption(wrap);

    // Each src becomes a resource name numbered within this document, and the picture is stored
    // under it now. Entities are decoded because the file name stands in an HTML attribute; a
    // relative path is read against the current directory.
    static const QRegularExpression img(QStringLiteral(R"((<img\b[^>]*\bsrc\s*=\s*")([^"]*)("))"),
                                        QRegularExpression::CaseInsensitiveOption);
    QString withImages;
    int pos = 0, n = 0;
    for (auto it = img.globalMatch(html); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        const QString name = QStringLiteral("vexreport-image-%1").arg(n++);
        QString file = m.captured(2);
        file.replace(QLatin1String("&amp;"), QLatin1String("&"));
        file.replace(QLatin1String("&quot;"), QLatin1String("\""));
        file.replace(QLatin1String("&lt;"), QLatin1String("<"));
        file.replace(QLatin1String("&gt;"), QLatin1String(">"));
        QImage picture(file);
        if (picture.isNull()) {
            // A picture that is not there leaves its place empty.
            picture = QImage(1, 1, QImage::Format_ARGB32);
            picture.fill(Qt::transparent);
        }
        doc->addResource(QTextDocument::ImageResource, QUrl(name), picture);
        withImages += html.mid(pos, m.capturedStart() - pos) + m.captured(1) + name + m.captured(3);
        pos = m.capturedEnd();
    }
    withImages += html.mid(pos);
    doc->setHtml(withImages);
    doc->setTextWidth(width);
    return doc;
}

// Moves the blocks from first on to the next page when [top, bottom) would be
// split by a page's end, unless it is longer than a page.
bool splitByPage(qreal top, qreal bottom, qreal pageHeight)
{
    // With a page height of 1000, the span 950–1050 crosses a page end and returns true, while a
    // span of 1100 returns false because it is longer than a page. The 0.5 lets a block ending
    // exactly at 1000 stay on page 0.
    return bottom - top <= pageHeight
           && std::floor((top + 0.5) / pageHeight) != std::floor((bottom - 0.5) / pageHeight);
}

void breakBefore(const QTextBlock &block)
{
    QTextBlockFormat f = block.blockFormat();
    f.setPageBreakPolicy(QTextFormat::PageBreak_AlwaysBefore);
    QTextCursor(block).setBlockFormat(f);
}

// What the pages must not split: a block between [keep] and [/keep], and a row
// of a table with heading rows (a list) starts a new page instead. They are
// looked at in the document's order, so one moved takes the later ones along
// before they are measured.
bool keepTogether(QTextDocument &doc, qreal pageHeight)
{
    // Returns whether anything moved, so prepare knows to lay the document out again and look once
    // more.
    bool moved = false;
    QAbstractTextDocumentLayout *layout = doc.documentLayout();
    for (QTextBlock block = doc.begin(); block.isValid(); block = block.next()) {
        if (block.userState() == KeepStartState) {
            QTextBlock end = block.next();
            while (end.isValid() && end.userState() != KeepEndState)
                end = end.next();
            // A [keep] without its [/keep] ends the pass here.
            if (!end.isValid())
                break;
            if (splitByPage(layout->blockBoundingRect(block).top(), layout->blockBoundingRect(end).bottom(),
                            pageHeight)) {
                // Down to the next page's top by a margin of its own: a page break
                // set before a block right after a table can skip a page.
                const qreal top = layout->blockBoundingRect(block).top();
                QTextBlockFormat f = block.blockFormat();
                // A block at top 950 on 1000 px pages gets 50 px more margin: (floor(950.5/1000) +
                // 1) × 1000 − 950.
                f.setTopMargin(f.topMargin() + (std::floor((top + 0.5) / pageHeight) + 1) * pageHeight - top);
                QTextCursor(block).setBlockFormat(f);
                moved = true;
            }
            continue;
        }
        QTextTable *table = QTextCursor(block).currentTable();
        // Only tables with heading rows are lists; heading rows themselves are never moved.
        if (!table || table->format().headerRowCount() <= 0)
            continue;
        const QTextTableCell cell = table->cellAt(block.position());
        // Only the first block of a row's first cell goes on, so each row is measured once.
        if (cell.column() != 0 || cell.row() < table->format().headerRowCount()
            || block.position() != cell.firstPosition())
            continue;
        // The row's cells: each from its first block to its last.
        qreal top = layout->blockBoundingRect(block).top(), bottom = top;
        QList<QTextBlock> firsts;
        // Stepping by the column span counts a merged cell once, and a cell reaching down from an
        // earlier row is skipped below.
        for (int c = 0; c < table->columns(); c += std::max(1, table->cellAt(cell.row(), c).columnSpan())) {
            const QTextTableCell each = table->cellAt(cell.row(), c);
            if (!each.isValid() || each.row() != cell.row())
                continue;
            const QTextBlock first = each.firstCursorPosition().block();
            firsts << first;
            top = std::min(top, layout->blockBoundingRect(first).top());
            bottom = std::max(bottom, layout->blockBoundingRect(each.lastCursorPosition().block()).bottom());
        }
        // The break goes before the first block of every cell in the row, so the whole row moves
        // together.
        if (splitByPage(top, bottom, pageHeight)) {
            for (const QTextBlock &first : firsts)
                breakBefore(first);
            moved = true;
        }
    }
    return moved;
}

} // namespace

// ----------------------------------------------------------------------------

Dataset Dataset::fromQuery(QSqlQuery &query)
{
    // Reads every row the query still has, after taking the column names from its record.
    Dataset d;
    const QSqlRecord rec = query.record();
    for (int i = 0; i < rec.count(); ++i)
        d.columns << rec.fieldName(i);
    while (query.next()) {
        QVariantList row;
        row.reserve(rec.count());
        for (int i = 0; i < rec.count(); ++i)
            row << query.value(i);
        d.rows << row;
    }
    return d;
}

int Dataset::column(const QString &name) const
{
    for (int i = 0; i < columns.size(); ++i) {
        // Names match regardless of case, and the first of two equal names wins.
        if (columns[i].compare(name, Qt::CaseInsensitive) == 0)
            return i;
    }
    return -1;
}

QVariant Dataset::value(int row, const QString &name) const
{
    const int c = column(name);
    // A row or column out of range gives a null value, which prints as an empty text.
    if (row < 0 || row >= rows.size() || c < 0 || c >= rows[row].size())
        return {};
    return rows[row][c];
}

// ----------------------------------------------------------------------------

Template Template::parse(const QString &source)
{
    // Without a "---" line, the whole text is the body and the defaults stay: DejaVu Sans 10 pt,
    // plus whatever page and margins Template starts with.
    Template t;
    t.font = QFont(QStringLiteral("DejaVu Sans"));
    t.font.setPointSizeF(10);
    // No ligatures: the printed text reads back and copies letter for letter ("fi", not one glyph).
    t.font.setStyleStrategy(QFont::PreferNoShaping);
    QString text = source;
    text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    static const QRegularExpression separator(QStringLiteral("^---[ \\t]*$"), QRegularExpression::MultilineOption);
    const QRegularExpressionMatch sep = separator.match(text);
    if (!sep.hasMatch()) {
        t.body = text;
        return t;
    }
    // The +1 skips the line end after "---".
    t.body = text.mid(sep.capturedEnd() + 1);
    const QStringList lines = text.left(sep.capturedStart()).split(QLatin1Char('\n'));
    for (const QString &raw : lines) {
        const QString line = raw.trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char('#')))
            continue;
        const int colon = line.indexOf(QLatin1Char(':'));
        if (colon < 0)
            throw ReportError(QStringLiteral("Řádek šablony \"%1\" nelze přečíst.").arg(line));
        const QString key = line.left(colon).trimmed().toLower();
        const QString value = line.mid(colon + 1).trimmed();
        if (key == QLatin1String("page")) {
            if (value.compare(QLatin1String("A4"), Qt::CaseInsensitive) == 0) {
                t.pageMm = QSizeF(210, 297);
            } else if (value.compare(QLatin1String("A5"), Qt::CaseInsensitive) == 0) {
                t.pageMm = QSizeF(148, 210);
            } else {
                // Only a lowercase "x" splits the size: "80 x 200" and "80 x auto" are read,
                // "80X200" is not.
                const QStringList wh = value.split(QLatin1Char('x'));
                if (wh.size() != 2)
                    throw ReportError(QStringLiteral("Řádek šablony \"%1\" nelze přečíst.").arg(line));
                const qreal w = readMm(wh[0], line);
                t.autoHeight = wh[1].trimmed().compare(QLatin1String("auto"), Qt::CaseInsensitive) == 0;
                const qreal h = t.autoHeight ? 0 : readMm(wh[1], line);
                // A width under 10 mm, or a fixed height under 10 mm, is refused.
                if (w < 10 || (!t.autoHeight && h < 10))
                    throw ReportError(QStringLiteral("Stránka šablony \"%1\" je příliš malá.").arg(value));
                t.pageMm = QSizeF(w, h);
            }
        } else if (key == QLatin1String("margins")) {
            // One number sets all four margins; four are taken in QMarginsF order: left, top,
            // right, bottom.
            const QStringList parts = value.split(QLatin1Char(' '), Qt::SkipEmptyParts);
            if (parts.size() == 1) {
                const qreal m = readMm(parts[0], line);
                t.marginsMm = QMarginsF(m, m, m, m);
            } else if (parts.size() == 4) {
                t.marginsMm = QMarginsF(readMm(parts[0], line), readMm(parts[1], line), readMm(parts[2], line),
                                        readMm(parts[3], line));
            } else {
                throw ReportError(QStringLiteral("Řádek šablony \"%1\" nelze přečíst.").arg(line));
            }
        } else if (key == QLatin1String("font")) {
            // "font: 9 Arial, DejaVu Sans" gives 9 pt with both families in that order, and a size
            // of 0 falls back to 10.
            const int blank = value.indexOf(QLatin1Char(' '));
            const qreal size = readMm(blank < 0 ? value : value.left(blank), line);
            if (blank > 0) {
                QStringList families;
                for (const QString &f : value.mid(blank + 1).split(QLatin1Char(',')))
                    families << f.trimmed();
                t.font.setFamilies(families);
            }
            t.font.setPointSizeF(size > 0 ? size : 10);
        } else if (key == QLatin1String("title")) {
            t.title = value;
        } else {
            throw ReportError(QStringLiteral("Neznámý klíč \"%1\" v šabloně.").arg(key));
        }
    }
    return t;
}

// ----------------------------------------------------------------------------

void Report::loadFromFile(const QString &path)
{
    // A file that is not there throws nothing; it leaves the report unloaded, and prepare then
    // gives an empty result. Variables are cleared here, so they must be set after loading;
    // datasets are kept.
    m_loaded = false;
    m_path = path;
    m_source.clear();
    m_variables.clear();
    QFile f(path);
    if (!f.exists())
        return;
    if (!f.open(QIODevice::ReadOnly))
        throw ReportError(QStringLiteral("Šablonu %1 nelze přečíst: %2").arg(path, f.errorString()));
    loadFromText(QString::fromUtf8(f.readAll()), path);
}

void Report::loadFromText(const QString &source, const QString &path)
{
    m_path = path;
    m_source = source;
    m_variables.clear();
    m_loaded = true;
}

void Report::setVariable(const QString &name, const QString &expression)
{
    m_variables.insert(name, expression);
}

// "O'Neil" becomes 'O''Neil', which evaluate reads back as the same text.
QString Report::literal(const QString &text)
{
    QString t = text;
    t.replace(QLatin1Char('\''), QLatin1String("''"));
    return QLatin1Char('\'') + t + QLatin1Char('\'');
}

void Report::setDataset(const QString &name, const Dataset &rows)
{
    // The name is stored in lower case, and evaluate lowers the name it reads, so dataset names
    // match regardless of case.
    m_datasets.insert(name.toLower(), rows);
}

// Four forms are tried in order: a quoted text, a dataset."column" field, a number given back as
// its text, and a variable name whose expression is evaluated in turn. An apostrophe inside a text
// that is not doubled is refused.
QVariant Report::evaluate(const QString &expression, int row) const
{
    const QString e = expression.trimmed();
    // A string literal: apostrophes around it, inner ones doubled.
    if (e.size() >= 2 && e.startsWith(QLatin1Char('\'')) && e.endsWith(QLatin1Char('\''))) {
        const QString inner = e.mid(1, e.size() - 2);
        QString out;
        for (int i = 0; i < inner.size(); ++i) {
            if (inner[i] == QLatin1Char('\'')) {
                if (i + 1 < inner.size() && inner[i + 1] == QLatin1Char('\''))
                    ++i;
                else
                    throw ReportError(QStringLiteral("Výraz %1 není platný text.").arg(e));
            }
            out += inner[i];
        }
        return out;
    }
    static const QRegularExpression field(QStringLiteral(R"re(^(\w+)\."([^"]+)"$)re"));
    const QRegularExpressionMatch m = field.match(e);
    if (m.hasMatch()) {
        const auto ds = m_datasets.constFind(m.captured(1).toLower());
        if (ds == m_datasets.cend())
            throw ReportError(QStringLiteral("Šablona čte neznámou datovou sadu %1.").arg(m.captured(1)));
        if (ds->column(m.captured(2)) < 0)
            throw ReportError(QStringLiteral("Šablona čte neznámé pole %1.").arg(e));
        return ds->value(row, m.captured(2));
    }
    static const QRegularExpression number(QStringLiteral(R"(^-?\d+(\.\d+)?$)"));
    if (number.match(e).hasMatch())
        return e;
    static const QRegularExpression name(QStringLiteral(R"(^\w+$)"));
    if (name.match(e).hasMatch()) {
        const auto v = m_variables.constFind(e);
        if (v == m_variables.cend())
            throw ReportError(QStringLiteral("Šablona čte neznámou proměnnou %1.").arg(e));
        if (v->trimmed() == e)
            throw ReportError(QStringLiteral("Proměnná %1 odkazuje sama na sebe.").arg(e));
        return evaluate(*v, row);
    }
    throw ReportError(QStringLiteral("Výraz %1 v šabloně není platný.").arg(e));
}

// In frxDBDataset1."A|B"|upper the first bar is inside the quotes, so the format is "upper".
QString Report::fieldText(const QString &field, int row) const
{
    // The format follows the last "|" that lies outside the quoted column name.
    int bar = -1;
    bool quoted = false;
    for (int i = 0; i < field.size(); ++i) {
        if (field[i] == QLatin1Char('"'))
            quoted = !quoted;
        else if (field[i] == QLatin1Char('|') && !quoted)
            bar = i;
    }
    const QString expr = bar < 0 ? field : field.left(bar);
    const QString format = bar < 0 ? QString() : field.mid(bar + 1);
    return formatted(evaluate(expr, row), format);
}

// Conditions are resolved before fields, so a kept part has its fields filled in by the second
// pass. A condition or a field cannot contain square brackets.
QString Report::expand(const QString &text, int row) const
{
    // [if field] ... [endif]: kept when the field's text is not empty.
    static const QRegularExpression cond(QStringLiteral(R"(\[if\s+([^\[\]]+)\](.*?)\[endif\])"),
                                         QRegularExpression::DotMatchesEverythingOption);
    QString out;
    int pos = 0;
    for (auto it = cond.globalMatch(text); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        out += text.mid(pos, m.capturedStart() - pos);
        if (!fieldText(m.captured(1), row).trimmed().isEmpty())
            out += m.captured(2);
        pos = m.capturedEnd();
    }
    out += text.mid(pos);

    static const QRegularExpression fieldRe(QStringLiteral(R"(\[([^\[\]]+)\])"));
    QString result;
    pos = 0;
    for (auto it = fieldRe.globalMatch(out); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        result += out.mid(pos, m.capturedStart() - pos);
        // Only the field values are escaped; the template's own text goes through as HTML.
        result += htmlText(fieldText(m.captured(1), row));
        pos = m.capturedEnd();
    }
    result += out.mid(pos);
    return result;
}

// Holds the layout device together with the documents laid out on it, and is shared by every copy
// of the PreparedReport.
struct PreparedReport::Layout {
    QImage device = layoutDevice();
    std::unique_ptr<QTextDocument> doc;
    // The page header and footer of each page, with its number filled in.
    std::vector<std::unique_ptr<QTextDocument>> headers;
    std::vector<std::unique_ptr<QTextDocument>> footers;
};

// An unloaded report gives a result with only its template path and no pages.
PreparedReport Report::prepare() const
{
    PreparedReport out;
    out.m_templatePath = m_path;
    if (!m_loaded)
        return out;
    const Template t = Template::parse(m_source);
    out.m_title = t.title;

    QString body = t.body;
    // Replaced before the header and footer are taken out, so "[[" works in them too.
    body.replace(QLatin1String("[["), OpenBracket);
    body.replace(QLatin1String("]]"), CloseBracket);
    const auto restoreBrackets = [](QString &html) {
        html.replace(OpenBracket, QLatin1Char('['));
        html.replace(CloseBracket, QLatin1Char(']'));
    };

    // The page header and footer: filled like the rest, the page numbers later.
    const auto pagePart = [&](const QString &name) {
        // The page header and footer read row 0 of the data.
        QString part = takeSection(body, name);
        part.replace(QLatin1String("[Strana]"), PageNumber);
        part.replace(QLatin1String("[Stran]"), PageCount);
        QString html = expand(part, 0);
        restoreBrackets(html);
        return html;
    };
    const QString headerHtml = pagePart(QStringLiteral("pageheader"));
    const QString footerHtml = pagePart(QStringLiteral("pagefooter"));
    // Private characters stand for the keep markers, so the field pass does not read "[keep]" as a
    // field.
    body.replace(QLatin1String("[keep]"), KeepOpen);
    body.replace(QLatin1String("[/keep]"), KeepClose);

    // The band and what lies around it.
    static const QRegularExpression bandRe(QStringLiteral(R"(\[band(\s+newpage)?\](.*?)\[/band\])"),
                                           QRegularExpression::DotMatchesEverythingOption);
    // Only the first band repeats; the text before and after it reads row 0.
    const QRegularExpressionMatch band = bandRe.match(body);
    QString html;
    if (!band.hasMatch()) {
        html = expand(body, 0);
    } else {
        const Dataset *rows = m_datasets.isEmpty() ? nullptr : &m_datasets.first();
        const bool newPage = !band.captured(1).isEmpty();
        html = expand(body.left(band.capturedStart()), 0);
        // Without any dataset the band adds nothing, and an empty dataset does the same.
        for (int r = 0; rows && r < rows->rowCount(); ++r) {
            const QString part = expand(band.captured(2), r);
            // With "newpage", every row after the first starts on a new page.
            if (newPage && r > 0)
                html += QStringLiteral("<div style=\"page-break-before: always\">") + part + QStringLiteral("</div>");
            else
                html += part;
        }
        html += expand(body.mid(band.capturedEnd()), 0);
    }
    restoreBrackets(html);
    // Each marker becomes an empty paragraph one point high that carries its user state.
    html.replace(
        KeepOpen,
        QStringLiteral("<p style=\"-qt-user-state: %1; margin: 0; font-size: 1pt\">&nbsp;</p>").arg(KeepStartState));
    html.replace(
        KeepClose,
        QStringLiteral("<p style=\"-qt-user-state: %1; margin: 0; font-size: 1pt\">&nbsp;</p>").arg(KeepEndState));

    out.m_marginsMm = t.marginsMm;
    // An A4 page with 10 mm side margins gives 190 mm, about 718.1 px.
    out.m_widthPx = mmToPx(t.pageMm.width() - t.marginsMm.left() - t.marginsMm.right());
    if (out.m_widthPx < 10)
        throw ReportError(QStringLiteral("Okraje šablony jsou širší než stránka."));

    auto layout = std::make_shared<PreparedReport::Layout>();
    layout->doc = newDocument(html, t.font, &layout->device, out.m_widthPx);
    QTextDocument &doc = *layout->doc;

    // The header and footer measured with numbers as wide as they get.
    const auto partHeight = [&](const QString &part) -> qreal {
        if (part.trimmed().isEmpty())
            return 0;
        QString sample = part;
        sample.replace(PageNumber, QStringLiteral("888"));
        sample.replace(PageCount, QStringLiteral("888"));
        return newDocument(sample, t.font, &layout->device, out.m_widthPx)->size().height() + PageGapPx;
    };
    out.m_headerPx = partHeight(headerHtml);
    out.m_footerPx = partHeight(footerHtml);

    if (t.autoHeight) {
        // One page as tall as the content. With 500 px of body, no header or footer and 5 mm
        // margins, it is 500 × 25.4 / 96 ≈ 132.3 mm plus 10 mm.
        out.m_pageHeightPx = std::max<qreal>(doc.size().height(), 1);
        out.m_pageMm =
            QSizeF(t.pageMm.width(), (out.m_headerPx + out.m_pageHeightPx + out.m_footerPx) * MmPerInch / LayoutDpi
                                         + t.marginsMm.top() + t.marginsMm.bottom());
        out.m_pages = 1;
    } else {
        const qreal content = mmToPx(t.pageMm.height() - t.marginsMm.top() - t.marginsMm.bottom());
        if (content < 10)
            throw ReportError(QStringLiteral("Okraje šablony jsou vyšší než stránka."));
        out.m_pageHeightPx = content - out.m_headerPx - out.m_footerPx;
        if (out.m_pageHeightPx < 10)
            throw ReportError(QStringLiteral("Záhlaví a zápatí stránky šablony jsou vyšší než stránka."));
        doc.setPageSize(QSizeF(out.m_widthPx, out.m_pageHeightPx));
        // The page breaks are set in the layout as it changes, and then checked
        // on a copy laid out afresh: a layout changed in place is not always
        // exact after a break (and paints from the positions before it).
        for (int round = 0; round < 8; ++round) {
            if (!keepTogether(*layout->doc, out.m_pageHeightPx))
                break;
            std::unique_ptr<QTextDocument> fresh(layout->doc->clone());
            // The clone gets the layout device and page size set again before it is measured.
            fresh->documentLayout()->setPaintDevice(&layout->device);
            fresh->setPageSize(QSizeF(out.m_widthPx, out.m_pageHeightPx));
            layout->doc = std::move(fresh);
        }
        out.m_pageMm = t.pageMm;
        out.m_pages = layout->doc->pageCount();
    }
    // Header and footer documents are built only for parts with a height; paintPage checks the
    // vector sizes.
    for (int i = 0; i < out.m_pages; ++i) {
        const auto numbered = [&](QString part) {
            part.replace(PageNumber, QString::number(i + 1));
            part.replace(PageCount, QString::number(out.m_pages));
            return part;
        };
        if (out.m_headerPx > 0)
            layout->headers.push_back(newDocument(numbered(headerHtml), t.font, &layout->device, out.m_widthPx));
        if (out.m_footerPx > 0)
            layout->footers.push_back(newDocument(numbered(footerHtml), t.font, &layout->device, out.m_widthPx));
    }
    out.m_layout = layout;
    return out;
}

// ----------------------------------------------------------------------------

void PreparedReport::setupPrinter(QPrinter &printer) const
{
    // Full page with zero margins, because paintPage adds the template's margins itself.
    printer.setFullPage(true);
    printer.setDocName(m_title.isEmpty() ? QStringLiteral("Vexlot") : m_title);
    printer.setCreator(QStringLiteral("Vexlot"));
    const bool landscape = m_pageMm.width() > m_pageMm.height();
    // A 297 × 210 mm page is given as 210 × 297 in landscape orientation.
    const QSizeF portrait = landscape ? m_pageMm.transposed() : m_pageMm;
    printer.setPageOrientation(landscape ? QPageLayout::Landscape : QPageLayout::Portrait);
    printer.setPageSize(QPageSize(portrait, QPageSize::Millimeter, QString(), QPageSize::ExactMatch));
    printer.setPageMargins(QMarginsF(0, 0, 0, 0), QPageLayout::Millimeter);
}

void PreparedReport::paintPage(QPainter &painter, int page, qreal dpi) const
{
    if (!m_layout || page < 0 || page >= m_pages)
        return;
    painter.save();
    const qreal dotsPerMm = dpi / MmPerInch;
    // Margins are in device dots; the scale then maps layout pixels to them, 6.25 at 600 dpi.
    painter.translate(m_marginsMm.left() * dotsPerMm, m_marginsMm.top() * dotsPerMm);
    painter.scale(dpi / LayoutDpi, dpi / LayoutDpi);
    // One document, or the part of it from top on, drawn at y within the page.
    const auto draw = [&](QTextDocument &doc, qreal y, qreal top, qreal height) {
        painter.save();
        painter.translate(0, y - top);
        const QRectF clip(0, top, m_widthPx, height);
        painter.setClipRect(clip);
        QAbstractTextDocumentLayout::PaintContext ctx;
        ctx.clip = clip;
        // Text is painted black whatever the palette of the desktop says.
        ctx.palette.setColor(QPalette::Text, Qt::black);
        doc.documentLayout()->draw(&painter, ctx);
        painter.restore();
    };
    if (page < int(m_layout->headers.size()))
        draw(*m_layout->headers[page], 0, 0, m_headerPx);
    // Page n shows the body from n × page height onward, below the header.
    draw(*m_layout->doc, m_headerPx, page * m_pageHeightPx, m_pageHeightPx);
    if (page < int(m_layout->footers.size()))
        draw(*m_layout->footers[page], m_headerPx + m_pageHeightPx + PageGapPx, 0, m_footerPx);
    painter.restore();
}

void PreparedReport::print(QPrinter &printer) const
{
    QPainter painter;
    if (!painter.begin(&printer))
        throw ReportError(QStringLiteral("Tisk na tiskárnu \"%1\" se nepodařilo zahájit.").arg(printer.printerName()));
    const qreal dpi = printer.resolution();
    for (int i = 0; i < m_pages; ++i) {
        if (i > 0)
            printer.newPage();
        paintPage(painter, i, dpi);
    }
    painter.end();
}

QImage PreparedReport::pageImage(int page, qreal dpi) const
{
    // A4 at 96 dpi gives 794 × 1123 pixels; the size is at least 1 × 1.
    const QSize size(qRound(m_pageMm.width() * dpi / MmPerInch), qRound(m_pageMm.height() * dpi / MmPerInch));
    QImage img(size.expandedTo(QSize(1, 1)), QImage::Format_RGB32);
    img.fill(Qt::white);
    img.setDotsPerMeterX(qRound(dpi / MmPerInch * 1000));
    img.setDotsPerMeterY(qRound(dpi / MmPerInch * 1000));
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    paintPage(p, page, dpi);
    return img;
}

void PreparedReport::writePdf(const QString &path) const
{
    // An empty report writes no file at all.
    if (isEmpty())
        return;
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(path);
    setupPrinter(printer);
    QPainter painter;
    if (!painter.begin(&printer))
        throw ReportError(QStringLiteral("Soubor PDF %1 nelze zapsat.").arg(path));
    for (int i = 0; i < m_pages; ++i) {
        if (i > 0)
            printer.newPage();
        paintPage(painter, i, printer.resolution());
    }
    painter.end();
}

// ----------------------------------------------------------------------------

void printOn(const PreparedReport &report, const QString &printerName)
{
    // The printer is checked before the report, so a missing printer is reported even when there
    // is nothing to print.
    const QPrinterInfo info =
        printerName.isEmpty() ? QPrinterInfo::defaultPrinter() : QPrinterInfo::printerInfo(printerName);
    if (info.isNull()) {
        if (printerName.isEmpty())
            throw ReportError(QStringLiteral("Tento počítač nemá nastavenou výchozí tiskárnu. Nic se nevytisklo."));
        throw ReportError(QStringLiteral("Tiskárna \"%1\" v tomto počítači není. Nic se nevytisklo.").arg(printerName));
    }
    if (report.isEmpty())
        return;
    QPrinter printer(info, QPrinter::HighResolution);
    report.setupPrinter(printer);
    report.print(printer);
}

void PdfFileOutput::design(Report &)
{
    // PDF output has no window, so asking it for the template designer stops with this message.
    throw ReportError(QStringLiteral("Návrh šablony potřebuje okno; při zápisu do PDF není k dispozici."));
}

} // namespace report
