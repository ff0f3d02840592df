// Cost of loading libmerosa.so, which registers all schema files with the
// generated pool from its static initialisers. A library registers once per
// process, so this is one cold load per run, not an average: run it a few
// times. Descriptors are built lazily, so loading should stay well under a
// millisecond; the first lookup by name pays for building one file's
// descriptors.
//
// Links no generated code of its own (that would register the schema twice).

#include <dlfcn.h>

#include <chrono>

#include <benchmark/benchmark.h>

#include <google/protobuf/descriptor.h>

namespace {

void BM_LoadMerosaAndFindDelta(benchmark::State& state) {
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    void* library = dlopen(MEROSA_LIBRARY, RTLD_NOW | RTLD_LOCAL);
    const auto loaded = std::chrono::steady_clock::now();
    const google::protobuf::Descriptor* delta =
        google::protobuf::DescriptorPool::generated_pool()
            ->FindMessageTypeByName("parlon.api.ConversationDelta");
    const auto found = std::chrono::steady_clock::now();
    if (library == nullptr || delta == nullptr) {
      state.SkipWithError(
          library == nullptr ? dlerror() : "ConversationDelta not registered");
      break;
    }
    state.SetIterationTime(
        std::chrono::duration<double>(loaded - start).count());
    state.counters["first_lookup_us"] =
        std::chrono::duration<double, std::micro>(found - loaded).count();
  }
}

BENCHMARK(BM_LoadMerosaAndFindDelta)
    ->UseManualTime()
    ->Iterations(1)
    ->Unit(benchmark::kMicrosecond);

}  // namespace
