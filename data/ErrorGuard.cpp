/*
 * Runs one clerk action and shows the text of any DbError or other std::exception through ui.
 */
#include "ErrorGuard.h"

#include "Db.h"
#include "core/Seams.h"

bool guarded(Ui &ui, const std::function<void()> &fn)
{
    try {
        fn();
        return true;
    } catch (const DbError &e) {
        ui.error(e.text());
    } catch (const std::exception &e) {
        ui.error(QString::fromLocal8Bit(e.what()));
    }
    return false;
}
