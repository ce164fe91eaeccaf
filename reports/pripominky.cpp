/*
 * Lists card holders whose cards expire in a period, and lets the clerk save reminder letters to
 * one PDF, preview the e-mail and send the e-mails on a worker thread. reload reads the list
 * through a database connection named per window and opened on first use; showList fills the grid
 * and summary; setBusy derives every button's state from the list and from m_emailed. A send run
 * checks the clerk, SMTP settings, confirmation and password, then starts a QThread with its own
 * connection. The thread posts each message's result to mailDone and finally posts runEnded, which
 * joins and deletes the thread. Cancelling sets a shared atomic flag, and m_emailed keeps
 * successful holders out of later runs until the list is read again.
 */
#include "pripominky.h"

#include "core/Seams.h"
#include "data/ErrorGuard.h"
#include "widgets/Buttons.h"
#include "widgets/HouseHeader.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QSpinBox>
#include <QTableWidget>
#include <QThread>
#include <QVBoxLayout>

namespace prehledy {

namespace {

// Gives each window its own connection name, e.g. the second window opened gets
// "prehledy-pripominky-2", so two windows never share or remove each other's connection.
std::atomic<int> connectionCounter{0};

// The order must match the header labels and the cells list in showList; ColumnCount is both the
// column count and the loop bound.
enum GridColumn { ColHolder, ColAddress, ColEmail, ColCards, ColLast, ColWay, ColResult, ColumnCount };

// The password dialog: the password, and whether to keep it for this user.
std::optional<QString> passwordDialog(QWidget *parent, const SmtpSettings &s)
{
    // The dialog lives on the stack; the widgets created with it as parent are freed when the
    // function returns.
    QDialog d(parent);
    d.setWindowTitle(QStringLiteral("Heslo k serveru pošty"));
    auto *form = new QFormLayout(&d);
    auto *label = new QLabel(QStringLiteral("Heslo uživatele %1 na serveru %2:").arg(s.user, s.host), &d);
    auto *edit = new QLineEdit(&d);
    edit->setEchoMode(QLineEdit::Password);
    edit->setAccessibleName(QStringLiteral("Heslo"));
    label->setBuddy(edit);
    auto *keep = new QCheckBox(QStringLiteral("Zapamatovat pro tohoto uživatele počítače"), &d);
    keep->setAccessibleName(keep->text());
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &d);
    form->addRow(label);
    form->addRow(edit);
    form->addRow(keep);
    form->addRow(buttons);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &d, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &d, &QDialog::reject);
    // Cancel or closing the dialog gives nullopt, which makes ButtonOdeslatClick give up the run.
    if (d.exec() != QDialog::Accepted)
        return std::nullopt;
    // The password is stored only when asked to, but it is returned for this run either way.
    if (keep->isChecked())
        storePassword(s, edit->text());
    return edit->text();
}

} // namespace

