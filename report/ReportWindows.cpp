/*
 * Opens the report windows. showPreview makes a high-resolution printer, lets the report set it up
 * and hands it to a modal print-preview dialog: the dialog's paint requests go to the report, and
 * an added toolbar action writes a PDF. WindowOutput routes the ReportOutput calls to these
 * windows and falls back to the default printer, with a message through Ui, when a named printer
 * is not installed. ReportDesigner edits a Report's template text beside a rendered preview. It
 * renders again 400 ms after the last edit, and it saves the text through a QSaveFile before
 * reloading the Report with its variables kept.
 */
#include "ReportWindows.h"

#include "core/Seams.h"
#include "widgets/HouseHeader.h"

#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QPrinterInfo>
#include <QPushButton>
#include <QSaveFile>
#include <QScrollArea>
#include <QSplitter>
#include <QTimer>
#include <QToolBar>
#include <QVBoxLayout>

namespace report {

namespace {
// Paints on a printer from inside a Qt signal: nothing may escape it.
void paintQuietly(const PreparedReport &report, QPrinter *printer)
{
    // A ReportError is dropped here because an exception leaving a slot would pass through Qt's
    // signal dispatch, which Qt does not support; the preview then shows whatever was painted.
    try {
        report.print(*printer);
    } catch (const ReportError &) {
    }
}
} // namespace

void showPreview(const PreparedReport &report, const QString &printerName, QWidget *parent)
{
    QPrinter printer(QPrinter::HighResolution);
    if (!printerName.isEmpty())
        printer.setPrinterName(printerName);
    // The report's page setup is applied after the printer name is set, so it lands on the device
    // that will preview and print.
    report.setupPrinter(printer);
    // Dialog and printer live on this stack, and the lambdas capture report by reference; this
    // holds because exec below blocks until the dialog closes.
    QPrintPreviewDialog dlg(&printer, parent);
    dlg.setWindowTitle(QStringLiteral("Vexlot - náhled: ")
                       + (report.title().isEmpty() ? QStringLiteral("tisk") : report.title()));
    dlg.resize(900, 700);
    QObject::connect(&dlg, &QPrintPreviewDialog::paintRequested, &dlg,
                     [&report](QPrinter *p) { paintQuietly(report, p); });
    // The toolbar is the preview dialog's own child; when none is found the dialog opens without
    // the PDF action.
    if (QToolBar *bar = dlg.findChild<QToolBar *>()) {
        bar->addSeparator();
        QAction *pdf = bar->addAction(QStringLiteral("Uložit jako PDF"));
        pdf->setObjectName(QStringLiteral("SavePdf"));
        QObject::connect(pdf, &QAction::triggered, &dlg, [&dlg, &report] {
            const QString path = QFileDialog::getSaveFileName(&dlg, QStringLiteral("Uložit jako PDF"), QString(),
                                                              QStringLiteral("PDF (*.pdf)"));
            // An empty path means the file dialog was cancelled.
            if (path.isEmpty())
                return;
            // A failed PDF write is dropped without a message, for the same reason as
            // paintQuietly.
            try {
                report.writePdf(path);
            } catch (const ReportError &) {
            }
        });
    }
    dlg.exec();
}

void WindowOutput::preview(const PreparedReport &report, const QString &printerName)
{
    QString target = printerName;
    // QPrinterInfo gives a null info for a name not installed here; the name is then cleared so
    // the printer keeps its default device.
    if (!target.isEmpty() && QPrinterInfo::printerInfo(target).isNull()) {
        m_ui.error(
            QStringLiteral("Tiskárna \"%1\" v tomto počítači není. Náhled tiskne na výchozí tiskárnu.").arg(target));
        target.clear();
    }
    showPreview(report, target);
}

void WindowOutput::print(const PreparedReport &report, const QString &printerName)
{
    // Unlike preview, the printer name is passed on unchecked.
    printOn(report, printerName);
}

void WindowOutput::design(Report &report)
{
    // The designer edits the caller's Report through its reference; exec blocks until it is
    // closed.
    ReportDesigner designer(report, m_ui);
    designer.exec();
}

// ----------------------------------------------------------------------------

ReportDesigner::ReportDesigner(Report &report, Ui &ui, QWidget *parent)
    : QDialog(parent)
    , m_report(report)
    , m_ui(ui)
{
    setObjectName(QStringLiteral("ReportDesigner"));
    setWindowTitle(QStringLiteral("Vexlot - návrh šablony ") + QFileInfo(report.path()).fileName());
    resize(1100, 720);
    auto *root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 8);
    root->addWidget(new HouseHeader(QStringLiteral("Vexlot - návrh šablony"), this));

