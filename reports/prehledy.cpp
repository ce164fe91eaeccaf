/*
 * Implements the reports window. The constructor builds the form, buttons and tabs, fills the zone
 * and clerk lists from the window's connection, and sends any change of a control to formChanged,
 * which drops the result shown. Button1Click checks the parameters and runs the report on a
 * QThread with a connection of its own. Progress and the outcome come back to the GUI thread as
 * queued calls through a QPointer. runEnded joins the thread and shows the rows, totals and, for
 * revenue, the chart. Preview, print, PDF and CSV all work from the stored result, and prepared
 * adds the chart rendered to a temporary PNG.
 */
#include "prehledy.h"

#include "core/Seams.h"
#include "data/ErrorGuard.h"
#include "pripominky.h"
#include "report/Report.h"
#include "report/ReportWindows.h"
#include "widgets/HouseHeader.h"

#include <QBarSet>
#include <QCategoryAxis>
#include <QChart>
#include <QChartView>
#include <QComboBox>
#include <QCoreApplication>
#include <QDateEdit>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFontMetricsF>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QListWidget>
#include <QLocale>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QSpinBox>
#include <QSplitter>
#include <QStackedBarSeries>
#include <QTabWidget>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QThread>
#include <QVBoxLayout>
#include <QValueAxis>
#include <atomic>

