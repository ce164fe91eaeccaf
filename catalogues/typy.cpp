/*
 * Builds and drives the card types dialog: an upper grid of card types above a lower area listing
 * the periods and prices of the selected type, each with its own edit panel. Rows are read into
 * m_types and m_periods and mirrored as text into FDTable1 and FDQuery1, and a grid's current row
 * indexes its list, so each list and its model are always rebuilt together. Moving in the upper
 * grid reloads the periods through FDTable1AfterScroll, except while loadTypes sets m_loading.
 * Opening a panel copies its row into m_type or m_period. Zapsat writes that copy back with the
 * panel's fields, reloads and selects the saved row, while updateBrowsing disables the grids and
 * list buttons as long as either panel is open.
 */
#include "typy.h"

#include "data/AppContext.h"
#include "data/ErrorGuard.h"
#include "widgets/Buttons.h"
#include "widgets/HouseHeader.h"
#include "widgets/Placement.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStandardItemModel>
#include <QTableView>
#include <QVBoxLayout>

using namespace catalogues;

namespace {

// Makes a read-only list over model: whole rows are selected one at a time, cells are never edited
// in place, the row header is hidden and rows are 22 pixels high.
QTableView *grid(QStandardItemModel *model, const char *name, const QString &accessibleName, QWidget *parent)
{
    auto *g = new QTableView(parent);
    g->setObjectName(QString::fromLatin1(name));
    g->setAccessibleName(accessibleName);
    g->setModel(model);
    g->setSelectionBehavior(QAbstractItemView::SelectRows);
    g->setSelectionMode(QAbstractItemView::SingleSelection);
    g->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // The arrows move between rows; Tab goes on to the buttons instead of
    // walking the cells of a list nobody types into.
    g->setTabKeyNavigation(false);
    g->verticalHeader()->setDefaultSectionSize(22);
    g->verticalHeader()->hide();
    return g;
}

// An input with its caption as a buddy label, placed in a form grid.
template <typename W> W *field(QGridLayout *form, int row, int col, const QString &caption, const char *name, W *w)
{
    auto *label = new QLabel(caption, w->parentWidget());
    label->setBuddy(w);
    w->setObjectName(QString::fromLatin1(name));
    w->setAccessibleName(caption);
    // The caption goes in grid column 2*col and the input in 2*col+1, so col 1 puts a second
    // caption and input pair in columns 2 and 3.
    form->addWidget(label, row, col * 2);
    form->addWidget(w, row, col * 2 + 1);
    return w;
}

// NoInsert keeps text typed into an editable list out of its items: the text is read back through
// currentText, and the item list stays as given.
QComboBox *choiceList(QWidget *parent, const QStringList &items, bool editable)
{
    auto *c = new QComboBox(parent);
    c->setEditable(editable);
    c->setInsertPolicy(QComboBox::NoInsert);
    c->addItems(items);
    return c;
}

// Cells default to left alignment, vertically centred; callers pass right alignment for numbers.
QStandardItem *cell(const QString &text, Qt::Alignment alignment = Qt::AlignLeft | Qt::AlignVCenter)
{
    auto *item = new QStandardItem(text);
    item->setTextAlignment(alignment);
    return item;
}

} // namespace

