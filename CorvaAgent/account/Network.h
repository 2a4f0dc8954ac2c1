#pragma once

class QNetworkAccessManager;

namespace corva {

// The one QNetworkAccessManager of the process, created on first use on the main thread and
// owned by the application object.
QNetworkAccessManager& network();

}  // namespace corva
