/*
 * The holders overview: a paged holder list above a card list beside a payment list. The zone
 * selector and the "only this card's holders" box rebuild the holder list around the holder
 * selected before; moving in the holders reloads their cards, moving in the cards reloads their
 * payments, and moving in the payments updates the payment-type button and the commands. Adding
 * and editing holders run TFowners, the searches run the shared TFhledat, and the histories run
 * the note viewers. The card editor, print menu and fee window are optional callbacks that show a
 * notice while unset.
 */
#include "zakaznici.h"

#include "Overview.h"
#include "data/AppContext.h"
#include "data/ErrorGuard.h"
#include "data/Ledger.h"
#include "historie.h"
#include "historie1.h"
#include "hledat.h"
#include "owners.h"
#include "widgets/Buttons.h"
#include "widgets/HouseHeader.h"
#include "widgets/Placement.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QScrollBar>
#include <QShortcut>
#include <QSplitter>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QVBoxLayout>

using namespace holders;

namespace {

// The notices shown by the commands whose callback is not set.
const QString NoCardEditor =
    QStringLiteral("Editor karet zatím není k dispozici: karty zde zatím nelze přidávat ani opravovat.");
const QString NoPrintMenu = QStringLiteral("Tiskové menu karty zatím není k dispozici.");
const QString NoFeeWindow = QStringLiteral("Okno poplatků zatím není k dispozici.");

// Card rows: the background and the red text by status and validity moment.
class CardRowDelegate : public QStyledItemDelegate
{
public:
    // The view and model are only pointed to, and the clock is held by reference, so all three
    // must outlive the delegate.
    CardRowDelegate(QTableView *view, const ListModel *model, const Clock &clock)
        : QStyledItemDelegate(view)
        , m_view(view)
        , m_model(model)
        , m_clock(clock)
    {}

protected:
    void initStyleOption(QStyleOptionViewItem *opt, const QModelIndex &index) const override
    {
        QStyledItemDelegate::initStyleOption(opt, index);
        // The current row counts as selected, because the view's own selection state is cleared
        // below and cardPaint decides its colours.
        const bool selected = m_view->currentIndex().isValid() && m_view->currentIndex().row() == index.row();
        const CardPaint p =
            cardPaint(m_model->value(index.row(), QStringLiteral("CAR_cardStatus")),
                      m_model->value(index.row(), QStringLiteral("CAR_validTo")), m_clock.now(), selected);
        // The row's own colours replace the selection's.
        opt->state &= ~(QStyle::State_Selected | QStyle::State_HasFocus);
        // Normal keeps the style's background; every other state takes its colour from
        // cardBackgroundRgb.
        if (p.background != CardPaint::Normal)
            opt->backgroundBrush = QColor(QRgb(cardBackgroundRgb(p.background)));
        // Text and highlighted text get the same colour, so a selected row keeps its red or black.
        const QColor text = p.red ? QColor(255, 0, 0) : QColor(0, 0, 0);
        opt->palette.setColor(QPalette::Text, text);
        opt->palette.setColor(QPalette::HighlightedText, text);
    }

private:
    QTableView *m_view;
    const ListModel *m_model;
    const Clock &m_clock;
};

// Builds a read-only grid with single whole-row selection and 8-point text, then sizes its columns
// from the model's column list.
QTableView *makeGrid(QWidget *parent, const char *name, ListModel *model, const QString &accessibleName)
{
    auto *g = new QTableView(parent);
    g->setObjectName(QString::fromLatin1(name));
    g->setAccessibleName(accessibleName);
    g->setModel(model);
    g->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Tab goes on to the next control; the arrows move in the list.
    g->setTabKeyNavigation(false);
    g->setSelectionBehavior(QAbstractItemView::SelectRows);
    g->setSelectionMode(QAbstractItemView::SingleSelection);
    g->setAlternatingRowColors(false);
    QFont f = g->font();
    f.setPointSize(8);
    g->setFont(f);
    g->verticalHeader()->hide();
    g->verticalHeader()->setDefaultSectionSize(QFontMetrics(f).height() + 5);
    g->horizontalHeader()->setHighlightSections(false);
    // Rows of one height: the grid never measures 200 000 rows.
    g->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    g->setWordWrap(false);
    // The widths were set for a font whose ten digits take 60 pixels; a wider
    // font widens every column alike, so a document number still fits its column.
    const double scale = std::max(1.0, QFontMetrics(f).horizontalAdvance(QStringLiteral("0123456789")) / 60.0);
    // Every heading readable: a column is at least as wide as its heading (a
    // column without a width of its own just that wide), and the last column
    // takes what is left of the grid.
    const QFontMetrics heading(g->horizontalHeader()->font());
    const QList<Column> &cols = model->columns();
    for (int i = 0; i < cols.size(); ++i) {
        // Example: a column of width 40 under a heading 55 pixels wide gets 55 + 14 = 69; a column
        // of width 120 under the same heading keeps 120.
        const int fit = heading.horizontalAdvance(cols[i].title) + 14;
        // The last column stretches over what is left: it needs no width of its own.
        const bool last = i == cols.size() - 1;
        const int own = cols[i].width > 0 && !last ? int(cols[i].width * scale + 0.5) : 0;
        g->setColumnWidth(i, std::max(own, fit));
    }
    g->horizontalHeader()->setStretchLastSection(true);
    return g;
}

// A list under its header band.
QWidget *band(QWidget *parent, const QString &title, QWidget *grid)
{
    auto *w = new QWidget(parent);
    auto *l = new QVBoxLayout(w);
    l->setContentsMargins(0, 0, 0, 0);
    l->setSpacing(0);
    l->addWidget(new HouseHeader(title, w));
    l->addWidget(grid, 1);
    return w;
}

} // namespace

