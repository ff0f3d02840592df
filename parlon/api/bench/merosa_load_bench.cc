// Cost of loading libmerosa.so, which registers all schema files with the
// generated pool from its static initialisers. A library registers once per
// process, so every load is measured in a fresh process: this binary starts
// itself again (posix_spawn, no shell) with kChildFlag, the child loads the
// library once, looks the delta's descriptor up and writes both times to a
// pipe. The benchmark reports the median of kLoads such loads, and as its
// "ratio" that median over the millisecond a load may take (descriptors are
// built lazily, so a load should stay well under it); first_lookup_us is
// the median cost of the first lookup by name, which builds one file's
// descriptors.
//
// Links no generated code of its own (that would register the schema twice).

#include <dlfcn.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/auxv.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include <google/protobuf/descriptor.h>

extern char** environ;

namespace {

constexpr char kChildFlag[] = "--merosa-load-child";
constexpr int kLoads = 15;
constexpr double kLoadBudgetUs = 1000;

// The child's whole job: one cold load and one lookup, printed as
// "<load us> <lookup us>".
int LoadOnce() {
  const auto start = std::chrono::steady_clock::now();
  void* library = dlopen(MEROSA_LIBRARY, RTLD_NOW | RTLD_LOCAL);
  const auto loaded = std::chrono::steady_clock::now();
  if (library == nullptr) {
    std::fprintf(stderr, "%s\n", dlerror());
    return 1;
  }
  const google::protobuf::Descriptor* delta =
      google::protobuf::DescriptorPool::generated_pool()->FindMessageTypeByName(
          "parlon.api.ConversationDelta");
  const auto found = std::chrono::steady_clock::now();
  if (delta == nullptr) {
    std::fprintf(stderr, "ConversationDelta not registered\n");
    return 1;
  }
  using Us = std::chrono::duration<double, std::micro>;
  std::printf("%.3f %.3f\n", Us(loaded - start).count(),
              Us(found - loaded).count());
  return 0;
}

// Runs LoadOnce in a fresh child process of this binary.
bool LoadInFreshProcess(double* load_us, double* lookup_us) {
  const char* self = reinterpret_cast<const char*>(getauxval(AT_EXECFN));
  int out[2];
  if (self == nullptr || pipe2(out, O_CLOEXEC) != 0) return false;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  char* argv[] = {const_cast<char*>(self), const_cast<char*>(kChildFlag),
                  nullptr};
  pid_t pid = -1;
  const int spawned = posix_spawn(&pid, self, &actions, nullptr, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  close(out[1]);
  std::string text;
  char buffer[128];
  ssize_t n = 0;
  while (spawned == 0 && (n = read(out[0], buffer, sizeof buffer)) != 0) {
    if (n > 0) text.append(buffer, static_cast<size_t>(n));
    if (n < 0 && errno != EINTR) break;
  }
  close(out[0]);
  if (spawned != 0) return false;
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  return WIFEXITED(status) && WEXITSTATUS(status) == 0 &&
         std::sscanf(text.c_str(), "%lf %lf", load_us, lookup_us) == 2;
}

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

void BM_LoadMerosaInFreshProcess(benchmark::State& state) {
  for (auto _ : state) {
    std::vector<double> loads;
    std::vector<double> lookups;
    for (int i = 0; i < kLoads; ++i) {
      double load_us = 0;
      double lookup_us = 0;
      if (!LoadInFreshProcess(&load_us, &lookup_us)) {
        state.SkipWithError("the child process did not load the library");
        return;
      }
      loads.push_back(load_us);
      lookups.push_back(lookup_us);
    }
    const double load_us = Median(loads);
    state.SetIterationTime(load_us / 1e6);
    state.counters["loads"] = kLoads;
    state.counters["first_lookup_us"] = Median(lookups);
    state.counters["ratio"] = load_us / kLoadBudgetUs;
  }
}

BENCHMARK(BM_LoadMerosaInFreshProcess)
    ->UseManualTime()
    ->Iterations(1)
    ->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  if (argc == 2 && std::strcmp(argv[1], kChildFlag) == 0) return LoadOnce();
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
