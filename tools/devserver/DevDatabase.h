#pragma once

#include <QJsonArray>
#include <QJsonObject>
#include <QString>
#include <optional>

struct sqlite3;

namespace corva::devserver {

// The development server's own SQLite file: enrolled machines and the sessions they uploaded.
class DevDatabase {
  public:
    struct Machine {
        QString uid;
        QString name;
        QString email;
    };

    DevDatabase() = default;
    ~DevDatabase();
    DevDatabase(const DevDatabase&) = delete;
    DevDatabase& operator=(const DevDatabase&) = delete;

    bool open(const QString& path, QString* error);
    // Enrolls (or re-enrolls) a machine; only the key's hash is kept.
    bool enroll(const Machine& machine, const QByteArray& keyHash);
    std::optional<Machine> machineForKey(const QByteArray& keyHash);
    // Upserts every session by (machine, client_id) in one transaction.
    bool ingest(const QString& machineUID, const QJsonArray& sessions);
    QJsonArray sessions();

  private:
    bool exec(const char* sql);

    sqlite3* db_ = nullptr;
};

}  // namespace corva::devserver
