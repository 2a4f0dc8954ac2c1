#pragma once

#include <QByteArray>

namespace corva {

// OpenSSL's libcrypto, mapped on first use rather than linked: merely linking it keeps about
// 1.4 MB of relocated pages resident, for the one passcode check an agent may never make.
class CryptoLibrary {
  public:
    // PBKDF2-HMAC-SHA-256 of `password` into `out` (its size is the derived-key length). False
    // when the counts do not fit, the library cannot be loaded or the derivation fails; `out`
    // then holds nothing of the derivation.
    static bool pbkdf2Sha256(const QByteArray& password, const QByteArray& salt, int iterations,
                             QByteArray& out);
};

}  // namespace corva