TFtypy::TFtypy(AppContext &ctx, QWidget *parent)
    : QDialog(parent)
    , m_ctx(ctx)
{
    setObjectName(QStringLiteral("TFtypy"));
    setWindowTitle(QStringLiteral("typy karet"));
    resize(760, 660);

    // Card types: grid, button bar, edit panel.
    FDTable1 = new QStandardItemModel(0, 4, this);
    FDTable1->setHorizontalHeaderLabels({QStringLiteral("typ karty"), QStringLiteral("držitel R, A, P, T, C"),
                                         QStringLiteral("lokalita"), QStringLiteral("počet")});
    DBGrid1 = grid(FDTable1, "DBGrid1", QStringLiteral("typy karet"), this);
    DBGrid1->setColumnWidth(0, 300);
    DBGrid1->setColumnWidth(1, 140);
    DBGrid1->setColumnWidth(2, 80);
    DBGrid1->setColumnWidth(3, 70);
    Button1 = namedButton(QStringLiteral("zpět"), "Button1", this);
    Button2 = namedButton(QStringLiteral("Přidat"), "Button2", this);
    Button3 = namedButton(QStringLiteral("Opravit"), "Button3", this);

    Panel1 = new QWidget(this);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    // Panel1 has a fixed height, so showing it takes TypePanelHeight away from DBGrid1, the only
    // stretching widget in the window's layout.
    Panel1->setFixedHeight(TypePanelHeight);
    auto *typeForm = new QGridLayout(Panel1);
    DBEdit1 = field(typeForm, 0, 0, QStringLiteral("typ karty"), "DBEdit1", new QLineEdit(Panel1));
    QStringList holders;
    // The holder captions keep the order of holderChoices, so a combo index is also an index into
    // holderChoices, which RxDBComboBox1Change relies on.
    for (const HolderChoice &h : holderChoices())
        holders << h.text;
    RxDBComboBox1 =
        field(typeForm, 1, 0, QStringLiteral("držitel"), "RxDBComboBox1", choiceList(Panel1, holders, false));
    DBLookupComboBox1 =
        field(typeForm, 2, 0, QStringLiteral("lokalita"), "DBLookupComboBox1", choiceList(Panel1, {}, false));
    DBEdit2 = field(typeForm, 3, 0, QStringLiteral("počet"), "DBEdit2", new QLineEdit(Panel1));
    DBEdit1->setMinimumWidth(300);
    DBEdit2->setMaximumWidth(80);
    Button4 = namedButton(QStringLiteral("Zapsat"), "Button4", Panel1);
    Button5 = namedButton(QStringLiteral("zpět"), "Button5", Panel1);
    auto *typeButtons = new QVBoxLayout;
    typeButtons->addWidget(Button4);
    typeButtons->addWidget(Button5);
    typeButtons->addStretch(1);
    typeForm->addLayout(typeButtons, 0, 2, 4, 1);
    typeForm->setColumnStretch(3, 1);

    // The lower area: periods of the selected type.
    Panel2 = new QWidget(this);
    Panel2->setObjectName(QStringLiteral("Panel2"));
    // Panel2 has a fixed height: LowerAreaHeight while the period panel is hidden, and
    // PeriodPanelHeight more while showPeriodPanel shows it.
    Panel2->setFixedHeight(LowerAreaHeight);
    FDQuery1 = new QStandardItemModel(0, 7, this);
    FDQuery1->setHorizontalHeaderLabels({QStringLiteral("typ karty"), QStringLiteral("období"),
                                         QStringLiteral("počet měsíců"), QStringLiteral("cena"),
                                         QStringLiteral("základ"), QStringLiteral("%dph"), QStringLiteral("dph")});
    DBGrid2 = grid(FDQuery1, "DBGrid2", QStringLiteral("ceny"), Panel2);
    DBGrid2->setColumnWidth(0, 70);
    DBGrid2->setColumnWidth(1, 200);
    DBGrid2->setColumnWidth(2, 100);
    for (int c = 3; c < 7; ++c)
        DBGrid2->setColumnWidth(c, 90);
    Button7 = namedButton(QStringLiteral("Přidat"), "Button7", Panel2);
    Button8 = namedButton(QStringLiteral("Opravit"), "Button8", Panel2);

    Panel3 = new QWidget(Panel2);
    Panel3->setObjectName(QStringLiteral("Panel3"));
    Panel3->setFixedHeight(PeriodPanelHeight);
    auto *periodArea = new QVBoxLayout(Panel3);
    // The type's row may scroll out of sight in the grid above: the panel names it.
    Label20 = new QLabel(Panel3);
    Label20->setObjectName(QStringLiteral("Label20"));
    QFont bold = Label20->font();
    bold.setBold(true);
    Label20->setFont(bold);
    periodArea->addWidget(Label20);
    auto *periodForm = new QGridLayout;
    periodArea->addLayout(periodForm, 1);
    DBEdit20 = field(periodForm, 0, 0, QStringLiteral("období"), "DBEdit20", new QLineEdit(Panel3));
    // These choices are editable: the number picked or typed is read back as text by Button9Click.
    RxDBComboBox2 = field(periodForm, 1, 0, QStringLiteral("počet měsíců"), "RxDBComboBox2",
                          choiceList(Panel3, {QStringLiteral("12"), QStringLiteral("1"), QStringLiteral("0")}, true));
    DBEdit21 = field(periodForm, 0, 1, QStringLiteral("cena"), "DBEdit21", new QLineEdit(Panel3));
    RxDBComboBox3 = field(
        periodForm, 1, 1, QStringLiteral("%D"), "RxDBComboBox3",
        choiceList(Panel3, {QStringLiteral("0"), QStringLiteral("10"), QStringLiteral("15"), QStringLiteral("21")},
                   true));
    DBEdit22 = field(periodForm, 2, 1, QStringLiteral("základ"), "DBEdit22", new QLineEdit(Panel3));
    DBEdit23 = field(periodForm, 3, 1, QStringLiteral("DPH"), "DBEdit23", new QLineEdit(Panel3));
    DBEdit20->setMinimumWidth(200);
    Button9 = namedButton(QStringLiteral("Zapsat"), "Button9", Panel3);
    Button10 = namedButton(QStringLiteral("zpět"), "Button10", Panel3);
    auto *periodButtons = new QVBoxLayout;
    periodButtons->addWidget(Button9);
    periodButtons->addWidget(Button10);
    periodButtons->addStretch(1);
    periodForm->addLayout(periodButtons, 0, 4, 4, 1);
    periodForm->setColumnStretch(5, 1);

    auto *lower = new QVBoxLayout(Panel2);
    lower->setContentsMargins(0, 0, 0, 0);
    lower->setSpacing(2);
    lower->addWidget(new HouseHeader(QStringLiteral("Vexlot - ceny parkovacích karet"), Panel2));
    lower->addWidget(DBGrid2, 1);
    auto *periodBar = new QHBoxLayout;
    periodBar->setContentsMargins(8, 0, 8, 0);
    periodBar->addWidget(Button7);
    periodBar->addWidget(Button8);
    periodBar->addStretch(1);
    lower->addLayout(periodBar);
    lower->addWidget(Panel3);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 6);
    layout->setSpacing(2);
    layout->addWidget(new HouseHeader(QStringLiteral("Vexlot - typy parkovacích karet"), this));
    layout->addWidget(DBGrid1, 1);
    auto *typeBar = new QHBoxLayout;
    typeBar->setContentsMargins(8, 0, 8, 0);
    typeBar->addWidget(Button1);
    typeBar->addWidget(Button2);
    typeBar->addWidget(Button3);
    typeBar->addStretch(1);
    layout->addLayout(typeBar);
    layout->addWidget(Panel1);
    layout->addWidget(Panel2);

    connect(Button1, &QPushButton::clicked, this, &TFtypy::Button1Click);
    connect(Button2, &QPushButton::clicked, this, &TFtypy::Button2Click);
    connect(Button3, &QPushButton::clicked, this, &TFtypy::Button3Click);
    connect(Button4, &QPushButton::clicked, this, &TFtypy::Button4Click);
    connect(Button5, &QPushButton::clicked, this, &TFtypy::Button5Click);
    connect(Button7, &QPushButton::clicked, this, &TFtypy::Button7Click);
    connect(Button8, &QPushButton::clicked, this, &TFtypy::Button8Click);
    connect(Button9, &QPushButton::clicked, this, &TFtypy::Button9Click);
    connect(Button10, &QPushButton::clicked, this, &TFtypy::Button10Click);
    // The holder choice sets m_type's letter and position; showTypePanel blocks this signal while
    // it sets the choice from the row.
    connect(RxDBComboBox1, &QComboBox::currentIndexChanged, this, &TFtypy::RxDBComboBox1Change);
    // Base and tax are recomputed when the price is left, when a rate is picked from the list and
    // when a typed rate is left.
    connect(DBEdit21, &QLineEdit::editingFinished, this, &TFtypy::DBEdit21Exit);
    connect(RxDBComboBox3, &QComboBox::currentIndexChanged, this, &TFtypy::DBEdit21Exit);
    connect(RxDBComboBox3->lineEdit(), &QLineEdit::editingFinished, this, &TFtypy::DBEdit21Exit);
    // A move in the type grid reloads the periods, except during loadTypes, which clears and
    // refills the model and then calls FDTable1AfterScroll once at the end.
    connect(DBGrid1->selectionModel(), &QItemSelectionModel::currentRowChanged, this, [this] {
        if (!m_loading)
            FDTable1AfterScroll();
    });
    Panel1->hide();
    Panel3->hide();
}

