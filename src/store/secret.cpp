/*
 * Protects stored passwords with a per-user key and libsodium's secretbox. ProtectSecret loads the
 * key, creating it on first use, and stores "enc1:" followed by base64 of a random nonce and the
 * sealed text. UnprotectSecret only reads the key, never creates it, and reverses those steps. The
 * key file is made so that a concurrent reader sees either no file, a full key, or a short file it
 * waits on; a file that is not a plain file of this user, or that has group or other permissions,
 * is refused. Every in-memory copy of the key lives in a Key, which wipes itself.
 */
#include "store/secret.h"

#include "base/log.h"
#include "base/paths.h"

#include <QByteArray>
#include <QDir>
#include <QFile>

#include <sodium.h>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace vantor {

namespace {

// Marks the protected form; changing it would make every existing stored value read as clear text.
constexpr QLatin1StringView kPrefix("enc1:");
constexpr size_t kKeySize = crypto_secretbox_KEYBYTES;

// The key in memory, wiped when it goes out of scope.
struct Key {
    unsigned char bytes[kKeySize];
    Key() = default;
    // Copying is disabled, so the key bytes exist only where a destructor will wipe them.
    Key(const Key &) = delete;
    Key &operator=(const Key &) = delete;
    ~Key() { sodium_memzero(bytes, sizeof bytes); }
};

// If sodium_init fails, the exception leaves the once_flag unset, so the next call tries again.
void initSodium()
{
    static std::once_flag once;
    std::call_once(once, [] {
        if (sodium_init() < 0)
            throw SecretError(QStringLiteral("The encryption library cannot be initialised"));
    });
}

// Must run before any other call can change errno.
QString errnoText()
{
    return QString::fromLocal8Bit(std::strerror(errno));
}

// Closes the descriptor on every exit, including the throws in the readers and writers below.
class Fd {
public:
    explicit Fd(int fd) : m_fd(fd) {}
    ~Fd()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    Fd(const Fd &) = delete;
    Fd &operator=(const Fd &) = delete;
    int get() const { return m_fd; }

private:
    int m_fd;
};

// Loops over partial writes, retries on EINTR, and treats a zero-byte write as failure so the loop
// cannot spin. The closing fsync puts the key on disk before it is linked under its final name.
bool writeAll(int fd, const unsigned char *data, size_t size)
{
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        data += n;
        size -= size_t(n);
    }
    return ::fsync(fd) == 0;
}

enum class ReadResult { Read, Missing, Short };

// Reads an existing key file, refusing one that could be a weak or exposed
// key. A file shorter than a key can only be one being written right now by
// the fallback creation below; the caller retries for a moment.
ReadResult readKeyFile(const QString &path, Key &key)
{
    // O_NOFOLLOW makes open fail on a symbolic link; that failure lands in the throw below instead
    // of the link being followed.
    const QByteArray native = QFile::encodeName(path);
    int raw;
    do
        raw = ::open(native.constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    while (raw < 0 && errno == EINTR);
    if (raw < 0) {
        if (errno == ENOENT)
            return ReadResult::Missing;
        throw SecretError(QStringLiteral("Unable to open the key file ") + path + QStringLiteral(": ")
                          + errnoText());
    }
    Fd fd(raw);
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0)
        throw SecretError(QStringLiteral("Unable to examine the key file ") + path);
    // Each of these checks throws rather than returning Missing, so an unfit key file stops the
    // caller instead of being replaced by a new key.
    if (!S_ISREG(st.st_mode))
        throw SecretError(QStringLiteral("The key file ") + path + QStringLiteral(" is not a plain file"));
    if (st.st_uid != ::geteuid())
        throw SecretError(QStringLiteral("The key file ") + path + QStringLiteral(" belongs to another user"));
    if ((st.st_mode & (S_IRWXG | S_IRWXO)) != 0)
        throw SecretError(QStringLiteral("The key file ") + path
                          + QStringLiteral(" is open to other users; it must have mode 0600"));
    // Only exactly kKeySize bytes are accepted. A shorter file, such as the empty one the
    // exclusive-create fallback makes before writing, reads as Short; a longer one is an error.
    if (st.st_size < off_t(kKeySize))
        return ReadResult::Short;
    if (st.st_size != off_t(kKeySize))
        throw SecretError(QStringLiteral("The key file ") + path + QStringLiteral(" has the wrong size"));
    // A read returning 0 before kKeySize bytes means the file shrank after fstat, and is treated
    // as an error.
    size_t got = 0;
    while (got < kKeySize) {
        const ssize_t n = ::read(fd.get(), key.bytes + got, kKeySize - got);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            throw SecretError(QStringLiteral("Unable to read the key file ") + path);
        got += size_t(n);
    }
    return ReadResult::Read;
}