namespace prehledy {

namespace {

// Each report's connection gets a name of its own.
std::atomic<int> jobCounter{0};

// Makes the label for a control and sets it as the label's buddy, so the label's mnemonic moves
// focus to the control. The control also gets the same text as its accessible name.
template <class Edit> QLabel *buddy(QWidget *parent, const QString &text, Edit *edit)
{
    auto *l = new QLabel(text, parent);
    l->setBuddy(edit);
    edit->setAccessibleName(text);
    return l;
}

} // namespace

// Colours repeat every 6 indices and patterns every 9, so a colour and pattern pair comes back
// only after 18 zones. For example, index 1 is orange with BDiagPattern, and index 6 is the blue
// of index 0 again but with DiagCrossPattern.
QBrush zoneBrush(int index)
{
    // Colours for the screen, and a hatching of its own for each zone, so that
    // the zones stay apart on a grey or black-and-white print.
    static const QColor colours[] = {QColor(16, 189, 255), QColor(255, 170, 40),  QColor(90, 190, 90),
                                     QColor(230, 90, 90),  QColor(160, 120, 220), QColor(170, 170, 170)};
    static const Qt::BrushStyle patterns[] = {Qt::SolidPattern,     Qt::BDiagPattern, Qt::Dense5Pattern,
                                              Qt::CrossPattern,     Qt::FDiagPattern, Qt::HorPattern,
                                              Qt::DiagCrossPattern, Qt::VerPattern,   Qt::Dense3Pattern};
    // Hatched brushes are drawn in a darker shade of their colour. Only the solid one, at index 0
    // and every ninth index after it, keeps the plain colour.
    const int n = int(std::size(patterns));
    QColor colour = colours[index % int(std::size(colours))];
    if (patterns[index % n] != Qt::SolidPattern)
        colour = colour.darker(170);
    return QBrush(colour, patterns[index % n]);
}

// The chart is returned without a parent and the caller hands it to a view. It has one bar set for
// each entry of r.chart, in that order, so zone i always gets zoneBrush(i).
QChart *revenueChart(const Result &r, int width)
{
    auto *chart = new QChart;
    chart->setTitle(QStringLiteral("Tržby podle zón a měsíců (Kč)"));
    chart->setAnimationOptions(QChart::NoAnimation);
    // Amounts as the office writes them: "143 539 Kč".
    chart->setLocalizeNumbers(true);
    chart->setLocale(QLocale(QLocale::Czech, QLocale::CzechRepublic));
    auto *series = new QStackedBarSeries;
    series->setBarWidth(0.8);
    for (int i = 0; i < r.chart.size(); ++i) {
        const Series &s = r.chart[i];
        auto *set = new QBarSet(s.name);
        set->setBrush(zoneBrush(i));
        set->setPen(QPen(Qt::black, 0.8));
        for (const QString &m : r.months)
            // A chart is a picture: the exact amounts are in the table.
            *set << s.byMonth.value(m).toDouble();
        series->append(set);
    }
    chart->addSeries(series);

    // Month labels: each month while they fit side by side ("04/18"), else
    // the months at each quarter, half-year or year, marked on the month they
    // name; over many years only the years ("2018").
    const int n = int(r.months.size());
    auto *months = new QCategoryAxis;
    months->setLabelsPosition(QCategoryAxis::AxisLabelsPositionOnValue);
    const QFontMetricsF fm(months->labelsFont());
    // A chart not laid out yet (its tab not shown) counts on a window's width.
    const qreal usable = width > 320 ? width - 160 : 640;
    const qreal perMonth = usable / std::max(1, n);
    // If "00/00" measures 30 px, wide is 38. In the 24-month example, step 1 gives 35 < 38 and
    // step 2 gives 70 ≥ 38, so every second month is labelled.
    const qreal wide = fm.horizontalAdvance(QStringLiteral("00/00")) + 8;
    int step = 1;
    // The first step whose labels fit wins. If none fits, the loop ends with step 12.
    for (int s : {1, 2, 3, 6, 12}) {
        step = s;
        if (perMonth * s >= wide)
            break;
    }
    // The chart shows only years when twelve months are narrower than two labels, or when even a
    // yearly step was needed. In the example, 420 is not below 76, so month labels stay.
    const bool yearsOnly = perMonth * 12 < wide * 2 || step == 12;
    // Bar i stands on the value i, so the range from -0.5 to n-0.5 gives every bar half a slot on
    // each side. The start value makes the first category begin at the left edge.
    months->setRange(-0.5, n - 0.5);
    months->setStartValue(-0.5);
    for (int i = 0; i < n; ++i) {
        // Each entry of r.months is read as a year and month followed by "-01" in the format
        // yyyy-MM-dd.
        const QDate d = QDate::fromString(r.months[i] + QStringLiteral("-01"), QStringLiteral("yyyy-MM-dd"));
        // In year mode only January and the first month are kept, so a period that starts mid-year
        // still names its first year. Otherwise every step-th month is kept, counted from the
        // first month of the period.
        if (yearsOnly ? d.month() != 1 && i != 0 : (i % step) != 0)
            continue;
        const QString label = yearsOnly ? d.toString(QStringLiteral("yyyy")) : d.toString(QStringLiteral("MM/yy"));
        // On the value the month's bar stands on.
        months->append(label, i);
    }
    months->setGridLineVisible(false);
    chart->addAxis(months, Qt::AlignBottom);
    series->attachAxis(months);
    auto *amounts = new QValueAxis;
    amounts->setLabelFormat(QStringLiteral("%.0f Kč"));
    chart->addAxis(amounts, Qt::AlignLeft);
    series->attachAxis(amounts);
    // Nice numbers are applied after the axis is attached, so they round the range that covers the
    // stacked totals.
    amounts->applyNiceNumbers();
    // The bars start from zero even when the smallest total is high. A negative minimum is left as
    // it is.
    if (amounts->min() > 0)
        amounts->setMin(0);
    chart->legend()->setAlignment(Qt::AlignBottom);
    return chart;
}

TFprehledy::TFprehledy(Db &db, const LogOn &logOn, Ui &ui, QString templateDir, QWidget *parent)
    : QWidget(parent)
    , m_db(db)
    , m_logOn(logOn)
    , m_ui(ui)
    , m_templateDir(std::move(templateDir))
{
    setObjectName(QStringLiteral("Fprehledy"));
    setWindowTitle(QStringLiteral("Vexlot - přehledy"));
    resize(1200, 760);

    auto *root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 8);
    root->addWidget(new HouseHeader(QStringLiteral("Vexlot - přehledy"), this));

    auto *top = new QHBoxLayout;
    top->setContentsMargins(12, 4, 12, 0);
    root->addLayout(top);

