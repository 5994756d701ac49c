/*
 * Turns downloaded update archives into the updater's install script and hands over to the
 * updater. UnpackUpdate checks each archive's signature, extracts it into the update folder and
 * copies its instruction lines into one merged kestrel.ini. Each path in those lines is first
 * resolved and checked with IsInsideProgramDir. StartUpdater then runs the separate updater
 * program, which reads that script. The script is kept only when every step succeeded, so the
 * updater never sees a partial one.
 */
#include "update/update_install.h"

#include "base/ini_file.h"
#include "base/lang.h"
#include "base/log.h"
#include "base/paths.h"
#include "store/compress.h"
#include "store/registry.h"
#include "update/update_files.h"
#include "update/update_signature.h"

#include <QDir>
#include <QFile>
#include <QProcess>

namespace vantor {

namespace {

const QString kUpdateIni = QStringLiteral("update.ini");
const QString kInstallDir = QStringLiteral("%INSTALLDIR%");

// Copy and Rename lines carry two paths, split at the first comma.
bool acceptableLine(const QString &section, const QString &value)
{
    if (section == u"Copy" || section == u"Rename") {
        // comma > 0 refuses both a missing comma (-1) and an empty first path (0); only the first
        // comma splits, so any later comma stays in the second path.
        const qsizetype comma = value.indexOf(u',');
        return comma > 0 && IsInsideProgramDir(value.left(comma)) && IsInsideProgramDir(value.mid(comma + 1));
    }
    return IsInsideProgramDir(value);
}

} // namespace

// The order also sets the order in which the merged keys are numbered and written.
const QStringList &InstallScriptSections()
{
    static const QStringList sections = {QStringLiteral("Copy"), QStringLiteral("Rename"), QStringLiteral("PreDelete"),
                                         QStringLiteral("PostDelete")};
    return sections;
}

bool IsInsideProgramDir(const QString &path)
{
    if (path.isEmpty() || !QDir::isAbsolutePath(path))
        return false;
    // cleanPath resolves ".." before the prefix test, so "<dir>/sub/../../x" is refused. The added
    // '/' keeps a sibling such as "<dir>-old/x" from matching, and the size check refuses the
    // program folder itself.
    const QString root = QDir::cleanPath(ProgramDir()) + u'/';
    const QString clean = QDir::cleanPath(path);
    return clean.startsWith(root) && clean.size() > root.size();
}

UnpackResult UnpackUpdate(const QStringList &files)
{
    UnpackResult result;
    QStringList problems;
    const QString script = InstallScriptFile();
    // A script left from an earlier run is removed first, so only this run's result can exist
    // afterwards.
    QFile::remove(script);
    const QString folder = UpdateFolder();
    const QString programDir = ProgramDir();

    IniDocument merged;
    // Keys are counted per section across all archives, so two archives with two Copy lines each
    // give keys 1, 2, 3, 4 and do not overwrite each other.
    QHash<QString, int> counts;
    bool failed = false;
    for (const QString &name : files) {
        // The name is checked before it is joined to the folder, so a refused name is reported as
        // missing, just like an absent file.
        if (!IsAcceptableArchiveName(name) || !QFile::exists(folder + name)) {
            problems << QStringLiteral("missing archive \"") + name + u'"';
            failed = true;
            continue;
        }
        const QString archive = folder + name;
        const QString signature = folder + SignatureName(name);
        QString why;
        if (!VerifyArchiveSignature(archive, signature, &why)) {
            problems << why;
            failed = true;
            // break: a bad signature stops the loop, and later archives are neither verified nor
            // extracted.
            break;
        }
        // Whatever an earlier archive left under that name must not pass for
        // this archive's instructions.
        QFile::remove(folder + kUpdateIni);
        TCompress zip(archive);
        if (!zip.ExtractAll(folder)) {
            problems << name + QStringLiteral(": ") + zip.ErrorText();
            failed = true;
            break;
        }
        // The archive and its signature are removed only after a successful extraction.
        QFile::remove(archive);
        QFile::remove(signature);
        if (!QFile::exists(folder + kUpdateIni)) {
            problems << name + QStringLiteral(" has no update.ini");
            failed = true;
            // continue: the next archive is still tried, but failed keeps the script from being
            // written.
            continue;
        }
        const IniDocument instructions = LoadIniFile(folder + kUpdateIni);
        for (const QString &section : InstallScriptSections()) {
            for (QString value : instructions.sectionValues(section)) {
                // The placeholder is replaced before the check, so a line "%INSTALLDIR%bin/x" is
                // judged as the program-folder path it will become.
                value = ReplacePlaceholder(value, kInstallDir, programDir);
                if (!acceptableLine(section, value)) {
                    problems << name + QStringLiteral(": refused ") + section + QStringLiteral(" line \"") + value + u'"';
                    failed = true;
                    // A refused line is dropped while the rest of the archive is still merged; the
                    // update as a whole has already failed.
                    continue;
                }
                const int n = ++counts[section];
                merged.setValue(section, QString::number(n), value);
            }
        }
        QFile::remove(folder + kUpdateIni);
    }

    // The script is saved only when nothing failed before this point.
    if (!failed && !SaveIniFile(script, merged)) {
        problems << QStringLiteral("cannot write ") + script;
        failed = true;
    }
    if (failed) {
        // This also covers a save that failed partway and left a file behind.
        QFile::remove(script);
        result.detail = problems.join(QStringLiteral("; "));
        WriteLog(QStringLiteral("Update failed: ") + result.detail);
        return result;
    }
    result.ok = true;
    return result;
}

bool StartUpdater()
{
    // Failing to record the flag is only logged; the updater is started anyway.
    if (!WriteIgnoreDefaultCheck(true))
        WriteLog(QStringLiteral("Cannot record IgnoreDefaultCheck"));
    const QString program = ProgramDir() + QStringLiteral("kestrel");
    // Started detached, with the program folder as its working folder, so it keeps running after
    // this process ends.
    if (!QProcess::startDetached(program, {}, ProgramDir())) {
        WriteLog(QStringLiteral("Cannot start ") + program);
        return false;
    }
    return true;
}

} // namespace vantor
