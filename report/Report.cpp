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
#include <QTextDocument>
#include <QTextOption>
#include <QUrl>

namespace report {

namespace {

// Templates are laid out at 96 dots per inch (1 px = 1/96 inch) whatever the
// screen says, so a page looks the same in the preview, on paper and in a PDF.
constexpr qreal LayoutDpi = 96.0;
constexpr qreal MmPerInch = 25.4;

qreal mmToPx(qreal mm)
{
    return mm * LayoutDpi / MmPerInch;
}

const QChar OpenBracket(0xE000);  // stands for "[[" while fields are replaced
const QChar CloseBracket(0xE001); // stands for "]]"

QString htmlText(const QString &text)
{
    QString t = text.toHtmlEscaped();
    t.replace(QLatin1String("\r\n"), QLatin1String("<br>"));
    t.replace(QLatin1Char('\r'), QLatin1String("<br>"));
    t.replace(QLatin1Char('\n'), QLatin1String("<br>"));
    return t;
}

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
    const std::int64_t cents = (units + Money::Scale / 200) / (Money::Scale / 100);
    QString whole = QString::number(cents / 100);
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
    QDateTime dt = QDateTime::fromString(v.toString(), Qt::ISODate);
    if (!dt.isValid())
        dt = QDateTime::fromString(v.toString(), QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    return dt;
}

QString plainText(const QVariant &v)
{
    if (v.isNull())
        return {};
    if (v.metaType().id() == QMetaType::QDateTime)
        return v.toDateTime().toString(QStringLiteral("dd.MM.yyyy HH:mm:ss"));
    if (v.metaType().id() == QMetaType::QDate)
        return v.toDate().toString(QStringLiteral("dd.MM.yyyy"));
    return v.toString();
}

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
    throw ReportError(QStringLiteral("Neznámý formát \"%1\" v šabloně.").arg(f));
}

// The paint device the layout measures fonts on: 96 dots per inch.
QImage layoutDevice()
{
    QImage img(1, 1, QImage::Format_RGB32);
    img.setDotsPerMeterX(qRound(LayoutDpi / MmPerInch * 1000));
    img.setDotsPerMeterY(qRound(LayoutDpi / MmPerInch * 1000));
    return img;
}

qreal readMm(const QString &text, const QString &line)
{
    bool ok = false;
    const qreal v = text.trimmed().toDouble(&ok);
    if (!ok || v < 0)
        throw ReportError(QStringLiteral("Řádek šablony \"%1\" nelze přečíst.").arg(line));
    return v;
}

} // namespace

// ----------------------------------------------------------------------------

Dataset Dataset::fromQuery(QSqlQuery &query)
{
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
        if (columns[i].compare(name, Qt::CaseInsensitive) == 0)
            return i;
    }
    return -1;
}

QVariant Dataset::value(int row, const QString &name) const
{
    const int c = column(name);
    if (row < 0 || row >= rows.size() || c < 0 || c >= rows[row].size())
        return {};
    return rows[row][c];
}

// ----------------------------------------------------------------------------

Template Template::parse(const QString &source)
{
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
                const QStringList wh = value.split(QLatin1Char('x'));
                if (wh.size() != 2)
                    throw ReportError(QStringLiteral("Řádek šablony \"%1\" nelze přečíst.").arg(line));
                const qreal w = readMm(wh[0], line);
                t.autoHeight = wh[1].trimmed().compare(QLatin1String("auto"), Qt::CaseInsensitive) == 0;
                const qreal h = t.autoHeight ? 0 : readMm(wh[1], line);
                if (w < 10 || (!t.autoHeight && h < 10))
                    throw ReportError(QStringLiteral("Stránka šablony \"%1\" je příliš malá.").arg(value));
                t.pageMm = QSizeF(w, h);
            }
        } else if (key == QLatin1String("margins")) {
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

QString Report::literal(const QString &text)
{
    QString t = text;
    t.replace(QLatin1Char('\''), QLatin1String("''"));
    return QLatin1Char('\'') + t + QLatin1Char('\'');
}

void Report::setDataset(const QString &name, const Dataset &rows)
{
    m_datasets.insert(name.toLower(), rows);
}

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
        result += htmlText(fieldText(m.captured(1), row));
        pos = m.capturedEnd();
    }
    result += out.mid(pos);
    return result;
}

struct PreparedReport::Layout {
    QImage device = layoutDevice();
    std::unique_ptr<QTextDocument> doc;
};

