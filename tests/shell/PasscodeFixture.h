#pragma once
// A real verifier for a known passcode, made the way the server makes one.

#include <openssl/evp.h>
#include <QByteArray>

#include "model/Passcode.h"

namespace corva::test {

inline Passcode verifierFor(const QString& passcode, int iterations = 1000) {
    const QByteArray salt("corva-test-salt!");
    const QByteArray pw = passcode.toUtf8();
    QByteArray out(32, '\0');
    PKCS5_PBKDF2_HMAC(pw.constData(), int(pw.size()),
                      reinterpret_cast<const unsigned char*>(salt.constData()), int(salt.size()),
                      iterations, EVP_sha256(), int(out.size()),
                      reinterpret_cast<unsigned char*>(out.data()));
    return Passcode{QString::fromLatin1(salt.toBase64()), QString::fromLatin1(out.toBase64()),
                    iterations};
}

}  // namespace corva::test
