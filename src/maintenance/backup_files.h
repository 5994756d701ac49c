#pragma once

// What backup and restore both know about the files of a backup.

#include <QString>

namespace vantor {

inline QString BackupMarkerName() { return QStringLiteral("backup.ini"); }
inline QString BackupMarkerSection() { return QStringLiteral("Vantor Backup"); }
inline QString SettingsFileName() { return QStringLiteral("settings.ini"); }

// The engine's companions of a table file (write-ahead log, shared memory,
// rollback journal): they belong to the file they sit beside and must never
// travel with a copy of it or survive its replacement.
inline bool IsEngineCompanion(const QString &name)
{
    for (const char *suffix : {"-wal", "-shm", "-journal"})
        if (name.endsWith(QLatin1String(suffix), Qt::CaseInsensitive))
            return true;
    return false;
}

} // namespace vantor
