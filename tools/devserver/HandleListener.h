#pragma once

#include <QTcpServer>
#include <functional>

namespace corva::devserver {

// A listening socket that hands every accepted connection's descriptor to its owner, which
// decides whether the connection speaks TLS.
class HandleListener : public QTcpServer {
  public:
    explicit HandleListener(std::function<void(qintptr)> accept, QObject* parent = nullptr)
        : QTcpServer(parent), accept_(std::move(accept)) {}

  protected:
    void incomingConnection(qintptr handle) override { accept_(handle); }

  private:
    std::function<void(qintptr)> accept_;
};

}  // namespace corva::devserver