TFzakaznici::TFzakaznici(AppContext &ctx, TFhledat *search, QWidget *parent)
    : QDialog(parent)
    , m_ctx(ctx)
    , m_search(search)
{
    setObjectName(QStringLiteral("TFzakaznici"));
    setWindowTitle(QStringLiteral("držitelé parkovacích karet"));
    setWindowFlags(windowFlags() | Qt::WindowMinMaxButtonsHint);
    // The editor, search and viewer runners default to exec; as fields they can be set to another
    // way of running those dialogs.
    runHolderEditor = [](TFowners &w) { return w.exec(); };
    runSearch = [](TFhledat &w) { return w.exec(); };
    runViewer = [](TFhistorie &w) { return w.exec(); };

    FDQuery1 = new ListModel(ctx.db, holderFields(), holderColumns(), this);
    FDQuery3 = new ListModel(ctx.db, cardFields(), cardColumns(), this);
    FDQuery4 = new ListModel(ctx.db, paymentFields(), paymentColumns(), this);
    // Only the holder list reports paging errors through this signal; the card and payment lists
    // are loaded whole.
    connect(FDQuery1, &ListModel::fetchFailed, this, [this](const QString &t) { m_ctx.ui.error(t); });

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 4);
    layout->setSpacing(2);

    DBGrid1 = makeGrid(this, "DBGrid1", FDQuery1, QStringLiteral("držitelé"));
    // The selected holder stays marked while the clerk works in the card list.
    QPalette pal = DBGrid1->palette();
    pal.setColor(QPalette::Inactive, QPalette::Highlight, pal.color(QPalette::Active, QPalette::Highlight));
    pal.setColor(QPalette::Inactive, QPalette::HighlightedText, pal.color(QPalette::Active, QPalette::HighlightedText));
    DBGrid1->setPalette(pal);
    layout->addWidget(band(this, QStringLiteral("Vexlot - držitelé"), DBGrid1), 3);

    auto *holderBar = new QHBoxLayout;
    holderBar->setContentsMargins(6, 0, 6, 0);
    ComboBox1 = new QComboBox(this);
    ComboBox1->setObjectName(QStringLiteral("ComboBox1"));
    ComboBox1->addItems(zoneItems());
    ComboBox1->setAccessibleName(QStringLiteral("zóna"));
    ComboBox1->setMinimumWidth(160);
    CheckBox1 = new QCheckBox(QStringLiteral(" zobrazit jen držitele této karty"), this);
    CheckBox1->setObjectName(QStringLiteral("CheckBox1"));
    // Ticked at start; ComboBox1Change clears it whenever the selector is on index 0.
    CheckBox1->setChecked(true);
    Button8 = namedButton(QStringLiteral("&Historie"), "Button8", this);
    Button1 = namedButton(QStringLiteral("&Přidat"), "Button1", this);
    Button2 = namedButton(QStringLiteral("&Opravit"), "Button2", this);
    Button3 = namedButton(QStringLiteral("Zpět"), "Button3", this);
    // A screen reader reads the caption as its name; which list a button of
    // the same caption acts on is in its description.
    Button8->setAccessibleDescription(QStringLiteral("Historie držitele"));
    Button1->setAccessibleDescription(QStringLiteral("Přidat držitele"));
    Button2->setAccessibleDescription(QStringLiteral("Opravit držitele"));
    holderBar->addWidget(ComboBox1);
    holderBar->addWidget(CheckBox1);
    holderBar->addStretch(1);
    for (QPushButton *b : {Button8, Button1, Button2, Button3})
        holderBar->addWidget(b);
    layout->addLayout(holderBar);

    DBGrid2 = makeGrid(this, "DBGrid2", FDQuery3, QStringLiteral("karty"));
    DBGrid2->setItemDelegate(new CardRowDelegate(DBGrid2, FDQuery3, ctx.clock));
    DBGrid3 = makeGrid(this, "DBGrid3", FDQuery4, QStringLiteral("platby"));
    auto *lists = new QSplitter(Qt::Horizontal, this);
    lists->addWidget(band(lists, QStringLiteral("Vexlot - karty"), DBGrid2));
    lists->addWidget(band(lists, QStringLiteral("Vexlot - platby"), DBGrid3));
    lists->setStretchFactor(0, 3);
    lists->setStretchFactor(1, 2);
    // The cards get the width their columns take, the documents the rest (their
    // note column takes what is left of it).
    int cardsWidth = 2 * DBGrid2->frameWidth() + DBGrid2->verticalScrollBar()->sizeHint().width() + 2;
    for (int i = 0; i < FDQuery3->columnCount(); ++i)
        cardsWidth += DBGrid2->columnWidth(i);
    lists->setSizes({cardsWidth, std::max(1, 1220 - cardsWidth)});
    layout->addWidget(lists, 2);

    auto *cardBar = new QHBoxLayout;
    cardBar->setContentsMargins(6, 0, 6, 0);
    Button9 = namedButton(QStringLiteral("Hledat &kartu"), "Button9", this);
    Button13 = namedButton(QStringLiteral("Hledat &BOX"), "Button13", this);
    CheckBox2 = new QCheckBox(QStringLiteral("pouze platné"), this);
    CheckBox2->setObjectName(QStringLiteral("CheckBox2"));
    CheckBox2->setChecked(true);
    CheckBox2->setToolTip(QStringLiteral("zobrazí pouze platné karty / všechny vydané"));
    Button7 = namedButton(QStringLiteral("Histor&ie"), "Button7", this);
    Button4 = namedButton(QStringLiteral("Přid&at"), "Button4", this);
    Button5 = namedButton(QStringLiteral("Op&ravit"), "Button5", this);
    Button6 = namedButton(QStringLiteral("&Tisky"), "Button6", this);
    Button11 = namedButton(QStringLiteral("H -> K"), "Button11", this);
    Button12 = namedButton(QStringLiteral("Pop&latek"), "Button12", this);
    Button10 = namedButton(QStringLiteral("Tisk účte&nky"), "Button10", this);
    Button7->setAccessibleDescription(QStringLiteral("Historie karty"));
    Button4->setAccessibleDescription(QStringLiteral("Přidat kartu"));
    Button5->setAccessibleDescription(QStringLiteral("Opravit kartu"));
    Button11->setAccessibleDescription(QStringLiteral("změna typu platby"));
    cardBar->addWidget(Button9);
    cardBar->addWidget(Button13);
    cardBar->addWidget(CheckBox2);
    cardBar->addStretch(1);
    for (QPushButton *b : {Button7, Button4, Button5, Button6, Button11, Button12, Button10})
        cardBar->addWidget(b);
    layout->addLayout(cardBar);

    // The selector applies only when the clerk picks an item (or the window is
    // shown): setting its index from the menu does not rebuild anything.
    connect(ComboBox1, &QComboBox::activated, this, &TFzakaznici::ComboBox1Change);
    connect(CheckBox1, &QCheckBox::clicked, this, &TFzakaznici::CheckBox1Click);
    connect(CheckBox2, &QCheckBox::clicked, this, &TFzakaznici::CheckBox2Click);
    connect(DBGrid1->horizontalHeader(), &QHeaderView::sectionClicked, this, &TFzakaznici::DBGrid1TitleClick);
    connect(DBGrid1->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            &TFzakaznici::FDQuery1AfterScroll);
    // The holders before the first one read come in as the clerk scrolls or
    // moves up to it (the view itself asks for those after the last one).
    // Queued: a rebuild that scrolls on its way to the remembered holder reads
    // nothing more.
    connect(DBGrid1->verticalScrollBar(), &QScrollBar::valueChanged, this, &TFzakaznici::readEarlierHolders,
            Qt::QueuedConnection);
    // When the model drops rows from the front, the scroll value goes down by the same count, held
    // at the minimum, so the same holders stay in view.
    connect(FDQuery1, &ListModel::rowsDroppedInFront, this, [this](int count) {
        QScrollBar *bar = DBGrid1->verticalScrollBar();
        bar->setValue(std::max(bar->minimum(), bar->value() - count));
    });
    // A keyboard move onto the first row does not always change the scroll value, so it reads the
    // earlier page as well; queued like the scroll connection.
    connect(
        DBGrid1->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
        [this](const QModelIndex &current) {
            if (current.row() == 0)
                readEarlierHolders();
        },
        Qt::QueuedConnection);
    connect(DBGrid2->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            &TFzakaznici::FDQuery3AfterScroll);
    connect(DBGrid3->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            &TFzakaznici::FDQuery4AfterScroll);
    // Each button with its slot, connected in one loop below.
    const std::pair<QPushButton *, void (TFzakaznici::*)()> handlers[] = {
        {Button1, &TFzakaznici::Button1Click},   {Button2, &TFzakaznici::Button2Click},
        {Button3, &TFzakaznici::Button3Click},   {Button4, &TFzakaznici::Button4Click},
        {Button5, &TFzakaznici::Button5Click},   {Button6, &TFzakaznici::Button6Click},
        {Button7, &TFzakaznici::Button7Click},   {Button8, &TFzakaznici::Button8Click},
        {Button9, &TFzakaznici::Button9Click},   {Button10, &TFzakaznici::Button10Click},
        {Button11, &TFzakaznici::Button11Click}, {Button12, &TFzakaznici::Button12Click},
        {Button13, &TFzakaznici::Button13Click},
    };
    for (const auto &[button, handler] : handlers)
        connect(button, &QPushButton::clicked, this, handler);

    // Ctrl+F or F3: the holder search by name (the phrase anywhere in the name).
    for (const QKeySequence &key : {QKeySequence(QKeySequence::Find), QKeySequence(Qt::Key_F3)})
        connect(new QShortcut(key, this), &QShortcut::activated, this, [this] { DBGrid1TitleClick(0); });

    resize(1220, 780);
    centerOnScreen(this);
    // Run once here so the commands start in the state that matches the empty lists.
    updateCommands();
}

