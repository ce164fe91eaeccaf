#pragma once
// The reminders window of prehledy: the holders of the cards about to expire
// that the list shows, with what each gets (e-mail or letter) and when they
// were reminded last; the letters as one PDF, a preview of the first e-mail,
// and the e-mails sent on a thread of their own with a progress bar, a cancel
// button and the result per holder.

#include "Reminders.h"

#include <QDialog>
#include <QSet>
#include <memory>
#include <optional>

class Ui;
class QCheckBox;
class QLabel;
class QProgressBar;
class QPushButton;
class QSpinBox;
class QTableWidget;
class QThread;

namespace prehledy {

class TFpripominky : public QDialog
{
    Q_OBJECT
public:
    // params: the expiring list's day, zone and days; clerk: the ZKRATKA the
    // reminders are recorded with; iniPath: prehledy.ini. The window opens
    // connections of its own from logOn (it writes the reminders it records).
    TFpripominky(const LogOn &logOn, const Params &params, QString clerk, Ui &ui, QString templateDir, QString iniPath,
                 QWidget *parent = nullptr);
    ~TFpripominky() override;

    QLabel *LabelObdobi = nullptr;
    QSpinBox *SpinNeopakovat = nullptr;
    QCheckBox *CheckZnovu = nullptr;
    QCheckBox *CheckDopisyVsem = nullptr;
    QTableWidget *Grid1 = nullptr;
    QLabel *LabelSouhrn = nullptr;
    QPushButton *ButtonDopisy = nullptr;
    QPushButton *ButtonNahled = nullptr;
    QPushButton *ButtonOdeslat = nullptr;
    QPushButton *ButtonZrusit = nullptr;
    QPushButton *ButtonZavrit = nullptr;
    QProgressBar *ProgressBar1 = nullptr;
    QLabel *LabelStav = nullptr;

    const ReminderList &list() const { return m_list; }
    bool sending() const { return m_thread != nullptr; }

    // Asks for the SMTP password when none is kept; nullopt when the clerk
    // cancels. The tests replace it.
    std::function<std::optional<QString>(const SmtpSettings &)> askPassword;

    void reload();
    void ButtonDopisyClick(); // the PDF file chosen in a dialog
    void ButtonNahledClick();
    void ButtonOdeslatClick();
    void ButtonZrusitClick();
    // The letters into the file given.
    void saveLetters(const QString &path);
    // The first e-mail as it will go.
    QString preview();

    void reject() override;

signals:
    // The e-mails have been sent (or the run stopped).
    void sendingEnded();

private:
    Db &db();
    MailRun mailRun(const QString &password) const;
    QList<ReminderHolder> emailsDue() const;
    void showList();
    void setBusy(bool busy);
    void mailDone(int done, const MailResult &r);
    void runEnded(const QString &error, bool cancelled);

    LogOn m_logOn;
    Params m_params;
    QString m_clerk;
    Ui &m_ui;
    QString m_templateDir;
    QString m_iniPath;
    QString m_connection;
    std::unique_ptr<Db> m_db;
    ReminderList m_list;
    QThread *m_thread = nullptr;
    std::shared_ptr<std::atomic<bool>> m_cancel;
    // The holders whose e-mail went out since the list was read: not sent again.
    QSet<qlonglong> m_emailed;
    int m_toSend = 0;
    int m_sentOk = 0;
    int m_failed = 0;
};

} // namespace prehledy
