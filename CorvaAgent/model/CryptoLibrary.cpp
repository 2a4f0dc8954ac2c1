#include "model/CryptoLibrary.h"

#include <openssl/evp.h>
#include <openssl/opensslv.h>

#include <dlfcn.h>
#include <QtGlobal>
#include <climits>
#include <cstring>
#include <mutex>

namespace corva {

namespace {

// The run-time name of the library the headers describe: 3.x keeps one soname per major.
#define CORVA_STR2(x) #x
#define CORVA_STR(x) CORVA_STR2(x)
constexpr const char* kSoname = "libcrypto.so." CORVA_STR(OPENSSL_VERSION_MAJOR);

using Pbkdf2Fn = decltype(&PKCS5_PBKDF2_HMAC);
using DigestFn = decltype(&EVP_sha256);

struct Entry {
    Pbkdf2Fn pbkdf2 = nullptr;
    DigestFn sha256 = nullptr;
};

const Entry& entry() {
    static Entry e;
    static std::once_flag once;
    std::call_once(once, [] {
        // Never closed: OpenSSL keeps state of its own once initialised.
        void* h = dlopen(kSoname, RTLD_NOW | RTLD_LOCAL);
        if (!h) {
            qWarning("CorvaAgent: %s não pôde ser carregada (%s); a senha não pode ser conferida.",
                     kSoname, dlerror());
            return;
        }
        auto pbkdf2 = reinterpret_cast<Pbkdf2Fn>(dlsym(h, "PKCS5_PBKDF2_HMAC"));
        auto sha256 = reinterpret_cast<DigestFn>(dlsym(h, "EVP_sha256"));
        if (!pbkdf2 || !sha256) {
            qWarning("CorvaAgent: %s não tem PBKDF2; a senha não pode ser conferida.", kSoname);
            return;
        }
        e.pbkdf2 = pbkdf2;
        e.sha256 = sha256;
    });
    return e;
}

}  // namespace

bool CryptoLibrary::pbkdf2Sha256(const QByteArray& password, const QByteArray& salt, int iterations,
                                 QByteArray& out) {
    if (password.size() > INT_MAX || salt.size() > INT_MAX || out.size() > INT_MAX ||
        out.isEmpty() || iterations < 1)
        return false;
    const Entry& e = entry();
    if (!e.pbkdf2) return false;
    const int ok = e.pbkdf2(password.constData(), int(password.size()),
                            reinterpret_cast<const unsigned char*>(salt.constData()),
                            int(salt.size()), iterations, e.sha256(), int(out.size()),
                            reinterpret_cast<unsigned char*>(out.data()));
    if (ok != 1) {
        explicit_bzero(out.data(), size_t(out.size()));
        return false;
    }
    return true;
}

}  // namespace corva