    auto *split = new QSplitter(this);
    m_editor = new QPlainTextEdit(split);
    m_editor->setObjectName(QStringLiteral("TemplateText"));
    m_editor->setAccessibleName(QStringLiteral("Text šablony"));
    m_editor->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    // No wrapping keeps each template line on one editor line.
    m_editor->setLineWrapMode(QPlainTextEdit::NoWrap);
    m_editor->setPlainText(report.source());
    auto *scroll = new QScrollArea(split);
    scroll->setBackgroundRole(QPalette::Dark);
    m_page = new QLabel(scroll);
    m_page->setObjectName(QStringLiteral("PagePreview"));
    m_page->setAccessibleName(QStringLiteral("Náhled šablony"));
    m_page->setAlignment(Qt::AlignTop | Qt::AlignHCenter);
    scroll->setWidget(m_page);
    // A resizable widget lets the label fill the scroll area, so the top and centre alignment
    // places the pages.
    scroll->setWidgetResizable(true);
    split->addWidget(m_editor);
    split->addWidget(scroll);
    split->setSizes({550, 550});
    root->addWidget(split, 1);

    auto *row = new QHBoxLayout;
    row->setContentsMargins(8, 0, 8, 0);
    m_status = new QLabel(this);
    m_status->setObjectName(QStringLiteral("DesignStatus"));
    m_status->setWordWrap(true);
    row->addWidget(m_status, 1);
    auto *saveButton = new QPushButton(QStringLiteral("Uložit"), this);
    saveButton->setObjectName(QStringLiteral("SaveTemplate"));
    auto *closeButton = new QPushButton(QStringLiteral("Zavřít"), this);
    closeButton->setObjectName(QStringLiteral("CloseDesigner"));
    row->addWidget(saveButton);
    row->addWidget(closeButton);
    root->addLayout(row);

    m_delay = new QTimer(this);
    m_delay->setSingleShot(true);
    // Single-shot and restarted on every textChanged, so refresh runs once, 400 ms after the last
    // edit, not on each keystroke; the qOverload picks start() without arguments so this interval
    // is kept.
    m_delay->setInterval(400);
    connect(m_delay, &QTimer::timeout, this, &ReportDesigner::refresh);
    connect(m_editor, &QPlainTextEdit::textChanged, m_delay, qOverload<>(&QTimer::start));
    connect(saveButton, &QPushButton::clicked, this, &ReportDesigner::save);
    connect(closeButton, &QPushButton::clicked, this, &QDialog::reject);
    // First render before the dialog is shown.
    refresh();
}

void ReportDesigner::refresh()
{
    // The live preview keeps the report's variables: loading a text empties them.
    const QMap<QString, QString> vars = m_report.variables();
    // Works on a copy so that half-typed text never changes m_report; only save does.
    Report copy = m_report;
    copy.loadFromText(m_editor->toPlainText(), m_report.path());
    for (auto it = vars.cbegin(); it != vars.cend(); ++it)
        copy.setVariable(it.key(), it.value());
    try {
        // prepare may throw ReportError; its text goes to the status line and the previous picture
        // stays.
        const PreparedReport doc = copy.prepare();
        if (doc.isEmpty()) {
            m_page->setPixmap({});
            m_status->setText(QStringLiteral("Šablona je prázdná."));
            return;
        }
        QImage all;
        // At most four pages are rendered. For three pages of 900×1270: width 900+24 = 924, height
        // 3×(1270+12)+12 = 3858, pages drawn at x 12 and y 12, 1294, 2576 on a grey sheet.
        const int shown = std::min(doc.pageCount(), 4);
        QList<QImage> pages;
        int width = 0, height = 0;
        for (int i = 0; i < shown; ++i) {
            pages << doc.pageImage(i, 110);
            width = std::max(width, int(pages.last().width()));
            height += pages.last().height() + 12;
        }
        all = QImage(width + 24, height + 12, QImage::Format_RGB32);
        all.fill(QColor(128, 128, 128));
        QPainter p(&all);
        int y = 12;
        for (const QImage &img : pages) {
            p.drawImage(12, y, img);
            y += img.height() + 12;
        }
        p.end();
        m_page->setPixmap(QPixmap::fromImage(all));
        // The count is the whole report's, even when only four pages are drawn.
        m_status->setText(QStringLiteral("Stran: %1").arg(doc.pageCount()));
    } catch (const ReportError &e) {
        m_status->setText(e.text());
    }
}

bool ReportDesigner::save()
{
    // QSaveFile writes to a temporary file and replaces the template only on commit, so a failed
    // save leaves the old file as it was.
    QSaveFile f(m_report.path());
    if (m_report.path().isEmpty() || !f.open(QIODevice::WriteOnly)) {
        m_ui.error(QStringLiteral("Šablonu %1 nelze uložit: %2").arg(m_report.path(), f.errorString()));
        return false;
    }
    f.write(m_editor->toPlainText().toUtf8());
    if (!f.commit()) {
        m_ui.error(QStringLiteral("Šablonu %1 nelze uložit: %2").arg(m_report.path(), f.errorString()));
        return false;
    }
    // Only after a successful commit is the live Report reloaded, with its variables restored the
    // same way as in refresh.
    const QMap<QString, QString> vars = m_report.variables();
    m_report.loadFromText(m_editor->toPlainText(), m_report.path());
    for (auto it = vars.cbegin(); it != vars.cend(); ++it)
        m_report.setVariable(it.key(), it.value());
    m_status->setText(QStringLiteral("Uloženo do %1").arg(m_report.path()));
    return true;
}

} // namespace report