TFpripominky::TFpripominky(const LogOn &logOn, const Params &params, QString clerk, Ui &ui, QString templateDir,
                           QString iniPath, QWidget *parent)
    : QDialog(parent)
    , m_logOn(logOn)
    , m_params(params)
    , m_clerk(std::move(clerk))
    , m_ui(ui)
    , m_templateDir(std::move(templateDir))
    , m_iniPath(std::move(iniPath))
    , m_connection(QStringLiteral("prehledy-pripominky-%1").arg(++connectionCounter))
{
    setObjectName(QStringLiteral("Fpripominky"));
    setWindowTitle(QStringLiteral("Připomínky obnovení karet"));
    resize(1100, 640);
    // The default opens the dialog above; the public member can be replaced so no window appears.
    askPassword = [this](const SmtpSettings &s) { return passwordDialog(this, s); };

    auto *root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 8);
    root->addWidget(new HouseHeader(QStringLiteral("Připomínky obnovení karet"), this));

    LabelObdobi = new QLabel(this);
    LabelObdobi->setObjectName(QStringLiteral("LabelObdobi"));
    LabelObdobi->setContentsMargins(12, 4, 12, 0);
    root->addWidget(LabelObdobi);

    ReminderSettings settings;
    // settings stay default-constructed unless readFile completes, and the quiet days and letters
    // option below take their values from it.
    guarded(m_ui, [&] { settings = ReminderSettings::readFile(m_iniPath); });
    SpinNeopakovat = new QSpinBox(this);
    SpinNeopakovat->setObjectName(QStringLiteral("SpinNeopakovat"));
    SpinNeopakovat->setRange(0, 3660);
    SpinNeopakovat->setValue(settings.quietDays);
    SpinNeopakovat->setSuffix(QStringLiteral(" dní"));
    auto *quietLabel = new QLabel(QStringLiteral("&Nepřipomínat znovu do"), this);
    quietLabel->setBuddy(SpinNeopakovat);
    SpinNeopakovat->setAccessibleName(QStringLiteral("Nepřipomínat znovu do"));
    CheckZnovu = new QCheckBox(QStringLiteral("Připomenout &znovu i připomenuté"), this);
    CheckZnovu->setObjectName(QStringLiteral("CheckZnovu"));
    CheckZnovu->setAccessibleName(QStringLiteral("Připomenout znovu i připomenuté"));
    CheckDopisyVsem = new QCheckBox(QStringLiteral("&Dopisy i držitelům s e-mailem"), this);
    CheckDopisyVsem->setObjectName(QStringLiteral("CheckDopisyVsem"));
    CheckDopisyVsem->setAccessibleName(QStringLiteral("Dopisy i držitelům s e-mailem"));
    CheckDopisyVsem->setChecked(settings.lettersToAll);
    auto *options = new QHBoxLayout;
    options->setContentsMargins(12, 4, 12, 4);
    options->addWidget(quietLabel);
    options->addWidget(SpinNeopakovat);
    options->addSpacing(16);
    options->addWidget(CheckZnovu);
    options->addSpacing(16);
    options->addWidget(CheckDopisyVsem);
    options->addStretch(1);
    root->addLayout(options);

    Grid1 = new QTableWidget(this);
    Grid1->setObjectName(QStringLiteral("Grid1"));
    Grid1->setAccessibleName(QStringLiteral("Držitelé k připomenutí"));
    Grid1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    Grid1->setSelectionBehavior(QAbstractItemView::SelectRows);
    Grid1->setAlternatingRowColors(true);
    Grid1->verticalHeader()->setVisible(false);
    Grid1->setColumnCount(ColumnCount);
    Grid1->setHorizontalHeaderLabels({QStringLiteral("Držitel"), QStringLiteral("Adresa"), QStringLiteral("E-mail"),
                                      QStringLiteral("Karty"), QStringLiteral("Připomenuto"), QStringLiteral("Způsob"),
                                      QStringLiteral("Výsledek")});
    Grid1->horizontalHeader()->setStretchLastSection(true);
    auto *gridBox = new QVBoxLayout;
    gridBox->setContentsMargins(12, 0, 12, 0);
    gridBox->addWidget(Grid1, 1);
    LabelSouhrn = new QLabel(this);
    LabelSouhrn->setObjectName(QStringLiteral("LabelSouhrn"));
    LabelSouhrn->setWordWrap(true);
    gridBox->addWidget(LabelSouhrn);
    root->addLayout(gridBox, 1);

    auto button = [this](const char *name, const QString &caption) {
        QPushButton *b = namedButton(caption, name, this);
        b->setAccessibleName(captionText(caption));
        b->setMinimumWidth(110);
        return b;
    };
    ButtonDopisy = button("ButtonDopisy", QStringLiteral("Dopisy do &PDF…"));
    ButtonNahled = button("ButtonNahled", QStringLiteral("&Náhled e-mailu"));
    ButtonOdeslat = button("ButtonOdeslat", QStringLiteral("&Odeslat e-maily"));
    ButtonZrusit = button("ButtonZrusit", QStringLiteral("Zrušit"));
    ButtonZavrit = button("ButtonZavrit", QStringLiteral("Zavřít"));
    ProgressBar1 = new QProgressBar(this);
    ProgressBar1->setObjectName(QStringLiteral("ProgressBar1"));
    ProgressBar1->setAccessibleName(QStringLiteral("Průběh odesílání"));
    ProgressBar1->setMaximumWidth(200);
    LabelStav = new QLabel(this);
    LabelStav->setObjectName(QStringLiteral("LabelStav"));
    auto *buttons = new QHBoxLayout;
    buttons->setContentsMargins(12, 6, 12, 0);
    for (QPushButton *b : {ButtonDopisy, ButtonNahled, ButtonOdeslat})
        buttons->addWidget(b);
    buttons->addSpacing(16);
    buttons->addWidget(ProgressBar1);
    buttons->addWidget(ButtonZrusit);
    buttons->addWidget(LabelStav, 1);
    buttons->addWidget(ButtonZavrit);
    root->addLayout(buttons);

    // Tab goes through the options, the list, then the buttons left to right.
    setTabOrder(SpinNeopakovat, CheckZnovu);
    setTabOrder(CheckZnovu, CheckDopisyVsem);
    setTabOrder(CheckDopisyVsem, Grid1);
    setTabOrder(Grid1, ButtonDopisy);
    setTabOrder(ButtonDopisy, ButtonNahled);
    setTabOrder(ButtonNahled, ButtonOdeslat);
    setTabOrder(ButtonOdeslat, ButtonZrusit);
    setTabOrder(ButtonZrusit, ButtonZavrit);

    // The quiet days and the "remind again" option change which cards the query returns, so the
    // list is read again; each spin step triggers a new query.
    connect(SpinNeopakovat, &QSpinBox::valueChanged, this, [this] { reload(); });
    connect(CheckZnovu, &QCheckBox::toggled, this, [this] { reload(); });
    // Letters-to-all only changes who gets a letter, so the rows already read are shown again
    // without a query.
    connect(CheckDopisyVsem, &QCheckBox::toggled, this, [this] { showList(); });
    connect(ButtonDopisy, &QPushButton::clicked, this, [this] { ButtonDopisyClick(); });
    connect(ButtonNahled, &QPushButton::clicked, this, [this] { ButtonNahledClick(); });
    connect(ButtonOdeslat, &QPushButton::clicked, this, [this] { ButtonOdeslatClick(); });
    connect(ButtonZrusit, &QPushButton::clicked, this, [this] { ButtonZrusitClick(); });
    connect(ButtonZavrit, &QPushButton::clicked, this, [this] { reject(); });

    // E.g. onDate 01.04.2018 with days 30 gives "01.04.2018 – 01.05.2018"; any non-zero zone adds
    // the one-zone note.
    LabelObdobi->setText(QStringLiteral("Karty, jejichž platnost končí %1 – %2%3; zaznamená se referent %4.")
                             .arg(m_params.onDate.toString(QStringLiteral("dd.MM.yyyy")),
                                  m_params.onDate.addDays(m_params.days).toString(QStringLiteral("dd.MM.yyyy")),
                                  m_params.zone != 0 ? QStringLiteral(" (jedna zóna)") : QString(),
                                  m_clerk.isEmpty() ? QStringLiteral("neznámý") : m_clerk));
    setBusy(false);
    reload();
}

