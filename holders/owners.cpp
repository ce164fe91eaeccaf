/*
 * A modal holder editor. The constructor lays out eleven line edits in three groups plus a note
 * box, recording each edit with its database column in m_fields, which then drives the tab order,
 * the length limits, the loading and the saving. Each showing creates a HolderEditing in new or
 * edit mode and fills the fields from it. A field that loses the focus hands its value to that
 * row, the identity field after a duplicate check, and leaving the note box commits the clerk's
 * typed note. Zapsat writes every field and saves; any close drops the editing row.
 */
#include "owners.h"

#include "data/AppContext.h"
#include "data/ColumnWidths.h"
#include "data/ErrorGuard.h"
#include "historie.h"
#include "widgets/Buttons.h"
#include "widgets/HouseHeader.h"
#include "widgets/Keys.h"
#include "widgets/Placement.h"
#include "widgets/TextLimit.h"

#include <QApplication>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace {

// Adds a label and an edit on one grid row and registers the edit with its column; the order of
// calls sets the m_fields order and so the tab order. The accessible name turns the label's line
// breaks into spaces, so "jméno, příjmení\nfirma" is read as one line.
QLineEdit *addField(QGridLayout *grid, int row, const QString &label, const char *name, const QString &column,
                    QWidget *parent, QList<std::pair<QLineEdit *, QString>> &fields, int width = 0)
{
    auto *l = new QLabel(label, parent);
    auto *e = new QLineEdit(parent);
    e->setObjectName(QString::fromLatin1(name));
    l->setBuddy(e);
    e->setAccessibleName(QString(label).replace(QLatin1Char('\n'), QLatin1Char(' ')));
    if (width > 0)
        e->setFixedWidth(width);
    grid->addWidget(l, row, 0, Qt::AlignRight | Qt::AlignVCenter);
    grid->addWidget(e, row, 1, Qt::AlignLeft | Qt::AlignVCenter);
    fields.append({e, column});
    return e;
}

} // namespace