    ListBox1 = new QListWidget(this);
    ListBox1->setObjectName(QStringLiteral("ListBox1"));
    ListBox1->setAccessibleName(QStringLiteral("Sestavy"));
    // The Kind is stored as an int in UserRole, and currentKind reads it back from there.
    for (Kind k : allKinds()) {
        auto *item = new QListWidgetItem(kindName(k), ListBox1);
        item->setData(Qt::UserRole, int(k));
    }
    ListBox1->setFixedWidth(300);
    ListBox1->setFixedHeight(150);
    auto *listBox = new QVBoxLayout;
    listBox->addWidget(buddy(this, QStringLiteral("Sestavy"), ListBox1));
    listBox->addWidget(ListBox1);
    listBox->addStretch(1);
    top->addLayout(listBox);

    const QDate today = QDate::currentDate();
    auto dateEdit = [this](const QString &name, const QDate &d) {
        auto *e = new QDateEdit(d, this);
        e->setObjectName(name);
        e->setCalendarPopup(true);
        e->setDisplayFormat(QStringLiteral("dd.MM.yyyy"));
        return e;
    };
    DateEditOd = dateEdit(QStringLiteral("DateEditOd"), today);
    DateEditDo = dateEdit(QStringLiteral("DateEditDo"), today);
    DateEditKe = dateEdit(QStringLiteral("DateEditKe"), today);
    ComboZona = new QComboBox(this);
    ComboZona->setObjectName(QStringLiteral("ComboZona"));
    // Zone 0, an empty clerk and an empty payment type mean no filter; params passes them on as
    // they are.
    ComboZona->addItem(QStringLiteral("všechny zóny"), 0);
    ComboReferent = new QComboBox(this);
    ComboReferent->setObjectName(QStringLiteral("ComboReferent"));
    ComboReferent->addItem(QStringLiteral("všichni referenti"), QString());
    ComboPlatba = new QComboBox(this);
    ComboPlatba->setObjectName(QStringLiteral("ComboPlatba"));
    ComboPlatba->addItem(QStringLiteral("hotově i kartou"), QString());
    // The codes H and K are what params passes as the payment type.
    ComboPlatba->addItem(QStringLiteral("hotově"), QStringLiteral("H"));
    ComboPlatba->addItem(QStringLiteral("platební kartou"), QStringLiteral("K"));
    SpinDny = new QSpinBox(this);
    SpinDny->setObjectName(QStringLiteral("SpinDny"));
    SpinDny->setRange(0, 3660);
    SpinDny->setValue(30);
    SpinDny->setSuffix(QStringLiteral(" dní"));
    ComboPracoviste = new QComboBox(this);
    ComboPracoviste->setObjectName(QStringLiteral("ComboPracoviste"));
    ComboPracoviste->addItem(QStringLiteral("všechna pracoviště"), QString());
    ComboAkce = new QComboBox(this);
    ComboAkce->setObjectName(QStringLiteral("ComboAkce"));
    ComboAkce->addItem(QStringLiteral("všechny akce"), QString());
    for (const QString &code : actionKinds())
        ComboAkce->addItem(code, code);

    auto *form = new QFormLayout;
    form->addRow(buddy(this, QStringLiteral("Od"), DateEditOd), DateEditOd);
    form->addRow(buddy(this, QStringLiteral("Do"), DateEditDo), DateEditDo);
    form->addRow(buddy(this, QStringLiteral("Ke dni"), DateEditKe), DateEditKe);
    form->addRow(buddy(this, QStringLiteral("Končí do"), SpinDny), SpinDny);
    auto *form2 = new QFormLayout;
    form2->addRow(buddy(this, QStringLiteral("Zóna"), ComboZona), ComboZona);
    form2->addRow(buddy(this, QStringLiteral("Referent"), ComboReferent), ComboReferent);
    form2->addRow(buddy(this, QStringLiteral("Typ platby"), ComboPlatba), ComboPlatba);
    auto *form3 = new QFormLayout;
    form3->addRow(buddy(this, QStringLiteral("Pracoviště"), ComboPracoviste), ComboPracoviste);
    form3->addRow(buddy(this, QStringLiteral("Akce"), ComboAkce), ComboAkce);
    top->addSpacing(16);
    top->addLayout(form);
    top->addSpacing(16);
    top->addLayout(form2);
    top->addSpacing(16);
    top->addLayout(form3);
    top->addStretch(1);

