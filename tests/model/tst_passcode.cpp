#include <QJsonDocument>
#include <QProcess>
#include <QtTest>
#include <climits>

#include "model/Passcode.h"

using corva::Passcode;

namespace {

QString b64(const QByteArray& raw) {
    return QString::fromLatin1(raw.toBase64());
}
QString b64hex(const char* hex) {
    return b64(QByteArray::fromHex(hex));
}

// Published PBKDF2-HMAC-SHA-256 test vectors (RFC 7914, section 11).
const char* const kRfcPasswdSalt =
    "55ac046e56e3089fec1691c22544b605f94185216dde0465e68b9d57c20dacbc"
    "49ca9cccf179b645991664b39d77ef317c71b845b1e30bd509112041d3a19783";
const char* const kRfcPasswordNaCl =
    "4ddcd8f60b98be21830cee5ef22701f9641a4418d04c0414aeff08876b34ab56"
    "a1d425a1225833549adb841b51c9b3176a272bdebba1d078478f62b397f33c8d";

Passcode rfcShort() {
    return {b64("salt"), b64hex(kRfcPasswdSalt), 1};
}

}  // namespace

class TstPasscode : public QObject {
    Q_OBJECT

  private slots:
    void confere_data();
    void confere();
    void malformedVerifier_data();
    void malformedVerifier();
    void pythonVerifier_data();
    void pythonVerifier();
    void equality();
    void fromJson_data();
    void fromJson();
    void jsonRoundTrip();
};

void TstPasscode::confere_data() {
    QTest::addColumn<Passcode>("verifier");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<bool>("accepted");

    const Passcode nacl{b64("NaCl"), b64hex(kRfcPasswordNaCl), 80000};
    QTest::newRow("rfc c=1 right") << rfcShort() << "passwd" << true;
    QTest::newRow("rfc c=1 trailing space") << rfcShort() << "passwd " << false;
    QTest::newRow("rfc c=1 leading space") << rfcShort() << " passwd" << false;
    QTest::newRow("rfc c=1 other case") << rfcShort() << "Passwd" << false;
    QTest::newRow("rfc c=1 empty") << rfcShort() << "" << false;
    QTest::newRow("rfc c=80000 right") << nacl << "Password" << true;
    QTest::newRow("rfc c=80000 other case") << nacl << "password" << false;

    // PBKDF2's first blocks do not depend on the output length, so a prefix of the long vector
    // is the right digest for a shorter hash: the check must derive exactly as many bytes as
    // the hash holds.
    const QByteArray full = QByteArray::fromHex(kRfcPasswdSalt);
    QTest::newRow("20-byte hash derives 20")
        << Passcode{b64("salt"), b64(full.left(20)), 1} << "passwd" << true;
    QTest::newRow("32-byte hash derives 32")
        << Passcode{b64("salt"), b64(full.left(32)), 1} << "passwd" << true;
    QTest::newRow("1-byte hash derives 1")
        << Passcode{b64("salt"), b64(full.left(1)), 1} << "passwd" << true;
    QByteArray flipped = full.left(32);
    flipped[31] = char(flipped[31] ^ 0x01);
    QTest::newRow("last bit differs")
        << Passcode{b64("salt"), b64(flipped), 1} << "passwd" << false;
    QTest::newRow("other iterations")
        << Passcode{b64("salt"), b64hex(kRfcPasswdSalt), 2} << "passwd" << false;
}

void TstPasscode::confere() {
    QFETCH(Passcode, verifier);
    QFETCH(QString, typed);
    QFETCH(bool, accepted);
    QCOMPARE(verifier.confere(typed), accepted);
}

