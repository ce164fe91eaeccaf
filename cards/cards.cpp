/*
 * Builds the parking-card editor dialog on top of a CardEditor, which holds the editing row and
 * decides every value and enabled state. Each clerk action goes through act: the editor call runs
 * under the error guard, then the dialog either closes, when the editor reports itself closed, or
 * refresh rewrites every widget from the editor. refresh sets m_refreshing while it works, so the
 * value-change signals it fires itself are not fed back into the editor. Typed text goes into the
 * editor's row as it is typed, and leaving the plate or box field is reported through LeaveFilter.
 * openCardEditor prepares the row first and then runs the dialog modally.
 */
#include "cards.h"

#include "core/KvoFx.h"
#include "data/ColumnWidths.h"
#include "data/ErrorGuard.h"
#include "widgets/Buttons.h"
#include "widgets/HouseHeader.h"
#include "widgets/Keys.h"
#include "widgets/Placement.h"
#include "widgets/TextLimit.h"
#include "zruseni.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QEvent>
#include <QFocusEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

using cards::CardEditor;

namespace {

// "### ### ##0.00": blanks between thousands, two decimals after a comma.
QString priceText(const QVariant &v)
{
    if (v.isNull())
        return {};
    // The nearest whole hundredth is taken half away from zero. For units 12345678: (12345678 +
    // 50) / 100 = 123457, shown as "1 234,57"; for -12345678 the division truncates toward zero to
    // -123457, giving "-1 234,57". A null value gives an empty text.
    const qint64 units = Money::fromVariant(v).units();
    const qint64 cents = (units + (units < 0 ? -50 : 50)) / 100;
    const qint64 abs = cents < 0 ? -cents : cents;
    // The sign is handled apart on the absolute value, so the blanks and the two decimals are
    // built the same way for negative amounts.
    QString whole = QString::number(abs / 100);
    // Blanks go in from the right, so an insertion never shifts the positions still to come. The i
    // > 0 test keeps a blank off the front: "1234567" becomes "1234 567", then "1 234 567".
    for (int i = whole.size() - 3; i > 0; i -= 3)
        whole.insert(i, QLatin1Char(' '));
    return (cents < 0 ? QStringLiteral("-") : QString()) + whole + QLatin1Char(',')
           + QStringLiteral("%1").arg(abs % 100, 2, 10, QLatin1Char('0'));
}

// Calls fn when the focus moves from the watched field to another control of
// the window, changed or not; a message box or a drop-down taking the focus
// for a moment is no leaving.
class LeaveFilter : public QObject
{
public:
    LeaveFilter(QObject *parent, std::function<void()> fn)
        : QObject(parent)
        , m_fn(std::move(fn))
    {}
    // Only FocusOut is looked at. Focus lost to another window or to a popup is ignored, and the
    // event is always passed on, so the field still handles it as usual.
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::FocusOut) {
            const Qt::FocusReason reason = static_cast<QFocusEvent *>(event)->reason();
            if (reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason)
                m_fn();
        }
        return QObject::eventFilter(watched, event);
    }

private:
    std::function<void()> m_fn;
};

// The minimum date, 1.1.1900, stands for "no date". It is shown blank, refresh sets it for an
// invalid date, and DateEdit2Change turns it back into an empty QDate.
QDateEdit *dateEdit(QWidget *parent, const char *name)
{
    auto *e = new DateField(parent);
    e->setObjectName(QLatin1String(name));
    e->setCalendarPopup(true);
    e->setDisplayFormat(QStringLiteral("dd.MM.yyyy"));
    e->setMinimumDate(QDate(1900, 1, 1));
    e->setMaximumDate(QDate(2099, 12, 31));
    e->setSpecialValueText(QStringLiteral(" ")); // no date yet: the minimum shows blank
    return e;
}

} // namespace

// A function-local static shared by every card dialog. It is empty unless something assigns it,
// and then Button7Click opens the real cancellation.
std::function<bool(TFcards &)> &TFcards::cancellationWindow()
{
    static std::function<bool(TFcards &)> window;
    return window;
}

