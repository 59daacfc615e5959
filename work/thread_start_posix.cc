/*
 * Runs a body on a pthread and joins it when the owner lets the object go. The thread works
 * through a raw pointer to that object, which therefore stays at one heap address, uncopied, until
 * the join returns.
 */
#include <pthread.h>

#include <utility>

#include "work/native_thread.h"

namespace quorix {

namespace {

class PosixThread final : public StartedThread {
 public:
  explicit PosixThread(std::function<void()> body) : body_(std::move(body)) {}
  ~PosixThread() override {
    // After a failed start id_ names no thread, and joining it would be undefined.
    if (started_) (void)::pthread_join(id_, nullptr);
  }
  PosixThread(const PosixThread&) = delete;
  PosixThread& operator=(const PosixThread&) = delete;

  bool Start(std::size_t stack_bytes) {
    pthread_attr_t attributes;
    if (::pthread_attr_init(&attributes) != 0) return false;
    // A size the system does not take leaves its default.
    (void)::pthread_attr_setstacksize(&attributes, stack_bytes);
    started_ = ::pthread_create(&id_, &attributes, &Body, this) == 0;
    (void)::pthread_attr_destroy(&attributes);
    return started_;
  }

 private:
  static void* Body(void* self) {
    static_cast<PosixThread*>(self)->body_();
    return nullptr;
  }

  std::function<void()> body_;  // lives until the thread has been joined
  pthread_t id_{};
  bool started_ = false;
};

}  // namespace

std::unique_ptr<StartedThread> StartNativeThread(std::function<void()> body, std::size_t stack_bytes) {
  auto thread = std::make_unique<PosixThread>(std::move(body));
  // A refused thread's object is destroyed on this return, and the body with it, without having
  // run.
  if (!thread->Start(stack_bytes)) return nullptr;
  return thread;
}

}  // namespace quorix