TFowners::TFowners(AppContext &ctx, QWidget *parent)
    : QDialog(parent)
    , m_ctx(ctx)
{
    setObjectName(QStringLiteral("TFowners"));
    setWindowTitle(QStringLiteral("držitel parkovací karty"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 10);
    m_header = new HouseHeader(QStringLiteral("Vexlot - zadání nového držitele"), this);
    layout->addWidget(m_header);

    auto *body = new QGridLayout;
    body->setContentsMargins(10, 6, 10, 0);
    auto group = [this](const QString &title) {
        auto *g = new QGroupBox(title, this);
        auto *grid = new QGridLayout(g);
        grid->setColumnStretch(1, 1);
        return std::make_pair(g, grid);
    };
    auto [g1, grid1] = group(QString());
    g1->setObjectName(QStringLiteral("GroupBox1"));
    DBEdit7 = addField(grid1, 0, QStringLiteral("jméno, příjmení\nfirma"), "DBEdit7", QStringLiteral("OWN_name"), g1,
                       m_fields, 300);
    DBEdit10 =
        addField(grid1, 1, QStringLiteral("ulice"), "DBEdit10", QStringLiteral("OWN_streetCP"), g1, m_fields, 300);
    DBEdit14 = addField(grid1, 2, QStringLiteral("PSČ"), "DBEdit14", QStringLiteral("OWN_PSC"), g1, m_fields, 70);
    DBEdit14->setMaxLength(6);
    DBEdit15 = addField(grid1, 3, QStringLiteral("město"), "DBEdit15", QStringLiteral("OWN_city"), g1, m_fields, 220);

    auto [g2, grid2] = group(QString());
    g2->setObjectName(QStringLiteral("GroupBox2"));
    DBEdit8 = addField(grid2, 0, QStringLiteral("ident, IČO"), "DBEdit8", QStringLiteral("OWN_identOrICO"), g2,
                       m_fields, 160);
    DBEdit9 = addField(grid2, 1, QStringLiteral("DIČ"), "DBEdit9", QStringLiteral("OWN_DIC"), g2, m_fields, 160);
    DBEdit23 =
        addField(grid2, 2, QStringLiteral("Email"), "DBEdit23", QStringLiteral("OWN_ownersEmail"), g2, m_fields, 240);
    DBEdit25 =
        addField(grid2, 3, QStringLiteral("telefon"), "DBEdit25", QStringLiteral("OWN_ownersPhone"), g2, m_fields, 160);

    auto [g3, grid3] = group(QStringLiteral("druhá adresa"));
    g3->setObjectName(QStringLiteral("GroupBox3"));
    DBEdit18 =
        addField(grid3, 0, QStringLiteral("ulice"), "DBEdit18", QStringLiteral("OWN_streetOther"), g3, m_fields, 300);
    DBEdit21 = addField(grid3, 1, QStringLiteral("PSČ"), "DBEdit21", QStringLiteral("OWN_PSCOther"), g3, m_fields, 70);
    DBEdit22 =
        addField(grid3, 2, QStringLiteral("město"), "DBEdit22", QStringLiteral("OWN_cityOther"), g3, m_fields, 220);
    // Read by their labels, inside the group "druhá adresa".
    for (QLineEdit *e : {DBEdit18, DBEdit21, DBEdit22})
        e->setAccessibleDescription(g3->title());

    auto *g4 = new QGroupBox(this);
    g4->setObjectName(QStringLiteral("GroupBox4"));
    auto *grid4 = new QVBoxLayout(g4);
    auto *memoLabel = new QLabel(QStringLiteral("poznámka"), g4);
    DBMemo1 = new QPlainTextEdit(g4);
    DBMemo1->setObjectName(QStringLiteral("DBMemo1"));
    tabLeavesNote(DBMemo1);
    memoLabel->setBuddy(DBMemo1);
    DBMemo1->setAccessibleName(QStringLiteral("poznámka"));
    grid4->addWidget(memoLabel);
    grid4->addWidget(DBMemo1);

    body->addWidget(g1, 0, 0);
    body->addWidget(g2, 0, 1);
    body->addWidget(g3, 1, 0);
    body->addWidget(g4, 1, 1, 2, 1);
    layout->addLayout(body, 1);

    Button1 = namedButton(QStringLiteral("&Zapsat"), "Button1", this);
    Button2 = namedButton(QStringLiteral("Zpět"), "Button2", this);
    // Enter in a field writes the holder (the field's rule runs first).
    Button1->setDefault(true);
    auto *bar = new QHBoxLayout;
    bar->setContentsMargins(10, 0, 10, 0);
    bar->addStretch(1);
    bar->addWidget(Button1);
    bar->addWidget(Button2);
    layout->addLayout(bar);

    // Tab order as the fields are listed, then the note and the buttons.
    QWidget *previous = nullptr;
    // setTabOrder links pairs, so each field is chained to the one before it in m_fields; the
    // first field starts the chain.
    for (const auto &[field, column] : m_fields) {
        if (previous)
            setTabOrder(previous, field);
        previous = field;
    }
    setTabOrder(previous, DBMemo1);
    setTabOrder(DBMemo1, Button1);
    setTabOrder(Button1, Button2);

    connect(Button1, &QPushButton::clicked, this, &TFowners::Button1Click);
    connect(Button2, &QPushButton::clicked, this, &TFowners::Button2Click);
    connect(qApp, &QApplication::focusChanged, this, &TFowners::onFocusChanged);
    // Text put in by showNote is fenced by m_settingMemo, so only the clerk's own typing marks the
    // note as changed.
    connect(DBMemo1, &QPlainTextEdit::textChanged, this, [this] {
        if (!m_settingMemo)
            m_memoTyped = true;
    });

    setFixedSize(860, 480);
    centerOnScreen(this);
}

TFowners::~TFowners()
{
    // Closing the editor moves the focus away from its fields while its widgets
    // are being destroyed: the application must not call a half-destroyed editor.
    disconnect(qApp, &QApplication::focusChanged, this, nullptr);
}

void TFowners::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    FormShow();
}

QString TFowners::headerTitle() const
{
    return m_header->title();
}

QString TFowners::noteText() const
{
    // Empty before the first showing, after a failed opening and after a close, when no editing
    // row exists.
    return m_editing ? m_editing->text(QStringLiteral("OWN_note_owner")) : QString();
}

QString TFowners::columnOf(QLineEdit *field) const
{
    // A linear search over the registered fields; an empty result means the widget is not one of
    // the holder fields.
    for (const auto &[f, column] : m_fields)
        if (f == field)
            return column;
    return {};
}