    auto button = [this](const QString &name, const QString &caption) {
        auto *b = new QPushButton(caption, this);
        b->setObjectName(name);
        b->setMinimumWidth(110);
        return b;
    };
    Button1 = button(QStringLiteral("Button1"), QStringLiteral("Zobrazit"));
    Button2 = button(QStringLiteral("Button2"), QStringLiteral("Náhled"));
    Button3 = button(QStringLiteral("Button3"), QStringLiteral("Tisk"));
    Button4 = button(QStringLiteral("Button4"), QStringLiteral("Uložit PDF"));
    Button5 = button(QStringLiteral("Button5"), QStringLiteral("Export CSV"));
    ButtonZrusit = button(QStringLiteral("ButtonZrusit"), QStringLiteral("Zrušit"));
    Button6 = button(QStringLiteral("Button6"), QStringLiteral("Připomenout…"));
    Button1->setDefault(true);
    ProgressBar1 = new QProgressBar(this);
    ProgressBar1->setObjectName(QStringLiteral("ProgressBar1"));
    ProgressBar1->setAccessibleName(QStringLiteral("Průběh sestavy"));
    // A range of 0 to 0 makes the bar a busy indicator with no percentage.
    ProgressBar1->setRange(0, 0);
    ProgressBar1->setMaximumWidth(160);
    LabelStav = new QLabel(this);
    LabelStav->setObjectName(QStringLiteral("LabelStav"));

    auto *buttons = new QHBoxLayout;
    buttons->setContentsMargins(12, 6, 12, 6);
    for (QPushButton *b : {Button1, Button2, Button3, Button4, Button5, Button6})
        buttons->addWidget(b);
    buttons->addSpacing(16);
    // "Připomenout…" is reached right after "Export CSV", as it stands.
    setTabOrder(Button5, Button6);
    buttons->addWidget(ProgressBar1);
    buttons->addWidget(ButtonZrusit);
    buttons->addWidget(LabelStav, 1);
    root->addLayout(buttons);

    Tabs = new QTabWidget(this);
    Tabs->setObjectName(QStringLiteral("Tabs"));
    auto *tablePage = new QWidget(Tabs);
    auto *tableLayout = new QVBoxLayout(tablePage);
    Grid1 = new QTableWidget(tablePage);
    Grid1->setObjectName(QStringLiteral("Grid1"));
    Grid1->setAccessibleName(QStringLiteral("Řádky sestavy"));
    Grid1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    Grid1->setSelectionBehavior(QAbstractItemView::SelectRows);
    Grid1->setAlternatingRowColors(true);
    Grid1->verticalHeader()->setVisible(false);
    Grid1->verticalHeader()->setDefaultSectionSize(22);
    LabelSoucty = new QLabel(tablePage);
    LabelSoucty->setObjectName(QStringLiteral("LabelSoucty"));
    LabelSoucty->setWordWrap(true);
    LabelSoucty->setTextInteractionFlags(Qt::TextSelectableByMouse);
    tableLayout->addWidget(Grid1, 1);
    tableLayout->addWidget(LabelSoucty);
    Tabs->addTab(tablePage, QStringLiteral("Tabulka"));
    ChartView1 = new QChartView(Tabs);
    ChartView1->setObjectName(QStringLiteral("ChartView1"));
    ChartView1->setAccessibleName(QStringLiteral("Graf tržeb"));
    ChartView1->setRenderHint(QPainter::Antialiasing);
    Tabs->addTab(ChartView1, QStringLiteral("Graf"));
    auto *tabsBox = new QHBoxLayout;
    tabsBox->setContentsMargins(12, 0, 12, 0);
    tabsBox->addWidget(Tabs);
    root->addLayout(tabsBox, 1);

    // If reading the lists fails, the error goes to the ui and the window still opens with only
    // the "all" entries.
    guarded(m_ui, [&] {
        for (const auto &[id, name] : zones(m_db))
            ComboZona->addItem(name, id);
        for (const auto &[zkratka, jmeno] : clerks(m_db))
            ComboReferent->addItem(jmeno.isEmpty() ? zkratka : zkratka + QStringLiteral(" – ") + jmeno, zkratka);
    });
    // This entry is added outside guarded, so it is always the last one, even when reading the
    // clerks failed.
    ComboReferent->addItem(QStringLiteral("neznámý (starší doklady)"), QString::fromLatin1(UnknownClerk));

