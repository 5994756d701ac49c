// Stored articles and their attachments: importing raw articles, showing
// them as the preview would, decoding binary sets, and the stand-alone yEnc
// encoder and decoder.
#include "cli/cli.h"
#include "content/yenc_decoder.h"
#include "content/yenc_encoder.h"
#include "model/servers.h"

#include <QDir>

namespace vantor::cli {
namespace {

// Reads the next positional argument as a message ID; a non-number, zero or a negative ends in
// UsageError.
qint64 messageIdArgument(Args &args)
{
    const QString text = args.take(QStringLiteral("ID"));
    const qint64 id = ToInt(text, QStringLiteral("ID"));
    if (id <= 0)
        throw UsageError(QStringLiteral("ID must be a positive message ID"));
    return id;
}

// --- article import --------------------------------------------------------

int articleImport(Context &ctx, Args &args)
{
    const QString host = args.take(QStringLiteral("HOST"));
    const QString groupName = args.take(QStringLiteral("GROUP"));
    // rest() collects every remaining positional argument; a leftover "--name" is not collected,
    // so finish() fails on it.
    const QStringList files = args.rest();
    args.finish();
    if (files.isEmpty())
        throw UsageError(QStringLiteral("missing FILE"));
    EnsureStore();
    TServers servers;
    TCommands commands({.servers = &servers});
    // Done turns a failed group lookup into CommandError before any file is imported; each ID that
    // ImportArticles returns is printed on its own line.
    const QList<qint64> ids = Done(commands.ImportArticles(*Done(commands.Group(host, groupName)), files));
    for (qint64 id : ids)
        ctx.out << id << '\n';
    return kOk;
}

// --- show ------------------------------------------------------------------

int show(Context &ctx, Args &args)
{
    // Every mode flag is removed before the ID is taken, so the flags may stand anywhere; giving
    // two of them throws, and giving none falls back to Text.
    const std::pair<const char *, ArticleShowMode> modes[] = {
        {"text", ArticleShowMode::Text},       {"html", ArticleShowMode::Html}, {"headers", ArticleShowMode::Headers},
        {"raw", ArticleShowMode::Raw},         {"sections", ArticleShowMode::Sections},
    };
    std::optional<ArticleShowMode> mode;
    for (const auto &[name, m] : modes) {
        if (args.flag(QString::fromLatin1(name))) {
            if (mode)
                throw UsageError(QStringLiteral("give one of --text, --html, --headers, --raw, --sections"));
            mode = m;
        }
    }
    const qint64 id = messageIdArgument(args);
    args.finish();
    EnsureStore();
    const QString text = Done(TCommands::ShowMessage(id, mode.value_or(ArticleShowMode::Text)));
    ctx.out << text;
    // A newline is added only when the text lacks one, so non-empty output always ends a line.
    if (!text.isEmpty() && !text.endsWith(u'\n'))
        ctx.out << '\n';
    return kOk;
}

// --- decode ----------------------------------------------------------------

int decode(Context &ctx, Args &args)
{
    const auto to = args.option(QStringLiteral("to"));
    const qint64 id = messageIdArgument(args);
    args.finish();
    // An empty "--to=" counts as missing, just as an absent option does.
    if (!to || to->isEmpty())
        throw UsageError(QStringLiteral("missing --to DIR"));
    EnsureStore();
    // The stored set for the ID is passed to Decode with the target folder; if the outcome is not
    // Complete, the command fails instead of listing files.
    const QList<TDecodeArticle> set = Done(TCommands::StoredBinarySet(id));
    const TDecodeOutcome outcome = Done(TCommands::Decode(set, *to));
    if (!outcome.Complete)
        throw CommandError(QStringLiteral("not every part of the message %1 has been downloaded").arg(id));
    for (const QString &path : outcome.AttachmentFiles)
        ctx.out << path << '\n';
    return kOk;
}

// --- yEnc ------------------------------------------------------------------

int yencEncode(Context &ctx, Args &args)
{
    // All options are taken before FILE, so they may come before or after it.
    const auto out = args.option(QStringLiteral("out"));
    const auto line = args.option(QStringLiteral("line"));
    const auto partSize = args.option(QStringLiteral("part-size"));
    const QString input = args.take(QStringLiteral("FILE"));
    args.finish();
    if (!out || out->isEmpty())
        throw UsageError(QStringLiteral("missing --out NAME"));
    TyEncoder encoder;
    encoder.InputFilename = input;
    encoder.OutputFilename = *out;
    if (line) {
        const qint64 n = ToInt(*line, QStringLiteral("--line"));
        // The line length must lie in 1 to 1000, so the int cast below cannot overflow.
        if (n < 1 || n > 1000)
            throw UsageError(QStringLiteral("--line must be between 1 and 1000"));
        encoder.LineLength = int(n);
    }
    if (partSize) {
        const qint64 n = ToInt(*partSize, QStringLiteral("--part-size"));
        if (n < 1)
            throw UsageError(QStringLiteral("--part-size must be positive"));
        // Giving --part-size switches on multi-part output; without it a single output file is
        // written under the --out name.
        encoder.MultiPart = true;
        encoder.PartSize = n;
    }
    EnsureStore();
    QStringList written;
    // Each part name the encoder reports is collected here, and the list is printed once SetActive
    // returns.
    encoder.OnDonePartEncode = [&written](const QString &name, qint64) { written.append(name); };
    try {
        encoder.SetActive(true);
    } catch (const EyEncoder &e) {
        throw CommandError(e.text());
    }
    // A single-part run prints only the --out name.
    if (!encoder.MultiPart)
        written = {encoder.OutputFilename};
    for (const QString &name : std::as_const(written))
        ctx.out << name << '\n';
    return kOk;
}

int yencDecode(Context &ctx, Args &args)
{
    const auto out = args.option(QStringLiteral("out"));
    const QStringList files = args.rest();
    args.finish();
    if (!out || out->isEmpty())
        throw UsageError(QStringLiteral("missing --out DIR"));
    if (files.isEmpty())
        throw UsageError(QStringLiteral("missing FILE"));
    EnsureStore();
    // mkpath also succeeds when the folder already exists, so a failure here means the folder
    // could not be made.
    if (!QDir().mkpath(*out))
        throw CommandError(QStringLiteral("cannot create the folder ") + *out);
    TyDecoder decoder;
    decoder.InputFileList = files;
    decoder.SetOutputPath(*out);
    // One record per decoded file: name, complete flag, corrupt flag and size, TAB-separated, with
    // the flags printed as 1 or 0.
    decoder.OnDoneDecode = [&ctx](const QString &name, bool complete, bool corrupt, qint64 size) {
        ctx.out << name << '\t' << (complete ? 1 : 0) << '\t' << (corrupt ? 1 : 0) << '\t' << size << '\n';
    };
    // Decoder notices go to standard error, so standard output holds only the file records.
    decoder.OnNotice = [&ctx](const QString &text) { ctx.err << text << '\n'; };
    try {
        decoder.SetActive(true);
    } catch (const EyDecoder &e) {
        throw CommandError(e.text());
    }
    return kOk;
}

// Runs during the file's static initialisation; the lambda is there only for its calls, and the
// results of RegisterCommand are not checked.
const bool registered = [] {
    RegisterCommand({QStringLiteral("article"), QStringLiteral("import")}, QStringLiteral("HOST GROUP FILE..."),
                    articleImport);
    RegisterCommand({QStringLiteral("show")}, QStringLiteral("ID [--text|--html|--headers|--raw|--sections]"), show);
    RegisterCommand({QStringLiteral("decode")}, QStringLiteral("ID --to DIR"), decode);
    RegisterCommand({QStringLiteral("yenc"), QStringLiteral("encode")},
                    QStringLiteral("FILE --out NAME [--line N] [--part-size BYTES]"), yencEncode);
    RegisterCommand({QStringLiteral("yenc"), QStringLiteral("decode")}, QStringLiteral("--out DIR FILE..."),
                    yencDecode);
    return true;
}();

} // namespace
} // namespace vantor::cli
