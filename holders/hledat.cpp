/*
 * A reusable search dialog. Typing in the phrase box restarts a single-shot timer on each key
 * release. When the timer fires, readList asks searchQuery for the mode's query and fills the
 * grid, either from the in-memory name or card indexes or from keyed SQL, and makes the first row
 * current. Accepting by button, Enter or double-click first rereads the list if the phrase changed
 * since the last read, then copies the current row's key fields into vyhl and where. Every close
 * runs FormClose, which empties the list and the phrase for the next showing.
 */
#include "hledat.h"

#include "Search.h"
#include "data/AppContext.h"
#include "data/ErrorGuard.h"
#include "widgets/Buttons.h"
#include "widgets/HouseHeader.h"
#include "widgets/Placement.h"
#include "widgets/WaitCursor.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QTimer>
#include <QVBoxLayout>

#include <optional>

TFhledat::TFhledat(AppContext &ctx, QWidget *parent)
    // No title-bar buttons: the dialog is left through its two buttons.
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint)
    , m_ctx(ctx)
{
    setObjectName(QStringLiteral("TFhledat"));
    resize(560, 480);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 8);
    m_header = new HouseHeader(QStringLiteral("Vexlot - rychlé hledání v textu"), this);
    layout->addWidget(m_header);

    auto *body = new QVBoxLayout;
    body->setContentsMargins(10, 4, 10, 0);
    auto *label = new QLabel(QStringLiteral("Vyhledat frázi v názvu"), this);
    Edit1 = new QLineEdit(this);
    Edit1->setObjectName(QStringLiteral("Edit1"));
    label->setBuddy(Edit1);
    Edit1->setAccessibleName(label->text());
    Edit1->installEventFilter(this);
    body->addWidget(label);
    body->addWidget(Edit1);

    DBGrid1 = new QTableView(this);
    DBGrid1->setObjectName(QStringLiteral("DBGrid1"));
    DBGrid1->setAccessibleName(QStringLiteral("nalezené"));
    DBGrid1->horizontalHeader()->hide();
    DBGrid1->verticalHeader()->hide();
    DBGrid1->horizontalHeader()->setStretchLastSection(true);
    DBGrid1->verticalHeader()->setDefaultSectionSize(DBGrid1->fontMetrics().height() + 6);
    DBGrid1->setShowGrid(false);
    DBGrid1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    DBGrid1->setTabKeyNavigation(false);
    DBGrid1->setSelectionBehavior(QAbstractItemView::SelectRows);
    DBGrid1->setSelectionMode(QAbstractItemView::SingleSelection);
    body->addWidget(DBGrid1, 1);

    Button1 = namedButton(QStringLiteral("&převzít"), "Button1", this);
    Button2 = namedButton(QStringLiteral("&storno"), "Button2", this);
    // Enter takes over the selected row, from the phrase or from the list.
    Button1->setDefault(true);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(Button1);
    buttons->addWidget(Button2);
    body->addLayout(buttons);
    layout->addLayout(body, 1);

    // Single-shot and restarted on every key release, so the list is read once, DelayMs after the
    // clerk stops typing.
    Timer1 = new QTimer(this);
    Timer1->setObjectName(QStringLiteral("Timer1"));
    Timer1->setInterval(DelayMs);
    Timer1->setSingleShot(true);

    connect(Timer1, &QTimer::timeout, this, &TFhledat::Timer1Timer);
    connect(Button1, &QPushButton::clicked, this, &TFhledat::Button1Click);
    connect(Button2, &QPushButton::clicked, this, &QDialog::reject);
    connect(DBGrid1, &QTableView::doubleClicked, this, &TFhledat::DBGrid1DblClick);
}

void TFhledat::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    FormShow();
}

// A key press stops the timer and a release that is not auto-repeat restarts it, so a held key
// never starts a read between its repeats; the event itself always goes on to the line edit.
bool TFhledat::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == Edit1) {
        if (event->type() == QEvent::KeyPress)
            Edit1KeyDown();
        else if (event->type() == QEvent::KeyRelease && !static_cast<QKeyEvent *>(event)->isAutoRepeat())
            Edit1KeyUp();
    }
    return QDialog::eventFilter(watched, event);
}