TFpripominky::~TFpripominky()
{
    // The run is told to stop and then joined before deletion, so the thread never outlives the
    // objects it was given.
    if (m_thread) {
        m_cancel->store(true);
        m_thread->wait();
        delete m_thread;
    }
    // The Db is destroyed before its connection name is removed, so nothing still uses the
    // connection when it goes.
    m_db.reset();
    QSqlDatabase::removeDatabase(m_connection);
}

Db &TFpripominky::db()
{
    // Opened on first use and reused afterwards; the worker thread never uses this one.
    if (!m_db)
        m_db = std::make_unique<Db>(openConnection(m_logOn, m_connection));
    return *m_db;
}

void TFpripominky::reload()
{
    // While sending, the list must not change, because mailDone and the "čeká" marking index rows
    // by m_list.holders.
    if (m_thread)
        return;
    guarded(m_ui, [&] {
        // The list is emptied before the query, so a failed read shows an empty grid instead of
        // the old rows; m_emailed starts over with each new list.
        m_list = {};
        m_emailed.clear();
        m_list = reminderList(db(), m_params, SpinNeopakovat->value(), CheckZnovu->isChecked());
    });
    // Runs even when the read failed, so the grid, summary and buttons match m_list.
    showList();
}

void TFpripominky::showList()
{
    const bool lettersToAll = CheckDopisyVsem->isChecked();
    // setItem replaces and deletes any item already in a cell, so rows are rebuilt in place.
    Grid1->setRowCount(int(m_list.holders.size()));
    int emails = 0, letters = 0;
    for (int i = 0; i < m_list.holders.size(); ++i) {
        const ReminderHolder &h = m_list.holders[i];
        QStringList cards, last;
        for (const ReminderCard &c : h.cards) {
            // E.g. card 10001 valid to 31.12.2018 shows "10001 do 31.12.2018".
            cards << QStringLiteral("%1 do %2").arg(c.number).arg(c.validTo.toString(QStringLiteral("dd.MM.yyyy")));
            if (!c.lastText.isEmpty())
                last << c.lastText;
        }
        // Several cards of one holder can carry the same last-reminder text; it is shown once.
        last.removeDuplicates();
        QStringList way;
        if (!h.email.isEmpty()) {
            way << QStringLiteral("e-mail");
            ++emails;
        }
        // With letters-to-all, a holder with an e-mail counts in both emails and letters, so the
        // two counts can add up to more than the holders.
        if (h.email.isEmpty() || lettersToAll) {
            way << QStringLiteral("dopis");
            ++letters;
        }
        const QStringList cells = {h.name,
                                   h.address.mid(1).join(QStringLiteral(", ")),
                                   h.email.isEmpty() ? QStringLiteral("bez e-mailu") : h.email,
                                   cards.join(QStringLiteral(", ")),
                                   last.join(QStringLiteral("; ")),
                                   way.join(QStringLiteral(" + ")),
                                   QString()};
        for (int j = 0; j < ColumnCount; ++j)
            Grid1->setItem(i, j, new QTableWidgetItem(cells[j]));
    }
    // Columns fit their content first, then each is capped at 300 px.
    Grid1->resizeColumnsToContents();
    for (int j = 0; j < ColumnCount; ++j)
        Grid1->setColumnWidth(j, std::min(Grid1->columnWidth(j), 300));
    QString text = QStringLiteral("Držitelů k připomenutí: %1 (e-mailem %2, dopisem %3).")
                       .arg(m_list.holders.size())
                       .arg(emails)
                       .arg(letters);
    // The skipped-cards sentence appears only when the query skipped any.
    if (m_list.skippedCards > 0)
        text += QStringLiteral(" Vynechány karty připomenuté v posledních %1 dnech: %2.")
                    .arg(SpinNeopakovat->value())
                    .arg(m_list.skippedCards);
    LabelSouhrn->setText(text);
    setBusy(false);
}