void TFzakaznici::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    FormShow();
}

int TFzakaznici::zoneTag() const
{
    return holders::zoneTag(ComboBox1->currentIndex());
}

// -1 when the grid has no current row; holder(), card() and payment() pass this row to their model
// as is.
int TFzakaznici::holderRow() const
{
    const QModelIndex i = DBGrid1->currentIndex();
    return i.isValid() ? i.row() : -1;
}

int TFzakaznici::cardRow() const
{
    const QModelIndex i = DBGrid2->currentIndex();
    return i.isValid() ? i.row() : -1;
}

int TFzakaznici::paymentRow() const
{
    const QModelIndex i = DBGrid3->currentIndex();
    return i.isValid() ? i.row() : -1;
}

QVariant TFzakaznici::holder(const QString &field) const
{
    return FDQuery1->value(holderRow(), field);
}

QVariant TFzakaznici::card(const QString &field) const
{
    return FDQuery3->value(cardRow(), field);
}

QVariant TFzakaznici::payment(const QString &field) const
{
    return FDQuery4->value(paymentRow(), field);
}

// Makes the row current and scrolls to it; when the row differs, currentRowChanged runs the grid's
// AfterScroll handler and reloads the lists below it.
void TFzakaznici::selectRow(QTableView *grid, int row)
{
    const QModelIndex index = grid->model()->index(row, 0);
    grid->setCurrentIndex(index);
    grid->scrollTo(index);
}

