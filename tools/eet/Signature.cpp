/*
 * Loads an RSA private key from a PKCS#12 file with OpenSSL, signs UTF-8 text with SHA-256 and
 * turns the raw signature into its base64 code and its grouped SHA-1 hex code. The key lives in a
 * shared Key whose destructor frees the EVP_PKEY, so copies of a SigningKey share one key. OpenSSL
 * failures become a DbError carrying OpenSSL's error text.
 */
#include "Signature.h"

#include "data/Db.h"

#include <QCryptographicHash>
#include <QFile>
#include <openssl/bio.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pkcs12.h>
#include <openssl/x509.h>

struct SigningKey::Key {
    EVP_PKEY *pkey = nullptr;
    ~Key() { EVP_PKEY_free(pkey); }
};

namespace {
QString opensslError()
{
    char buf[256] = {};
    // Only the earliest queued error is reported and the rest of the queue is cleared; an empty
    // queue gives a fixed text.
    const unsigned long e = ERR_get_error();
    if (e == 0)
        return QStringLiteral("neznámá chyba");
    ERR_error_string_n(e, buf, sizeof buf);
    ERR_clear_error();
    return QString::fromLatin1(buf);
}
} // namespace

SigningKey SigningKey::fromPkcs12(const QString &path, const QString &password)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        throw DbError(QStringLiteral("Soubor klíče %1 nelze číst: %2").arg(path, f.errorString()));
    const QByteArray data = f.readAll();

    BIO *bio = BIO_new_mem_buf(data.constData(), static_cast<int>(data.size()));
    PKCS12 *p12 = bio ? d2i_PKCS12_bio(bio, nullptr) : nullptr;
    BIO_free(bio);
    if (!p12)
        throw DbError(QStringLiteral("Soubor %1 není klíč PKCS#12: %2").arg(path, opensslError()));

    auto key = std::make_shared<Key>();
    X509 *cert = nullptr;
    STACK_OF(X509) *chain = nullptr;
    const QByteArray pass = password.toUtf8();
    // pkey is written into the shared Key, so each throw below frees it through ~Key. The
    // certificate and chain are not used and are freed at once.
    const int ok = PKCS12_parse(p12, pass.constData(), &key->pkey, &cert, &chain);
    PKCS12_free(p12);
    X509_free(cert);
    sk_X509_pop_free(chain, X509_free);
    if (!ok || !key->pkey)
        throw DbError(QStringLiteral("Klíč %1 nelze otevřít (špatné heslo?): %2").arg(path, opensslError()));
    if (EVP_PKEY_base_id(key->pkey) != EVP_PKEY_RSA)
        throw DbError(QStringLiteral("Klíč %1 není klíč RSA.").arg(path));

    SigningKey k;
    k.m_key = std::move(key);
    return k;
}

QByteArray SigningKey::sign(const QString &plaintext) const
{
    const QByteArray data = plaintext.toUtf8();
    EVP_MD_CTX *ctx = EVP_MD_CTX_new();
    size_t len = 0;
    QByteArray sig;
    // This first EVP_DigestSign, with a null buffer, only reports the largest signature length.
    // The second call writes the signature and sets len to its real size, hence the second resize.
    bool ok = ctx && EVP_DigestSignInit(ctx, nullptr, EVP_sha256(), nullptr, m_key->pkey) == 1
              && EVP_DigestSign(ctx, nullptr, &len, reinterpret_cast<const unsigned char *>(data.constData()),
                                static_cast<size_t>(data.size()))
                     == 1;
    if (ok) {
        sig.resize(static_cast<qsizetype>(len));
        ok = EVP_DigestSign(ctx, reinterpret_cast<unsigned char *>(sig.data()), &len,
                            reinterpret_cast<const unsigned char *>(data.constData()), static_cast<size_t>(data.size()))
             == 1;
        sig.resize(static_cast<qsizetype>(len));
    }
    EVP_MD_CTX_free(ctx);
    if (!ok)
        throw DbError(QStringLiteral("Podpis nelze vytvořit: %1").arg(opensslError()));
    return sig;
}

QString signatureCode(const QByteArray &signature)
{
    return QString::fromLatin1(signature.toBase64());
}

QString securityCode(const QByteArray &signature)
{
    const QString hex =
        QString::fromLatin1(QCryptographicHash::hash(signature, QCryptographicHash::Sha1).toHex()).toUpper();
    QStringList groups;
    // SHA-1 gives 20 bytes, which is 40 hex digits, so exactly five groups of eight.
    for (int i = 0; i < hex.size(); i += 8)
        groups << hex.mid(i, 8);
    return groups.join(QLatin1Char('-'));
}