void TFtypy::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // FormShow runs on every show, so a reopened dialog reloads its zones and types.
    centerOnScreen(this);
    FormShow();
}

void TFtypy::keyPressEvent(QKeyEvent *event)
{
    // Escape is the "zpět" of the open panel, else of the window.
    if (event->key() == Qt::Key_Escape) {
        // The type panel is checked first. Only one panel can be open at a time, because
        // updateBrowsing disables both grids' Přidat and Opravit while either panel is open.
        QPushButton *back = Panel1->isVisible() ? Button5 : Panel3->isVisible() ? Button10 : Button1;
        if (back->isEnabled())
            back->click();
        return;
    }
    QDialog::keyPressEvent(event);
}

QVariant TFtypy::currentTypeId() const
{
    // The grid's current row indexes m_types, which loadTypes fills in model order; a row of -1 or
    // one past the list gives a null ID.
    const int row = DBGrid1->currentIndex().row();
    if (row < 0 || row >= m_types.size())
        return {};
    return m_types[row].id;
}

void TFtypy::FormShow()
{
    // A panel can still be open from the last close, because the close box goes through
    // Button1Click and hides nothing; the layout is reset before reloading.
    Panel1->hide();
    Panel3->hide();
    Panel2->setFixedHeight(LowerAreaHeight);
    // Zones are loaded before the types, so that the lokalita list can name a type's zone when the
    // period panel opens.
    guarded(m_ctx.ui, [this] {
        const QList<Zone> list = zones(m_ctx.db);
        DBLookupComboBox1->clear();
        for (const Zone &z : list)
            DBLookupComboBox1->addItem(z.name, z.id);
        // No ID to keep, so the first type ends up selected.
        loadTypes({});
    });
    updateBrowsing();
}