TFcards::TFcards(AppContext &ctx, CardEditor::Mode mode, QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint)
    , m_ctx(ctx)
    , m_editor(std::make_unique<CardEditor>(ctx, mode))
{
    setObjectName(QStringLiteral("TFcards"));
    setWindowTitle(QStringLiteral(" parkovací karta"));

    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 10);
    header = new HouseHeader(m_editor->header(), this);
    outer->addWidget(header);

    auto *grid = new QGridLayout;
    grid->setContentsMargins(16, 8, 16, 4);
    grid->setHorizontalSpacing(10);
    int line = 0;
    // The label goes in the given column and the widget in the next one. With column 2 the label
    // lands in column 2 and the widget in column 3, and span widens only the widget. Each caller
    // bumps line itself, so two add calls can share a row.
    auto add = [&](const QString &caption, QWidget *w, int column = 0, int span = 1) {
        auto *label = new QLabel(caption, this);
        label->setBuddy(w);
        grid->addWidget(label, line, column);
        grid->addWidget(w, line, column + 1, 1, span);
    };
    auto edit = [&](const char *name, bool readOnly) {
        auto *e = new QLineEdit(this);
        e->setObjectName(QLatin1String(name));
        e->setReadOnly(readOnly);
        // Tab walks only the fields the clerk fills; a shown value is still
        // selectable with the mouse.
        if (readOnly)
            e->setFocusPolicy(Qt::ClickFocus);
        return e;
    };

    ComboBox1 = new QComboBox(this);
    ComboBox1->setObjectName(QStringLiteral("ComboBox1"));
    ComboBox1->setMinimumWidth(280);
    DBEdit1 = edit("DBEdit1", true);
    // The card number can only be displayed, never entered. The editor assigns it.
    DBEdit1->setEnabled(false);
    DBEdit1->setFixedWidth(90);
    add(QStringLiteral("typ parkovací karty"), ComboBox1);
    add(QStringLiteral("č.k."), DBEdit1, 2);
    ++line;
    DBEdit2 = edit("DBEdit2", true);
    add(QStringLiteral("lokalita"), DBEdit2, 0, 3);
    ++line;
    DBEdit3 = edit("DBEdit3", false);
    DBEdit4 = edit("DBEdit4", false);
    DBEdit4->setMaxLength(3);
    DBEdit4->setFixedWidth(90);
    add(QStringLiteral("text / RZ"), DBEdit3);
    add(QStringLiteral("box"), DBEdit4, 2);
    ++line;
    ComboBox2 = new QComboBox(this);
    ComboBox2->setObjectName(QStringLiteral("ComboBox2"));
    add(QStringLiteral("doba platnosti\n karty"), ComboBox2);
    ++line;
    DBEdit5 = edit("DBEdit5", true);
    DBEdit5->setAlignment(Qt::AlignRight);
    add(QStringLiteral("cena základní"), DBEdit5);
    CheckBox1 = new QCheckBox(QStringLiteral("zálohu na kartu +242,- "), this);
    CheckBox1->setObjectName(QStringLiteral("CheckBox1"));
    grid->addWidget(CheckBox1, line, 2, 1, 2);
    ++line;
    SpinEdit1 = new QSpinBox(this);
    SpinEdit1->setObjectName(QStringLiteral("SpinEdit1"));
    // The count runs from 1 to 10.
    SpinEdit1->setRange(1, 10);
    SpinEdit1->findChild<QLineEdit *>()->setReadOnly(true); // arrows only
    SpinEdit1->setFixedWidth(70);
    add(QStringLiteral("počet"), SpinEdit1);
    ++line;
    DBEdit6 = edit("DBEdit6", true);
    DBEdit6->setAlignment(Qt::AlignRight);
    add(QStringLiteral("celkem"), DBEdit6);
    ++line;
    DateEdit1 = dateEdit(this, "DateEdit1");
    DateEdit2 = dateEdit(this, "DateEdit2");
    add(QStringLiteral("platí OD"), DateEdit1);
    add(QStringLiteral("platí DO"), DateEdit2, 2);
    ++line;
    ComboBox3 = new QComboBox(this);
    ComboBox3->setObjectName(QStringLiteral("ComboBox3"));
    ComboBox3->addItems(cards::paymentTypeNames());
    DBEdit7 = edit("DBEdit7", true);
    add(QStringLiteral("typ platby"), ComboBox3);
    add(QStringLiteral("účtenka/faktura"), DBEdit7, 2);
    ++line;
    Memo1 = new QPlainTextEdit(this);
    Memo1->setObjectName(QStringLiteral("Memo1"));
    Memo1->setFixedHeight(52);
    tabLeavesNote(Memo1);
    add(QStringLiteral("poznámka"), Memo1, 0, 3);
    ++line;
    Memo2 = new QPlainTextEdit(this);
    Memo2->setObjectName(QStringLiteral("Memo2"));
    Memo2->setReadOnly(true);
    Memo2->setFocusPolicy(Qt::ClickFocus);
    Memo2->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    Memo2->setAccessibleName(QStringLiteral("historie karty"));
    Memo2->setFixedHeight(120);
    grid->addWidget(Memo2, line, 1, 1, 3);
    grid->setColumnStretch(1, 1);
    outer->addLayout(grid);

    auto *buttons = new QHBoxLayout;
    buttons->setContentsMargins(16, 4, 16, 0);
    auto button = [&](const QString &caption, const char *name) {
        QPushButton *b = namedButton(caption, name, this);
        buttons->addWidget(b);
        return b;
    };
    Button3 = button(QStringLiteral("&Založení karty"), "Button3");
    Button7 = button(QStringLiteral("&Ukončení karty"), "Button7");
    Button2 = button(QStringLiteral("&Kopie karty"), "Button2");
    Button6 = button(QStringLiteral("Uložit &a zapsat"), "Button6");
    buttons->addStretch(1);
    Button4 = button(QStringLiteral("Zpět"), "Button4");
    outer->addLayout(buttons);

    // activated, clicked and textEdited fire only on the clerk's own actions, not when refresh
    // sets the same widgets, so these slots need no m_refreshing check. valueChanged and
    // dateChanged also fire on programmatic changes, which is why their slots test m_refreshing.
    connect(ComboBox1, &QComboBox::activated, this, &TFcards::ComboBox1CloseUp);
    connect(ComboBox2, &QComboBox::activated, this, &TFcards::ComboBox2CloseUp);
    connect(SpinEdit1, &QSpinBox::valueChanged, this, &TFcards::SpinEdit1Change);
    connect(CheckBox1, &QCheckBox::clicked, this, &TFcards::CheckBox1Click);
    connect(DateEdit1, &QDateEdit::dateChanged, this, &TFcards::DateEdit1Change);
    connect(DateEdit2, &QDateEdit::dateChanged, this, &TFcards::DateEdit2Change);
    connect(ComboBox3, &QComboBox::activated, this, &TFcards::ComboBox3Change);
    connect(DBEdit3, &QLineEdit::textEdited, this,
            [this](const QString &t) { m_editor->setValue(QStringLiteral("CAR_InfoTextSPZ"), t); });
    connect(DBEdit4, &QLineEdit::textEdited, this,
            [this](const QString &t) { m_editor->setValue(QStringLiteral("CAR_Area_ID"), t); });
    connect(DBEdit7, &QLineEdit::textEdited, this,
            [this](const QString &t) { m_editor->setValue(QStringLiteral("CAR_contractNumber"), t); });
    // The filters are children of the dialog. The destructor deletes them before the fields lose
    // focus during destruction.
    DBEdit3->installEventFilter(new LeaveFilter(this, [this] { DBEdit3Exit(); }));
    DBEdit4->installEventFilter(new LeaveFilter(this, [this] { DBEdit4Exit(); }));
    connect(Button3, &QPushButton::clicked, this, &TFcards::Button3Click);
    connect(Button7, &QPushButton::clicked, this, &TFcards::Button7Click);
    connect(Button2, &QPushButton::clicked, this, &TFcards::Button2Click);
    connect(Button6, &QPushButton::clicked, this, &TFcards::Button6Click);
    connect(Button4, &QPushButton::clicked, this, &TFcards::Button4Click);

    // Typing stops at the width of the card's column, which the save fills; the
    // remark goes into the card's note.
    guarded(m_ctx.ui, [this] {
        const QHash<QString, int> widths = columnwidths::textWidths(m_ctx.db, QStringLiteral("cards"));
        const QList<std::pair<QLineEdit *, const char *>> bound{{DBEdit2, "car_streetname"},
                                                                {DBEdit3, "car_infotextspz"},
                                                                {DBEdit4, "car_area_id"},
                                                                {DBEdit7, "car_contractnumber"}};
        for (const auto &[field, column] : bound)
            limitLength(field, widths.value(QLatin1String(column)));
        limitLength(Memo1, widths.value(QStringLiteral("car_note")));
    });

    // The widgets are filled before sizing, so the size hint fits the real contents. The dialog is
    // then fixed at that size, but never narrower than 640.
    refresh();
    adjustSize();
    setFixedSize(sizeHint().expandedTo(QSize(640, 0)));
    centerOnScreen(this);
}

