// Parse and serialise throughput of a representative server delta, beside a
// flat message of the same size and a plain copy of the bytes (the ceiling).
// Also the cost of resolving a typed value by name through the generated
// factory versus a dynamic message.

#include <cstring>
#include <memory>
#include <string>

#include <benchmark/benchmark.h>

#include <google/protobuf/descriptor.h>
#include <google/protobuf/dynamic_message.h>

#include "representative_delta.h"

namespace {

namespace pb = google::protobuf;

const std::string& DeltaBytes() {
  static const std::string bytes =
      parlon_bench::RepresentativeDelta().SerializeAsString();
  return bytes;
}

const std::string& FlatBytes() {
  static const std::string bytes =
      parlon_bench::FlatMessageOfSize(DeltaBytes().size()).SerializeAsString();
  return bytes;
}

template <typename T>
void Parse(benchmark::State& state, const std::string& bytes) {
  for (auto _ : state) {
    T message;  // fresh, as messages arriving over JNI are
    bool ok = message.ParseFromString(bytes);
    benchmark::DoNotOptimize(ok);
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                          bytes.size());
  state.counters["message_bytes"] = static_cast<double>(bytes.size());
}

template <typename T>
void Serialise(benchmark::State& state, const std::string& bytes) {
  T message;
  message.ParseFromString(bytes);
  std::string out;
  for (auto _ : state) {
    message.SerializeToString(&out);
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                          bytes.size());
}

void BM_ParseDelta(benchmark::State& state) {
  Parse<parlon::api::ConversationDelta>(state, DeltaBytes());
}
void BM_ParseFlat(benchmark::State& state) {
  Parse<parlon::api::execution::BasicBlock>(state, FlatBytes());
}
void BM_SerialiseDelta(benchmark::State& state) {
  Serialise<parlon::api::ConversationDelta>(state, DeltaBytes());
}
void BM_SerialiseFlat(benchmark::State& state) {
  Serialise<parlon::api::execution::BasicBlock>(state, FlatBytes());
}

void BM_MemcpyDeltaBytes(benchmark::State& state) {
  const std::string& bytes = DeltaBytes();
  std::string copy(bytes.size(), '\0');
  for (auto _ : state) {
    std::memcpy(&copy[0], bytes.data(), bytes.size());
    benchmark::DoNotOptimize(copy.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                          bytes.size());
}

// A typed parameter value: the client execution parameters of the delta.
const parlon::api::Protobuf& TypedValue() {
  static const parlon::api::Protobuf value =
      parlon_bench::RepresentativeDelta().params_delta().param(0).value();
  return value;
}

void BM_ResolveTypedValueGenerated(benchmark::State& state) {
  const parlon::api::Protobuf& value = TypedValue();
  for (auto _ : state) {
    const pb::Descriptor* type =
        pb::DescriptorPool::generated_pool()->FindMessageTypeByName(
            value.protobuf_type());
    std::unique_ptr<pb::Message> message(
        pb::MessageFactory::generated_factory()->GetPrototype(type)->New());
    bool ok = message->ParseFromString(value.protobuf_data());
    benchmark::DoNotOptimize(ok);
  }
}

void BM_ResolveTypedValueDynamic(benchmark::State& state) {
  const parlon::api::Protobuf& value = TypedValue();
  pb::DynamicMessageFactory factory;
  for (auto _ : state) {
    const pb::Descriptor* type =
        pb::DescriptorPool::generated_pool()->FindMessageTypeByName(
            value.protobuf_type());
    std::unique_ptr<pb::Message> message(factory.GetPrototype(type)->New());
    bool ok = message->ParseFromString(value.protobuf_data());
    benchmark::DoNotOptimize(ok);
  }
}

BENCHMARK(BM_ParseDelta);
BENCHMARK(BM_ParseFlat);
BENCHMARK(BM_SerialiseDelta);
BENCHMARK(BM_SerialiseFlat);
BENCHMARK(BM_MemcpyDeltaBytes);
BENCHMARK(BM_ResolveTypedValueGenerated);
BENCHMARK(BM_ResolveTypedValueDynamic);

}  // namespace
