#pragma once
// The report engine: a template file filled with named variables and the rows
// of a query, prepared into pages that go to a preview, a printer or a PDF.
//
// A template is a text file: a few "key: value" lines for the page, a line
// "---", then the content in the rich-text subset of QTextDocument (HTML).
// Fields in square brackets are replaced when the report is prepared:
//   [frxDBDataset1."COLUMN"]    a column of the current row (column names without
//                               regard to case)
//   [Name]                      a report variable
//   [field|format]              with a display format: money, date, time,
//                               datetime, date(dd.MM.yyyy), map(H=hotově;K=kartou)
//   [if field] ... [endif]      the text between only when the field is not empty
//   [band] ... [/band]          repeated once for each row of the dataset;
//                               "[band newpage]" starts every row on a new page
//   [keep] ... [/keep]          whole paragraphs and tables kept on one page: a
//                               block that would be split starts a new page
//                               (unless it is longer than a page)
//   [pageheader] ... [/pageheader], [pagefooter] ... [/pagefooter]
//                               printed at the top and at the bottom of every
//                               page; in them [Strana] is the page's number and
//                               [Stran] the number of pages
//   [[ and ]]                   literal brackets
// A table's heading rows inside <thead> ... </thead> are repeated at the top of
// every page the table continues on, and a row of such a table is never split
// between two pages.
// Outside the band the fields read the first row (empty when there is none).
// Pictures are placed by file path: <img src="[Picture]" width="80">.
// Page keys: page (A4, A5, or "W x H" in millimetres, H may be "auto" to fit the
// content), margins (one value, or left top right bottom, in millimetres),
// font (size in points and families: "10 DejaVu Sans, Arial"), title.

#include <QFont>
#include <QImage>
#include <QMap>
#include <QMarginsF>
#include <QSizeF>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <memory>
#include <stdexcept>

class QPainter;
class QPrinter;
class QSqlQuery;
class QTextDocument;

namespace report {

// A template or report that cannot be prepared; the text says why, in Czech.
class ReportError : public std::runtime_error
{
public:
    explicit ReportError(const QString &text)
        : std::runtime_error(text.toStdString())
        , m_text(text)
    {}
    const QString &text() const { return m_text; }

private:
    QString m_text;
};

// Rows offered to templates under a dataset name.
struct Dataset {
    QStringList columns;
    QList<QVariantList> rows;

    // Reads every remaining row of an executed query.
    static Dataset fromQuery(QSqlQuery &query);
    int rowCount() const { return int(rows.size()); }
    // Index of a column, compared without regard to case; -1 when absent.
    int column(const QString &name) const;
    // The value of a column in a row; an invalid QVariant without that row.
    QVariant value(int row, const QString &column) const;
};

// The page and content of a template file.
struct Template {
    QSizeF pageMm{210, 297};
    bool autoHeight = false;
    QMarginsF marginsMm{10, 10, 10, 10};
    QFont font;
    QString title;
    QString body;

    // Throws ReportError on a page line it cannot read.
    static Template parse(const QString &source);
};

class PreparedReport;

class Report
{
public:
    // Empties the report (template and variables), then reads the file; a file
    // that does not exist leaves the report empty.
    void loadFromFile(const QString &path);
    // The same from a text (the designer's live preview).
    void loadFromText(const QString &source, const QString &path = {});
    bool isEmpty() const { return !m_loaded; }
    const QString &path() const { return m_path; }
    const QString &source() const { return m_source; }

    // A variable is an expression: a string literal in apostrophes (an inner
    // apostrophe doubled), a number, or a field.
    void setVariable(const QString &name, const QString &expression);
    QMap<QString, QString> variables() const { return m_variables; }
    // The string literal of a text: wrapped in apostrophes, inner ones doubled.
    static QString literal(const QString &text);

    // Datasets stay when another template is loaded.
    void setDataset(const QString &name, const Dataset &rows);

    // Runs the template over the rows. Throws ReportError when a field or
    // variable is unknown or the template cannot be read. An empty report
    // prepares to no page.
    PreparedReport prepare() const;

private:
    QString fieldText(const QString &field, int row) const;
    QVariant evaluate(const QString &expression, int row) const;
    QString expand(const QString &text, int row) const;

    bool m_loaded = false;
    QString m_path;
    QString m_source;
    QMap<QString, QString> m_variables;
    QMap<QString, Dataset> m_datasets; // keys in lower case
};

// The laid-out pages of a prepared report.
class PreparedReport
{
public:
    PreparedReport() = default;
    int pageCount() const { return m_pages; }
    bool isEmpty() const { return m_pages == 0; }
    QSizeF pageSizeMm() const { return m_pageMm; }
    const QString &title() const { return m_title; }
    const QString &templatePath() const { return m_templatePath; }

    // Sets the printer's page to the report's page, without margins of its own.
    void setupPrinter(QPrinter &printer) const;
    // Paints every page on a printer set up by setupPrinter. Throws ReportError
    // when the printer cannot start.
    void print(QPrinter &printer) const;
    // Paints one page with the painter's origin at the page's top-left corner,
    // on a device of the given resolution (dots per inch).
    void paintPage(QPainter &painter, int page, qreal dpi) const;
    // One page as an image (the designer's preview).
    QImage pageImage(int page, qreal dpi) const;
    // Writes the pages as a PDF file. Throws ReportError when it cannot.
    void writePdf(const QString &path) const;

private:
    friend class Report;
    struct Layout;
    std::shared_ptr<Layout> m_layout;
    int m_pages = 0;
    QSizeF m_pageMm;
    QMarginsF m_marginsMm;
    qreal m_pageHeightPx = 0; // the body's part of a page
    qreal m_headerPx = 0;     // the page header above it
    qreal m_footerPx = 0;     // the page footer below it, at the page's bottom
    qreal m_widthPx = 0;
    QString m_title;
    QString m_templatePath;
};

// Prints on the printer of that name, or on the system's default printer when
// the name is empty. Throws ReportError naming the printer when it does not
// exist; nothing is printed then.
void printOn(const PreparedReport &report, const QString &printerName);

// Where a prepared report goes: a preview, a printer, a file; design mode opens
// the template in an editor.
class ReportOutput
{
public:
    virtual ~ReportOutput() = default;
    // Shows the report; printing from there goes to the named printer
    // (empty: the default printer).
    virtual void preview(const PreparedReport &report, const QString &printerName) = 0;
    virtual void print(const PreparedReport &report, const QString &printerName) = 0;
    virtual void design(Report &report) = 0;
};

// Unattended output: both preview and print write one PDF file.
class PdfFileOutput : public ReportOutput
{
public:
    explicit PdfFileOutput(QString path)
        : m_path(std::move(path))
    {}
    void preview(const PreparedReport &report, const QString &) override { report.writePdf(m_path); }
    void print(const PreparedReport &report, const QString &) override { report.writePdf(m_path); }
    void design(Report &) override;

private:
    QString m_path;
};

} // namespace report
