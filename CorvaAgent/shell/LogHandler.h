#pragma once

#include <QtGlobal>

namespace corva::LogHandler {

// Writes every Qt message as one plain line to standard error (and so to the journal when
// the session started the agent). Messages are never used as format strings.
void install();
void handle(QtMsgType type, const QMessageLogContext& context, const QString& message);

}  // namespace corva::LogHandler
