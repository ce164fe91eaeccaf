#pragma once
// The security codes of a fiscal record: the signature code is the record's
// plaintext signed with RSA-SHA256 by the taxpayer's key, in base64; the
// security code is the SHA-1 of that signature in five groups of eight hex digits.

#include <QByteArray>
#include <QString>
#include <memory>

class SigningKey
{
public:
    // Reads the private key of a PKCS#12 file. Throws DbError with a clear text
    // when the file cannot be read, the password is wrong or the key is not RSA.
    static SigningKey fromPkcs12(const QString &path, const QString &password);

    // The raw RSA-SHA256 signature (PKCS #1 v1.5) of the UTF-8 plaintext.
    QByteArray sign(const QString &plaintext) const;

private:
    struct Key;
    std::shared_ptr<Key> m_key;
};

// The signature in base64.
QString signatureCode(const QByteArray &signature);
// SHA-1 of the signature: "XXXXXXXX-XXXXXXXX-XXXXXXXX-XXXXXXXX-XXXXXXXX".
QString securityCode(const QByteArray &signature);