    connect(ListBox1, &QListWidget::currentRowChanged, this, [this] { ListBox1Change(); });
    connect(Button1, &QPushButton::clicked, this, [this] { Button1Click(); });
    connect(Button2, &QPushButton::clicked, this, [this] { Button2Click(); });
    connect(Button3, &QPushButton::clicked, this, [this] { Button3Click(); });
    connect(Button4, &QPushButton::clicked, this, [this] { Button4Click(); });
    connect(Button5, &QPushButton::clicked, this, [this] { Button5Click(); });
    connect(ButtonZrusit, &QPushButton::clicked, this, [this] { ButtonZrusitClick(); });
    connect(Button6, &QPushButton::clicked, this, [this] { Button6Click(); });
    // Every parameter control calls formChanged, so a result on screen always matches the form.
    for (QDateEdit *e : {DateEditOd, DateEditDo, DateEditKe})
        connect(e, &QDateEdit::dateChanged, this, [this] { formChanged(); });
    for (QComboBox *c : {ComboZona, ComboReferent, ComboPlatba, ComboPracoviste, ComboAkce})
        connect(c, &QComboBox::currentIndexChanged, this, [this] { formChanged(); });
    connect(SpinDny, &QSpinBox::valueChanged, this, [this] { formChanged(); });

    // This must come before the first row is chosen. Choosing it emits currentRowChanged, and
    // ListBox1Change then enables the controls for that report.
    setBusy(false);
    ListBox1->setCurrentRow(0);
}

TFprehledy::~TFprehledy()
{
    // A report still running is stopped and waited for: its thread reports
    // back to this window.
    if (m_thread) {
        // This sets the cancel flag and kills the running query. wait then blocks until the job
        // returns. The queued calls it posts do not reach a window that has been destroyed.
        ButtonZrusitClick();
        m_thread->wait();
        delete m_thread;
    }
    // Removes the chart picture that chartImage wrote for the printed report.
    if (!m_chartFile.isEmpty())
        QFile::remove(m_chartFile);
}

Kind TFprehledy::currentKind() const
{
    const QListWidgetItem *item = ListBox1->currentItem();
    // With no report selected, CashBook is returned.
    return item ? Kind(item->data(Qt::UserRole).toInt()) : Kind::CashBook;
}

void TFprehledy::selectKind(Kind kind)
{
    ListBox1->setCurrentRow(int(allKinds().indexOf(kind)));
}

// Reads every control, enabled or not. Which values a report uses is decided by checkParams and
// run for its Kind.
Params TFprehledy::params() const
{
    Params p;
    p.from = DateEditOd->date();
    p.to = DateEditDo->date();
    p.onDate = DateEditKe->date();
    p.zone = ComboZona->currentData().toInt();
    p.clerk = ComboReferent->currentData().toString();
    p.paymentType = ComboPlatba->currentData().toString();
    p.days = SpinDny->value();
    p.workstation = ComboPracoviste->currentData().toString();
    p.actionKind = ComboAkce->currentData().toString();
    return p;
}

void TFprehledy::ListBox1Change()
{
    // Revenue over a single day becomes 1 January of that day's year up to that day. The setDate
    // call fires formChanged once more, which does no harm.
    const int u = uses(currentKind());
    // Revenue is read over months: a single day becomes the year up to it.
    if (currentKind() == Kind::Revenue && DateEditOd->date() == DateEditDo->date())
        DateEditOd->setDate(QDate(DateEditDo->date().year(), 1, 1));
    DateEditOd->setEnabled(u & Period);
    DateEditDo->setEnabled(u & Period);
    DateEditKe->setEnabled(u & OnDate);
    ComboZona->setEnabled(u & Zone);
    ComboReferent->setEnabled(u & Clerk);
    ComboPlatba->setEnabled(u & PaymentType);
    SpinDny->setEnabled(u & Days);
    ComboPracoviste->setEnabled(u & Workstation);
    ComboAkce->setEnabled(u & ActionKind);
    // The workstations are read from the journal when it is first chosen.
    if ((u & Workstation) && !m_workstationsRead) {
        m_workstationsRead = true;
        guarded(m_ui, [&] {
            for (const QString &w : workstations(m_db))
                ComboPracoviste->addItem(w, w);
        });
    }
    formChanged();
}

