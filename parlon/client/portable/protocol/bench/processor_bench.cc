// A server delta of N client operations through the processor and back out
// through the results and the send (batched), against parsing and
// serialising the same bytes once: the work the bridge does in any case.
// Both are timed in turn in every iteration, and the "ratio" counter is the
// processor's time over the floor's. BM_DeltaThroughProcessor/N runs with a
// callback that takes no debug texts (the application's log level drops
// them), BM_DeltaThroughProcessorWithDebugTexts/N with one that takes them
// all (each delta's debug form built); their time is the processor's alone.
// BM_SendPath/P times one answer sent
// with P parameters; its "ratio" is against serialising the parameters it
// sends. Run the Release build.
#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <string>

#include "parlon/api/params/client_execution_params.pb.h"
#include "parlon/api/params/request_logging_params.pb.h"
#include "parlon/client/portable/protocol/processor.h"
#include "util/random/mt_random.h"

namespace {

using parlon::api::ClientInteraction;
using parlon::api::ConversationDelta;

// Serialises what is sent, as the bridge would.
class SerialisingCallback : public parlon_client::ProcessorCallback {
 public:
  void SendToParlonServer(const ConversationDelta& delta) const override {
    delta.SerializeToString(&sent);
  }
  mutable std::string sent;
};

void AddParam(ConversationDelta* delta, const std::string& name,
              const google::protobuf::Message& value) {
  auto* param = delta->mutable_params_delta()->add_param();
  param->set_key(name);
  param->mutable_value()->set_protobuf_type(value.GetDescriptor()->full_name());
  param->mutable_value()->set_protobuf_data(value.SerializeAsString());
}

std::string DeltaBytes(int ops, int extra_params) {
  ConversationDelta delta;
  delta.set_conversation_key("c1");
  delta.set_opaque_token("t1");
  parlon::api::params::RequestLoggingParams logging;
  logging.set_event_id("e1");
  AddParam(&delta, "prln.request.logging.params", logging);
  parlon::api::params::ClientExecutionParams execution;
  execution.set_batch_client_op_results(true);
  AddParam(&delta, "prln.client.execution.params", execution);
  for (int i = 0; i < extra_params; ++i) {
    parlon::api::params::RequestLoggingParams value;
    value.set_event_id("value " + std::to_string(i));
    AddParam(&delta, "app.param." + std::to_string(i), value);
  }
  for (int i = 0; i < ops; ++i) {
    auto* interaction = delta.add_interaction_delta();
    interaction->set_interaction_id(100 + i);
    interaction->mutable_from_parlon()->mutable_client_op()->set_client_op_name(
        "op" + std::to_string(i));
    interaction->mutable_from_parlon()->set_device_specific_rendering("XY");
  }
  return delta.SerializeAsString();
}

double SecondsSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start)
      .count();
}

// Parse and serialise of the same bytes: the floor.
double FloorSeconds(const std::string& bytes, std::string* out) {
  const auto start = std::chrono::steady_clock::now();
  ConversationDelta delta;
  delta.ParseFromString(bytes);
  delta.SerializeToString(out);
  benchmark::DoNotOptimize(out->data());
  return SecondsSince(start);
}

void DeltaThroughProcessor(benchmark::State& state, bool debug_texts) {
  const int ops = static_cast<int>(state.range(0));
  const std::string bytes = DeltaBytes(ops, 5);
  parlon_client::Processor processor(std::make_unique<MTRandom>(1));
  SerialisingCallback cb;
  cb.set_wants_debug_texts(debug_texts);
  ClientInteraction ok;
  ok.mutable_client_op_result()->mutable_response_code();
  std::string floor_out;
  double processor_s = 0;
  double floor_s = 0;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    ConversationDelta delta;
    delta.ParseFromString(bytes);
    processor.ProcessDeltaFromParlon(delta, cb);
    for (int i = 0; i < ops; ++i) {
      processor.ProcessInteractionFromUser("c1", 100 + i, ok, cb);
    }
    benchmark::DoNotOptimize(cb.sent.data());
    const double seconds = SecondsSince(start);
    state.SetIterationTime(seconds);
    processor_s += seconds;
    floor_s += FloorSeconds(bytes, &floor_out);
  }
  state.counters["floor_ns"] = floor_s / state.iterations() * 1e9;
  state.counters["ratio"] = floor_s > 0 ? processor_s / floor_s : 0;
}

void BM_DeltaThroughProcessor(benchmark::State& state) {
  DeltaThroughProcessor(state, false);
}
BENCHMARK(BM_DeltaThroughProcessor)->UseManualTime()->Arg(1)->Arg(10)->Arg(50);

void BM_DeltaThroughProcessorWithDebugTexts(benchmark::State& state) {
  DeltaThroughProcessor(state, true);
}
BENCHMARK(BM_DeltaThroughProcessorWithDebugTexts)
    ->UseManualTime()
    ->Arg(1)
    ->Arg(10)
    ->Arg(50);

void BM_ParseAndSerialiseFloor(benchmark::State& state) {
  const std::string bytes = DeltaBytes(static_cast<int>(state.range(0)), 5);
  std::string out;
  for (auto _ : state) FloorSeconds(bytes, &out);
}
BENCHMARK(BM_ParseAndSerialiseFloor)->Arg(1)->Arg(10)->Arg(50);

void BM_SendPath(benchmark::State& state) {
  const std::string bytes = DeltaBytes(1, static_cast<int>(state.range(0)));
  parlon_client::Processor processor(std::make_unique<MTRandom>(1));
  SerialisingCallback cb;
  cb.set_wants_debug_texts(false);
  ConversationDelta delta;
  delta.ParseFromString(bytes);
  // Without batching every answer is sent on its own.
  delta.mutable_params_delta()
      ->mutable_param(1)
      ->mutable_value()
      ->clear_protobuf_data();
  processor.ProcessDeltaFromParlon(delta, cb);
  ClientInteraction input;
  input.mutable_client_input()->set_client_input_name("text");
  // The floor: serialising the parameters every send carries.
  processor.ProcessInteractionFromUser(input, false, cb);
  ConversationDelta first;
  first.ParseFromString(cb.sent);
  const parlon::api::ConversationParams params = first.params_delta();
  std::string params_out;
  double send_s = 0;
  double floor_s = 0;
  for (auto _ : state) {
    auto start = std::chrono::steady_clock::now();
    processor.ProcessInteractionFromUser(input, false, cb);
    benchmark::DoNotOptimize(cb.sent.data());
    const double seconds = SecondsSince(start);
    state.SetIterationTime(seconds);
    send_s += seconds;
    start = std::chrono::steady_clock::now();
    params.SerializeToString(&params_out);
    benchmark::DoNotOptimize(params_out.data());
    floor_s += SecondsSince(start);
  }
  state.counters["floor_ns"] = floor_s / state.iterations() * 1e9;
  state.counters["ratio"] = floor_s > 0 ? send_s / floor_s : 0;
}
BENCHMARK(BM_SendPath)->UseManualTime()->Arg(10)->Arg(100)->Arg(1000);

}  // namespace
