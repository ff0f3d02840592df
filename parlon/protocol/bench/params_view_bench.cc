// Costs behind the params view: resolving a typed value by its type name
// (generated classes against dynamic messages), and generating a parameter
// delta as the number of parameters grows. BM_GenerateParamsDeltaGrowth's
// "ratio" counter is the time at 10,000 parameters over the time at 1,000,
// divided by the P log P prediction for that step (10,000 log 10,000 over
// 1,000 log 1,000, 13.3): 1.0 is P log P growth exactly.
// BM_GenerateParamsDeltaGrowthUntrimmed is the same ratio with the
// allocator keeping freed memory instead of returning it to the kernel.
#include <sys/resource.h>
#include <time.h>
#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include <cmath>
#include <cstdio>
#include <memory>
#include <string>

#include "benchmark/benchmark.h"
#include "google/protobuf/descriptor.h"
#include "google/protobuf/dynamic_message.h"
#include "google/protobuf/message.h"
#include "parlon/api/params/interaction_params.pb.h"
#include "parlon/api/params/request_logging_params.pb.h"
#include "parlon/protocol/params_view.h"

namespace {

using google::protobuf::DescriptorPool;
using google::protobuf::Message;

parlon::api::Protobuf Pack(const Message& message) {
  parlon::api::Protobuf value;
  value.set_protobuf_type(message.GetDescriptor()->full_name());
  value.set_protobuf_data(message.SerializeAsString());
  return value;
}

parlon::api::params::RequestLoggingParams Logging(int i) {
  parlon::api::params::RequestLoggingParams params;
  params.set_event_id("event-" + std::to_string(i));
  params.set_request_reason_enum(
      parlon::api::params::RequestLoggingParams::REAL_USER);
  params.set_speech_request_id("speech-request-0123456789");
  params.set_device_model_id("device-model");
  params.set_libparlon_debug_state("state");
  return params;
}

// The typed values resolved: a flat message of strings, and one with a map.
parlon::api::Protobuf Value(int kind) {
  if (kind == 0) return Pack(Logging(1));
  parlon::api::params::InteractionParams params;
  for (int i = 0; i < 50; ++i) {
    (*params.mutable_interaction_status())[8 * i + 1] =
        parlon::api::params::InteractionParams::STALE;
  }
  return Pack(params);
}

void ResolveWith(benchmark::State& state,
                 google::protobuf::MessageFactory* factory) {
  const parlon::api::Protobuf value = Value(static_cast<int>(state.range(0)));
  const DescriptorPool* pool = DescriptorPool::generated_pool();
  for (auto _ : state) {
    const google::protobuf::Descriptor* type =
        pool->FindMessageTypeByName(value.protobuf_type());
    std::unique_ptr<Message> message(factory->GetPrototype(type)->New());
    bool parsed = message->ParseFromString(value.protobuf_data());
    benchmark::DoNotOptimize(parsed);
  }
  state.SetLabel(value.protobuf_type());
}

// Type name to a parsed message of the generated class.
void BM_ResolveGenerated(benchmark::State& state) {
  ResolveWith(state, google::protobuf::MessageFactory::generated_factory());
}
BENCHMARK(BM_ResolveGenerated)->Arg(0)->Arg(1);

// The same through DynamicMessage. The factory builds a type's prototype on
// its first request and reuses it, as a long-lived factory would.
void BM_ResolveDynamic(benchmark::State& state) {
  google::protobuf::DynamicMessageFactory factory(
      DescriptorPool::generated_pool());
  ResolveWith(state, &factory);
}
BENCHMARK(BM_ResolveDynamic)->Arg(0)->Arg(1);

std::unique_ptr<parlon::ParamsView> ViewOf(int count) {
  auto view = std::make_unique<parlon::ParamsView>(
      DescriptorPool::generated_pool(), nullptr);
  for (int i = 0; i < count; ++i) {
    char name[32];
    // Names inserted in descending order, so that the sort has work to do.
    std::snprintf(name, sizeof name, "param.%05d", count - i);
    view->Set(name, Logging(i));
  }
  return view;
}

// Every parameter into an empty output.
void BM_GenerateParamsDelta(benchmark::State& state) {
  const int count = static_cast<int>(state.range(0));
  std::unique_ptr<parlon::ParamsView> view = ViewOf(count);
  for (auto _ : state) {
    parlon::api::ConversationParams out;
    benchmark::DoNotOptimize(
        view->GenerateParamsDelta(&out, parlon::ParamsView::kIncludeAll));
  }
  state.SetComplexityN(count);
}
BENCHMARK(BM_GenerateParamsDelta)
    ->Arg(10)
    ->Arg(100)
    ->Arg(1000)
    ->Arg(10000)
    ->Complexity(benchmark::oNLogN);

// The thread's processor time for one delta of every parameter of `view`,
// in seconds: unlike the wall clock, it leaves out the time the thread is
// not running on a loaded machine.
double SecondsToGenerate(const parlon::ParamsView& view) {
  timespec start;
  timespec end;
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &start);
  {
    parlon::api::ConversationParams out;
    benchmark::DoNotOptimize(
        view.GenerateParamsDelta(&out, parlon::ParamsView::kIncludeAll));
  }
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &end);
  return static_cast<double>(end.tv_sec - start.tv_sec) +
         static_cast<double>(end.tv_nsec - start.tv_nsec) / 1e9;
}

