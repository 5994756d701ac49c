#include "app/entry.h"

#include "app/data_lock.h"
#include "base/datetime.h"
#include "base/filter_lock.h"
#include "base/log.h"
#include "base/paths.h"
#include "store/data_module.h"
#include "store/registry.h"

namespace vantor {

TEntry::TEntry(QStringList params) : m_params(std::move(params))
{
    SetCommandLineParameters(m_params);
}

TEntry::~TEntry()
{
    End();
}

bool TEntry::Begin()
{
    (void)DateTimeDisplayFormat();
    // Without a home folder nothing can start: this throws the assertion.
    CreateHomeDir();
    // Taking the lock at once also clears one left by a crashed run; a
    // holder it cannot move is a running newsreader or a command.
    const bool holding = m_instance.Acquire();
    const bool otherRuns = !holding && m_instance.OtherInstanceRuns();
    if (!m_params.isEmpty()) {
        // The first parameter goes over unchanged; the running instance decides
        // whether it is a news URL (DEBUG is simply discarded there).
        if (WritePassedURL(m_params.first()) && otherRuns)
            SingleInstance::NotifyRunningInstance();
    }
    if (otherRuns)
        return false;
    QString busy;
    if (!holding && !m_instance.Acquire(DataLockWaitMs(), &busy)) {
        if (m_instance.OtherInstanceRuns())
            return false; // lost a race with a launch at the same moment
        // A vantor-cli command still writes the data: starting now would
        // make two writers.
        throw DataBusyError(busy);
    }
    (void)FilterLock();
    if (IsDebugMode()) {
        OpenLogFile();
        m_logOpen = true;
    }
    return true;
}

bool TEntry::OpenDataModule(QString *error)
{
    try {
        m_dm = std::make_unique<TDM>();
        return true;
    } catch (const std::exception &e) {
        // The check has logged the details; the session goes on without the
        // tables it could not create, as a start with a broken file does.
        if (error)
            *error = QString::fromUtf8(e.what());
        return false;
    }
}

void TEntry::End()
{
    if (!m_dm && !m_logOpen)
        return;
    m_dm.reset();
    WriteLog(QStringLiteral("Vantor terminated"));
    {
        // Wait for a filter pass that may still be running.
        QMutexLocker wait(&FilterLock());
    }
    if (m_logOpen) {
        CloseLogFile();
        m_logOpen = false;
    }
}

} // namespace vantor