void TFtypy::loadTypes(const QVariant &selectId)
{
    // m_loading mutes the selection handler while the model is cleared and refilled, so the
    // periods are loaded once, at the end, for the final row.
    m_loading = true;
    m_types.clear();
    FDTable1->setRowCount(0);
    m_types = cardTypes(m_ctx.db);
    // By default the first row is selected, and a row whose ID equals selectId overrides that.
    // Example: selectId 7 found on the third type selects row 2; an ID no longer listed leaves row
    // 0.
    int select = m_types.isEmpty() ? -1 : 0;
    const auto right = Qt::AlignRight | Qt::AlignVCenter;
    for (int i = 0; i < m_types.size(); ++i) {
        const CardType &t = m_types[i];
        FDTable1->appendRow({cell(t.cardType), cell(t.shortTypeName, right),
                             cell(numberText(t.issueCardForStreet), Qt::AlignCenter), cell(t.cardCount, right)});
        if (!selectId.isNull() && t.id == selectId)
            select = i;
    }
    if (select >= 0)
        DBGrid1->setCurrentIndex(FDTable1->index(select, 0));
    m_loading = false;
    // Called even with no rows, so the period grid is emptied and the buttons are updated for a
    // null type.
    FDTable1AfterScroll();
}

void TFtypy::FDTable1AfterScroll()
{
    // loadPeriods clears the list and the model before reading, so they stay empty together if
    // reading stops; updateBrowsing runs outside the guarded call.
    guarded(m_ctx.ui, [this] { loadPeriods(); });
    updateBrowsing();
}

void TFtypy::loadPeriods(const QVariant &selectId)
{
    m_periods.clear();
    FDQuery1->setRowCount(0);
    const QVariant typeId = currentTypeId();
    if (typeId.isNull())
        return;
    // Only the periods of the selected type are read; the selection follows the same rule as in
    // loadTypes.
    m_periods = periods(m_ctx.db, typeId.toInt());
    int select = m_periods.isEmpty() ? -1 : 0;
    const auto right = Qt::AlignRight | Qt::AlignVCenter;
    for (int i = 0; i < m_periods.size(); ++i) {
        const Period &p = m_periods[i];
        FDQuery1->appendRow({cell(numberText(p.idCardType), right), cell(p.basicPeriod), cell(p.monthsCount, right),
                             cell(p.cena, right), cell(p.zaklad, right), cell(p.dan, right), cell(p.dph, right)});
        if (!selectId.isNull() && p.id == selectId)
            select = i;
    }
    if (select >= 0)
        DBGrid2->setCurrentIndex(FDQuery1->index(select, 0));
}