bool TFzakaznici::selectHolder(const QVariant &idOwner)
{
    // A holder beyond the pages read is read with the pages around it.
    const int row = FDQuery1->locate(idOwner);
    if (row < 0)
        return false;
    selectRow(DBGrid1, row);
    return true;
}

bool TFzakaznici::selectCard(const QString &field, const QVariant &value)
{
    // -1 from findRow leaves the card selection as it was and returns false.
    const int row = FDQuery3->findRow(field, value);
    if (row < 0)
        return false;
    selectRow(DBGrid2, row);
    return true;
}

bool TFzakaznici::selectPayment(const QVariant &cislodokla)
{
    const int row = FDQuery4->findRow(QStringLiteral("CISLODOKLA"), cislodokla);
    if (row < 0)
        return false;
    selectRow(DBGrid3, row);
    return true;
}

void TFzakaznici::FormShow()
{
    // Each showing applies the selector again, which rebuilds the holder list.
    ComboBox1Change();
}

void TFzakaznici::ComboBox1Change()
{
    // Index 0 has no zone, so the restriction box is cleared before the rebuild.
    if (ComboBox1->currentIndex() == 0)
        CheckBox1->setChecked(false);
    CheckBox1Click();
}

void TFzakaznici::CheckBox1Click()
{
    guarded(m_ctx.ui, [this] {
        // Without a selected holder nothing is remembered (no holder has key 0).
        const QVariant remembered = holderRow() >= 0 ? holder(QStringLiteral("ID_owner")) : QVariant();
        // The rebuilt list is read around the remembered holder.
        rebuildHolders(remembered);
        // An empty list gives no current-row change, so the card and payment lists are updated for
        // no holder here.
        if (FDQuery1->rowCount() == 0) {
            FDQuery1AfterScroll();
            return;
        }
        // When the remembered holder is not in the rebuilt list, the first row is taken.
        if (!selectHolder(remembered))
            selectRow(DBGrid1, 0);
    });
}