PreparedReport Report::prepare() const
{
    PreparedReport out;
    out.m_templatePath = m_path;
    if (!m_loaded)
        return out;
    const Template t = Template::parse(m_source);
    out.m_title = t.title;

    QString body = t.body;
    body.replace(QLatin1String("[["), OpenBracket);
    body.replace(QLatin1String("]]"), CloseBracket);

    // The band and what lies around it.
    static const QRegularExpression bandRe(QStringLiteral(R"(\[band(\s+newpage)?\](.*?)\[/band\])"),
                                           QRegularExpression::DotMatchesEverythingOption);
    const QRegularExpressionMatch band = bandRe.match(body);
    QString html;
    if (!band.hasMatch()) {
        html = expand(body, 0);
    } else {
        const Dataset *rows = m_datasets.isEmpty() ? nullptr : &m_datasets.first();
        const bool newPage = !band.captured(1).isEmpty();
        html = expand(body.left(band.capturedStart()), 0);
        for (int r = 0; rows && r < rows->rowCount(); ++r) {
            const QString part = expand(band.captured(2), r);
            if (newPage && r > 0)
                html += QStringLiteral("<div style=\"page-break-before: always\">") + part + QStringLiteral("</div>");
            else
                html += part;
        }
        html += expand(body.mid(band.capturedEnd()), 0);
    }
    html.replace(OpenBracket, QLatin1Char('['));
    html.replace(CloseBracket, QLatin1Char(']'));

    auto layout = std::make_shared<PreparedReport::Layout>();
    layout->doc = std::make_unique<QTextDocument>();
    QTextDocument &doc = *layout->doc;
    doc.documentLayout()->setPaintDevice(&layout->device);
    doc.setDocumentMargin(0);
    doc.setDefaultFont(t.font);
    // A long code without blanks (a signature code on a receipt) wraps inside the page.
    QTextOption wrap = doc.defaultTextOption();
    wrap.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    doc.setDefaultTextOption(wrap);

    // Pictures by file path: each is read now, so the file may go afterwards.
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
        doc.addResource(QTextDocument::ImageResource, QUrl(name), picture);
        withImages += html.mid(pos, m.capturedStart() - pos) + m.captured(1) + name + m.captured(3);
        pos = m.capturedEnd();
    }
    withImages += html.mid(pos);
    doc.setHtml(withImages);

    out.m_marginsMm = t.marginsMm;
    out.m_widthPx = mmToPx(t.pageMm.width() - t.marginsMm.left() - t.marginsMm.right());
    if (out.m_widthPx < 10)
        throw ReportError(QStringLiteral("Okraje šablony jsou širší než stránka."));
    if (t.autoHeight) {
        doc.setTextWidth(out.m_widthPx);
        out.m_pageHeightPx = std::max<qreal>(doc.size().height(), 1);
        out.m_pageMm = QSizeF(t.pageMm.width(),
                              out.m_pageHeightPx * MmPerInch / LayoutDpi + t.marginsMm.top() + t.marginsMm.bottom());
        out.m_pages = 1;
    } else {
        out.m_pageHeightPx = mmToPx(t.pageMm.height() - t.marginsMm.top() - t.marginsMm.bottom());
        if (out.m_pageHeightPx < 10)
            throw ReportError(QStringLiteral("Okraje šablony jsou vyšší než stránka."));
        doc.setPageSize(QSizeF(out.m_widthPx, out.m_pageHeightPx));
        out.m_pageMm = t.pageMm;
        out.m_pages = doc.pageCount();
    }
    out.m_layout = layout;
    return out;
}

// ----------------------------------------------------------------------------

void PreparedReport::setupPrinter(QPrinter &printer) const
{
    printer.setFullPage(true);
    printer.setDocName(m_title.isEmpty() ? QStringLiteral("Vexlot") : m_title);
    printer.setCreator(QStringLiteral("Vexlot"));
    const bool landscape = m_pageMm.width() > m_pageMm.height();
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
    painter.translate(m_marginsMm.left() * dotsPerMm, m_marginsMm.top() * dotsPerMm);
    painter.scale(dpi / LayoutDpi, dpi / LayoutDpi);
    const QRectF clip(0, page * m_pageHeightPx, m_widthPx, m_pageHeightPx);
    painter.translate(0, -clip.top());
    painter.setClipRect(clip);
    QAbstractTextDocumentLayout::PaintContext ctx;
    ctx.clip = clip;
    ctx.palette.setColor(QPalette::Text, Qt::black);
    m_layout->doc->documentLayout()->draw(&painter, ctx);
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
    throw ReportError(QStringLiteral("Návrh šablony potřebuje okno; při zápisu do PDF není k dispozici."));
}

} // namespace report
