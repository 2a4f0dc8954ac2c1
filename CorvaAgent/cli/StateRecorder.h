#pragma once

#include <QObject>
#include <QString>
#include <optional>

#include "cli/AgentState.h"

namespace corva {

class AppModel;
class Syncer;

// Keeps agent-state.json in step with the running agent: written at start, whenever one of
// its values changes and after every upload, never merely because a tick went by.
class StateRecorder : public QObject {
    Q_OBJECT
  public:
    // `through` names what windows are observed through while access is there ("X11").
    StateRecorder(AppModel& model, Syncer& syncer, QString through, QString file,
                  QObject* parent = nullptr);
    ~StateRecorder() override;

    const AgentState& state() const { return state_; }
    // Whether the store's writes fail now; asked after every tick, written only on a change.
    void setDatabaseWritesFailing(bool failing);

  private:
    void onModelChanged();
    void onUploadFinished(bool ok);
    // Changes made in one pass of the event loop (an upload's end changes the last sync and
    // the upload's result) make one write, at the end of that pass.
    void scheduleWrite();
    void writeIfChanged();

    AppModel& model_;
    QString through_;
    QString file_;
    AgentState state_;
    std::optional<AgentState> written_;
    bool writeQueued_ = false;
};

}  // namespace corva