TFcards::~TFcards()
{
    // The fields lose the focus while they are destroyed, after the editor.
    const QObjectList owned = children();
    // The loop walks a copy of the child list, because deleting a child removes it from the
    // dialog's own list.
    for (QObject *child : owned)
        if (dynamic_cast<LeaveFilter *>(child))
            delete child;
}

void TFcards::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // Runs on every show, after the base class has handled the event.
    FormShow();
}

void TFcards::FormShow()
{
    // A new card starts at the card type; an existing card starts at the remark.
    if (m_editor->mode() == CardEditor::New)
        ComboBox1->setFocus();
    else
        Memo1->setFocus();
}

void TFcards::refresh()
{
    // While this is set, the slots for the spin box and the date fields ignore the signals caused
    // by the setValue and setDate calls below.
    m_refreshing = true;
    CardEditor &e = *m_editor;
    header->setTitle(e.header());

    // Both lists are rebuilt from the editor each time, since the types and periods on offer can
    // change with the editor's state. Clearing and refilling does not emit activated.
    ComboBox1->clear();
    for (const auto &t : e.types())
        ComboBox1->addItem(t.name, t.id);
    ComboBox1->setCurrentIndex(e.typeIndex());
    ComboBox2->clear();
    for (const auto &p : e.periods())
        ComboBox2->addItem(p.name, p.id);
    ComboBox2->setCurrentIndex(e.periodIndex());

    DBEdit1->setText(e.text(QStringLiteral("CAR_cardNumber")));
    DBEdit2->setText(e.text(QStringLiteral("CAR_streetName")));
    // The text is written only when it differs, so a field the clerk is typing in keeps its cursor
    // and selection after each textEdited round trip.
    if (DBEdit3->text() != e.text(QStringLiteral("CAR_InfoTextSPZ")))
        DBEdit3->setText(e.text(QStringLiteral("CAR_InfoTextSPZ")));
    if (DBEdit4->text() != e.text(QStringLiteral("CAR_Area_ID")))
        DBEdit4->setText(e.text(QStringLiteral("CAR_Area_ID")));
    DBEdit5->setText(priceText(e.value(QStringLiteral("CENAKS"))));
    DBEdit6->setText(priceText(e.value(QStringLiteral("CELKEM"))));
    CheckBox1->setVisible(e.depositVisible());
    CheckBox1->setChecked(e.deposit());
    SpinEdit1->setValue(e.count());
    SpinEdit1->setEnabled(e.countEnabled());
    const QDateTime from = e.value(QStringLiteral("CAR_validFrom")).toDateTime();
    const QDateTime to = e.value(QStringLiteral("CAR_validTo")).toDateTime();
    // An empty or invalid stored date shows as the blank minimum.
    DateEdit1->setDate(from.isValid() ? from.date() : DateEdit1->minimumDate());
    DateEdit2->setDate(to.isValid() ? to.date() : DateEdit2->minimumDate());
    ComboBox3->setCurrentIndex(e.paymentIndex());
    if (DBEdit7->text() != e.text(QStringLiteral("CAR_contractNumber")))
        DBEdit7->setText(e.text(QStringLiteral("CAR_contractNumber")));
    DBEdit7->setReadOnly(!e.contractEditable());
    // The contract field joins the Tab order only while the chosen payment lets it be edited.
    DBEdit7->setFocusPolicy(e.contractEditable() ? Qt::StrongFocus : Qt::ClickFocus);
    QString note = e.text(QStringLiteral("CAR_Note"));
    // CR LF and lone CR become LF, as the text widget's own plain text has them. Otherwise the
    // comparison below would always differ and the history would be rewritten on every refresh.
    note.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(QLatin1Char('\r'), QLatin1Char('\n'));
    if (Memo2->toPlainText() != note)
        Memo2->setPlainText(note);

    ComboBox1->setEnabled(e.listsEnabled());
    ComboBox2->setEnabled(e.listsEnabled());
    DateEdit1->setEnabled(e.datesEnabled());
    DateEdit2->setEnabled(e.datesEnabled());
    ComboBox3->setEnabled(e.paymentEnabled());
    Button3->setEnabled(e.canIssue());
    Button7->setEnabled(e.canEnd());
    Button2->setEnabled(e.canCopy());
    Button6->setEnabled(e.canSave());
    m_refreshing = false;
}

