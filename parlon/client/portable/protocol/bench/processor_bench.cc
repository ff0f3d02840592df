// A server delta of N client operations through the processor and back out
// through the results and the send (batched), against parsing and
// serialising the same bytes once: the work the bridge does in any case.
// Run the Release build; compare BM_DeltaThroughProcessor/N with
// BM_ParseAndSerialiseFloor/N. BM_SendPath/P times one answer sent with P
// parameters.
#include <benchmark/benchmark.h>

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

void BM_DeltaThroughProcessor(benchmark::State& state) {
  const int ops = static_cast<int>(state.range(0));
  const std::string bytes = DeltaBytes(ops, 5);
  parlon_client::Processor processor(std::make_unique<MTRandom>(1));
  SerialisingCallback cb;
  ClientInteraction ok;
  ok.mutable_client_op_result()->mutable_response_code();
  for (auto _ : state) {
    ConversationDelta delta;
    delta.ParseFromString(bytes);
    processor.ProcessDeltaFromParlon(delta, cb);
    for (int i = 0; i < ops; ++i) {
      processor.ProcessInteractionFromUser("c1", 100 + i, ok, cb);
    }
    benchmark::DoNotOptimize(cb.sent.data());
  }
}
BENCHMARK(BM_DeltaThroughProcessor)->Arg(1)->Arg(10)->Arg(50);

void BM_ParseAndSerialiseFloor(benchmark::State& state) {
  const std::string bytes = DeltaBytes(static_cast<int>(state.range(0)), 5);
  std::string out;
  for (auto _ : state) {
    ConversationDelta delta;
    delta.ParseFromString(bytes);
    delta.SerializeToString(&out);
    benchmark::DoNotOptimize(out.data());
  }
}
BENCHMARK(BM_ParseAndSerialiseFloor)->Arg(1)->Arg(10)->Arg(50);

void BM_SendPath(benchmark::State& state) {
  const std::string bytes = DeltaBytes(1, static_cast<int>(state.range(0)));
  parlon_client::Processor processor(std::make_unique<MTRandom>(1));
  SerialisingCallback cb;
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
  for (auto _ : state) {
    processor.ProcessInteractionFromUser(input, false, cb);
    benchmark::DoNotOptimize(cb.sent.data());
  }
}
BENCHMARK(BM_SendPath)->Arg(10)->Arg(100)->Arg(1000);

}  // namespace
