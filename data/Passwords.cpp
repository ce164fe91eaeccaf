#include "Passwords.h"

#include <QHash>
#include <QList>
#include <QSqlQuery>
#include <QStringList>

#include <sodium.h>

#include <atomic>
#include <utility>

namespace passwords {

namespace {

// The hash checked when there is none to check: of a text nobody types (and
// were it typed, the answer is no all the same), made at the same cost as the
// office's hashes, so that the check takes as long as a real one.
const char *const AbsentHash =
    "$argon2id$v=19$m=65536,t=2,p=1$+v4oj3AR+kb6tQlSKj6Z6g$cDJ/qq83k81RUl+Iyv0WNht2NiMQ0FWJXifGZk6EJlo";

void ensureSodium()
{
    static const bool ready = sodium_init() >= 0;
    if (!ready)
        throw DbError(QStringLiteral("Knihovnu pro šifrování hesel (libsodium) nelze spustit."));
}

std::atomic<int> checks{0};

bool check(const char *stored, const QByteArray &typed)
{
    ++checks;
    return crypto_pwhash_str_verify(stored, typed.constData(), static_cast<unsigned long long>(typed.size())) == 0;
}

} // namespace

QString hash(const QString &password)
{
    ensureSodium();
    const QByteArray bytes = password.toUtf8();
    char out[crypto_pwhash_STRBYTES];
    if (crypto_pwhash_str(out, bytes.constData(), static_cast<unsigned long long>(bytes.size()),
                          crypto_pwhash_OPSLIMIT_INTERACTIVE, crypto_pwhash_MEMLIMIT_INTERACTIVE)
        != 0)
        throw DbError(QStringLiteral("Heslo nelze zašifrovat: počítači chybí volná paměť (šifrování potřebuje 64 MiB). "
                                     "Nic se neuložilo."));
    return QString::fromLatin1(out);
}

bool isHash(const QString &stored)
{
    if (!stored.startsWith(QLatin1String("$argon2id$")) || stored.size() >= qsizetype(crypto_pwhash_STRBYTES))
        return false;
    ensureSodium();
    // -1: not a hash the library can read; 0 or 1: one, of this cost or another.
    return crypto_pwhash_str_needs_rehash(stored.toLatin1().constData(), crypto_pwhash_OPSLIMIT_INTERACTIVE,
                                          crypto_pwhash_MEMLIMIT_INTERACTIVE)
           != -1;
}

const char *absentHash()
{
    return AbsentHash;
}

int checksMade()
{
    return checks;
}

bool verify(const QVariant &stored, const QString &typed)
{
    ensureSodium();
    const QString text = stored.isNull() ? QString() : stored.toString();
    if (!isHash(text)) {
        check(AbsentHash, typed.toUtf8());
        return false;
    }
    return check(text.toLatin1().constData(), typed.toUtf8());
}

bool hashed(Db &db, bool lockForWrite)
{
    const bool table = db.scalar(QStringLiteral("SELECT COUNT(*) FROM information_schema.TABLES "
                                                "WHERE TABLE_SCHEMA = DATABASE() AND TABLE_NAME = 'nastaveni'"))
                           .toInt()
                       > 0;
    if (!table)
        return false;
    const QString sql = lockForWrite ? QStringLiteral("SELECT HODNOTA FROM nastaveni WHERE KLIC = ? LOCK IN SHARE MODE")
                                     : QStringLiteral("SELECT HODNOTA FROM nastaveni WHERE KLIC = ?");
    return db.scalar(sql, {QString::fromLatin1(SettingKey)}).toString() == QLatin1String(HashedValue);
}

QVariant storedForm(Db &db, const QVariant &typed)
{
    if (typed.isNull() || isHash(typed.toString()) || !hashed(db, true))
        return typed;
    return hash(typed.toString());
}

QString hashingBlocked(Db &db)
{
    const QVariantList shape = db.firstRow(QStringLiteral(
        "SELECT (SELECT COUNT(*) FROM information_schema.TABLES WHERE TABLE_SCHEMA = DATABASE() "
        "AND TABLE_NAME = 'nastaveni'), "
        "(SELECT CHARACTER_MAXIMUM_LENGTH FROM information_schema.COLUMNS WHERE TABLE_SCHEMA = DATABASE() "
        "AND TABLE_NAME = 'user' AND COLUMN_NAME = 'PASS')"));
    QStringList missing;
    if (shape.value(0).toInt() == 0)
        missing << QStringLiteral("nemá tabulku nastaveni");
    if (shape.value(1).toLongLong() < qlonglong(crypto_pwhash_STRBYTES))
        missing << QStringLiteral("sloupec user.PASS pojme jen %1 znaků").arg(shape.value(1).toLongLong());
    if (missing.isEmpty())
        return {};
    return QStringLiteral("Databáze zatím %1. Nejprve ji upravte příkazem vexupgrade (bez --hash-passwords), "
                          "pak hesla zašifrujte.")
        .arg(missing.join(QStringLiteral(" a ")));
}

int hashAll(Db &db)
{
    if (const QString blocked = hashingBlocked(db); !blocked.isEmpty())
        throw DbError(blocked);
    // The slow part first, outside the transaction: a hash of every password
    // stored as typed, by its row.
    using Rows = QList<std::pair<qlonglong, QString>>; // ID, PASS
    const auto storedPasswords = [&db](const QString &sql) {
        Rows rows;
        QSqlQuery q = db.exec(sql);
        while (q.next())
            rows.append({q.value(0).toLongLong(), q.value(1).toString()});
        db.failedFetch(q);
        return rows;
    };
    QHash<qlonglong, std::pair<QString, QString>> ready; // ID -> (as typed, hash)
    for (const auto &[id, typed] :
         storedPasswords(QStringLiteral("SELECT ID, PASS FROM user WHERE PASS IS NOT NULL"))) {
        if (!isHash(typed))
            ready.insert(id, {typed, hash(typed)});
    }
    int count = 0;
    db.retriedTransaction([&] {
        count = 0;
        // The mark first: the writers of a password read it locked before they
        // write, so both take the locks in one order.
        db.exec(QStringLiteral("INSERT INTO nastaveni (KLIC, HODNOTA) VALUES (?, ?) "
                               "ON DUPLICATE KEY UPDATE HODNOTA = VALUES(HODNOTA)"),
                {QString::fromLatin1(SettingKey), QString::fromLatin1(HashedValue)});
        const Rows rows =
            storedPasswords(QStringLiteral("SELECT ID, PASS FROM user WHERE PASS IS NOT NULL FOR UPDATE"));
        for (const auto &[id, typed] : rows) {
            if (isHash(typed))
                continue;
            // A password changed since it was hashed above is hashed now.
            const auto it = ready.constFind(id);
            const QString h = it != ready.cend() && it->first == typed ? it->second : hash(typed);
            db.exec(QStringLiteral("UPDATE user SET PASS = ? WHERE ID = ?"), {h, id});
            ++count;
        }
    });
    return count;
}

} // namespace passwords
