/*
 * Builds the print helper's window and its one-time start. On the first show, a zero-delay timer
 * calls FormShow, which opens a read-only connection. For a print switch, FormShow copies the
 * command line's record into the matching edit field, presses that button in code and closes the
 * window, which ends the event loop. Each button goes through run, which packs the connection,
 * messages, output, program directory and mode flags into a PrintContext. run also turns a report
 * error into a DbError, so guarded deals with one kind of error, and its result becomes the
 * button's result.
 */
#include "vex1.h"

#include "core/KvoFx.h"
#include "data/ErrorGuard.h"
#include "widgets/HouseHeader.h"

#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace vexprint {

TForm1::TForm1(const Invocation &invocation, Ui &ui, Launcher &launcher, report::ReportOutput &output, bool unattended,
               QWidget *parent)
    : QWidget(parent)
    , m_invocation(invocation)
    , m_ui(ui)
    , m_launcher(launcher)
    , m_output(output)
    , m_unattended(unattended)
{
    setObjectName(QStringLiteral("Form1"));
    setWindowTitle(QStringLiteral("Form1"));
    QFont f(QStringLiteral("Tahoma"));
    f.setPointSize(9);
    setFont(f);
    // The grid has no room to grow: the window keeps this size whatever the fonts need.
    setFixedSize(516, 247);
    move(0, 0);

    auto *root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->addWidget(new HouseHeader(QStringLiteral("Vexlot - tisk"), this));
    auto *grid = new QGridLayout;
    grid->setContentsMargins(16, 12, 16, 16);
    grid->setHorizontalSpacing(12);
    root->addLayout(grid);
    root->addStretch(1);

    const auto edit = [this](const QString &name, const QString &text) {
        auto *e = new QLineEdit(text, this);
        e->setObjectName(name);
        return e;
    };
    const auto button = [this](const QString &name, const QString &caption) {
        auto *b = new QPushButton(caption, this);
        b->setObjectName(name);
        b->setMinimumWidth(110);
        return b;
    };
    // The buddy lets the label's text reach its edit field, and the same text becomes the field's
    // accessible name.
    const auto label = [this](const QString &text, QLineEdit *buddy) {
        auto *l = new QLabel(text, this);
        l->setBuddy(buddy);
        buddy->setAccessibleName(text);
        return l;
    };
    Button1 = button(QStringLiteral("Button1"), QStringLiteral("účtenka"));
    // These texts are only starting values for prints by hand; a dispatched print overwrites the
    // field before pressing the button.
    Edit1 = edit(QStringLiteral("Edit1"), QStringLiteral("1180611006"));
    Button2 = button(QStringLiteral("Button2"), QStringLiteral("tisk PK"));
    Edit2 = edit(QStringLiteral("Edit2"), QStringLiteral("3243"));
    Button4 = button(QStringLiteral("Button4"), QStringLiteral("smlouva"));
    Edit3 = edit(QStringLiteral("Edit3"), QStringLiteral("3202"));
    Edit4 = edit(QStringLiteral("Edit4"), QStringLiteral("aa"));

    grid->addWidget(Button1, 0, 0);
    grid->addWidget(label(QStringLiteral("doklad"), Edit1), 0, 1);
    grid->addWidget(Edit1, 0, 2);
    grid->addWidget(Button2, 1, 0);
    grid->addWidget(label(QStringLiteral("karta"), Edit2), 1, 1);
    grid->addWidget(Edit2, 1, 2);
    grid->addWidget(Button4, 2, 0);
    grid->addWidget(label(QStringLiteral("karta smlouvy"), Edit3), 2, 1);
    grid->addWidget(Edit3, 2, 2);
    grid->addWidget(label(QStringLiteral("zkratka"), Edit4), 3, 1);
    grid->addWidget(Edit4, 3, 2);
    grid->setColumnStretch(2, 1);

    // The lambdas drop the bool result, which only FormShow reads.
    connect(Button1, &QPushButton::clicked, this, [this] { Button1Click(); });
    connect(Button2, &QPushButton::clicked, this, [this] { Button2Click(); });
    connect(Button4, &QPushButton::clicked, this, [this] { Button4Click(); });
}

void TForm1::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // showEvent comes again each time the window is shown, but the connection and the dispatch
    // must run only once.
    if (m_shown)
        return;
    m_shown = true;
    // The zero-delay timer lets the window appear and app.exec() start first, so the close() at
    // the end of FormShow can end the event loop.
    QTimer::singleShot(0, this, &TForm1::FormShow);
}

void TForm1::FormShow()
{
    // On the first call m_db is not open yet; on a later call the old handle is closed before a
    // new Db replaces it.
    if (m_db.isOpen())
        m_db.handle().close();
    const bool connected = guarded(m_ui, [this] {
        const LogOn logOn = printLogOn(settingsPath());
        m_db = Db(openConnection(logOn, QString::fromLatin1(ConnectionName)));
        // The helper only reads (also after reconnecting).
        m_db.keepSessionSetting(QStringLiteral("SET SESSION TRANSACTION READ ONLY"));
    });
    if (!connected) {
        m_exitCode = 1;
        // Without a person at the screen nobody could close the window.
        if (m_unattended && m_invocation.dispatch())
            close();
        return;
    }
    // Manual and Design runs stop here and wait for presses by hand; in Design each press reaches
    // the command with c.design set.
    if (!m_invocation.dispatch())
        return;
    // Only the report windows are seen.
    move(-1111, y());
    // Stays true for a mode without a print, so only a failed print sets the exit code below.
    bool ok = true;
    switch (m_invocation.mode) {
    case Invocation::Receipt:
        Edit1->setText(m_invocation.record);
        ok = Button1Click();
        break;
    case Invocation::Card:
        Edit2->setText(m_invocation.record);
        ok = Button2Click();
        break;
    case Invocation::Contract:
        Edit3->setText(m_invocation.record);
        Edit4->setText(m_invocation.clerk);
        ok = Button4Click();
        break;
    default:
        break;
    }
    // After an error too: a caller that waits for the helper must not wait forever.
    if (!ok)
        m_exitCode = 1;
    close();
}

bool TForm1::run(const std::function<void(PrintContext &)> &command)
{
    // The program directory is read again on every press.
    PrintContext c{m_db,
                   m_ui,
                   m_launcher,
                   m_output,
                   kvofx::programDir(),
                   m_invocation.mode == Invocation::Design,
                   m_invocation.direct};
    return guarded(m_ui, [&] {
        try {
            command(c);
        } catch (const report::ReportError &e) {
            // The report's text is kept, so the same message is shown as for a database error.
            throw DbError(e.text());
        }
    });
}

bool TForm1::Button1Click()
{
    return run([this](PrintContext &c) { printReceipt(c, Edit1->text()); });
}

bool TForm1::Button2Click()
{
    return run([this](PrintContext &c) { printCard(c, Edit2->text()); });
}

bool TForm1::Button4Click()
{
    return run([this](PrintContext &c) { printContract(c, Edit3->text(), Edit4->text()); });
}

} // namespace vexprint
