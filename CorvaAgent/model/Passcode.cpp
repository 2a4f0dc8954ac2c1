#include "model/Passcode.h"

#include "model/CryptoLibrary.h"

#include <QByteArray>
#include <climits>
#include <cmath>
#include <cstring>

namespace corva {

namespace {

int base64Value(char c) {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+') return 62;
    if (c == '/') return 63;
    return -1;
}

// Strict RFC 4648 Base64 with the standard alphabet. Unlike QByteArray::fromBase64 nothing is
// skipped: white space, line breaks, URL-safe characters, missing "=" padding and stray bits
// after the last full byte all make the text invalid. Every encoder the server may use pads,
// so rejecting unpadded text costs nothing and keeps one spelling per verifier.
std::optional<QByteArray> decodeBase64Strict(const QString& text) {
    const qsizetype len = text.size();
    if (len % 4 != 0) return std::nullopt;
    QByteArray out;
    out.reserve(len / 4 * 3);
    for (qsizetype i = 0; i < len; i += 4) {
        const bool last = i + 4 == len;
        int v[4];
        int pad = 0;
        for (int k = 0; k < 4; ++k) {
            const QChar qc = text.at(i + k);
            if (qc.unicode() > 0x7f) return std::nullopt;
            const char c = static_cast<char>(qc.unicode());
            if (c == '=') {
                // Padding only in the last quantum, only at its end, at most two.
                if (!last || k < 2) return std::nullopt;
                v[k] = 0;
                ++pad;
                continue;
            }
            if (pad > 0) return std::nullopt;  // data after "="
            v[k] = base64Value(c);
            if (v[k] < 0) return std::nullopt;
        }
        const quint32 triple =
            (quint32(v[0]) << 18) | (quint32(v[1]) << 12) | (quint32(v[2]) << 6) | quint32(v[3]);
        if (pad == 2 && (triple & 0xffff) != 0) return std::nullopt;
        if (pad == 1 && (triple & 0xff) != 0) return std::nullopt;
        out.append(char((triple >> 16) & 0xff));
        if (pad < 2) out.append(char((triple >> 8) & 0xff));
        if (pad < 1) out.append(char(triple & 0xff));
    }
    return out;
}

}  // namespace

bool Passcode::confere(const QString& typed) const {
    const std::optional<QByteArray> saltBytes = decodeBase64Strict(salt);
    if (!saltBytes) return false;
    const std::optional<QByteArray> expected = decodeBase64Strict(hash);
    if (!expected || expected->isEmpty()) return false;
    // PKCS5_PBKDF2_HMAC takes the count as int; larger counts (up to the 32-bit range the
    // server's field allows) would block the prompt for hours anyway.
    if (iterations < 1 || iterations > INT_MAX) return false;
    const QByteArray password = typed.toUtf8();
    // The derivation checks its own inputs; the digest's length must fit its count.
    if (expected->size() > INT_MAX) return false;

    const int n = int(expected->size());
    QByteArray derived(n, Qt::Uninitialized);
    if (!CryptoLibrary::pbkdf2Sha256(password, *saltBytes, int(iterations), derived)) return false;
    // Visit every byte so the time taken says nothing about where a mismatch is.
    unsigned char acc = 0;
    for (int i = 0; i < n; ++i) acc |= static_cast<unsigned char>(derived[i] ^ expected->at(i));
    explicit_bzero(derived.data(), size_t(n));
    return acc == 0;
}

QJsonObject Passcode::toJson() const {
    QJsonObject o;
    o.insert(QStringLiteral("salt"), salt);
    o.insert(QStringLiteral("hash"), hash);
    o.insert(QStringLiteral("iterations"), QJsonValue(iterations));
    return o;
}

std::optional<Passcode> Passcode::fromJson(const QJsonValue& value) {
    if (!value.isObject()) return std::nullopt;
    const QJsonObject o = value.toObject();
    const QJsonValue s = o.value(QStringLiteral("salt"));
    const QJsonValue h = o.value(QStringLiteral("hash"));
    const QJsonValue it = o.value(QStringLiteral("iterations"));
    if (!s.isString() || !h.isString() || !it.isDouble()) return std::nullopt;
    // Only whole numbers count; a fraction, or a number too large for 64 bits, is no count.
    const QVariant v = it.toVariant();
    qint64 count = 0;
    if (v.typeId() == QMetaType::LongLong) {
        count = v.toLongLong();
    } else {
        const double d = it.toDouble();
        if (!std::isfinite(d) || std::trunc(d) != d || d < -9.2233720368547758e18 ||
            d >= 9.2233720368547758e18)
            return std::nullopt;
        count = qint64(d);
    }
    return Passcode{s.toString(), h.toString(), count};
}

}  // namespace corva