void TFcards::act(const std::function<void()> &fn)
{
    // The outcome is checked whether fn finished or the guard stopped it, so a partly applied
    // action still shows.
    guarded(m_ctx.ui, fn);
    if (m_editor->closed())
        finish();
    else
        refresh();
}

void TFcards::finish()
{
    // Closing through finish always reports Accepted, while Zpět rejects.
    done(QDialog::Accepted);
}

void TFcards::ComboBox1CloseUp()
{
    act([this] { m_editor->chooseType(ComboBox1->currentIndex()); });
}

void TFcards::ComboBox2CloseUp()
{
    act([this] { m_editor->choosePeriod(ComboBox2->currentIndex()); });
}

void TFcards::SpinEdit1Change()
{
    // Without this check, the setValue in refresh would send the count straight back to the
    // editor.
    if (!m_refreshing)
        act([this] { m_editor->setCount(SpinEdit1->value()); });
}

void TFcards::CheckBox1Click()
{
    act([this] { m_editor->setDeposit(CheckBox1->isChecked()); });
}

void TFcards::DateEdit1Change()
{
    if (!m_refreshing)
        act([this] { m_editor->setValidFrom(DateEdit1->date()); });
}

void TFcards::DateEdit2Change()
{
    if (!m_refreshing)
        act([this] {
            // The blank first date of the field is no date at all.
            const QDate to = DateEdit2->date();
            // A blank end date, the field's minimum, is passed on as no date at all.
            m_editor->setValidTo(to == DateEdit2->minimumDate() ? QDate() : to);
        });
}

