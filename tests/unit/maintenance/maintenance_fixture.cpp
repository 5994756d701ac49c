#include "maintenance_fixture.h"

#include <QFile>
#include <stdexcept>
#include <zip.h>

namespace vantor::test {

void WriteZip(const QString &path, const QList<QPair<QString, QByteArray>> &entries)
{
    int code = 0;
    zip_t *za = zip_open(QFile::encodeName(path).constData(), ZIP_CREATE | ZIP_TRUNCATE, &code);
    if (!za)
        throw std::runtime_error("cannot create test zip");
    for (const auto &[name, data] : entries) {
        // libzip copies nothing here: the buffer must live until zip_close,
        // and it frees it then (an empty one it neither needs nor frees).
        char *copy = nullptr;
        if (!data.isEmpty()) {
            copy = static_cast<char *>(malloc(size_t(data.size())));
            memcpy(copy, data.constData(), size_t(data.size()));
        }
        zip_source_t *src = zip_source_buffer(za, copy, zip_uint64_t(data.size()), copy ? 1 : 0);
        if (!src || zip_file_add(za, name.toUtf8().constData(), src, ZIP_FL_ENC_UTF_8) < 0) {
            zip_discard(za);
            throw std::runtime_error("cannot add to test zip");
        }
    }
    if (zip_close(za) != 0) {
        zip_discard(za);
        throw std::runtime_error("cannot write test zip");
    }
}

QStringList ZipEntryNames(const QString &path)
{
    int code = 0;
    zip_t *za = zip_open(QFile::encodeName(path).constData(), ZIP_RDONLY, &code);
    if (!za)
        throw std::runtime_error("cannot open test zip");
    QStringList names;
    const zip_int64_t n = zip_get_num_entries(za, 0);
    for (zip_int64_t i = 0; i < n; ++i)
        names << QString::fromUtf8(zip_get_name(za, zip_uint64_t(i), 0));
    zip_discard(za);
    return names;
}

QStringList TableRows(const QString &table)
{
    Query q(table, QStringLiteral("select * from \"%1\" order by ID").arg(table));
    QStringList rows;
    while (q.Next()) {
        QStringList fields;
        for (int i = 0; i < q.ColumnNames().size(); ++i)
            fields << (q.IsNull(i) ? QStringLiteral("<null>") : q.AsString(i));
        rows << fields.join(u'|');
    }
    return rows;
}

StoreFixture::StoreFixture()
{
    m_home = m_root.home();
    openStore();
}

StoreFixture::~StoreFixture()
{
    m_dm.reset();
}

QList<qint64> StoreFixture::addMessages(int count, int bodySize, const QString &tag)
{
    QList<qint64> ids;
    const QString body = QString(bodySize, u'x');
    Transaction tx(QStringLiteral("newsmessages"));
    Query q(QStringLiteral("newsmessages"),
            QStringLiteral("insert into newsmessages (GroupID, ServerID, MessageID, Subject, Body) "
                           "values (1, :Number, :MessageID, :Subject, :Body)"));
    for (int i = 0; i < count; ++i) {
        q.Bind(QStringLiteral(":Number"), i + 1);
        q.Bind(QStringLiteral(":MessageID"), QStringLiteral("<%1.%2@test>").arg(tag).arg(i));
        q.Bind(QStringLiteral(":Subject"), QStringLiteral("%1 subject %2").arg(tag).arg(i));
        q.Bind(QStringLiteral(":Body"), body);
        q.Exec();
        ids << q.LastInsertId();
        q.Reset();
    }
    tx.Commit();
    return ids;
}

qint64 StoreFixture::addServer(const QString &host)
{
    Query q(QStringLiteral("servers"), QStringLiteral("insert into servers (NNTP, DisplayName, NNTPPort) values (:Host, :Name, 119)"));
    q.Bind(QStringLiteral(":Host"), host);
    q.Bind(QStringLiteral(":Name"), host + QStringLiteral(" account"));
    q.Exec();
    return q.LastInsertId();
}

} // namespace vantor::test
