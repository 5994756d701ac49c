#include "base/log.h"

#include "base/paths.h"

#include <QDateTime>
#include <QFile>
#include <QMutex>
#include <QQueue>

#include <cstdio>
#include <cstdlib>
#include <cxxabi.h>
#include <memory>
#include <stdexcept>
#include <typeinfo>

namespace vantor {

namespace {
QMutex g_paramsLock;
QStringList g_params;

QMutex g_logLock;
std::unique_ptr<QFile> g_logFile;

QAtomicInt g_traceEnabled{1};

QMutex g_errorLock;
QQueue<QString> g_pendingErrors;
} // namespace

void SetCommandLineParameters(const QStringList &params)
{
    QMutexLocker lock(&g_paramsLock);
    g_params = params;
}

bool IsDebugMode()
{
    QMutexLocker lock(&g_paramsLock);
    return !g_params.isEmpty() && g_params.first().toUpper() == u"DEBUG";
}

void OpenLogFile()
{
    const QString path = CreateHomeDir() + QStringLiteral("vantor.log");
    QMutexLocker lock(&g_logLock);
    g_logFile.reset();
    if (QFile::exists(path) && !QFile::remove(path))
        throw std::runtime_error("Cannot delete " + path.toStdString());
    auto file = std::make_unique<QFile>(path);
    // The log names groups, servers and subjects: private to the user.
    if (!file->open(QIODevice::WriteOnly | QIODevice::Truncate, QFile::ReadOwner | QFile::WriteOwner))
        throw std::runtime_error("Cannot create " + path.toStdString() + ": " + file->errorString().toStdString());
    g_logFile = std::move(file);
}

void CloseLogFile()
{
    QMutexLocker lock(&g_logLock);
    g_logFile.reset();
}

QString LogLine(const QString &text)
{
    return QDateTime::currentDateTime().toString(QStringLiteral("dd/MM/yy HH:mm:ss")) + QStringLiteral(" - ") + text;
}

void WriteLog(const QString &text)
{
    if (!IsDebugMode())
        return;
    // The time is read under the lock too: the C library's time zone state
    // behind it is shared by every thread that logs, and the lines go out
    // in the order of their times.
    QMutexLocker lock(&g_logLock);
    if (!g_logFile)
        return;
    const QByteArray line = (LogLine(text) + u'\n').toUtf8();
    g_logFile->write(line);
    g_logFile->flush();
}

void SetTraceEnabled(bool enabled)
{
    g_traceEnabled.storeRelaxed(enabled ? 1 : 0);
}

void TraceOut(const QString &text)
{
    if (!g_traceEnabled.loadRelaxed())
        return;
    const QByteArray line = (text + u'\n').toUtf8();
    std::fwrite(line.constData(), 1, size_t(line.size()), stderr);
}

QString ExceptionText(const std::exception &e)
{
    const char *mangled = typeid(e).name();
    int status = 0;
    char *demangled = abi::__cxa_demangle(mangled, nullptr, nullptr, &status);
    QString name = QString::fromUtf8(status == 0 && demangled ? demangled : mangled);
    std::free(demangled);
    // Our own classes carry the namespace; the log shows the bare class name.
    name = name.section(QStringLiteral("::"), -1);
    return name + QStringLiteral(" : ") + QString::fromUtf8(e.what());
}

void LogException(const QString &prefix, const std::exception &e)
{
    WriteLog(prefix + ExceptionText(e));
}

void AddError(const QString &text)
{
    QMutexLocker lock(&g_errorLock);
    g_pendingErrors.enqueue(text);
}

std::optional<QString> TakePendingError()
{
    QMutexLocker lock(&g_errorLock);
    if (g_pendingErrors.isEmpty())
        return std::nullopt;
    return g_pendingErrors.dequeue();
}

int PendingErrorCount()
{
    QMutexLocker lock(&g_errorLock);
    return int(g_pendingErrors.size());
}

} // namespace vantor
