// Cost of checking a typed passcode, which blocks the menu while it runs. The count is the
// server's choice; 600000 is what current guidance asks for PBKDF2-HMAC-SHA-256.
#include <benchmark/benchmark.h>
#include <openssl/evp.h>

#include <QByteArray>
#include <QString>

#include "model/Passcode.h"

namespace {

const QByteArray kSalt = QByteArray::fromHex("8f1c2e5a7b3d9e0f11223344556677aa");
const QString kPasscode = QStringLiteral("correct horse");

corva::Passcode verifier(int iterations, int length = 32) {
    QByteArray key(length, Qt::Uninitialized);
    const QByteArray pw = kPasscode.toUtf8();
    PKCS5_PBKDF2_HMAC(pw.constData(), int(pw.size()),
                      reinterpret_cast<const unsigned char*>(kSalt.constData()), int(kSalt.size()),
                      iterations, EVP_sha256(), length,
                      reinterpret_cast<unsigned char*>(key.data()));
    return {QString::fromLatin1(kSalt.toBase64()), QString::fromLatin1(key.toBase64()), iterations};
}

void BM_Confere(benchmark::State& state) {
    const corva::Passcode p = verifier(int(state.range(0)));
    const QString typed = state.range(1) ? kPasscode : kPasscode + QLatin1Char('!');
    for (auto _ : state) benchmark::DoNotOptimize(p.confere(typed));
    state.counters["iterations/s"] = benchmark::Counter(
        double(state.range(0)) * double(state.iterations()), benchmark::Counter::kIsRate);
}
// {count, right passcode?}: a wrong passcode must cost the same as a right one.
BENCHMARK(BM_Confere)
    ->Args({1000, 1})
    ->Args({100000, 1})
    ->Args({600000, 1})
    ->Args({600000, 0})
    ->Unit(benchmark::kMillisecond);

// A malformed verifier is turned down before any derivation.
void BM_ConfereMalformed(benchmark::State& state) {
    corva::Passcode p = verifier(1);
    p.salt += QLatin1Char('\n');
    for (auto _ : state) benchmark::DoNotOptimize(p.confere(kPasscode));
}
BENCHMARK(BM_ConfereMalformed);

}  // namespace

BENCHMARK_MAIN();