// Reads the key, waiting briefly for a creator that is still writing it.
bool readKey(const QString &path, Key &key)
{
    // A Short result is retried every 10 ms; after 100 waits, about one second, the file is taken
    // as having the wrong size. Missing returns false at once so the caller may create the key.
    for (int attempt = 0;; ++attempt) {
        switch (readKeyFile(path, key)) {
        case ReadResult::Read:
            return true;
        case ReadResult::Missing:
            return false;
        case ReadResult::Short:
            if (attempt >= 100)
                throw SecretError(QStringLiteral("The key file ") + path + QStringLiteral(" has the wrong size"));
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            break;
        }
    }
}

// Creates the key file unless it exists, then reads whichever key won. The
// new key is written completely into a private temporary file and linked to
// the final name, which fails if another thread or process got there first;
// so a reader never sees a partly written key.
void loadOrCreateKey(Key &key)
{
    const QString path = SecretKeyPath();
    if (readKey(path, key))
        return;
    // Takes the folder part of the path, e.g. "/d/.vantor-key" gives "/d".
    const QString dir = path.section(u'/', 0, -2);
    if (!CreatePrivateDir(dir))
        throw SecretError(QStringLiteral("Unable to create the folder ") + dir);

    Key fresh;
    randombytes_buf(fresh.bytes, kKeySize);

    // mkostemp replaces XXXXXX with a unique suffix and creates the file exclusively beside the
    // final name, so the later link stays within one file system.
    QByteArray temp = QFile::encodeName(path + QStringLiteral(".XXXXXX"));
    const int tempFd = ::mkostemp(temp.data(), O_CLOEXEC);
    if (tempFd < 0)
        throw SecretError(QStringLiteral("Unable to create the key file ") + path + QStringLiteral(": ")
                          + errnoText());
    bool linked = false;
    bool linkUnsupported = false;
    {
        Fd fd(tempFd);
        // On failure the temporary file is removed, and fresh is wiped by its destructor as the
        // exception leaves.
        if (::fchmod(fd.get(), S_IRUSR | S_IWUSR) != 0 || !writeAll(fd.get(), fresh.bytes, kKeySize)) {
            ::unlink(temp.constData());
            throw SecretError(QStringLiteral("Unable to write the key file ") + path);
        }
    }
    const QByteArray native = QFile::encodeName(path);
    // link is atomic and fails with EEXIST when another thread or process has already made the
    // key; any other failure is taken to mean a file system without hard links. The temporary name
    // is removed in every case, so after a successful link the key remains only under its final
    // name.
    if (::link(temp.constData(), native.constData()) == 0)
        linked = true;
    else if (errno != EEXIST)
        linkUnsupported = true;
    ::unlink(temp.constData());

    // Between the exclusive create and the end of the write, the file is shorter than a key, so
    // readers see Short and wait in readKey. On a failed write the partial file is removed so the
    // next attempt starts over.
    if (linkUnsupported) {
        // File systems without hard links: exclusive create, then write.
        int raw;
        do
            raw = ::open(native.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, S_IRUSR | S_IWUSR);
        while (raw < 0 && errno == EINTR);
        if (raw >= 0) {
            Fd fd(raw);
            if (::fchmod(fd.get(), S_IRUSR | S_IWUSR) != 0 || !writeAll(fd.get(), fresh.bytes, kKeySize)) {
                ::unlink(native.constData());
                throw SecretError(QStringLiteral("Unable to write the key file ") + path);
            }
            linked = true;
        } else if (errno != EEXIST) {
            throw SecretError(QStringLiteral("Unable to create the key file ") + path + QStringLiteral(": ")
                              + errnoText());
        }
    }
    // This call's key is the file's key, so it is used without reading the file back.
    if (linked) {
        std::memcpy(key.bytes, fresh.bytes, kKeySize);
        return;
    }
    // The race was lost: read the winner's key, waiting if it is still being written.
    if (!readKey(path, key))
        throw SecretError(QStringLiteral("The key file ") + path + QStringLiteral(" vanished while it was created"));
}

} // namespace