// Page faults of this thread so far that needed no disk.
long MinorFaults() {
  rusage usage;
  getrusage(RUSAGE_THREAD, &usage);
  return usage.ru_minflt;
}

// 1,000 and 10,000 parameters timed in turn in each iteration, so that both
// sizes see the same machine load.
void RunGrowth(benchmark::State& state) {
  constexpr int kSmall = 1000;
  constexpr int kLarge = 10000;
  std::unique_ptr<parlon::ParamsView> small = ViewOf(kSmall);
  constexpr int kRounds = kLarge / kSmall;
  std::unique_ptr<parlon::ParamsView> large = ViewOf(kLarge);
  double small_s = 0;
  double large_s = 0;
  long faults = 0;
  for (auto _ : state) {
    for (int i = 0; i < kRounds; ++i) small_s += SecondsToGenerate(*small);
    const long before = MinorFaults();
    large_s += SecondsToGenerate(*large);
    faults += MinorFaults() - before;
  }
  // Pages the 10,000-parameter delta faulted in, each time.
  state.counters["page_faults_10000"] =
      static_cast<double>(faults) / state.iterations();
  // 13.3: how much longer 10,000 parameters take than 1,000 under P log P.
  const double predicted_growth =
      (kLarge * std::log(kLarge)) / (kSmall * std::log(kSmall));
  const double per_small = small_s / kRounds;
  state.counters["per_param_ns_1000"] =
      per_small / state.iterations() / kSmall * 1e9;
  state.counters["per_param_ns_10000"] =
      large_s / state.iterations() / kLarge * 1e9;
  state.counters["ratio"] =
      per_small > 0 ? large_s / per_small / predicted_growth : 0;
}

void BM_GenerateParamsDeltaGrowth(benchmark::State& state) {
  RunGrowth(state);
}
BENCHMARK(BM_GenerateParamsDeltaGrowth)->Unit(benchmark::kMillisecond);

// Every parameter into an output that already holds all their keys: each
// entry is found and overwritten in place.
void BM_GenerateParamsDeltaOverwriting(benchmark::State& state) {
  const int count = static_cast<int>(state.range(0));
  std::unique_ptr<parlon::ParamsView> view = ViewOf(count);
  parlon::api::ConversationParams out;
  view->GenerateParamsDelta(&out, parlon::ParamsView::kIncludeAll);
  for (auto _ : state) {
    benchmark::DoNotOptimize(
        view->GenerateParamsDelta(&out, parlon::ParamsView::kIncludeAll));
  }
  state.SetComplexityN(count);
}
BENCHMARK(BM_GenerateParamsDeltaOverwriting)
    ->Arg(10)
    ->Arg(100)
    ->Arg(1000)
    ->Arg(10000)
    ->Complexity(benchmark::oNLogN);

#if defined(__GLIBC__)
// The same with the C library's allocator keeping the memory freed: the
// 10,000-parameter output is a few megabytes, which by default go back to
// the kernel when the output is destroyed and are faulted in again by the
// next delta, a cost the 1,000-parameter output (kept below the trim
// threshold) never pays. The difference between the two ratios is that
// cost. Registered last: the setting stays for the rest of the process.
void BM_GenerateParamsDeltaGrowthUntrimmed(benchmark::State& state) {
  mallopt(M_TRIM_THRESHOLD, 256 << 20);
  mallopt(M_TOP_PAD, 64 << 20);
  RunGrowth(state);
}
BENCHMARK(BM_GenerateParamsDeltaGrowthUntrimmed)->Unit(benchmark::kMillisecond);
#endif

}  // namespace
