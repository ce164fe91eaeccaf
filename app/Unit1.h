#pragma once
// The main window: the menu to every function of the office, the status bar
// and the database keep-alive. Owns the logged-in clerk (through AppContext).

#include <QMainWindow>
#include <functional>

struct AppContext;
class QAction;
class QLabel;
class QMenu;
class QTimer;

class TForm1 : public QMainWindow
{
    Q_OBJECT
public:
    static constexpr int KeepAliveMs = 59000;

    // Shows the login and returns its tag (the clerk's SUPERVISOR value);
    // the login sets or clears the context's cisloPC.
    using LoginRunner = std::function<int(AppContext &)>;

    explicit TForm1(AppContext &ctx, QWidget *parent = nullptr);

    void setLoginRunner(LoginRunner runner) { m_loginRunner = std::move(runner); }
    // Text of status panel 0 or 1.
    QString statusText(int panel) const;
    void setStatusText(int panel, const QString &text);
    // The menu entries that only a supervisor may use.
    QList<QAction *> supervisorActions() const;

    QTimer *Timer1Test;

signals:
    // A " Držitelé " entry: the holder overview opens with this selector index.
    void holdersRequested(int selectorIndex);

public slots:
    void Prihlaseni1Click();
    void Opravdu1Click();
    void Timer1TestTimer();

    void Pehleddritel1Click() { emit holdersRequested(0); }
    void STARMSTO1Click() { emit holdersRequested(1); }
    void NOVMSTO1Click() { emit holdersRequested(2); }
    void BORKOMPLET1Click() { emit holdersRequested(3); }
    void ABAKA1Click() { emit holdersRequested(4); }
    void ParkingCentrum1Click() { emit holdersRequested(5); }
    void iskdokladu1Click() {} // "Tisk pokladního dokladu" has never done anything
    void Znovuodeslattenky1Click();
    void Vstupy1Click();
    void Kontrolanovverze1Click();
    void EET2Click();
    void iskrny1Click();
    // Supervisor entries of " Nastavení ": each creates its window, shows it modally, destroys it.
    void Uivatel2Click();
    void typykaret1Click();
    void Ulice1Click();

protected:
    void showEvent(QShowEvent *event) override;

private:
    QAction *addEntry(QMenu *menu, const QString &caption, const char *name, void (TForm1::*handler)() = nullptr);

    AppContext &m_ctx;
    LoginRunner m_loginRunner;
    QLabel *m_panels[2];
    QAction *m_uzivatele;
    QAction *m_typyKaret;
    QAction *m_ulice;
    QAction *m_eet;
    bool m_loginShown = false;
    int m_keepAliveFailures = 0;
};