void TFhledat::readList()
{
    const auto mode = static_cast<holders::SearchMode>(tag);
    const holders::SearchQuery q = holders::searchQuery(mode, sloup, zone, jenPlatne, Edit1->text());
    // The model is replaced only when the mode's field list differs from the current one (holders,
    // card numbers and boxes each have their own), so repeated searches in one mode reuse it.
    if (!FDQuery2 || FDQuery2->fields() != q.fields) {
        delete FDQuery2;
        FDQuery2 = new holders::ListModel(m_ctx.db, q.fields, {{QStringLiteral("nazev"), QString(), 0}}, this);
        connect(FDQuery2, &holders::ListModel::fetchFailed, this, [this](const QString &t) { m_ctx.ui.error(t); });
        DBGrid1->setModel(FDQuery2);
    }
    // Recorded before loading, so Button1Click can tell whether the rows shown belong to the
    // phrase now in the box.
    m_listedPhrase = Edit1->text();
    if (q.fromNames) {
        FDQuery2->loadKeys(names(q.zone).find(Edit1->text()), q.pageSql);
    } else if (q.fromCards) {
        if (!m_cards)
            m_cards = std::make_unique<holders::CardIndex>(m_ctx.db);
        // The first search reads every card: seconds in a large office.
        std::optional<WaitCursor> busy;
        // The wait cursor lasts until the end of this branch, and only when the card index has not
        // been read yet.
        if (!m_cards->loaded())
            busy.emplace();
        FDQuery2->loadKeys(mode == holders::SearchMode::Box ? m_cards->findBoxes(Edit1->text(), jenPlatne, names(0))
                                                            : m_cards->find(Edit1->text(), names(0)),
                           q.pageSql);
    } else {
        FDQuery2->loadKeyed(q.keysSql, q.values, q.pageSql, q.onlyKeysSql, q.onlyKeysValues);
    }
    if (FDQuery2->rowCount() > 0)
        DBGrid1->setCurrentIndex(FDQuery2->index(0, 0));
}

holders::NameIndex &TFhledat::names(int zone)
{
    // operator[] inserts an empty pointer for a zone not seen before; its index is then built once
    // and kept for the dialog's life.
    std::unique_ptr<holders::NameIndex> &list = m_names[zone];
    if (!list)
        list = std::make_unique<holders::NameIndex>(m_ctx.db, zone);
    return *list;
}

void TFhledat::FormShow()
{
    if (isVisible())
        centerOnScreen(this);
    // FormClose emptied the phrase at the last close, so each showing reads the mode's full list.
    guarded(m_ctx.ui, [this] { readList(); });
    Edit1->setFocus();
}

void TFhledat::Edit1KeyDown()
{
    Timer1->stop();
}

void TFhledat::Edit1KeyUp()
{
    Timer1->start();
}

void TFhledat::Timer1Timer()
{
    Timer1->stop();
    guarded(m_ctx.ui, [this] { readList(); });
}

void TFhledat::Button1Click()
{
    // Enter right after typing comes before the delayed read of the list.
    if (FDQuery2 && m_listedPhrase != Edit1->text()) {
        Timer1->stop();
        if (!guarded(m_ctx.ui, [this] { readList(); }))
            return;
    }
    // With no current row the text lambda returns empty strings, so vyhl comes back empty, which
    // the overview treats as nothing chosen.
    const int row = DBGrid1->currentIndex().isValid() ? DBGrid1->currentIndex().row() : -1;
    auto text = [&](const QString &field) {
        return row < 0 || !FDQuery2 ? QString() : FDQuery2->value(row, field).toString();
    };
    // Modes 2 and 3 also return the card's holder in where; mode 1 and any other tag leave where
    // as it was.
    switch (tag) {
    case 2:
        vyhl = text(QStringLiteral("CAR_cardNumber"));
        where = text(QStringLiteral("CAR_owner_id"));
        break;
    case 3:
        vyhl = text(QStringLiteral("CAR_Area_ID"));
        where = text(QStringLiteral("CAR_owner_id"));
        break;
    default:
        vyhl = text(QStringLiteral("ID_owner"));
        break;
    }
    // If the reread above fails, the dialog stays open instead of accepting.
    accept();
}

void TFhledat::DBGrid1DblClick()
{
    Button1Click();
}

void TFhledat::FormClose()
{
    Timer1->stop();
    if (FDQuery2)
        FDQuery2->clear();
    Edit1->clear();
}

// Accept, reject and the close paths all end here, so the timer, the list and the phrase are reset
// before every return to the caller.
void TFhledat::done(int result)
{
    FormClose();
    QDialog::done(result);
}
