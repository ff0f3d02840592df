// One CAL step of a counting loop (assign a parameter field from itself
// plus one, then branch back while it is below the bound) against the
// unknown-field-set parse of the bytes that each numeric read of that field
// needs (the parameter's Protobuf wrapper, then its value). Prints the
// ratio of the two after the table.
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "benchmark/benchmark.h"
#include "google/protobuf/text_format.h"
#include "google/protobuf/unknown_field_set.h"
#include "parlon/protocol/cal/runner/cal_runner.h"
#include "parlon/protocol/util/internal/tests/field_path_test_schema.pb.h"

namespace {

constexpr int kLoopRounds = 1000;
constexpr char kStepBenchmark[] = "BM_CalStepOfCountingLoop";
constexpr char kParseBenchmark[] = "BM_UnknownFieldSetParseOfTheReadBytes";

// x := x + 1; branch back to 0 unless x >= kLoopRounds. Two steps a round.
parlon::api::Program CountingLoop() {
  const std::string read =
      "proto_variable { field_path: \"bench.root.2.2:int32\" }";
  const std::string text =
      "instruction { opcode: ASSIGN variable_argument { field_path: "
      "\"bench.root.x\" } expression { sub_expression { operator_type: "
      "ADDITION child_expression { " +
      read +
      " } child_expression { literal_value { int_value: 1 } } } } }\n"
      "instruction { opcode: BCC next_instruction_index: 0 expression { "
      "sub_expression { operator_type: GREATER_THAN_EQUAL_TO "
      "child_expression { " +
      read + " } child_expression { literal_value { int_value: " +
      std::to_string(kLoopRounds) + " } } } } }\n";
  parlon::api::Program program;
  google::protobuf::TextFormat::ParseFromString(text, &program);
  return program;
}

test::fp::Root Counter(int x) {
  test::fp::Root root;
  root.set_x(x);
  root.add_items()->set_name("some other content");
  root.add_strings("beside the counter");
  return root;
}

void BM_CalStepOfCountingLoop(benchmark::State& state) {
  parlon::ParamsView view(google::protobuf::DescriptorPool::generated_pool(),
                          nullptr);
  parlon::CalRunner runner("bench", CountingLoop(), true, &view);
  const parlon::api::Interaction interaction;
  for (auto _ : state) {
    view.Set("bench.root", Counter(0));
    util::StatusOr<parlon::CalRunner::CalResult> result =
        runner.Run(interaction);
    if (!result.ok()) {
      state.SkipWithError(result.status().error_message().c_str());
      break;
    }
  }
  state.counters["steps"] = 2 * kLoopRounds;
}
BENCHMARK(BM_CalStepOfCountingLoop)->Unit(benchmark::kNanosecond);

void BM_UnknownFieldSetParseOfTheReadBytes(benchmark::State& state) {
  const test::fp::Root root = Counter(kLoopRounds / 2);
  parlon::api::Protobuf wrapper;
  wrapper.set_protobuf_type(root.GetDescriptor()->full_name());
  wrapper.set_protobuf_data(root.SerializeAsString());
  const std::string bytes = wrapper.SerializeAsString();
  for (auto _ : state) {
    google::protobuf::UnknownFieldSet outer;
    google::protobuf::UnknownFieldSet value;
    bool parsed = outer.ParseFromString(bytes) &&
                  value.ParseFromString(outer.field(1).length_delimited());
    benchmark::DoNotOptimize(parsed);
  }
  state.counters["steps"] = 1;
}
BENCHMARK(BM_UnknownFieldSetParseOfTheReadBytes)->Unit(benchmark::kNanosecond);

// The console table, then the time of one step over the time of one parse.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      if (run.run_type != Run::RT_Iteration || run.error_occurred) continue;
      auto steps = run.counters.find("steps");
      const double per_step =
          run.GetAdjustedRealTime() /
          (steps == run.counters.end() ? 1.0 : double{steps->second});
      per_step_ns_[run.run_name.function_name] = per_step;
    }
    ConsoleReporter::ReportRuns(runs);
  }

  void Finalize() override {
    ConsoleReporter::Finalize();
    auto step = per_step_ns_.find(kStepBenchmark);
    auto parse = per_step_ns_.find(kParseBenchmark);
    if (step == per_step_ns_.end() || parse == per_step_ns_.end()) return;
    std::printf(
        "one CAL step: %.0f ns; one UnknownFieldSet parse of the read bytes: "
        "%.0f ns; ratio %.1f\n",
        step->second, parse->second, step->second / parse->second);
  }

 private:
  std::map<std::string, double> per_step_ns_;
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}
