#pragma once

#include "app/single_instance.h"

#include <QString>
#include <QStringList>
#include <memory>
#include <stdexcept>

namespace vantor {

class TDM;

// The data root is in use by a vantor-cli command that did not finish within
// the wait; the text says so.
class DataBusyError : public std::runtime_error {
public:
    explicit DataBusyError(const QString &text) : std::runtime_error(text.toStdString()) {}
};

// The newsreader's entry routine without its windows: the program's main()
// runs Begin(), creates its application object and windows, OpenDataModule(),
// the event loop, then End(). vantor2 and the tests share this order.
class TEntry {
public:
    explicit TEntry(QStringList params);
    ~TEntry();

    // Display format, single-instance check, URL hand-over, lock, debug log.
    // False for a later launch: it has handed its URL over and must exit now
    // without showing a window. Throws AssertionFailure when the home folder
    // cannot be created, DataBusyError when a vantor-cli command holds the
    // data root's lock for longer than DataLockWaitMs().
    bool Begin();
    // Starts taking hand-over notices; call once the application object exists.
    void Listen() { m_instance.Listen(); }
    // The data module and its table check. On failure the error is logged and
    // returned; start-up goes on, as the newsreader does.
    bool OpenDataModule(QString *error = nullptr);
    // Frees the data module, logs the end, closes the debug log, releases the lock.
    void End();

    SingleInstance &Instance() { return m_instance; }
    TDM *DataModule() const { return m_dm.get(); }
    const QStringList &Params() const { return m_params; }

private:
    QStringList m_params;
    SingleInstance m_instance;
    std::unique_ptr<TDM> m_dm;
    bool m_logOpen = false;
};

} // namespace vantor
