// The ordered pipeline: results in the order of their items whatever the number of workers,
// a bounded window, and the first failure of any thread handed back to the caller.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstddef>
#include <stdexcept>
#include <thread>
#include <vector>

#include "base/ordered_pipeline.h"

namespace halvex {
namespace {

// Items that take uneven times, so that later ones often finish first.
int SlowSquare(int item) {
  std::this_thread::sleep_for(std::chrono::microseconds((item * 7919) % 13 * 50));
  return item * item;
}

TEST(OrderedPipeline, ResultsComeInTheOrderOfTheirItemsWithinTheWindow) {
  for (const std::uint32_t workers : {1u, 2u, 8u}) {
    for (const std::size_t window : {std::size_t{1}, std::size_t{3}, std::size_t{16}}) {
      SCOPED_TRACE(std::to_string(workers) + " workers, window " + std::to_string(window));
      std::atomic<std::size_t> added = 0;
      std::atomic<std::size_t> worked = 0;
      std::atomic<std::size_t> written = 0;
      std::atomic<std::size_t> mostUnworked = 0;
      std::atomic<std::size_t> mostUnwritten = 0;
      const auto raise = [](std::atomic<std::size_t>& most, std::size_t seen) {
        std::size_t was = most;
        while (seen > was && !most.compare_exchange_weak(was, seen)) {
        }
      };
      std::vector<int> results;
      OrderedPipeline<int, int> pipeline(
          workers, window,
          [&](int&& item) {
            raise(mostUnworked, added - worked);
            raise(mostUnwritten, added - written);
            const int result = SlowSquare(item);
            ++worked;
            return result;
          },
          [&](int&& result) {
            results.push_back(result);
            ++written;
          });
      for (int item = 0; item < 120; ++item) {
        ++added;
        pipeline.Add(std::move(item));
      }
      pipeline.Finish();
      ASSERT_EQ(results.size(), 120u);
      for (std::size_t i = 0; i < results.size(); ++i) {
        EXPECT_EQ(results[i], static_cast<int>(i * i));
      }
      // Counted before the item goes in, so one more than each bound may show.
      const std::size_t perWindow = OrderedPipeline<int, int>::resultsPerWindow;
      EXPECT_LE(mostUnworked.load(), window + 1);
      EXPECT_LE(mostUnwritten.load(), perWindow * window + 1);
    }
  }
}

TEST(OrderedPipeline, OneWorkerRunsOnTheCallersThread) {
  const std::thread::id caller = std::this_thread::get_id();
  std::vector<std::thread::id> seen;
  OrderedPipeline<int, int> pipeline(
      1, 2,
      [&](int&& item) {
        seen.push_back(std::this_thread::get_id());
        return item;
      },
      [&](int&&) { seen.push_back(std::this_thread::get_id()); });
  pipeline.Add(1);
  pipeline.Finish();
  EXPECT_EQ(seen, (std::vector<std::thread::id>{caller, caller}));
}

TEST(OrderedPipeline, TheFirstFailureOfAnyThreadReachesTheCaller) {
  struct Case {
    const char* name;
    bool inWork;  // else in the writer
  };
  for (const Case c : {Case{"work", true}, Case{"writer", false}}) {
    for (const std::uint32_t workers : {1u, 4u}) {
      SCOPED_TRACE(std::string(c.name) + ", " + std::to_string(workers) + " workers");
      std::vector<int> written;
      OrderedPipeline<int, int> pipeline(
          workers, 4,
          [&](int&& item) {
            if (c.inWork && item == 30) throw std::runtime_error("item 30");
            return item;
          },
          [&](int&& result) {
            if (!c.inWork && result == 30) throw std::runtime_error("item 30");
            written.push_back(result);
          });
      const auto feed = [&] {
        for (int item = 0; item < 100; ++item) pipeline.Add(std::move(item));
        pipeline.Finish();
      };
      EXPECT_THROW(
          {
            try {
              feed();
            } catch (const std::runtime_error& e) {
              EXPECT_STREQ(e.what(), "item 30");
              throw;
            }
          },
          std::runtime_error);
      // What was written is the beginning of the items, in order, without the failed one.
      ASSERT_LE(written.size(), 30u);
      for (std::size_t i = 0; i < written.size(); ++i) EXPECT_EQ(written[i], static_cast<int>(i));
    }
  }
}

TEST(OrderedPipeline, ACallerThatGivesUpLeavesNoThreadBehind) {
  std::atomic<int> done = 0;
  try {
    OrderedPipeline<int, int> pipeline(
        3, 6, [](int&& item) { return SlowSquare(item); }, [&](int&&) { ++done; });
    for (int item = 0; item < 10; ++item) pipeline.Add(std::move(item));
    throw std::runtime_error("the reader failed");
  } catch (const std::runtime_error&) {
  }
  // The pipeline's end joined its threads: nothing runs on after it.
  const int after = done;
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_EQ(done.load(), after);
  EXPECT_LE(after, 10);
}

}  // namespace
}  // namespace halvex
