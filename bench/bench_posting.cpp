// Posting a 50 MB file as a split yEnc post (the default split size of
// 1000 KB a part) to the test news server on loopback:
//
//   BM_YencEncode     the yEnc encoder alone, writing the part files
//   BM_BuildArticles  composition: encoding plus reading the parts back into
//                     article lines with their headers
//   BM_PostToSink     PostArticle to a loopback server that takes every article
//                     at once: building and our sending, without a news server
//   BM_PostToServer   PostArticle end to end: connect, MODE READER, build,
//                     one POST per part with dot-stuffing, the server's replies
//
// bytes_per_second is file bytes (50 MB) per second. Our sending costs about
// BM_PostToSink minus BM_BuildArticles; the news server's own work (storing
// each part before it answers 240) about BM_PostToServer minus BM_PostToSink.
// The server comes from the test
// peers' peers.env (scripts/test-peers.sh start); without it the post is
// skipped.

#include "base/paths.h"
#include "content/build_articles.h"
#include "content/yenc_encoder.h"
#include "model/content_options.h"
#include "model/identities.h"
#include "model/servers.h"
#include "nntp/post_article.h"
#include "store/data_module.h"
#include "store/settings.h"
#include "fake_news_server.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QHash>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <arpa/inet.h>
#include <atomic>
#include <cstring>
#include <benchmark/benchmark.h>
#include <memory>
#include <netinet/in.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

using namespace vantor;

namespace {

constexpr qint64 kFileSize = 50LL * 1024 * 1024;
constexpr int kSplitSize = 1000; // the setting's default, kilobytes a part

struct Environment {
    QTemporaryDir dir;
    std::unique_ptr<TDM> dm;
    QString file;
    QString host;
    int port = 0;

    Environment()
    {
        SetDataRoot(dir.filePath(QStringLiteral("data")));
        QDir().mkpath(dir.filePath(QStringLiteral("program")));
        SetProgramDir(dir.filePath(QStringLiteral("program")) + u'/');
        dm = std::make_unique<TDM>();
        Settings().SetAttachmentType(3);
        Settings().SetSplitAttachments(true);
        Settings().SetSplitSize(kSplitSize);
        Settings().SetZeroPartAttachment(false);
        TIdentities identities;
        TIdentity *identity = identities.Add(QStringLiteral("Bench"));
        identity->SetDisplayName(QStringLiteral("Bench Poster"));
        identity->SetEMail(QStringLiteral("bench@vantor.test.invalid"));
        identity->SetDefaultID(true);

        // Random bytes: yEnc escapes about 1.6 % of them, as with real binaries.
        file = dir.filePath(QStringLiteral("bench-50mb.bin"));
        QFile out(file);
        out.open(QIODevice::WriteOnly);
        QRandomGenerator random(20240101u);
        QByteArray block(1 << 20, Qt::Uninitialized);
        for (qint64 written = 0; written < kFileSize; written += block.size()) {
            random.fillRange(reinterpret_cast<quint32 *>(block.data()), block.size() / 4);
            out.write(block);
        }
        out.close();

        QString peersDir = qEnvironmentVariable("VANTOR_PEERS_DIR");
        if (peersDir.isEmpty())
            peersDir = QStringLiteral("/var/lib/vantor-test");
        QFile env(peersDir + QStringLiteral("/peers.env"));
        if (env.open(QIODevice::ReadOnly)) {
            for (const QByteArray &line : env.readAll().split('\n')) {
                if (line.startsWith("VANTOR_NNTP_HOST="))
                    host = QString::fromUtf8(line.mid(17)).trimmed();
                else if (line.startsWith("VANTOR_NNTP_PORT="))
                    port = line.mid(17).trimmed().toInt();
            }
        }
    }

    OutgoingMessage message(const QString &subject) const
    {
        OutgoingMessage m;
        m.Subject = subject;
        m.Newsgroups = QStringLiteral("alt.binaries.vantor.test");
        m.Body = QStringList{QStringLiteral("A 50 MB file in parts.")};
        m.Attachments = QStringList{file};
        return m;
    }
};

Environment &Env()
{
    static Environment env;
    return env;
}

void BM_YencEncode(benchmark::State &state)
{
    Environment &env = Env();
    for (auto _ : state) {
        QTemporaryDir out;
        TyEncoder encoder;
        encoder.InputFilename = env.file;
        encoder.OutputFilename = out.filePath(QStringLiteral("part-%.3d"));
        encoder.LineLength = 80;
        encoder.MultiPart = true;
        encoder.PartSize = qint64(kSplitSize) * 1024;
        encoder.SetActive(true);
    }
    state.SetBytesProcessed(state.iterations() * kFileSize);
}

void BM_BuildArticles(benchmark::State &state)
{
    Environment &env = Env();
    const OutgoingMessage message = env.message(QStringLiteral("bench build"));
    TBuildContext context;
    context.QuotedPrintableAllowed = true;
    qsizetype parts = 0;
    for (auto _ : state) {
        const QList<ArticleLines> articles =
            BuildArticles(message, OutgoingIdentityFor(-1), ComposeSettingsFromSettings(), context);
        parts = articles.size();
        benchmark::DoNotOptimize(articles.data());
    }
    state.counters["parts"] = double(parts);
    state.SetBytesProcessed(state.iterations() * kFileSize);
}

// A news server on loopback that answers POST with 340 and every article
// with 240 as soon as its "." line arrives, storing nothing.
using SinkServer = vantor::test::FakeNewsServer;

void BM_PostToSink(benchmark::State &state)
{
    Environment &env = Env();
    SinkServer sink{vantor::test::NewsContent{}};
    const TServer server(QStringLiteral("127.0.0.1"), false);
    TPostingAccount account = TPostingAccount::From(server);
    account.session.port = sink.port();
    account.session.timeoutMs = 120000;
    for (auto _ : state) {
        QString error;
        if (!PostArticle(account, env.message(QStringLiteral("bench sink")), OutgoingIdentityFor(-1), error)) {
            state.SkipWithError(("post failed: " + error.toStdString()).c_str());
            return;
        }
    }
    state.SetBytesProcessed(state.iterations() * kFileSize);
}

void BM_PostToServer(benchmark::State &state)
{
    Environment &env = Env();
    if (env.host.isEmpty() || env.port == 0) {
        state.SkipWithError("no test news server (scripts/test-peers.sh start)");
        return;
    }
    const TServer server(env.host, false);
    TPostingAccount account = TPostingAccount::From(server);
    account.session.port = env.port;
    account.session.timeoutMs = 120000;
    int n = 0;
    for (auto _ : state) {
        QString error;
        const OutgoingMessage message = env.message(QStringLiteral("bench post %1").arg(++n));
        bool ok = false;
        try {
            ok = PostArticle(account, message, OutgoingIdentityFor(-1), error);
        } catch (const std::exception &e) {
            error = QString::fromUtf8(e.what());
        }
        if (!ok) {
            state.SkipWithError(("post failed: " + error.toStdString()).c_str());
            return;
        }
    }
    state.SetBytesProcessed(state.iterations() * kFileSize);
}

BENCHMARK(BM_YencEncode)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_BuildArticles)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_PostToSink)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_PostToServer)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