void TFprehledy::formChanged()
{
    // While a report runs nothing is cleared, so the busy state and the coming result stay in
    // place.
    if (m_thread)
        return;
    m_result.reset();
    Grid1->clear();
    Grid1->setRowCount(0);
    Grid1->setColumnCount(0);
    LabelSoucty->clear();
    replaceChart(new QChart);
    // Tab 1, the chart, can be opened only for revenue.
    Tabs->setTabEnabled(1, currentKind() == Kind::Revenue);
    LabelStav->setText(QStringLiteral("Zvolte sestavu a její údaje a stiskněte Zobrazit."));
    setBusy(false);
}

void TFprehledy::replaceChart(QChart *chart)
{
    // The view gives up its old chart without deleting it.
    QChart *old = ChartView1->chart();
    ChartView1->setChart(chart);
    delete old;
}

// Button6 is shown for the chosen report but enabled only for the result on screen. The && chain
// stops before m_result is read when there is no result.
void TFprehledy::setBusy(bool busy)
{
    const bool shown = m_result.has_value();
    Button1->setEnabled(!busy);
    for (QPushButton *b : {Button2, Button3, Button4, Button5})
        b->setEnabled(!busy && shown);
    Button6->setVisible(currentKind() == Kind::Expiring);
    Button6->setEnabled(!busy && shown && m_result->kind == Kind::Expiring && !m_result->rows.isEmpty());
    ListBox1->setEnabled(!busy);
    ProgressBar1->setVisible(busy);
    ButtonZrusit->setVisible(busy);
    ButtonZrusit->setEnabled(busy);
}

void TFprehledy::Button1Click()
{
    guarded(m_ui, [&] {
        // Only one report runs at a time; a second click while m_thread is set does nothing.
        if (m_thread)
            return;
        const Kind kind = currentKind();
        const Params p = params();
        const QString problem = checkParams(kind, p);
        if (!problem.isEmpty()) {
            m_ui.error(problem);
            return;
        }
        // This clears the old result while m_thread is still null; after that line, formChanged
        // would do nothing.
        formChanged();
        m_cancel = std::make_shared<Cancel>();
        const std::shared_ptr<Cancel> cancel = m_cancel;
        const LogOn logOn = m_logOn;
        QPointer<TFprehledy> self(this);
        LabelStav->setText(QStringLiteral("Sestava se připravuje…"));
        // The job gets copies of everything it needs, because it outlives this call. It reaches
        // the window only through the QPointer, in calls queued to the GUI thread.
        m_thread = QThread::create([self, cancel, logOn, kind, p] {
            std::optional<Result> result;
            // Each job opens a connection named prehledy-1, prehledy-2 and so on, so jobs one
            // after another never share a name.
            const QString error = runOnOwnConnection(
                QStringLiteral("prehledy-%1").arg(++jobCounter),
                [&logOn](const QString &n) { return openReadOnly(logOn, n); },
                [&](Db &db) {
                    result = run(kind, db, p, cancel.get(), [self](int, const QString &step) {
                        QMetaObject::invokeMethod(
                            self,
                            [self, step] {
                                // A step posted after the run has ended is dropped rather than
                                // overwriting the final status.
                                if (self && self->running())
                                    self->LabelStav->setText(step + QStringLiteral("…"));
                            },
                            Qt::QueuedConnection);
                    });
                });
            // The flag is read after the run, so a run that finished after a cancel still counts
            // as cancelled.
            const bool cancelled = cancel->requested.load();
            QMetaObject::invokeMethod(
                self,
                [self, result, error, cancelled] {
                    if (self)
                        self->runEnded(result, error, cancelled);
                },
                Qt::QueuedConnection);
        });
        // The buttons are disabled before the thread starts, so no click lands between start and
        // setBusy.
        setBusy(true);
        m_thread->start();
    });
}

