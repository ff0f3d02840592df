// Parse and serialise speed of a representative server delta, each against
// its floor: protobuf's own parse and serialise of the same bytes into a
// ConversationDelta reused across iterations (its sub-messages and strings
// kept between parses) and an output string reused across iterations.
// Every benchmark times the operation and its floor in turn in each
// iteration and reports the "ratio" of the two:
//   BM_ParseDelta: a fresh message per parse, as messages arriving over JNI
//     are, over a parse into the reused message;
//   BM_SerialiseDelta: into a new string per call, as the bytes handed back
//     over JNI are, over a serialisation into the reused string;
//   BM_ParseAndSerialiseDelta: both, fresh, over both, reused;
//   BM_MemcpyDeltaBytes: the reused parse and serialise over a plain copy of
//     the bytes (how far the floor is from moving the bytes);
//   BM_ResolveTypedValueGenerated / Dynamic: resolving a typed value by its
//     type name through the generated factory or a dynamic message factory,
//     over parsing the same bytes into a reused message of the known type.

#include <chrono>
#include <cstring>
#include <memory>
#include <string>

#include <benchmark/benchmark.h>

#include <google/protobuf/descriptor.h>
#include <google/protobuf/dynamic_message.h>

#include "parlon/api/params/client_execution_params.pb.h"
#include "representative_delta.h"

namespace {

namespace pb = google::protobuf;
using Clock = std::chrono::steady_clock;
using parlon::api::ConversationDelta;

const std::string& DeltaBytes() {
  static const std::string bytes =
      parlon_bench::RepresentativeDelta().SerializeAsString();
  return bytes;
}

double SecondsSince(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

// Sums the time of the operation and of its floor, run in turn; the
// operation's alone is the iteration's time (the benchmarks use manual time).
class Timed {
 public:
  explicit Timed(benchmark::State& state) : state_(state) {}
  template <typename F>
  void Operation(F&& f) {
    const auto start = Clock::now();
    f();
    const double seconds = SecondsSince(start);
    state_.SetIterationTime(seconds);
    operation_s_ += seconds;
  }
  template <typename F>
  void Floor(F&& f) {
    const auto start = Clock::now();
    f();
    floor_s_ += SecondsSince(start);
  }
  // `delta_bytes`: the operation handles the delta's bytes once.
  void Report(bool delta_bytes = true) const {
    benchmark::State& state = state_;
    state.counters["floor_ns"] = floor_s_ / state.iterations() * 1e9;
    state.counters["ratio"] = floor_s_ > 0 ? operation_s_ / floor_s_ : 0;
    if (!delta_bytes) return;
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                            DeltaBytes().size());
    state.counters["message_bytes"] = static_cast<double>(DeltaBytes().size());
  }

 private:
  benchmark::State& state_;
  double operation_s_ = 0;
  double floor_s_ = 0;
};

void ParseReused(ConversationDelta* reused) {
  bool ok = reused->ParseFromString(DeltaBytes());
  benchmark::DoNotOptimize(ok);
  benchmark::ClobberMemory();
}

void SerialiseReused(const ConversationDelta& message, std::string* out) {
  message.SerializeToString(out);
  benchmark::DoNotOptimize(out->data());
  benchmark::ClobberMemory();
}

void BM_ParseDelta(benchmark::State& state) {
  ConversationDelta reused;
  Timed timed(state);
  for (auto _ : state) {
    timed.Operation([] {
      ConversationDelta fresh;
      bool ok = fresh.ParseFromString(DeltaBytes());
      benchmark::DoNotOptimize(ok);
      benchmark::ClobberMemory();
    });
    timed.Floor([&] { ParseReused(&reused); });
  }
  timed.Report();
}

void BM_SerialiseDelta(benchmark::State& state) {
  ConversationDelta message;
  message.ParseFromString(DeltaBytes());
  std::string reused;
  Timed timed(state);
  for (auto _ : state) {
    timed.Operation([&] {
      std::string fresh = message.SerializeAsString();
      benchmark::DoNotOptimize(fresh.data());
      benchmark::ClobberMemory();
    });
    timed.Floor([&] { SerialiseReused(message, &reused); });
  }
  timed.Report();
}

void BM_ParseAndSerialiseDelta(benchmark::State& state) {
  ConversationDelta reused;
  std::string reused_out;
  Timed timed(state);
  for (auto _ : state) {
    timed.Operation([] {
      ConversationDelta fresh;
      fresh.ParseFromString(DeltaBytes());
      std::string out = fresh.SerializeAsString();
      benchmark::DoNotOptimize(out.data());
      benchmark::ClobberMemory();
    });
    timed.Floor([&] {
      ParseReused(&reused);
      SerialiseReused(reused, &reused_out);
    });
  }
  timed.Report();
}

void BM_MemcpyDeltaBytes(benchmark::State& state) {
  const std::string& bytes = DeltaBytes();
  std::string copy(bytes.size(), '\0');
  ConversationDelta reused;
  std::string reused_out;
  Timed timed(state);
  for (auto _ : state) {
    timed.Operation([&] {
      ParseReused(&reused);
      SerialiseReused(reused, &reused_out);
    });
    timed.Floor([&] {
      std::memcpy(&copy[0], bytes.data(), bytes.size());
      benchmark::DoNotOptimize(copy.data());
      benchmark::ClobberMemory();
    });
  }
  timed.Report();
}

// A typed parameter value: the client execution parameters of the delta.
const parlon::api::Protobuf& TypedValue() {
  static const parlon::api::Protobuf value =
      parlon_bench::RepresentativeDelta().params_delta().param(0).value();
  return value;
}

void ResolveTypedValue(benchmark::State& state, pb::MessageFactory* factory) {
  const parlon::api::Protobuf& value = TypedValue();
  parlon::api::params::ClientExecutionParams reused;
  Timed timed(state);
  for (auto _ : state) {
    timed.Operation([&] {
      const pb::Descriptor* type =
          pb::DescriptorPool::generated_pool()->FindMessageTypeByName(
              value.protobuf_type());
      std::unique_ptr<pb::Message> message(factory->GetPrototype(type)->New());
      bool ok = message->ParseFromString(value.protobuf_data());
      benchmark::DoNotOptimize(ok);
    });
    timed.Floor([&] {
      bool ok = reused.ParseFromString(value.protobuf_data());
      benchmark::DoNotOptimize(ok);
    });
  }
  timed.Report(false);
  state.SetLabel(value.protobuf_type());
}

void BM_ResolveTypedValueGenerated(benchmark::State& state) {
  ResolveTypedValue(state, pb::MessageFactory::generated_factory());
}

void BM_ResolveTypedValueDynamic(benchmark::State& state) {
  pb::DynamicMessageFactory factory;
  ResolveTypedValue(state, &factory);
}

BENCHMARK(BM_ParseDelta)->UseManualTime();
BENCHMARK(BM_SerialiseDelta)->UseManualTime();
BENCHMARK(BM_ParseAndSerialiseDelta)->UseManualTime();
BENCHMARK(BM_MemcpyDeltaBytes)->UseManualTime();
BENCHMARK(BM_ResolveTypedValueGenerated)->UseManualTime();
BENCHMARK(BM_ResolveTypedValueDynamic)->UseManualTime();

}  // namespace