void TstPasscode::malformedVerifier_data() {
    QTest::addColumn<QString>("salt");
    QTest::addColumn<QString>("hash");
    QTest::addColumn<qint64>("iterations");

    const QString salt = b64("salt");  // "c2FsdA=="
    const QString hash = b64hex(kRfcPasswdSalt);
    // Each row would accept "passwd" but for the one flaw it shows.
    QTest::newRow("salt with line break") << "c2Fs\ndA==" << hash << qint64(1);
    QTest::newRow("salt with trailing line break") << salt + "\n" << hash << qint64(1);
    QTest::newRow("salt with space") << "c2Fs dA==" << hash << qint64(1);
    QTest::newRow("salt with tab") << "c2Fs\tdA==" << hash << qint64(1);
    QTest::newRow("salt unpadded") << "c2FsdA" << hash << qint64(1);
    QTest::newRow("salt half padded") << "c2FsdA=" << hash << qint64(1);
    QTest::newRow("salt over padded") << "c2FsdA===" << hash << qint64(1);
    QTest::newRow("salt padding inside") << "c2==dA==" << hash << qint64(1);
    QTest::newRow("salt stray bits") << "c2FsdB==" << hash << qint64(1);
    QTest::newRow("salt url-safe alphabet") << "c2F-dA==" << hash << qint64(1);
    QTest::newRow("salt non-ascii") << QString::fromUtf8("c2Fsd\xc3\x81==") << hash << qint64(1);
    QTest::newRow("hash with line break") << salt << hash.left(8) + "\n" + hash.mid(8) << qint64(1);
    QTest::newRow("hash unpadded") << salt << hash.chopped(2) << qint64(1);
    QTest::newRow("hash garbage") << salt << "not base64!" << qint64(1);
    QTest::newRow("empty hash") << salt << "" << qint64(1);
    QTest::newRow("zero iterations") << salt << hash << qint64(0);
    QTest::newRow("negative iterations") << salt << hash << qint64(-1);
    QTest::newRow("most negative iterations") << salt << hash << qint64(LLONG_MIN);
    QTest::newRow("above int range") << salt << hash << qint64(INT_MAX) + 1;
    QTest::newRow("uint32 max") << salt << hash << qint64(4294967295LL);
    QTest::newRow("above uint32 range") << salt << hash << qint64(4294967296LL);
    QTest::newRow("int64 max") << salt << hash << qint64(LLONG_MAX);
}

void TstPasscode::malformedVerifier() {
    QFETCH(QString, salt);
    QFETCH(QString, hash);
    QFETCH(qint64, iterations);
    const Passcode p{salt, hash, iterations};
    QVERIFY(!p.confere(QStringLiteral("passwd")));
    QVERIFY(!p.confere(QString()));
}

// A verifier made by an independent implementation, as the server would.
void TstPasscode::pythonVerifier_data() {
    QTest::addColumn<QString>("passcode");
    QTest::addColumn<QString>("salt");  // raw text, Base64-encoded by the helper
    QTest::addColumn<int>("iterations");
    QTest::addColumn<int>("length");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<bool>("accepted");

    const QString p = QString::fromUtf8("A\xc3\xa7\x61\xc3\xad-2024");  // "Açaí-2024", NFC
    const QString nfd = QString::fromUtf8("Ac\xcc\xa7\x61i\xcc\x81-2024");
    QTest::newRow("right") << p << "x9$salt" << 1000 << 32 << p << true;
    QTest::newRow("trailing space") << p << "x9$salt" << 1000 << 32 << p + " " << false;
    QTest::newRow("other case") << p << "x9$salt" << 1000 << 32 << p.toUpper() << false;
    QTest::newRow("other normalisation") << p << "x9$salt" << 1000 << 32 << nfd << false;
    QTest::newRow("20-byte hash") << p << "x9$salt" << 1000 << 20 << p << true;
    QTest::newRow("empty salt") << p << "" << 10 << 32 << p << true;
    QTest::newRow("empty passcode") << ""
                                    << "s" << 10 << 32 << "" << true;
    QTest::newRow("empty passcode, typed") << ""
                                           << "s" << 10 << 32 << " " << false;
}

void TstPasscode::pythonVerifier() {
    QFETCH(QString, passcode);
    QFETCH(QString, salt);
    QFETCH(int, iterations);
    QFETCH(int, length);
    QFETCH(QString, typed);
    QFETCH(bool, accepted);

    if (!QFileInfo::exists(QStringLiteral("/usr/bin/python3")))
        QSKIP("/usr/bin/python3 is not installed");
    QProcess py;
    py.start(
        QStringLiteral("/usr/bin/python3"),
        {QStringLiteral("-c"),
         QStringLiteral("import sys,hashlib,base64\n"
                        "p,s=sys.argv[1].encode(),sys.argv[2].encode()\n"
                        "h=hashlib.pbkdf2_hmac('sha256',p,s,int(sys.argv[3]),int(sys.argv[4]))\n"
                        "print(base64.b64encode(s).decode())\n"
                        "print(base64.b64encode(h).decode())\n"),
         passcode, salt, QString::number(iterations), QString::number(length)});
    QVERIFY(py.waitForFinished(10000));
    QCOMPARE(py.exitCode(), 0);
    const QStringList lines =
        QString::fromLatin1(py.readAllStandardOutput()).split(QLatin1Char('\n'));
    QVERIFY(lines.size() >= 2);
    const Passcode v{lines[0], lines[1], iterations};
    QCOMPARE(QByteArray::fromBase64(v.hash.toLatin1()).size(), length);
    QCOMPARE(v.confere(typed), accepted);
}