void TFzakaznici::udelejSQL()
{
    // A rebuild with no holder to read around.
    rebuildHolders(QVariant());
}

void TFzakaznici::rebuildHolders(const QVariant &around)
{
    // holderZone turns the selector index and the checkbox into the zone the holder list is
    // limited to.
    const int zone = holderZone(ComboBox1->currentIndex(), CheckBox1->isChecked());
    FDQuery1->loadPaged(holderList(zone), around);
    updateCommands();
}

void TFzakaznici::readEarlierHolders()
{
    // The clerk has reached the first holder read: the page before it is put
    // in front, and the grid stays on the same holders.
    QScrollBar *bar = DBGrid1->verticalScrollBar();
    // Acts only at the very top with an earlier page still unread. The scroll value moves down by
    // the rows added, e.g. 50 rows put in front at value 0 leave it at 50, with the same holder at
    // the top.
    if (!FDQuery1->canFetchEarlier() || bar->value() != bar->minimum())
        return;
    const int added = FDQuery1->fetchEarlier();
    if (added > 0)
        bar->setValue(bar->value() + added);
}

void TFzakaznici::CheckBox2Click()
{
    // The same holder's cards are read again under the new validity filter.
    FDQuery1AfterScroll();
}

void TFzakaznici::FDQuery1AfterScroll()
{
    reloadCards(QVariant());
}

