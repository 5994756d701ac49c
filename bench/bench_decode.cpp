// Decoding one article that holds thousands of encoded blocks: uuencoded
// blocks that all name the same file, yEnc blocks, and base64 MIME parts
// that all name the same file. Each run writes every block's file into a
// fresh folder; the cost per block should stay the same as the number of
// blocks grows (the reported complexity is O(N)).

#include "base/log.h"
#include "content/decode_thread.h"

#include <QByteArray>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

using namespace vantor;

namespace {

const QByteArray kHeaders = "From: Poster <p@example.com>\r\n"
                            "Newsgroups: alt.binaries.test\r\n"
                            "Subject: many blocks\r\n"
                            "Message-ID: <blocks@example.com>\r\n";

QByteArray uuArticle(int blocks)
{
    QByteArray a = kHeaders + "\r\n";
    const QByteArray line = 'M' + QByteArray(60, '`') + "\r\n"; // 45 zero bytes
    for (int i = 0; i < blocks; ++i)
        a += "begin 644 same.bin\r\n" + line + line + "`\r\nend\r\n";
    return a;
}

QByteArray yencArticle(int blocks)
{
    QByteArray a = kHeaders + "\r\n";
    for (int i = 0; i < blocks; ++i) {
        a += "=ybegin line=128 size=8 name=file" + QByteArray::number(i) + ".bin\r\n";
        a += "abcdefgh\r\n=yend size=8\r\n";
    }
    return a;
}

QByteArray mimeArticle(int blocks)
{
    QByteArray a = kHeaders + "MIME-Version: 1.0\r\nContent-Type: multipart/mixed; boundary=\"b0undary\"\r\n\r\n";
    for (int i = 0; i < blocks; ++i) {
        a += "--b0undary\r\nContent-Type: application/octet-stream; name=\"same.bin\"\r\n"
             "Content-Transfer-Encoding: base64\r\n\r\nAAECAwQFBgcICQ==\r\n";
    }
    return a + "--b0undary--\r\n";
}

void decode(benchmark::State &state, QByteArray (*make)(int))
{
    const int blocks = int(state.range(0));
    TDecodeArticle article;
    article.MessageId = 1;
    article.Raw = make(blocks);
    article.PartNumber = 1;
    qsizetype files = 0;
    for (auto _ : state) {
        state.PauseTiming();
        QTemporaryDir target;
        state.ResumeTiming();
        const TDecodeOutcome outcome = DecodeArticles({article}, target.path());
        files = outcome.AttachmentFiles.size();
        state.PauseTiming();
        target.remove();
        state.ResumeTiming();
    }
    if (files != blocks)
        state.SkipWithError("not every block was decoded to its own file");
    state.SetComplexityN(blocks);
    state.counters["files"] = double(files);
}

void BM_Decode_UUBlocksOfOneName(benchmark::State &state)
{
    decode(state, uuArticle);
}
void BM_Decode_YencBlocks(benchmark::State &state)
{
    decode(state, yencArticle);
}
void BM_Decode_MimePartsOfOneName(benchmark::State &state)
{
    decode(state, mimeArticle);
}

// 1,000 to 8,000 blocks: the time per block should stay the same.
void blockCounts(benchmark::internal::Benchmark *b)
{
    for (int n : {1000, 2000, 4000, 8000})
        b->Arg(n);
    b->Unit(benchmark::kMillisecond)->UseRealTime()->Complexity(benchmark::oN);
}

BENCHMARK(BM_Decode_UUBlocksOfOneName)->Apply(blockCounts);
BENCHMARK(BM_Decode_YencBlocks)->Apply(blockCounts);
BENCHMARK(BM_Decode_MimePartsOfOneName)->Apply(blockCounts);

} // namespace

int main(int argc, char **argv)
{
    vantor::SetTraceEnabled(false);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