void TFowners::FormShow()
{
    // tag 0 opens a new holder; any other value edits the holder the overview prepared.
    m_header->setTitle(tag != 0 ? QStringLiteral("Vexlot - oprava držitele")
                                : QStringLiteral("Vexlot - zadání nového držitele"));
    const bool opened = guarded(m_ctx.ui, [this] {
        m_editing = std::make_unique<holders::HolderEditing>(
            m_ctx.db, m_ctx.ui, m_ctx.cisloPC, tag != 0 ? holders::HolderEditing::Edit : holders::HolderEditing::New);
        // Typing stops at the width of the holder's column, which the save fills.
        const QHash<QString, int> widths = columnwidths::textWidths(m_ctx.db, QStringLiteral("owners"));
        // The widths are looked up by lower-case column name, so "OWN_PSC" is found under
        // "own_psc"; the note box is limited the same way.
        for (const auto &[field, column] : m_fields)
            limitLength(field, widths.value(column.toLower()));
        limitLength(DBMemo1, widths.value(QStringLiteral("own_note_owner")));
        for (const auto &[field, column] : m_fields)
            field->setText(m_editing->text(column));
        showNote();
    });
    // When opening the row or reading the widths fails, the editor closes itself; the reject is
    // queued because this runs inside the show event.
    if (!opened) {
        m_editing.reset();
        QTimer::singleShot(0, this, &QDialog::reject);
        return;
    }
    DBEdit7->setFocus();
}

void TFowners::showNote()
{
    // setPlainText fires textChanged, which m_settingMemo keeps from counting as typing; clearing
    // m_memoTyped afterwards makes the note just shown the baseline.
    m_settingMemo = true;
    DBMemo1->setPlainText(noteForDisplay(noteText()));
    m_settingMemo = false;
    m_memoTyped = false;
}

void TFowners::commitMemo()
{
    // Only a note the clerk typed in since it was last shown is written back, so an untouched note
    // keeps its own line endings.
    if (!m_editing || !m_memoTyped)
        return;
    // The note's own lines keep their carriage returns; a line break the clerk
    // typed is a carriage return and a line feed, as the note box keeps it.
    m_editing->setText(QStringLiteral("OWN_note_owner"),
                       holders::HolderEditing::noteFromBox(noteText(), DBMemo1->toPlainText()));
    m_memoTyped = false;
}

void TFowners::onFocusChanged(QWidget *old, QWidget *now)
{
    // Ignored while the editor is hidden and when the focus comes from no widget at all.
    if (!isVisible() || !old)
        return;
    // Leaving the note box commits it wherever the focus goes, even to another window.
    if (old == DBMemo1) {
        commitMemo();
        return;
    }
    // The focus going to a message box (or another window) leaves no field:
    // it comes back to the same one.
    if (!now || !isAncestorOf(now))
        return;
    // Only registered holder fields run their rule; other line edits, the note box and the buttons
    // are passed over.
    if (auto *field = qobject_cast<QLineEdit *>(old); field && !columnOf(field).isEmpty())
        leaveField(field, now);
}

bool TFowners::leaveField(QLineEdit *field, QWidget *next)
{
    if (!m_editing)
        return true;
    const QString column = columnOf(field);
    bool stay = false;
    // The note is committed first because showNote below refills the box from the row, which would
    // drop unsaved note typing.
    guarded(m_ctx.ui, [&] {
        commitMemo();
        if (field == DBEdit8) {
            // Straight to "Zpět": neither the check nor a change line.
            if (next == Button2)
                return;
            // A rejected identity number keeps the focus in its field, skips the note refill and
            // makes leaveField return false.
            if (!m_editing->icoLeft(field->text())) {
                stay = true;
                DBEdit8->setFocus();
                return;
            }
        } else {
            m_editing->fieldLeft(column, field->text());
        }
        // The field's rule may add a line to the row's note, so the box is shown again from the
        // row.
        showNote();
    });
    return !stay;
}

void TFowners::Button1Click()
{
    if (!m_editing)
        return;
    // A field left by a keyboard shortcut has not run its rule yet.
    if (auto *field = qobject_cast<QLineEdit *>(focusWidget()); field && !columnOf(field).isEmpty())
        if (!leaveField(field, Button1))
            return;
    const bool saved = guarded(m_ctx.ui, [this] {
        commitMemo();
        // Every field is written again before saving, so a value whose rule never ran is stored
        // all the same.
        for (const auto &[field, column] : m_fields)
            m_editing->setText(column, field->text());
        m_editing->save();
    });
    // A failed save keeps the editor open with the clerk's input.
    if (saved)
        accept();
}

void TFowners::Button2Click()
{
    reject();
}

void TFowners::FormClose()
{
    // Unsaved edits of the row are dropped with it.
    m_editing.reset();
}

void TFowners::done(int result)
{
    // The editing row is dropped before the dialog returns, whether it was accepted or rejected.
    FormClose();
    QDialog::done(result);
}
