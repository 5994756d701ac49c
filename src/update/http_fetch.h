#pragma once

#include <QString>
#include <QUrl>
#include <functional>

namespace vantor {

// One HTTP GET into a file, blocking the calling thread on a local event loop
// (its own network access manager, so it works on any thread that has none
// running). The target is removed first and written only when the whole
// body arrived; a failed or stopped transfer leaves no file.
struct HttpFetch {
    // Time without any transfer after which the request is given up.
    int timeoutMs = 60000;
    // Expected size at the start of the body (-1 when the server sends none).
    std::function<void(qint64 total)> started;
    // Bytes so far and the expected size.
    std::function<void(qint64 received, qint64 total)> progress;
    // Polled at each progress report and a few times a second: true aborts.
    std::function<bool()> stopRequested;

    // False on any failure; *error tells why (for the debug log).
    bool Get(const QUrl &url, const QString &targetPath, QString *error = nullptr) const;
};

} // namespace vantor
