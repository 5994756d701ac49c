/*
 * Carries out the install script in the separate updater program while the newsreader is stopped.
 * RunInstallScript loads kestrel.ini through InstallScript::Load. It deletes, copies through
 * CopyReplacing, renames and deletes again. It ends with RecordVersions copying the server's
 * component versions into the local record, so later checks treat those components as current.
 * Individual deletes and renames may fail unnoticed; only a failed copy stops the run before the
 * version record.
 */
#include "updater/install_script.h"

#include "base/ini_file.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <cstdio>

namespace vantor::kestrel {

namespace {

QByteArray readAll(const QString &path)
{
    QFile f(path);
    // A missing or unreadable file reads as empty bytes, so Load and RecordVersions then parse an
    // empty text.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

bool writeAll(const QString &path, const QByteArray &data)
{
    // QSaveFile replaces the target only on commit, so a failed write leaves the old vantor2.ini
    // whole.
    QSaveFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(data) == data.size() && f.commit();
}

void deleteListed(const QStringList &paths)
{
    for (const QString &p : paths)
        if (QFileInfo::exists(p))
            QFile::remove(p); // a file that cannot be deleted is left alone
}

QPair<QString, QString> splitPair(const QString &value)
{
    const qsizetype comma = value.indexOf(u',');
    // Without a comma the whole value is the first part and the second is empty; both callers
    // refuse an empty destination or new name.
    if (comma < 0)
        return {value, QString()};
    return {value.left(comma), value.mid(comma + 1)};
}

} // namespace

InstallScript InstallScript::Load(const QString &path)
{
    const IniDocument doc = IniDocument::parse(readAll(path));
    InstallScript s;
    s.preDelete = doc.sectionValues(QStringLiteral("PreDelete"));
    s.copy = doc.sectionValues(QStringLiteral("Copy"));
    s.rename = doc.sectionValues(QStringLiteral("Rename"));
    s.postDelete = doc.sectionValues(QStringLiteral("PostDelete"));
    return s;
}

QString PreparingText() { return QStringLiteral("Preparing to update Vantor 2..."); }
QString NoUpdatesText() { return QStringLiteral("No updates to perform."); }
QString UpdatingText() { return QStringLiteral("Updating main program files..."); }
QString FailedText() { return QStringLiteral("Update failed!"); }

bool CopyReplacing(const QString &source, const QString &destination)
{
    if (source.isEmpty() || destination.isEmpty() || !QFileInfo(source).isFile())
        return false;
    const QString temporary = destination + QStringLiteral(".kestrel-new");
    // A leftover from an earlier failed run is removed because QFile::copy will not overwrite an
    // existing file.
    QFile::remove(temporary);
    // QFile::copy keeps the permission bits, so a program stays executable.
    if (!QFile::copy(source, temporary))
        return false;
    // QFile::rename refuses an existing target, so std::rename is used to put the finished copy
    // over the destination; on failure the temporary is removed and the destination is left as it
    // was.
    if (std::rename(QFile::encodeName(temporary).constData(), QFile::encodeName(destination).constData()) != 0) {
        QFile::remove(temporary);
        return false;
    }
    return true;
}

bool RecordVersions(const QString &programDir)
{
    // Works with or without a trailing '/' on programDir.
    const QString dir = programDir.endsWith(u'/') ? programDir : programDir + u'/';
    const IniDocument server = IniDocument::parse(readAll(dir + QStringLiteral("vantor.ini")));
    IniDocument local = IniDocument::parse(readAll(dir + QStringLiteral("vantor2.ini")));
    // Must match UpdateComponents in the newsreader; a component missing here would never be
    // recorded and would be offered again.
    for (const char *component : {"Main", "DB", "SSL", "Help", "Misc"}) {
        const QString key = QLatin1String(component);
        bool ok = false;
        // Example: a server Main of "4" records 4; a missing or non-number value records 1, the
        // newsreader's default too.
        int version = server.value(QStringLiteral("Version"), key).value_or(QString()).trimmed().toInt(&ok);
        if (!ok)
            version = 1;
        local.setValue(QStringLiteral("Version"), key, QString::number(version));
    }
    return writeAll(dir + QStringLiteral("vantor2.ini"), local.serialize());
}

InstallOutcome RunInstallScript(const QString &programDir, const std::function<void(const QString &)> &status)
{
    const auto show = [&](const QString &text) {
        if (status)
            status(text);
    };
    const QString dir = programDir.endsWith(u'/') ? programDir : programDir + u'/';
    const QString scriptPath = dir + QStringLiteral("kestrel.ini");
    if (!QFileInfo::exists(scriptPath)) {
        show(NoUpdatesText());
        return InstallOutcome::NoScript;
    }
    const InstallScript script = InstallScript::Load(scriptPath);
    show(UpdatingText());

    // PreDelete runs before any copy, whatever the copies' outcome.
    deleteListed(script.preDelete);
    bool copied = true;
    for (const QString &entry : script.copy) {
        const auto [source, destination] = splitPair(entry);
        if (!CopyReplacing(source, destination))
            copied = false; // the other entries are still carried out
    }
    if (!copied) {
        // The versions stay as they were, so the next check offers the same
        // components again.
        show(FailedText());
        return InstallOutcome::Failed;
    }
    for (const QString &entry : script.rename) {
        const auto [from, to] = splitPair(entry);
        // Entries whose source is gone are skipped, and a failed rename is not reported.
        if (!from.isEmpty() && !to.isEmpty() && QFileInfo::exists(from))
            QFile::rename(from, to);
    }
    deleteListed(script.postDelete);
    // The result is ignored: a failed write leaves the old versions, so the next check offers the
    // same components again.
    RecordVersions(dir);
    return InstallOutcome::Updated;
}

} // namespace vantor::kestrel
