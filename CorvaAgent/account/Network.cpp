#include "account/Network.h"

#include <QCoreApplication>
#include <QNetworkAccessManager>
#include <QPointer>

namespace corva {

QNetworkAccessManager& network() {
    static QPointer<QNetworkAccessManager> manager;
    if (!manager) manager = new QNetworkAccessManager(QCoreApplication::instance());
    return *manager;
}

}  // namespace corva