// This runs on the GUI thread as the job's last queued call. The thread has nothing left to do, so
// wait returns almost at once, and the thread can then be deleted.
void TFprehledy::runEnded(std::optional<Result> r, const QString &error, bool cancelled)
{
    if (m_thread) {
        m_thread->wait();
        delete m_thread;
        m_thread = nullptr;
    }
    m_cancel.reset();
    // Cancellation is checked first, so a cancelled job shows no result even when it returned one.
    // finished is emitted in all three cases.
    if (cancelled) {
        LabelStav->setText(QStringLiteral("Sestava byla zrušena."));
    } else if (!r) {
        LabelStav->setText(QStringLiteral("Sestavu se nepodařilo připravit."));
        m_ui.error(error);
    } else {
        m_result = std::move(r);
        showResult(*m_result);
    }
    setBusy(false);
    emit finished();
}

void TFprehledy::showResult(const Result &r)
{
    Grid1->setColumnCount(int(r.columns.size()));
    QStringList titles;
    for (const Column &c : r.columns)
        titles << c.title;
    Grid1->setHorizontalHeaderLabels(titles);
    Grid1->setRowCount(int(r.rows.size()));
    for (int i = 0; i < r.rows.size(); ++i) {
        for (int j = 0; j < r.columns.size(); ++j) {
            auto *item = new QTableWidgetItem(cellText(r, i, j));
            const ColumnType t = r.columns[j].type;
            if (t == ColumnType::Money || t == ColumnType::Number)
                item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
            Grid1->setItem(i, j, item);
        }
    }
    // Columns fit their contents but are capped at 320 px, so long texts do not push the others
    // out of sight.
    Grid1->resizeColumnsToContents();
    for (int j = 0; j < Grid1->columnCount(); ++j)
        Grid1->setColumnWidth(j, std::min(Grid1->columnWidth(j), 320));
    // The totals four to a line, each label beside its amount.
    QString totals = QStringLiteral("<table cellspacing=\"0\" cellpadding=\"2\"><tr>");
    // With six totals, cells 0 to 3 fill the first row and cells 4 and 5 the second.
    for (int i = 0; i < r.summary.size(); ++i) {
        if (i > 0 && i % 4 == 0)
            totals += QStringLiteral("</tr><tr>");
        totals += QStringLiteral("<td>%1:</td><td align=\"right\"><b>%2</b>&nbsp;&nbsp;&nbsp;&nbsp;</td>")
                      .arg(r.summary[i].first.toHtmlEscaped(), r.summary[i].second.toHtmlEscaped());
    }
    LabelSoucty->setText(totals + QStringLiteral("</tr></table>"));
    if (r.kind == Kind::Revenue)
        replaceChart(revenueChart(r, ChartView1->width()));
    LabelStav->setText(QStringLiteral("%1, %2: %3 řádků.").arg(kindName(r.kind), periodText(r)).arg(r.rows.size()));
}

void TFprehledy::ButtonZrusitClick()
{
    // Does nothing when no report is running.
    if (!m_cancel)
        return;
    // The flag is set first, so the job stops at its next check even if there is no query to kill
    // yet.
    m_cancel->requested = true;
    ButtonZrusit->setEnabled(false);
    LabelStav->setText(QStringLiteral("Sestava se ruší…"));
    // The id is used only when above zero. KILL QUERY is sent on the window's own connection,
    // m_db. It ends the report's running statement but leaves its connection open.
    const qlonglong id = m_cancel->connectionId.load();
    if (id > 0) {
        try {
            // The number comes from the server itself.
            m_db.exec(QStringLiteral("KILL QUERY %1").arg(id));
        } catch (const DbError &) {
            // The statement has ended meanwhile; the flag stops the rest.
        }
    }
}

void TFprehledy::Button6Click()
{
    // Works only when the result on screen is the expiring cards. The dialog gets that result's
    // parameters, not the form's current ones.
    if (!m_result || m_result->kind != Kind::Expiring)
        return;
    // Without a path from setReminderSettings, the settings come from reminderSettingsPath().
    TFpripominky w(m_logOn, m_result->params, m_clerk, m_ui, m_templateDir,
                   m_reminderIni.isEmpty() ? reminderSettingsPath() : m_reminderIni, this);
    w.exec();
    // The list shows the reminders recorded meanwhile.
    Button1Click();
}

