// Scratch buffers lent to the steps of a pass for the length of one step:
// one for each step under way at once, made when first wanted and used
// again afterwards, so that a pass's scratch memory is touched once per
// worker rather than once per block. Safe to borrow from several threads.
#pragma once

#include <memory>
#include <mutex>
#include <utility>
#include <vector>

namespace quorix {

template <typename T>
class ScratchPool {
 public:
  // A buffer borrowed from the pool, given back when the lease ends.
  class Lease {
   public:
    Lease(ScratchPool& pool, std::unique_ptr<T> item) : pool_(&pool), item_(std::move(item)) {}
    ~Lease() {
      if (item_) pool_->GiveBack(std::move(item_));
    }
    Lease(const Lease&) = delete;
    Lease& operator=(const Lease&) = delete;

    T& operator*() const { return *item_; }
    T* operator->() const { return item_.get(); }

   private:
    ScratchPool* pool_;
    std::unique_ptr<T> item_;
  };

  // A spare buffer as it was left, or a new one.
  Lease Borrow() {
    {
      const std::lock_guard lock(mutex_);
      if (!spare_.empty()) {
        std::unique_ptr<T> item = std::move(spare_.back());
        spare_.pop_back();
        return Lease(*this, std::move(item));
      }
    }
    return Lease(*this, std::make_unique<T>());
  }

 private:
  void GiveBack(std::unique_ptr<T> item) noexcept {
    const std::lock_guard lock(mutex_);
    try {
      spare_.push_back(std::move(item));
    } catch (...) {
      // A buffer not kept for later is merely freed.
    }
  }

  std::mutex mutex_;
  std::vector<std::unique_ptr<T>> spare_;
};

}  // namespace quorix
