// Two threads using one params view at once (Set, Get, GenerateParamsDelta,
// GetUnparsedMessage, ApplyParamsDelta). Built and run under the thread
// sanitizer, which reports any access that the view's mutex does not order.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>

#include "gtest/gtest.h"
#include "parlon/api/params/request_logging_params.pb.h"
#include "parlon/protocol/params_view.h"

namespace parlon {
namespace {

using api::params::RequestLoggingParams;

constexpr int kRounds = 300;

RequestLoggingParams Logging(const std::string& event_id) {
  RequestLoggingParams params;
  params.set_event_id(event_id);
  return params;
}

// Ends the process when the threads do not finish in time: a deadlock would
// otherwise hang the run.
class Watchdog {
 public:
  void Finished() {
    std::lock_guard<std::mutex> lock(mu_);
    ++finished_;
    cv_.notify_all();
  }
  void AwaitOrAbort(int threads) {
    std::unique_lock<std::mutex> lock(mu_);
    if (!cv_.wait_for(lock, std::chrono::seconds(60),
                      [&] { return finished_ == threads; })) {
      fprintf(stderr, "params view threads did not finish within 60 s\n");
      std::abort();
    }
  }

 private:
  std::mutex mu_;
  std::condition_variable cv_;
  int finished_ = 0;
};

// Sets its own parameter, reads the other one and generates deltas.
void Worker(ParamsView* view, const std::string& own, const std::string& other,
            Watchdog* watchdog, std::atomic<int>* failures) {
  for (int i = 0; i < kRounds; ++i) {
    view->Set(own, Logging(own + std::to_string(i)));
    auto read = view->Get<RequestLoggingParams>(other);
    if (read.ok() && (*read)->event_id().rfind(other, 0) != 0) ++*failures;
    api::ConversationParams out;
    view->GenerateParamsDelta(
        &out, ParamsView::kIncludeAll | ParamsView::kIncludeInternal);
    auto unparsed = view->GetUnparsedMessage(own);
    if (!unparsed.ok() || (*unparsed)->protobuf_data().empty()) ++*failures;
    api::ConversationParams delta;
    api::ProtobufMapEntry* entry = delta.add_param();
    entry->set_key("_" + own);
    entry->mutable_value()->set_protobuf_type(
        RequestLoggingParams::descriptor()->full_name());
    entry->mutable_value()->set_protobuf_data(Logging(own).SerializeAsString());
    view->ApplyParamsDelta(delta);
    if (!view->GetMessage("_" + own).ok()) ++*failures;
  }
  watchdog->Finished();
}

TEST(ParamsViewConcurrencyTest, TwoThreadsSetGetAndGenerate) {
  ParamsView view(google::protobuf::DescriptorPool::generated_pool(), nullptr);
  Watchdog watchdog;
  std::atomic<int> failures{0};
  std::thread first(Worker, &view, "a", "b", &watchdog, &failures);
  std::thread second(Worker, &view, "b", "a", &watchdog, &failures);
  watchdog.AwaitOrAbort(2);
  first.join();
  second.join();

  EXPECT_EQ(failures.load(), 0);
  api::ConversationParams out;
  EXPECT_EQ(view.GenerateParamsDelta(
                &out, ParamsView::kIncludeAll | ParamsView::kIncludeInternal),
            4);
  ASSERT_EQ(out.param_size(), 4);
  EXPECT_EQ(out.param(2).key(), "a");
  RequestLoggingParams last;
  ASSERT_TRUE(last.ParseFromString(out.param(2).value().protobuf_data()));
  EXPECT_EQ(last.event_id(), "a" + std::to_string(kRounds - 1));
}

}  // namespace
}  // namespace parlon