void TFcards::ComboBox3Change()
{
    act([this] { m_editor->choosePayment(ComboBox3->currentIndex()); });
    // This is tested after act has refreshed, so the focus moves only when the new payment type
    // makes the contract number editable.
    if (m_editor->contractEditable())
        DBEdit7->setFocus();
}

void TFcards::DBEdit3Exit()
{
    // The closed check skips the editor call when the focus leaves the field because the dialog is
    // closing after an action.
    if (!m_refreshing && !m_editor->closed())
        act([this] { m_editor->plateLeft(); });
}

void TFcards::DBEdit4Exit()
{
    if (!m_refreshing && !m_editor->closed())
        act([this] { m_editor->boxLeft(); });
}

void TFcards::Button3Click()
{
    // The remark is handed over at issue time; Memo1 is not bound to the row as it is typed.
    act([this] { m_editor->issue(Memo1->toPlainText()); });
}

void TFcards::Button7Click()
{
    if (auto &window = cancellationWindow()) {
        bool completed = false;
        // The replacement window decides on its own whether the cancellation completed. Only then
        // does the editor save through act, which may close the dialog. Otherwise the widgets are
        // only refreshed.
        guarded(m_ctx.ui, [&] { completed = window(*this); });
        if (completed)
            act([this] { m_editor->save(Memo1->toPlainText()); });
        else
            refresh();
        return;
    }
    // "Uložit a zapsat" runs inside the cancellation's booking: the refund and
    // the ended card are stored together or not at all. A cancellation that
    // fails after the save leaves the editor as it was, open and unsaved.
    const cards::CardEditor::SaveState before = m_editor->saveState();
    bool completed = false;
    guarded(m_ctx.ui, [&] {
        completed = openCancellation(
            m_ctx, m_editor->row(),
            [this](QSqlRecord &row) {
                // The callback takes the row as the cancellation holds it, saves it through the
                // editor, and hands the saved row back, so the booking stores the editor's result.
                m_editor->row() = row;
                m_editor->save(Memo1->toPlainText());
                row = m_editor->row();
            },
            this);
    });
    if (completed) {
        // On success the dialog closes without a refresh.
        finish();
    } else {
        m_editor->restoreSaveState(before);
        refresh();
    }
}

void TFcards::Button2Click()
{
    act([this] { m_editor->copy(); });
}

void TFcards::Button6Click()
{
    act([this] { m_editor->save(Memo1->toPlainText()); });
}

void TFcards::Button4Click()
{
    reject();
}

namespace cards {

int runCardEditor(AppContext &ctx, CardEditor::Mode mode, QWidget *parent)
{
    // The dialog lives on the stack, so its tag can be read after exec returns, while the editor
    // is still alive.
    TFcards w(ctx, mode, parent);
    w.exec();
    return w.tag();
}

int openCardEditor(AppContext &ctx, int mode, int ownerId, int zone, int cardId, QWidget *parent)
{
    // The row is prepared in the database before the dialog exists, because the dialog refreshes
    // from its editor while it is constructed. Any mode other than New is treated as an edit of
    // cardId.
    if (mode == CardEditor::New)
        prepareNewCard(ctx.db, ctx.cisloPC, ctx.clock, ownerId, zone);
    else
        prepareCardEdit(ctx.db, ctx.cisloPC, cardId);
    return runCardEditor(ctx, mode == CardEditor::New ? CardEditor::New : CardEditor::Edit, parent);
}

} // namespace cards