QList<ReminderHolder> TFpripominky::emailsDue() const
{
    QList<ReminderHolder> due;
    // Holders already sent in this list are dropped, so after a partly failed or cancelled run
    // Odeslat offers only the rest.
    for (const ReminderHolder &h : forEmails(m_list.holders))
        if (!m_emailed.contains(h.id))
            due << h;
    return due;
}

void TFpripominky::setBusy(bool busy)
{
    // Actions need both an idle window and something to act on; Zrušit and the progress bar show
    // only while busy.
    const QList<ReminderHolder> emails = emailsDue();
    const QList<ReminderHolder> letters = forLetters(m_list.holders, CheckDopisyVsem->isChecked());
    ButtonDopisy->setEnabled(!busy && !letters.isEmpty());
    ButtonNahled->setEnabled(!busy && !emails.isEmpty());
    ButtonOdeslat->setEnabled(!busy && !emails.isEmpty());
    SpinNeopakovat->setEnabled(!busy);
    CheckZnovu->setEnabled(!busy);
    CheckDopisyVsem->setEnabled(!busy);
    ProgressBar1->setVisible(busy);
    ButtonZrusit->setVisible(busy);
    ButtonZrusit->setEnabled(busy);
}

void TFpripominky::saveLetters(const QString &path)
{
    const QList<ReminderHolder> letters = forLetters(m_list.holders, CheckDopisyVsem->isChecked());
    // The letters carry the current time and the clerk; the list is read again afterwards.
    printLetters(db(), letters, m_templateDir, path, m_clerk, QDateTime::currentDateTime());
    reload();
    LabelStav->setText(
        QStringLiteral("Dopisy (%1) uloženy do %2.").arg(letters.size()).arg(QDir::toNativeSeparators(path)));
}