void TFtypy::updateBrowsing()
{
    // While a panel is open, its row is the only thing to work on.
    const bool typeEditing = Panel1->isVisibleTo(this);
    const bool periodEditing = Panel3->isVisibleTo(this);
    const bool browsing = !typeEditing && !periodEditing;
    DBGrid1->setEnabled(browsing);
    Button2->setEnabled(browsing);
    // Opravit and the period Přidat need a selected type; the period Opravit needs a current
    // period row.
    Button3->setEnabled(browsing && !currentTypeId().isNull());
    DBGrid2->setEnabled(browsing);
    Button7->setEnabled(browsing && !currentTypeId().isNull());
    Button8->setEnabled(browsing && DBGrid2->currentIndex().isValid());
}

void TFtypy::showTypePanel(const CardType &row, bool isNew)
{
    m_type = row;
    DBEdit1->setText(row.cardType);
    {
        const QSignalBlocker block(RxDBComboBox1);
        // holderPosition counts from 1 and the combo from 0. Blocking the signal keeps
        // RxDBComboBox1Change from overwriting m_type's holder while the choice is set from the
        // row itself.
        RxDBComboBox1->setCurrentIndex(holderPosition(row.shortTypeName) - 1);
    }
    // findData gives -1 for a zone not in the list, which leaves lokalita without a choice.
    DBLookupComboBox1->setCurrentIndex(DBLookupComboBox1->findData(row.issueCardForStreet));
    DBEdit2->setText(row.cardCount);
    // An existing type keeps its holder and zone: only its name and count change.
    RxDBComboBox1->setEnabled(isNew);
    DBLookupComboBox1->setEnabled(isNew);
    Panel1->show();
    updateBrowsing();
    DBEdit1->setFocus();
}

void TFtypy::hideTypePanel()
{
    Panel1->hide();
    updateBrowsing();
    DBGrid1->setFocus();
}

void TFtypy::Button2Click()
{
    CardType row;
    // A new type starts with a null ID, which Button4Click takes as an insert, and with a count of
    // 0.
    row.cardCount = QStringLiteral("0");
    showTypePanel(row, true);
}

void TFtypy::Button3Click()
{
    const int row = DBGrid1->currentIndex().row();
    if (row < 0 || row >= m_types.size())
        return;
    showTypePanel(m_types[row], false);
}

void TFtypy::RxDBComboBox1Change(int index)
{
    // Index -1 comes when the list has no current item; the type then has neither a holder letter
    // nor a position.
    if (index < 0 || index >= holderChoices().size()) {
        m_type.shortTypeName.clear();
        m_type.basicCardType = QVariant();
        return;
    }
    m_type.shortTypeName = holderChoices()[index].letter;
    m_type.basicCardType = holderChoices()[index].position;
}

void TFtypy::Button4Click()
{
    guarded(m_ctx.ui, [this] {
        // Starting from m_type keeps the ID and the holder letter and position set by the combo;
        // only the name and the count come from the edits here.
        CardType row = m_type;
        row.cardType = DBEdit1->text();
        row.cardCount = DBEdit2->text();
        if (row.id.isNull()) {
            // The zone is taken only on insert. An update keeps the row's own zone, since the list
            // is disabled for existing types.
            row.issueCardForStreet = DBLookupComboBox1->currentData();
            row.id = insertCardType(m_ctx.db, row);
        } else {
            updateCardType(m_ctx.db, row);
        }
        // The panel is hidden before reloading, so that loadTypes ends in a browsing state; the
        // saved ID reselects the new or changed row.
        hideTypePanel();
        loadTypes(row.id);
    });
}

void TFtypy::Button5Click()
{
    hideTypePanel();
}

