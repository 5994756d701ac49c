#pragma once

#include <QMetaObject>
#include <QObject>
#include <memory>
#include <type_traits>

// Hand-overs between threads that Qt synchronises inside its own library:
// the end of a QThread seen through wait() or its finished signal, and the
// values a queued connection carries. Qt's own locks are not visible to
// ThreadSanitizer (Debian's Qt is not built with it), so without a word
// from us it takes the reader of a handed-over value for a racing one.
// HandOverRelease on the giving side, after the last write, and
// HandOverAcquire on the taking side, before the first read, on the same
// address, tell it what Qt guarantees. Both are nothing in other builds.

#if defined(__SANITIZE_THREAD__)
#define VANTOR_THREAD_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define VANTOR_THREAD_SANITIZER 1
#endif
#endif

#ifdef VANTOR_THREAD_SANITIZER
extern "C" void __tsan_acquire(void *addr);
extern "C" void __tsan_release(void *addr);
#endif

namespace vantor {

inline void HandOverRelease([[maybe_unused]] const void *key)
{
#ifdef VANTOR_THREAD_SANITIZER
    __tsan_release(const_cast<void *>(key));
#endif
}

inline void HandOverAcquire([[maybe_unused]] const void *key)
{
#ifdef VANTOR_THREAD_SANITIZER
    __tsan_acquire(const_cast<void *>(key));
#endif
}

// Made first in a thread's run(): on the way out, whatever the run wrote is
// handed over to whoever learns of its end through wait() or the finished
// signal, where HandOverAcquire(thread) follows.
class THandOverOnExit {
public:
    explicit THandOverOnExit(const void *key) : m_key(key) {}
    ~THandOverOnExit() { HandOverRelease(m_key); }
    THandOverOnExit(const THandOverOnExit &) = delete;
    THandOverOnExit &operator=(const THandOverOnExit &) = delete;

private:
    const void *m_key;
};

namespace detail {
// The hand-over key of every PostTask.
inline char g_postTaskKey;

// What a posted functor carries: each move, the last one into Qt's slot
// object included, hands the task over, so that the receiving thread sees
// it whole once it took the key.
template <typename Stored> struct TPostedBox {
    std::shared_ptr<Stored> task;
    explicit TPostedBox(std::shared_ptr<Stored> t) : task(std::move(t)) { HandOverRelease(&g_postTaskKey); }
    TPostedBox(TPostedBox &&other) noexcept : task(std::move(other.task)) { HandOverRelease(&g_postTaskKey); }
    TPostedBox(const TPostedBox &other) : task(other.task) { HandOverRelease(&g_postTaskKey); }
    TPostedBox &operator=(const TPostedBox &) = delete;
    TPostedBox &operator=(TPostedBox &&) = delete;
};
} // namespace detail

// Runs task on context's thread, queued, from any thread. The task, and
// whatever it captured, is also freed there: Qt frees a queued functor on
// the thread that lets go of it last, which may be the posting one, and a
// result that carries model objects must not end on a worker.
template <typename Task> void PostTask(QObject *context, Task &&task)
{
    using Stored = std::decay_t<Task>;
    detail::TPostedBox<Stored> box(std::make_shared<Stored>(std::forward<Task>(task)));
    QMetaObject::invokeMethod(
        context,
        [box = std::move(box)]() mutable {
            HandOverAcquire(&detail::g_postTaskKey);
            const std::shared_ptr<Stored> mine = std::move(box.task);
            (*mine)();
        },
        Qt::QueuedConnection);
}

} // namespace vantor