QString SecretKeyPath()
{
    // The name is appended to DataRoot with no separator added.
    return DataRoot() + QStringLiteral(".vantor-key");
}

bool IsProtectedSecret(const QString &stored)
{
    // Checks the prefix only; whether the rest decodes is found out by UnprotectSecret.
    return stored.startsWith(kPrefix);
}

QString ProtectSecret(const QString &clear)
{
    // An empty password never touches the key, so no key file is created for it.
    if (clear.isEmpty())
        return {};
    initSodium();
    Key key;
    loadOrCreateKey(key);
    QByteArray message = clear.toUtf8();
    // The layout is the nonce, then the 16-byte MAC and the cipher text that crypto_secretbox_easy
    // writes after it. An 8-byte password gives 24 + 16 + 8 = 48 bytes, which is 64 base64
    // characters, or 69 with the prefix.
    QByteArray box(qsizetype(crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES) + message.size(), '\0');
    auto *nonce = reinterpret_cast<unsigned char *>(box.data());
    randombytes_buf(nonce, crypto_secretbox_NONCEBYTES);
    crypto_secretbox_easy(nonce + crypto_secretbox_NONCEBYTES,
                          reinterpret_cast<const unsigned char *>(message.constData()),
                          static_cast<unsigned long long>(message.size()), nonce, key.bytes);
    // The UTF-8 copy of the password is wiped before its buffer is freed.
    sodium_memzero(message.data(), size_t(message.size()));
    return QString(kPrefix) + QString::fromLatin1(box.toBase64());
}

QString UnprotectSecret(const QString &stored)
{
    // Any text without the prefix, including an empty string, is returned unchanged as clear text.
    if (!IsProtectedSecret(stored))
        return stored;
    initSodium();
    const auto decoded = QByteArray::fromBase64Encoding(stored.mid(kPrefix.size()).toLatin1(),
                                                        QByteArray::AbortOnBase64DecodingErrors);
    constexpr qsizetype overhead = crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES;
    // Invalid base64, or fewer than 40 bytes (nonce plus MAC), cannot hold a sealed value.
    if (!decoded || decoded.decoded.size() < overhead) {
        WriteLog(QStringLiteral("A stored password is damaged and cannot be decrypted"));
        return {};
    }
    Key key;
    // Uses readKey, not loadOrCreateKey, because a newly made key could never open an old value.
    if (!readKey(SecretKeyPath(), key)) {
        WriteLog(QStringLiteral("A stored password cannot be decrypted: the key file is missing"));
        return {};
    }
    const auto *nonce = reinterpret_cast<const unsigned char *>(decoded.decoded.constData());
    // The cipher text with its MAC starts after the nonce, so the open call gets the total length
    // less the nonce and yields that length less the MAC.
    QByteArray message(decoded.decoded.size() - overhead, '\0');
    if (crypto_secretbox_open_easy(reinterpret_cast<unsigned char *>(message.data()),
                                   nonce + crypto_secretbox_NONCEBYTES,
                                   static_cast<unsigned long long>(decoded.decoded.size()) - crypto_secretbox_NONCEBYTES,
                                   nonce, key.bytes)
        != 0) {
        // A non-zero result from the open call means a different key or altered text; an empty
        // text is returned then.
        WriteLog(QStringLiteral("A stored password cannot be decrypted with this user's key"));
        return {};
    }
    const QString clear = QString::fromUtf8(message);
    sodium_memzero(message.data(), size_t(message.size()));
    return clear;
}

} // namespace vantor