void TFzakaznici::reloadCards(const QVariant &keepCardId)
{
    guarded(m_ctx.ui, [&] {
        const QVariant owner = holder(QStringLiteral("ID_owner"));
        // No holder key empties the card list instead of querying.
        if (owner.isNull() || !owner.isValid())
            FDQuery3->clear();
        else
            FDQuery3->loadAll(cardListSql(CheckBox2->isChecked()), {owner});
        // An empty card list gives no row change, so the payments are cleared here.
        if (FDQuery3->rowCount() == 0) {
            FDQuery3AfterScroll();
            return;
        }
        // A kept card ID is selected again when it is still listed; otherwise the first card.
        if (keepCardId.isNull() || !selectCard(QStringLiteral("ID"), keepCardId))
            selectRow(DBGrid2, 0);
    });
}

void TFzakaznici::FDQuery3AfterScroll()
{
    guarded(m_ctx.ui, [this] {
        if (cardRow() < 0) {
            FDQuery4->clear();
        } else {
            // Payments are found by the card's owner and card number, not by the card's ID.
            FDQuery4->loadAll(paymentListSql(),
                              {card(QStringLiteral("CAR_owner_id")), card(QStringLiteral("CAR_cardNumber"))});
        }
        if (FDQuery4->rowCount() == 0)
            FDQuery4AfterScroll();
        else
            selectRow(DBGrid3, 0);
    });
    // Repaints the card rows, because the delegate colours the current row and the current row may
    // have changed.
    DBGrid2->viewport()->update();
}

void TFzakaznici::FDQuery4AfterScroll()
{
    const int row = paymentRow();
    // paymentCommand sets the button's caption and state from the movement, date and type of the
    // payment and today's date; with no row it gets false and empty values.
    const PaymentCommand c =
        paymentCommand(row >= 0, payment(QStringLiteral("POHYB")).toString(), payment(QStringLiteral("DATUM")).toDate(),
                       payment(QStringLiteral("TYP_PLATBY")).toString(), m_ctx.clock.now().date());
    Button11->setText(c.caption);
    Button11->setEnabled(c.enabled);
    updateCommands();
}

void TFzakaznici::updateCommands()
{
    // Commands on a selected row stay off while their list is empty.
    const bool hasHolder = holderRow() >= 0;
    const bool hasCard = cardRow() >= 0;
    const bool hasPayment = paymentRow() >= 0;
    Button2->setEnabled(hasHolder);
    Button8->setEnabled(hasHolder);
    // Adding a card needs a chosen zone as well as a holder.
    Button4->setEnabled(ComboBox1->currentIndex() != 0 && hasHolder);
    Button5->setEnabled(hasCard);
    Button6->setEnabled(hasCard);
    Button7->setEnabled(hasCard);
    Button12->setEnabled(hasCard);
    Button10->setEnabled(hasPayment);
}

// Shows the text as an error only when missing is true and returns missing, so a caller writes "if
// (refuse(...)) return".
bool TFzakaznici::refuse(bool missing, const QString &text)
{
    if (missing)
        m_ctx.ui.error(text);
    return missing;
}

void TFzakaznici::DBGrid1TitleClick(int column)
{
    // Columns outside the model's list do nothing, and so does every click while no search dialog
    // was given.
    if (!m_search || column < 0 || column >= FDQuery1->columns().size())
        return;
    m_search->tag = 1;
    m_search->sloup = FDQuery1->columns()[column].field;
    m_search->zone = holderZone(ComboBox1->currentIndex(), CheckBox1->isChecked());
    m_search->setWindowTitle(QStringLiteral("    vyhledat zákazníka"));
    // In mode 1 vyhl holds ID_owner; selectHolder also reaches a holder outside the pages read so
    // far.
    if (runSearch(*m_search) == QDialog::Accepted && !m_search->vyhl.isEmpty())
        selectHolder(m_search->vyhl.toInt());
}