void TFpripominky::ButtonDopisyClick()
{
    guarded(m_ui, [&] {
        const QString path = QFileDialog::getSaveFileName(
            this, QStringLiteral("Uložit dopisy jako PDF"),
            QDir::home().filePath(
                QStringLiteral("pripominky_%1.pdf").arg(QDate::currentDate().toString(QStringLiteral("yyyyMMdd")))),
            QStringLiteral("PDF (*.pdf)"));
        // An empty path means the save dialog was cancelled.
        if (path.isEmpty())
            return;
        saveLetters(path);
    });
}

MailRun TFpripominky::mailRun(const QString &password) const
{
    MailRun run;
    // The SMTP settings are read from the ini on each call, so edits take effect without reopening
    // the window.
    run.settings = SmtpSettings::readFile(m_iniPath);
    run.password = password;
    // Plain concatenation: templateDir must end with a path separator.
    run.templatePath = m_templateDir + QStringLiteral("pripominka_email.txt");
    run.clerk = m_clerk;
    return run;
}

QString TFpripominky::preview()
{
    // The preview needs no password, so an empty one is passed.
    return previewMail(m_list.holders, mailRun(QString()));
}

void TFpripominky::ButtonNahledClick()
{
    guarded(m_ui, [&] {
        const QString text = preview();
        QDialog d(this);
        d.setWindowTitle(QStringLiteral("Náhled e-mailu"));
        d.resize(640, 480);
        auto *layout = new QVBoxLayout(&d);
        auto *edit = new QPlainTextEdit(text, &d);
        edit->setReadOnly(true);
        edit->setAccessibleName(QStringLiteral("Náhled e-mailu"));
        auto *buttons = new QDialogButtonBox(QDialogButtonBox::Close, &d);
        layout->addWidget(edit);
        layout->addWidget(buttons);
        connect(buttons, &QDialogButtonBox::rejected, &d, &QDialog::reject);
        d.exec();
    });
}

void TFpripominky::ButtonOdeslatClick()
{
    guarded(m_ui, [&] {
        // A second press while a run is going does nothing.
        if (m_thread)
            return;
        if (m_clerk.isEmpty()) {
            m_ui.error(QStringLiteral("Není známo, který referent připomínky posílá: spusťte přehledy z programu "
                                      "Vexlot po přihlášení."));
            return;
        }
        MailRun run = mailRun(QString());
        // A non-empty problem stops the run before the clerk is asked anything.
        const QString problem = run.settings.problem();
        if (!problem.isEmpty()) {
            m_ui.error(problem);
            return;
        }
        const QList<ReminderHolder> to = emailsDue();
        // The count is of holders still due, e.g. 12 with e-mail of which 5 already sent gives 7.
        if (!m_ui.question(QStringLiteral("Odeslat připomínku e-mailem %1 držitelům přes server %2?")
                               .arg(to.size())
                               .arg(run.settings.host)))
            return;
        // A password is needed only when a user is set; a stored one is used first, and cancelling
        // the prompt leaves the grid untouched.
        if (!run.settings.user.isEmpty()) {
            run.password = storedPassword(run.settings);
            if (run.password.isEmpty()) {
                const std::optional<QString> typed = askPassword(run.settings);
                if (!typed)
                    return;
                run.password = *typed;
            }
        }
        // Rows follow m_list.holders in the order showList built them.
        for (int i = 0; i < Grid1->rowCount(); ++i)
            if (!m_list.holders[i].email.isEmpty() && !m_emailed.contains(m_list.holders[i].id))
                Grid1->item(i, ColResult)->setText(QStringLiteral("čeká"));
        m_toSend = int(to.size());
        m_sentOk = 0;
        m_failed = 0;
        ProgressBar1->setRange(0, m_toSend);
        ProgressBar1->setValue(0);
        // A fresh flag for each run; the thread gets copies of everything it uses, not the
        // members.
        m_cancel = std::make_shared<std::atomic<bool>>(false);
        const std::shared_ptr<std::atomic<bool>> cancel = m_cancel;
        const LogOn logOn = m_logOn;
        // The thread opens its own connection under a different name, because a Qt database
        // connection may be used only by the thread that created it.
        const QString name = m_connection + QStringLiteral("-posta");
        // The QPointer lets posted callbacks find out whether the window still exists before
        // touching it.
        QPointer<TFpripominky> self(this);
        m_thread = QThread::create([self, cancel, logOn, name, run, to] {
            const QString error = runOnOwnConnection(
                name, [&logOn](const QString &n) { return openConnection(logOn, n); },
                [&](Db &db) {
                    // Called on the worker thread; the queued invocation moves the result to the
                    // window's thread, where mailDone updates the widgets.
                    sendReminders(db, to, run, cancel.get(), [self](int done, const MailResult &r) {
                        QMetaObject::invokeMethod(
                            self,
                            [self, done, r] {
                                if (self)
                                    self->mailDone(done, r);
                            },
                            Qt::QueuedConnection);
                    });
                });
            // Read after the sending ends, so a cancel pressed during the last message is still
            // reported.
            const bool cancelled = cancel->load();
            QMetaObject::invokeMethod(
                self,
                [self, error, cancelled] {
                    if (self)
                        self->runEnded(error, cancelled);
                },
                Qt::QueuedConnection);
        });
        setBusy(true);
        LabelStav->setText(QStringLiteral("Odesílá se…"));
        // The buttons are disabled before the thread starts, so no second run or reload can begin
        // in between.
        m_thread->start();
    });
}

