#pragma once

#include <QDialog>

#include "shell/Updater.h"

namespace corva {

// What a newer version brings: its notes, as plain text, and a button that opens the download
// page in the browser. The agent never downloads anything itself.
class UpdateDialog : public QDialog {
    Q_OBJECT
  public:
    explicit UpdateDialog(const Updater::Update& update, QWidget* parent = nullptr);
};

}  // namespace corva