void TFtypy::showPeriodPanel(const Period &row)
{
    m_period = row;
    QString typeName;
    QString zone;
    // The name and zone of the period's type come from m_types; the zone's text comes from the
    // lokalita list that FormShow fills.
    for (const CardType &t : m_types) {
        if (t.id == row.idCardType) {
            typeName = t.cardType;
            zone = DBLookupComboBox1->itemText(DBLookupComboBox1->findData(t.issueCardForStreet));
        }
    }
    // Example: type A in zone B gives „A“ (B); when no zone text is found, only the quoted name is
    // shown.
    const QString type =
        zone.isEmpty() ? QStringLiteral("„%1“").arg(typeName) : QStringLiteral("„%1“ (%2)").arg(typeName, zone);
    Label20->setText(row.id.isNull() ? QStringLiteral("Nové období typu karty %1").arg(type)
                                     : QStringLiteral("Oprava období typu karty %1").arg(type));
    DBEdit20->setText(row.basicPeriod);
    RxDBComboBox2->setEditText(row.monthsCount);
    DBEdit21->setText(row.cena);
    {
        const QSignalBlocker block(RxDBComboBox3);
        // The listed rate item is picked when there is one, then the row's text is put in the edit
        // anyway, so an unlisted rate still shows. The blocker keeps DBEdit21Exit from recomputing
        // the row's stored base and tax.
        RxDBComboBox3->setCurrentIndex(RxDBComboBox3->findText(row.dan));
        RxDBComboBox3->setEditText(row.dan);
    }
    DBEdit22->setText(row.zaklad);
    DBEdit23->setText(row.dph);
    // A fixed height is also the minimum, so minimumHeight reads the current height: 200 becomes
    // 375. It grows only when the panel was hidden, so opening it a second time adds nothing.
    if (!Panel3->isVisibleTo(this)) {
        Panel2->setFixedHeight(Panel2->minimumHeight() + PeriodPanelHeight);
        Panel3->show();
    }
    updateBrowsing();
    DBEdit20->setFocus();
}

void TFtypy::hidePeriodPanel()
{
    if (Panel3->isVisibleTo(this)) {
        Panel3->hide();
        // Shrinks by the same amount, 375 back to 200, and only when the panel was shown, so a
        // second hide leaves the height alone.
        Panel2->setFixedHeight(Panel2->minimumHeight() - PeriodPanelHeight);
    }
    updateBrowsing();
    DBGrid2->setFocus();
}

void TFtypy::Button7Click()
{
    const QVariant typeId = currentTypeId();
    if (typeId.isNull())
        return;
    // newPeriod builds an unsaved period of the type; its null ID makes the panel's title read
    // Nové.
    showPeriodPanel(newPeriod(typeId.toInt()));
}

void TFtypy::Button8Click()
{
    const int row = DBGrid2->currentIndex().row();
    if (row < 0 || row >= m_periods.size())
        return;
    showPeriodPanel(m_periods[row]);
}

void TFtypy::DBEdit21Exit()
{
    // Base and tax are recomputed only while the period panel is open.
    if (!Panel3->isVisibleTo(this))
        return;
    guarded(m_ctx.ui, [this] {
        // The split is computed from the text of the price and the rate, and it overwrites
        // whatever was typed into base and DPH.
        const PriceSplit split = splitPrice(DBEdit21->text(), RxDBComboBox3->currentText());
        DBEdit22->setText(amountText(split.zaklad.toSqlText()));
        DBEdit23->setText(amountText(split.dph.toSqlText()));
    });
}

void TFtypy::Button9Click()
{
    guarded(m_ctx.ui, [this] {
        // Starting from m_period keeps its ID and card type; the ID savePeriod returns selects the
        // row after reloading.
        Period row = m_period;
        row.basicPeriod = DBEdit20->text();
        row.monthsCount = RxDBComboBox2->currentText();
        row.cena = DBEdit21->text();
        row.dan = RxDBComboBox3->currentText();
        row.zaklad = DBEdit22->text();
        row.dph = DBEdit23->text();
        row.id = savePeriod(m_ctx.db, row);
        // updateBrowsing runs again after loadPeriods, because Button8 depends on the period row
        // that loadPeriods selects.
        Button10Click();
        loadPeriods(row.id);
        updateBrowsing();
    });
}

void TFtypy::Button10Click()
{
    hidePeriodPanel();
}

void TFtypy::Button1Click()
{
    // done clears the lists and models before the dialog closes.
    done(QDialog::Accepted);
}

void TFtypy::FormClose()
{
    // Drops the rows and the zone list; FormShow refills all of them on the next show.
    m_types.clear();
    m_periods.clear();
    FDTable1->setRowCount(0);
    FDQuery1->setRowCount(0);
    DBLookupComboBox1->clear();
}

void TFtypy::done(int result)
{
    // Each close passes through here, including the close box through reject and Button1Click, so
    // the data is cleared however the dialog ends.
    FormClose();
    QDialog::done(result);
}
