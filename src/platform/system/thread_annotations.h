// Lock annotations for clang's -Wthread-safety, and the mutex, scoped lock and condition variable
// that carry them (libstdc++'s std::mutex carries none). Under another compiler the annotations
// are empty and the types are thin shells over std::mutex and std::condition_variable.
//
// GUARDED_BY(lock) on data: read or written only while lock is held. REQUIRES(lock) on a function:
// its caller holds lock; EXCLUDES(lock): its caller does not (it takes lock itself).
#pragma once

#include <condition_variable>
#include <mutex>

#if defined(__clang__)
#define THREAD_ANNOTATION(x) __attribute__((x))
#else
#define THREAD_ANNOTATION(x)
#endif

#define CAPABILITY(name) THREAD_ANNOTATION(capability(name))
#define SCOPED_CAPABILITY THREAD_ANNOTATION(scoped_lockable)
#define GUARDED_BY(lock) THREAD_ANNOTATION(guarded_by(lock))
#define PT_GUARDED_BY(lock) THREAD_ANNOTATION(pt_guarded_by(lock))
#define REQUIRES(...) THREAD_ANNOTATION(requires_capability(__VA_ARGS__))
#define ACQUIRE(...) THREAD_ANNOTATION(acquire_capability(__VA_ARGS__))
#define RELEASE(...) THREAD_ANNOTATION(release_capability(__VA_ARGS__))
#define EXCLUDES(...) THREAD_ANNOTATION(locks_excluded(__VA_ARGS__))
#define ASSERT_CAPABILITY(lock) THREAD_ANNOTATION(assert_capability(lock))
#define NO_THREAD_SAFETY_ANALYSIS THREAD_ANNOTATION(no_thread_safety_analysis)

class CAPABILITY("mutex") Mutex {
 public:
  Mutex() = default;
  Mutex(const Mutex&) = delete;
  Mutex& operator=(const Mutex&) = delete;

  void Lock() ACQUIRE() { held_.lock(); }
  void Unlock() RELEASE() { held_.unlock(); }

 private:
  friend class CondVar;
  std::mutex held_;
};

// Holds a Mutex from its construction to its end; Unlock and Lock let go of it for a stretch in
// between (the lock must be held again when the scope ends).
class SCOPED_CAPABILITY MutexLock {
 public:
  explicit MutexLock(Mutex& lock) ACQUIRE(lock) : lock_(lock) { lock_.Lock(); }
  ~MutexLock() RELEASE() { lock_.Unlock(); }
  MutexLock(const MutexLock&) = delete;
  MutexLock& operator=(const MutexLock&) = delete;

  void Unlock() RELEASE() { lock_.Unlock(); }
  void Lock() ACQUIRE() { lock_.Lock(); }

 private:
  Mutex& lock_;
};

// A condition variable over a Mutex. Wait lets go of the lock while it sleeps and holds it again
// when it returns, spuriously or not: callers wait in a loop on their condition.
class CondVar {
 public:
  CondVar() = default;
  CondVar(const CondVar&) = delete;
  CondVar& operator=(const CondVar&) = delete;

  void Wait(Mutex& lock) REQUIRES(lock) {
    std::unique_lock<std::mutex> held(lock.held_, std::adopt_lock);
    changed_.wait(held);
    held.release();  // still held: the caller's to let go of
  }
  void NotifyOne() { changed_.notify_one(); }
  void NotifyAll() { changed_.notify_all(); }

 private:
  std::condition_variable changed_;
};
