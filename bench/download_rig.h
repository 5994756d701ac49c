#pragma once

// The rig of the download benchmarks.

#include "base/paths.h"
#include "model/newsgroups.h"
#include "model/online_hooks.h"
#include "model/servers.h"
#include "nntp/online_operations.h"
#include "store/data_module.h"
#include "store/settings.h"

#include <QTemporaryDir>
#include <memory>

namespace vantor {

// A data root of its own with the online operations wired, and one account
// on the bench server; every round downloads into a new group of it.
struct DownloadRig {
    explicit DownloadRig(int port)
    {
        SetDataRoot(dir.path());
        dm = std::make_unique<TDM>();
        operations.Install(hooks);
        Settings().SetDownloadHeaderCount(-1);
        servers = std::make_unique<TServers>();
        servers->SetHooks(&hooks);
        account = servers->Add(QStringLiteral("127.0.0.1"));
        account->SetNNTPPort(port);
    }
    ~DownloadRig()
    {
        servers.reset();
        dm.reset();
        SetDataRoot(QString());
    }
    DownloadRig(const DownloadRig &) = delete;
    DownloadRig &operator=(const DownloadRig &) = delete;

    QTemporaryDir dir;
    std::unique_ptr<TDM> dm;
    TOnlineHooks hooks;
    TOnlineOperations operations;
    std::unique_ptr<TServers> servers;
    TServer *account = nullptr;
};

} // namespace vantor