void TstPasscode::equality() {
    const Passcode a{QStringLiteral("c2FsdA=="), QStringLiteral("aGFzaA=="), 600000};
    QVERIFY(a == (Passcode{QStringLiteral("c2FsdA=="), QStringLiteral("aGFzaA=="), 600000}));
    QVERIFY(!(a == Passcode{a.salt, a.hash, 600001}));
    QVERIFY(!(a == Passcode{QStringLiteral("c2FsdB=="), a.hash, a.iterations}));
    QVERIFY(!(a == Passcode{a.salt, QStringLiteral("aGFzaB=="), a.iterations}));
}

void TstPasscode::fromJson_data() {
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<qint64>("iterations");

    QTest::newRow("complete") << QByteArray(
                                     R"({"salt":"c2FsdA==","hash":"aA==","iterations":600000})")
                              << true << qint64(600000);
    QTest::newRow("extra member ignored")
        << QByteArray(R"({"salt":"","hash":"aA==","iterations":1,"algo":"x"})") << true
        << qint64(1);
    QTest::newRow("large count kept as is")
        << QByteArray(R"({"salt":"","hash":"aA==","iterations":5000000000})") << true
        << qint64(5000000000LL);
    QTest::newRow("negative count kept as is")
        << QByteArray(R"({"salt":"","hash":"aA==","iterations":-3})") << true << qint64(-3);
    // A whole number is a count however it is spelled.
    QTest::newRow("iterations with fraction digits")
        << QByteArray(R"({"salt":"","hash":"aA==","iterations":600000.0})") << true
        << qint64(600000);
    QTest::newRow("iterations in exponent form")
        << QByteArray(R"({"salt":"","hash":"aA==","iterations":6e5})") << true << qint64(600000);
    QTest::newRow("iterations as digits string")
        << QByteArray(R"({"salt":"","hash":"aA==","iterations":"600000"})") << false << qint64(0);
    QTest::newRow("iterations fraction")
        << QByteArray(R"({"salt":"","hash":"aA==","iterations":1.5})") << false << qint64(0);
    QTest::newRow("iterations beyond 64 bits")
        << QByteArray(R"({"salt":"","hash":"aA==","iterations":1e30})") << false << qint64(0);
    QTest::newRow("iterations bool")
        << QByteArray(R"({"salt":"","hash":"aA==","iterations":true})") << false << qint64(0);
    QTest::newRow("iterations null")
        << QByteArray(R"({"salt":"","hash":"aA==","iterations":null})") << false << qint64(0);
    QTest::newRow("salt missing") << QByteArray(R"({"hash":"aA==","iterations":1})") << false
                                  << qint64(0);
    QTest::newRow("salt number") << QByteArray(R"({"salt":5,"hash":"aA==","iterations":1})")
                                 << false << qint64(0);
    QTest::newRow("hash missing") << QByteArray(R"({"salt":"","iterations":1})") << false
                                  << qint64(0);
    QTest::newRow("hash array") << QByteArray(R"({"salt":"","hash":[],"iterations":1})") << false
                                << qint64(0);
    QTest::newRow("iterations missing")
        << QByteArray(R"({"salt":"","hash":"aA=="})") << false << qint64(0);
    QTest::newRow("not an object")
        << QByteArray(R"([{"salt":"","hash":"aA==","iterations":1}])") << false << qint64(0);
}

void TstPasscode::fromJson() {
    QFETCH(QByteArray, json);
    QFETCH(bool, valid);
    QFETCH(qint64, iterations);
    const QJsonDocument doc = QJsonDocument::fromJson(json);
    const QJsonValue value = doc.isObject() ? QJsonValue(doc.object()) : QJsonValue(doc.array());
    const std::optional<Passcode> p = Passcode::fromJson(value);
    QCOMPARE(p.has_value(), valid);
    if (valid) QCOMPARE(p->iterations, iterations);
}

void TstPasscode::jsonRoundTrip() {
    const Passcode p{QStringLiteral("c2FsdA=="), QStringLiteral("aGFzaA=="), 4294967295LL};
    const QByteArray text = QJsonDocument(p.toJson()).toJson(QJsonDocument::Compact);
    // An integer on the wire, never a floating-point spelling.
    QVERIFY2(text.contains("\"iterations\":4294967295"), text.constData());
    const std::optional<Passcode> back = Passcode::fromJson(QJsonDocument::fromJson(text).object());
    QVERIFY(back.has_value());
    QCOMPARE(*back, p);
}

QTEST_GUILESS_MAIN(TstPasscode)
#include "tst_passcode.moc"
