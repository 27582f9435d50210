#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <exception>
#include <functional>
#include <map>
#include <mutex>
#include <new>
#include <optional>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

namespace halvex {

// Items flow from the caller through worker threads to one writer thread, which takes their
// results in the order the items were added, so the output never depends on the number of
// workers. The caller waits while `window` items are waiting for a worker or being worked on,
// which bounds the memory when items are large and results small; results that wait for an
// earlier one to be written (behind a slow item) may number resultsPerWindow times as many,
// so the workers go on meanwhile. One worker runs everything on the caller's thread. The first
// exception of any thread stops the pipeline and is rethrown to the caller by Add or Finish.
template <typename Item, typename Result>
class OrderedPipeline {
 public:
  static constexpr std::size_t resultsPerWindow = 4;

  using Work = std::function<Result(Item&&)>;
  using Write = std::function<void(Result&&)>;

  OrderedPipeline(std::uint32_t workers, std::size_t window, Work work, Write write)
      : inline_(workers <= 1),
        window_(window < 1 ? 1 : window),
        work_(std::move(work)),
        write_(std::move(write)) {
    if (inline_) return;
    try {
      for (std::uint32_t i = 0; i < workers; ++i) threads_.emplace_back([this] { Analyse(); });
      threads_.emplace_back([this] { WriteInOrder(); });
    } catch (const std::system_error&) {
      // A thread the system can't start is a lack of memory like any other.
      Stop();
      throw std::bad_alloc();
    }
  }

  ~OrderedPipeline() { Stop(); }
  OrderedPipeline(const OrderedPipeline&) = delete;
  OrderedPipeline& operator=(const OrderedPipeline&) = delete;

  void Add(Item&& item) {
    if (inline_) {
      write_(work_(std::move(item)));
      return;
    }
    {
      std::unique_lock lock(mutex_);
      roomFreed_.wait(lock, [this] {
        return failure_ ||
               (added_ - worked_ < window_ && added_ - written_ < resultsPerWindow * window_);
      });
      if (failure_) std::rethrow_exception(failure_);
      queue_.emplace_back(added_++, std::move(item));
    }
    workAdded_.notify_one();
  }

  // Waits until every result is written; rethrows the first failure of any thread.
  void Finish() {
    if (inline_) return;
    {
      std::lock_guard lock(mutex_);
      inputDone_ = true;
    }
    NotifyAll();
    Join();
    if (failure_) std::rethrow_exception(failure_);
  }

 private:
  // Abandoned without Finish (the caller failed): the threads end without further work.
  void Stop() {
    {
      std::lock_guard lock(mutex_);
      if (!inputDone_) stopped_ = true;
      inputDone_ = true;
    }
    NotifyAll();
    Join();
  }

  void Join() {
    for (std::thread& thread : threads_) {
      if (thread.joinable()) thread.join();
    }
  }

  bool Halted() const { return failure_ != nullptr || stopped_; }

  void Fail(std::exception_ptr failure) {
    {
      std::lock_guard lock(mutex_);
      if (!failure_) failure_ = std::move(failure);
    }
    NotifyAll();
  }

  void NotifyAll() {
    roomFreed_.notify_all();
    workAdded_.notify_all();
    resultAdded_.notify_all();
  }

  void Analyse() {
    for (;;) {
      std::optional<std::pair<std::size_t, Item>> item;
      {
        std::unique_lock lock(mutex_);
        workAdded_.wait(lock, [this] { return Halted() || !queue_.empty() || inputDone_; });
        if (Halted() || queue_.empty()) return;
        item.emplace(std::move(queue_.front()));
        queue_.pop_front();
      }
      try {
        Result result = work_(std::move(item->second));
        bool next = false;
        {
          std::lock_guard lock(mutex_);
          next = item->first == written_;
          done_.emplace(item->first, std::move(result));
          ++worked_;
        }
        roomFreed_.notify_one();
        // Only the writer waits for results, and only for the next one in order.
        if (next) resultAdded_.notify_one();
      } catch (...) {
        Fail(std::current_exception());
        return;
      }
    }
  }

  void WriteInOrder() {
    for (;;) {
      std::optional<Result> result;
      {
        std::unique_lock lock(mutex_);
        resultAdded_.wait(lock, [this] {
          return Halted() || done_.contains(written_) || (inputDone_ && written_ == added_);
        });
        if (Halted() || !done_.contains(written_)) return;
        auto next = done_.find(written_);
        result.emplace(std::move(next->second));
        done_.erase(next);
      }
      try {
        write_(std::move(*result));
      } catch (...) {
        Fail(std::current_exception());
        return;
      }
      {
        std::lock_guard lock(mutex_);
        ++written_;
      }
      roomFreed_.notify_one();
    }
  }

  const bool inline_;
  const std::size_t window_;
  const Work work_;
  const Write write_;

  std::mutex mutex_;
  std::condition_variable roomFreed_;    // the caller waits for it
  std::condition_variable workAdded_;    // the workers
  std::condition_variable resultAdded_;  // the writer
  std::deque<std::pair<std::size_t, Item>> queue_;
  std::map<std::size_t, Result> done_;
  std::size_t added_ = 0;
  std::size_t worked_ = 0;
  std::size_t written_ = 0;  // results written, so also the number of the next one
  bool inputDone_ = false;
  bool stopped_ = false;
  std::exception_ptr failure_;
  std::vector<std::thread> threads_;
};

}  // namespace halvex
