#pragma once

#include <sys/types.h>
#include <QByteArray>
#include <QString>

namespace corva::AtomicFile {

// Whether the new content must survive a power cut (Durable), or only be whole for readers
// (Informational: a file that is written again soon, whose loss costs nothing).
enum class Sync { Durable, Informational };

// Replaces the file at `path` with `data` so that a reader sees either the old or the new
// content, never a part: a temporary file in the same folder is written, synced and renamed
// over the target, and the folder is synced (neither sync with Sync::Informational). `mode`
// is the new file's access mode. On failure the old file is untouched, no temporary file is
// left behind and `error` says why.
bool write(const QString& path, const QByteArray& data, mode_t mode, QString* error = nullptr,
           Sync sync = Sync::Durable);

}  // namespace corva::AtomicFile