QString TFprehledy::chartImage()
{
    if (!m_result || m_result->kind != Kind::Revenue)
        return {};
    // The name carries the process id, so two copies of the program do not write the same
    // temporary file. Later calls overwrite the file.
    if (m_chartFile.isEmpty())
        m_chartFile = QDir::temp().filePath(
            QStringLiteral("vexlot-prehledy-%1-graf.png").arg(QCoreApplication::applicationPid()));
    // Renders off screen at ChartImageWidth × 520, so the printed chart does not depend on the
    // window's size.
    QChartView view;
    view.setRenderHint(QPainter::Antialiasing);
    view.setChart(revenueChart(*m_result, ChartImageWidth));
    view.resize(ChartImageWidth, 520);
    view.grab().save(m_chartFile, "PNG");
    return m_chartFile;
}

report::PreparedReport TFprehledy::prepared()
{
    // Thrown as DbError, so guarded shows it the same way as other errors.
    if (!m_result)
        throw DbError(QStringLiteral("Nejdřív sestavu zobrazte."));
    report::Report rep;
    // For a result that is not revenue, chartImage returns an empty path.
    fill(rep, *m_result, m_templateDir, QDateTime::currentDateTime(), chartImage());
    return rep.prepare();
}

void TFprehledy::Button2Click()
{
    guarded(m_ui, [&] {
        try {
            const report::PreparedReport p = prepared();
            report::showPreview(p, QString(), this);
        } catch (const report::ReportError &e) {
            m_ui.error(e.text());
        }
    });
}

void TFprehledy::Button3Click()
{
    guarded(m_ui, [&] {
        try {
            report::printOn(prepared(), QString());
        } catch (const report::ReportError &e) {
            m_ui.error(e.text());
        }
    });
}

void TFprehledy::savePdf(const QString &path)
{
    // A ReportError is turned into DbError, so callers such as Button4Click or the tests deal with
    // one error type.
    try {
        prepared().writePdf(path);
    } catch (const report::ReportError &e) {
        throw DbError(e.text());
    }
}

void TFprehledy::saveCsv(const QString &path)
{
    if (!m_result)
        throw DbError(QStringLiteral("Nejdřív sestavu zobrazte."));
    writeCsv(*m_result, path);
}

namespace {
QString suggestedName(const std::optional<Result> &r, const QString &suffix)
{
    // With nothing shown, the dialog starts with no name.
    if (!r)
        return {};
    QString name = templateName(r->kind);
    // Drops the last four characters of the template name and adds the date and the suffix. The
    // result goes in the home directory.
    name.chop(4);
    // Period reports are named after their first day, the others after the "Ke dni" date.
    const QDate d = (uses(r->kind) & Period) ? r->params.from : r->params.onDate;
    return QDir::home().filePath(name + QLatin1Char('_') + d.toString(QStringLiteral("yyyyMMdd")) + suffix);
}
} // namespace

void TFprehledy::Button4Click()
{
    guarded(m_ui, [&] {
        const QString path = QFileDialog::getSaveFileName(this, QStringLiteral("Uložit sestavu jako PDF"),
                                                          suggestedName(m_result, QStringLiteral(".pdf")),
                                                          QStringLiteral("PDF (*.pdf)"));
        // An empty path means the dialog was closed without choosing a file.
        if (path.isEmpty())
            return;
        savePdf(path);
        LabelStav->setText(QStringLiteral("Uloženo do %1").arg(QDir::toNativeSeparators(path)));
    });
}

void TFprehledy::Button5Click()
{
    guarded(m_ui, [&] {
        const QString path = QFileDialog::getSaveFileName(this, QStringLiteral("Export do CSV"),
                                                          suggestedName(m_result, QStringLiteral(".csv")),
                                                          QStringLiteral("CSV (*.csv)"));
        if (path.isEmpty())
            return;
        saveCsv(path);
        LabelStav->setText(QStringLiteral("Uloženo do %1").arg(QDir::toNativeSeparators(path)));
    });
}

} // namespace prehledy