void TFzakaznici::searchCard(int mode)
{
    if (!m_search)
        return;
    const bool box = mode == 3;
    m_search->tag = mode;
    m_search->sloup = box ? QStringLiteral("CAR_Area_ID") : QStringLiteral("CAR_cardNumber");
    m_search->zone = 0;
    m_search->jenPlatne = CheckBox2->isChecked();
    m_search->setWindowTitle(box ? QStringLiteral("    vyhledat číslo BOXu")
                                 : QStringLiteral("    vyhledat číslo karty"));
    if (runSearch(*m_search) != QDialog::Accepted || m_search->vyhl.isEmpty())
        return;
    // All cards of all holders from now on.
    CheckBox2->setChecked(false);
    // Index 0 unticks the holder restriction, so the whole holder list is rebuilt and the card's
    // holder can be found in it.
    ComboBox1->setCurrentIndex(0);
    ComboBox1Change();
    selectHolder(m_search->where.toInt());
    // The holder's cards were loaded by the current-row change in selectHolder, so the card is
    // found here by its number or box.
    selectCard(box ? QStringLiteral("CAR_Area_ID") : QStringLiteral("CAR_cardNumber"), m_search->vyhl);
}

void TFzakaznici::Button9Click()
{
    searchCard(2);
}

void TFzakaznici::Button13Click()
{
    searchCard(3);
}

void TFzakaznici::Button1Click()
{
    guarded(m_ctx.ui, [this] {
        TFowners editor(m_ctx, this);
        // The editing row is prepared before the editor is shown; tag 0 makes the editor open it
        // as a new holder.
        prepareNewHolder(m_ctx.db, m_ctx.cisloPC, m_ctx.clock);
        editor.tag = 0;
        runHolderEditor(editor);
    });
    // The whole list again; the selection stays on the holder it was on.
    CheckBox1Click();
}

void TFzakaznici::Button2Click()
{
    if (refuse(holderRow() < 0, QStringLiteral("Není vybrán žádný držitel.")))
        return;
    // Kept so the same list row is refreshed after the editor closes, whether it saved or not.
    const int row = holderRow();
    guarded(m_ctx.ui, [this] {
        TFowners editor(m_ctx, this);
        prepareEditHolder(m_ctx.db, m_ctx.cisloPC, m_ctx.clock, holder(QStringLiteral("ID_owner")).toInt());
        editor.tag = 1;
        runHolderEditor(editor);
    });
    FDQuery1->refreshRow(row);
}

void TFzakaznici::Button3Click()
{
    reject();
}

void TFzakaznici::Button4Click()
{
    // Checked in order, so only the first failing condition is reported.
    if (refuse(ComboBox1->currentIndex() == 0, QStringLiteral("Nejprve vyberte zónu, pro kterou se karta vydává."))
        || refuse(holderRow() < 0, QStringLiteral("Není vybrán žádný držitel.")))
        return;
    if (!openCardEditor) {
        m_ctx.ui.information(NoCardEditor);
        return;
    }
    CardEditorRequest r;
    // Mode 0 is a new card for the selected holder in the chosen zone; mode 1 below edits the
    // selected card with its own street as the zone.
    r.mode = 0;
    r.ownerId = holder(QStringLiteral("ID_owner")).toInt();
    r.zone = zoneTag();
    runCardEditor(r);
}

void TFzakaznici::Button5Click()
{
    if (refuse(cardRow() < 0, QStringLiteral("Není vybrána žádná karta.")))
        return;
    if (!openCardEditor) {
        m_ctx.ui.information(NoCardEditor);
        return;
    }
    CardEditorRequest r;
    r.mode = 1;
    r.ownerId = card(QStringLiteral("CAR_owner_id")).toInt();
    r.zone = card(QStringLiteral("CAR_parkStreet")).toInt();
    r.cardId = card(QStringLiteral("ID")).toInt();
    runCardEditor(r);
}

// Opens the card editor and shows the card list again, with the saved card
// selected; when nothing was saved, the card the clerk had selected.
void TFzakaznici::runCardEditor(const CardEditorRequest &r)
{
    guarded(m_ctx.ui, [this, &r] {
        // Remembered before the editor runs, so the reload can return to the card the clerk had
        // selected.
        const QVariant selected = cardRow() >= 0 ? card(QStringLiteral("ID")) : QVariant();
        const int saved = openCardEditor(r);
        reloadCards(selected);
        // A result above 1 is taken as the saved card's number and selected in place of the
        // remembered card.
        if (saved > 1)
            selectCard(QStringLiteral("CAR_cardNumber"), saved);
    });
}