void TFpripominky::mailDone(int done, const MailResult &r)
{
    ProgressBar1->setValue(done);
    (r.ok ? m_sentOk : m_failed)++;
    // Only successes are remembered, so failed holders stay due for the next press.
    if (r.ok)
        m_emailed.insert(r.holder);
    for (int i = 0; i < m_list.holders.size(); ++i)
        if (m_list.holders[i].id == r.holder)
            Grid1->item(i, ColResult)
                ->setText(r.ok ? QStringLiteral("odesláno") : QStringLiteral("neodesláno: ") + r.error);
    // E.g. 3 sent and 1 failed of 7 shows "Odesláno 3 z 7, neodesláno 1.".
    LabelStav->setText(QStringLiteral("Odesláno %1 z %2, neodesláno %3.").arg(m_sentOk).arg(m_toSend).arg(m_failed));
}

void TFpripominky::runEnded(const QString &error, bool cancelled)
{
    // runEnded is the thread's last posted call, so wait returns promptly; clearing m_thread makes
    // sending() false and allows reload again.
    if (m_thread) {
        m_thread->wait();
        delete m_thread;
        m_thread = nullptr;
    }
    // With no flag left, a later Zrušit press does nothing.
    m_cancel.reset();
    // The results stay in the list until it is read again.
    const QString text = QStringLiteral("Odesláno %1 z %2, neodesláno %3%4.")
                             .arg(m_sentOk)
                             .arg(m_toSend)
                             .arg(m_failed)
                             .arg(cancelled ? QStringLiteral(", odesílání zrušeno") : QString());
    // Buttons are re-enabled only for what is still due, e.g. Odeslat stays off once every holder
    // went out.
    setBusy(false);
    LabelStav->setText(text);
    if (!error.isEmpty())
        m_ui.error(QStringLiteral("Odesílání se zastavilo: %1").arg(error));
    // Emitted last, after the status text and any error message.
    emit sendingEnded();
}

void TFpripominky::ButtonZrusitClick()
{
    // Outside a run there is nothing to cancel.
    if (!m_cancel)
        return;
    // The sending loop sees the flag between messages; the button is disabled so the request is
    // not repeated.
    m_cancel->store(true);
    ButtonZrusit->setEnabled(false);
    LabelStav->setText(QStringLiteral("Odesílání se ruší po právě odesílané zprávě…"));
}

void TFpripominky::reject()
{
    // Escape and Zavřít while mail goes out stop it first.
    if (m_thread) {
        // While sending, closing only asks for the cancel and the window stays open; a later close
        // after runEnded really closes it.
        ButtonZrusitClick();
        return;
    }
    QDialog::reject();
}

} // namespace prehledy
