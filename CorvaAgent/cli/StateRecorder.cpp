#include "cli/StateRecorder.h"

#include "model/AppModel.h"
#include "sync/Syncer.h"

namespace corva {

StateRecorder::StateRecorder(AppModel& model, Syncer& syncer, QString through, QString file,
                             QObject* parent)
    : QObject(parent), model_(model), through_(std::move(through)), file_(std::move(file)) {
    connect(&model_, &AppModel::changed, this, &StateRecorder::onModelChanged);
    connect(&syncer, &Syncer::uploadFinished, this, &StateRecorder::onUploadFinished);
    // What an earlier run learnt about uploads stays until this run knows better.
    if (const std::optional<AgentState> before = AgentState::read(file_)) {
        state_.lastUpload = before->lastUpload;
        state_.lastUploadOK = before->lastUploadOK;
        state_.lastSuccess = before->lastSuccess;
    }
    onModelChanged();
}

StateRecorder::~StateRecorder() {
    if (writeQueued_) writeIfChanged();
}

void StateRecorder::onModelChanged() {
    // The model announces every assignment, most of them of values this file does not hold.
    state_.windowAccess = model_.accessibilityOK();
    state_.windowAccessThrough = state_.windowAccess ? through_ : QString();
    state_.connectedAs = model_.connectedAs();
    if (model_.lastSync()) state_.lastSuccess = model_.lastSync();
    scheduleWrite();
}

void StateRecorder::onUploadFinished(bool ok) {
    // In UTC, as the file holds it: a local time would go through the time-zone rules again
    // for every write.
    state_.lastUpload = QDateTime::currentDateTimeUtc();
    state_.lastUploadOK = ok;
    if (ok && model_.lastSync()) state_.lastSuccess = model_.lastSync();
    scheduleWrite();
}

void StateRecorder::setDatabaseWritesFailing(bool failing) {
    if (state_.databaseWritesFailing == failing) return;
    state_.databaseWritesFailing = failing;
    scheduleWrite();
}

void StateRecorder::scheduleWrite() {
    if (writeQueued_ || (written_ && *written_ == state_)) return;
    writeQueued_ = true;
    QMetaObject::invokeMethod(this, &StateRecorder::writeIfChanged, Qt::QueuedConnection);
}

void StateRecorder::writeIfChanged() {
    writeQueued_ = false;
    if (written_ && *written_ == state_) return;
    // A failed write is tried again at the next change; the file is informational.
    if (state_.write(file_)) written_ = state_;
}

}  // namespace corva
