// Hostile server replies: the bytes a server answers to /auth/login, /v1/enroll-self and /v1/me
// go through the same acceptance rule and member reads as in the agent, ending in the passcode
// verifier. The first input byte picks the endpoint; the rest is the body of a 200 answer.
#include <QCoreApplication>
#include <QJsonObject>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "account/Endpoint.h"
#include "model/Passcode.h"

namespace {

// A finished reply holding a fixed body, as QNetworkAccessManager hands it to the handlers.
class BodyReply : public QNetworkReply {
  public:
    explicit BodyReply(QByteArray body) : body_(std::move(body)) {
        setAttribute(QNetworkRequest::HttpStatusCodeAttribute, 200);
        setFinished(true);
        open(QIODevice::ReadOnly | QIODevice::Unbuffered);
    }
    void abort() override {}
    qint64 bytesAvailable() const override {
        return body_.size() - pos_ + QIODevice::bytesAvailable();
    }
    bool isSequential() const override { return true; }

  protected:
    qint64 readData(char* data, qint64 maxSize) override {
        const qint64 n = qMin(maxSize, qint64(body_.size()) - pos_);
        if (n <= 0) return -1;
        std::memcpy(data, body_.constData() + pos_, size_t(n));
        pos_ += n;
        return n;
    }

  private:
    QByteArray body_;
    qint64 pos_ = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    static int argc = 1;
    static char name[] = "fuzz_replies";
    static char* argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);

    BodyReply reply(QByteArray(reinterpret_cast<const char*>(data + 1), qsizetype(size - 1)));
    const auto object = corva::Endpoint::acceptedObject(&reply);
    if (!object) return 0;
    switch (data[0] % 3) {
        case 0: {  // /auth/login
            const QJsonValue token = object->value(QStringLiteral("token"));
            if (token.isString()) (void)corva::Endpoint::headerSafe(token.toString());
            break;
        }
        case 1: {  // /v1/enroll-self
            const QJsonValue key = object->value(QStringLiteral("api_key"));
            if (key.isString()) (void)corva::Endpoint::headerSafe(key.toString());
            break;
        }
        default: {  // /v1/me
            const QString label = object->value(QStringLiteral("employee_name")).toString() +
                                  QStringLiteral(" \u00B7 ") +
                                  object->value(QStringLiteral("machine_name")).toString();
            (void)label;
            const auto verifier =
                corva::Passcode::fromJson(object->value(QStringLiteral("passcode")));
            if (verifier) {
                // The verifier must survive its own file form unchanged.
                if (corva::Passcode::fromJson(verifier->toJson()) != verifier) std::abort();
                // Checking a typed passcode against any verifier must be safe; large iteration
                // counts are legitimate but only slow, so they are not run here.
                if (verifier->iterations <= 64) (void)verifier->confere(QStringLiteral("1234"));
            }
            break;
        }
    }
    return 0;
}
