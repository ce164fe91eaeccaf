/*
 * The main window's resend, settings, printer-list and reports commands each run their whole body
 * inside guarded(ui, …), so a DbError thrown below them reaches the general handler and does not
 * escape. resendCommand drives resendReceipts and hands it a confirm callback that owns the wait
 * cursor, while the other commands open a file in the desktop's editor or start a program through
 * the Launcher.
 */
#include "FiscalCommands.h"

#include "Resend.h"
#include "core/KvoFx.h"
#include "core/Seams.h"
#include "core/SettingsFiles.h"
#include "data/ErrorGuard.h"
#include "data/Session.h"
#include "widgets/WaitCursor.h"

#include <QDesktopServices>
#include <QDir>
#include <QPrinterInfo>
#include <QUrl>
#include <optional>

namespace fiscal {

namespace {
// Opens a file in the desktop's editor for it and returns at once; when no
// editor can be started nothing is reported.
void openInEditor(const QString &path)
{
    // fromNativeSeparators turns backslashes into slashes, so fromLocalFile can build a file URL
    // from a Windows path.
    QDesktopServices::openUrl(QUrl::fromLocalFile(QDir::fromNativeSeparators(path)));
}
} // namespace

void resendCommand(Ui &ui, Launcher &launcher, const QString &dir,
                   const std::function<void(const QString &)> &setPanel0)
{
    guarded(ui, [&] {
        // The wait cursor shows while the sender runs, never over the question.
        std::optional<WaitCursor> busy(std::in_place);
        // The cursor is dropped before the question and comes back only on Yes, because a No ends
        // the resend with no further run.
        const ResendResult r = resendReceipts(launcher, dir, [&](const QString &question) {
            busy.reset();
            const bool yes = ui.question(question);
            if (yes)
                busy.emplace();
            return yes;
        });
        // On a decline the optional is already empty, and reset on an empty optional does nothing,
        // so no message ever shows under the wait cursor.
        busy.reset();
        if (!r.error.isEmpty()) {
            ui.error(r.error);
            return;
        }
        // A decline shows no box but still updates panel 0. With 5 counted and none sent,
        // remainder() is 5 and the panel reads "EET: 5 neodeslaných účtenek".
        if (r.declined) {
            setPanel0(r.statusText());
            return;
        }
        ui.information(r.summary());
        setPanel0(r.statusText());
    });
}

void openSenderSettings(Ui &ui, const QString &dir)
{
    guarded(ui, [&] { openInEditor(SettingsFiles::senderFile(dir)); });
}

void printerListCommand(Ui &ui, const QString &dir)
{
    guarded(ui, [&] {
        const QString path = workFile(dir, QStringLiteral("aatisk.txt"));
        writePrinterList(path, QPrinterInfo::availablePrinterNames());
        openInEditor(path);
    });
}

void reportsCommand(Ui &ui, Launcher &launcher, const QString &dir, const QString &clerk)
{
    // Without a clerk the program gets no argument at all rather than an empty one.
    const QStringList arguments = clerk.isEmpty() ? QStringList() : QStringList{clerk};
    guarded(ui, [&] { launcher.start(dir + kvofx::executableName(QStringLiteral("prehledy")), arguments, true); });
}

} // namespace fiscal
