#pragma once

#include <QByteArray>
#include <QObject>

class QNetworkReply;

namespace corva {

// A reply's body, moved out of the reply as it arrives and counted there: past the limit the
// reply is aborted at once, whatever the answer announced or how it is framed.
class ReplyBuffer : public QObject {
    Q_OBJECT
  public:
    // Takes over reading `reply`; it lives as the reply's child.
    static void attach(QNetworkReply* reply, qint64 limit);
    // What the reply delivered, up to limit + 1 bytes; for a reply without a buffer, its own
    // unread bytes up to the same length.
    static QByteArray body(QNetworkReply* reply, qint64 limit);

  private:
    ReplyBuffer(QNetworkReply* reply, qint64 limit);
    void drain();

    QNetworkReply* reply_;
    qint64 limit_;
    QByteArray body_;
};

}  // namespace corva
