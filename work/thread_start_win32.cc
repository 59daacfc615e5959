/*
 * Runs a body on a thread from _beginthreadex and waits for it when the owner lets the object go.
 * The thread reads body_ through a raw pointer, so the object must neither move nor die before the
 * thread ends.
 */
#include <process.h>
#include <windows.h>

#include <cstdint>
#include <utility>

#include "work/native_thread.h"

namespace quorix {

namespace {

class Win32Thread final : public StartedThread {
 public:
  explicit Win32Thread(std::function<void()> body) : body_(std::move(body)) {}
  ~Win32Thread() override {
    // Null after a failed start: there is nothing to wait for or close.
    if (handle_ == nullptr) return;
    (void)::WaitForSingleObject(handle_, INFINITE);
    (void)::CloseHandle(handle_);
  }
  Win32Thread(const Win32Thread&) = delete;
  Win32Thread& operator=(const Win32Thread&) = delete;

  bool Start(std::size_t stack_bytes) {
    // The size reserves the stack's address space; pages are committed as it grows.
    const std::uintptr_t handle = ::_beginthreadex(nullptr, static_cast<unsigned>(stack_bytes), &Body, this,
                                                   STACK_SIZE_PARAM_IS_A_RESERVATION, nullptr);
    // _beginthreadex reports failure as 0, not as the -1 that _beginthread gives.
    if (handle == 0) return false;
    // _beginthreadex leaves the handle open for its caller, so it stays valid for the destructor's
    // wait even if the body has already finished.
    handle_ = reinterpret_cast<HANDLE>(handle);
    return true;
  }

 private:
  static unsigned __stdcall Body(void* self) {
    static_cast<Win32Thread*>(self)->body_();
    return 0;
  }

  std::function<void()> body_;  // lives until the thread has ended
  HANDLE handle_ = nullptr;
};

}  // namespace

std::unique_ptr<StartedThread> StartNativeThread(std::function<void()> body, std::size_t stack_bytes) {
  auto thread = std::make_unique<Win32Thread>(std::move(body));
  if (!thread->Start(stack_bytes)) return nullptr;
  return thread;
}

}  // namespace quorix