void TFzakaznici::Button6Click()
{
    if (refuse(cardRow() < 0, QStringLiteral("Není vybrána žádná karta.")))
        return;
    if (!openPrintMenu) {
        m_ctx.ui.information(NoPrintMenu);
        return;
    }
    guarded(m_ctx.ui, [this] { openPrintMenu(card(QStringLiteral("ID")).toInt()); });
}

void TFzakaznici::Button7Click()
{
    if (refuse(cardRow() < 0, QStringLiteral("Není vybrána žádná karta.")))
        return;
    guarded(m_ctx.ui, [this] {
        TFhistorie viewer(this);
        // The title reads like "Vexlot - č.k. 123, RZ " followed by the card's plate text.
        viewer.setTitle(QStringLiteral("Vexlot - č.k. ") + card(QStringLiteral("CAR_cardNumber")).toString()
                        + QStringLiteral(", RZ ") + card(QStringLiteral("CAR_InfoTextSPZ")).toString());
        viewer.setNote(cardNote(m_ctx.db, card(QStringLiteral("ID")).toInt()));
        runViewer(viewer);
    });
}

void TFzakaznici::Button8Click()
{
    if (refuse(holderRow() < 0, QStringLiteral("Není vybrán žádný držitel.")))
        return;
    guarded(m_ctx.ui, [this] {
        TFhistorie1 viewer(this);
        viewer.setTitle(QStringLiteral("Vexlot - ") + holder(QStringLiteral("OWN_name")).toString());
        viewer.setNote(holderNote(m_ctx.db, holder(QStringLiteral("ID_owner")).toInt()));
        runViewer(viewer);
    });
}

void TFzakaznici::Button10Click()
{
    if (refuse(paymentRow() < 0, QStringLiteral("Není vybrán žádný doklad.")))
        return;
    guarded(m_ctx.ui,
            [this] { startReceipt(m_ctx.launcher, payment(QStringLiteral("CISLODOKLA")).toString(), false); });
}

void TFzakaznici::Button11Click()
{
    // Checked again here because the slot can also be called while the button is disabled.
    if (!Button11->isEnabled() || paymentRow() < 0)
        return;
    guarded(m_ctx.ui, [this] {
        const QString current = payment(QStringLiteral("TYP_PLATBY")).toString();
        const QString number = payment(QStringLiteral("CISLODOKLA")).toString();
        // Declining the question leaves the payment as it was.
        if (!m_ctx.ui.question(paymentTypeQuestion(current)))
            return;
        // A ledger is made for this one change and the receipt that follows.
        ledger::Ledger ledger(m_ctx.db, m_ctx.clock, m_ctx.launcher, m_ctx.cisloPC);
        const ledger::Booked booked =
            ledger.changePaymentType(current, number, card(QStringLiteral("CAR_cardNumber")).toInt());
        // The connection dropped while the change was stored and it was found stored.
        if (!booked.notice.isEmpty())
            m_ctx.ui.information(booked.notice);
        const QVariant cardId = card(QStringLiteral("ID"));
        // The card list is read again with the same card before the receipt starts.
        reloadCards(cardId);
        ledger.startReceipt(booked);
        // Afterwards the changed payment is selected by its document number.
        reloadCardAndPayments(number);
    });
}

void TFzakaznici::reloadCardAndPayments(const QVariant &cislodokla)
{
    // Reloading the cards with the current card kept also reloads its payments; the payment with
    // this document number is then selected, or the first one stays when it is not found.
    reloadCards(card(QStringLiteral("ID")));
    selectPayment(cislodokla);
}

void TFzakaznici::Button12Click()
{
    if (refuse(cardRow() < 0, QStringLiteral("Není vybrána žádná karta.")))
        return;
    if (!openFeeWindow) {
        m_ctx.ui.information(NoFeeWindow);
        return;
    }
    guarded(m_ctx.ui, [this] {
        // The fee window gets the card's holder and card number.
        openFeeWindow(card(QStringLiteral("CAR_owner_id")).toInt(), card(QStringLiteral("CAR_cardNumber")).toInt());
    });
}
