// Runs arbitrary CAL programs (a serialised Program) against a small params
// view: twice from the constructor's copy, then once more after a server
// delta has replaced the program with the same bytes, unparsed.
#include <cstddef>
#include <cstdint>
#include <string>

#include "google/protobuf/descriptor.h"
#include "parlon/api/params/interaction_params.pb.h"
#include "parlon/protocol/cal/runner/cal_runner.h"
#include "parlon/protocol/util/internal/tests/field_path_test_schema.pb.h"

namespace {

// Instrumented, a step takes up to a tenth of a millisecond, and an input
// runs three times: this keeps one input well under a second on a busy
// machine. The product's own bound is CalRunner::kMaxSteps.
constexpr int64_t kFuzzSteps = 250;

void AddFixture(parlon::ParamsView* view) {
  test::fp::Root root;
  root.set_x(3);
  root.add_i32s(-1);
  root.add_doubles(2.5);
  root.add_strings("text");
  test::fp::Item* item = root.add_items();
  item->set_name("first");
  item->add_children()->set_count(7);
  (*root.mutable_by_name())["key"].set_name("mapped");
  view->Set("fz.root", root);
  parlon::api::params::InteractionParams interactions;
  (*interactions.mutable_interaction_status())[9] =
      parlon::api::params::InteractionParams::STALE;
  view->Set("prln.interaction.params", interactions);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  parlon::api::Program program;
  if (!program.ParseFromString(bytes)) return 0;

  parlon::ParamsView view(google::protobuf::DescriptorPool::generated_pool(),
                          nullptr);
  AddFixture(&view);
  parlon::CalRunner runner("k", program, /*run_multiple_times=*/true, &view);
  runner.set_step_limit(kFuzzSteps);
  parlon::api::Interaction interaction;
  interaction.set_interaction_id(9);
  for (int run = 0; run < 2; ++run) (void)runner.Run(interaction);

  parlon::api::ConversationParams delta;
  parlon::api::ProtobufMapEntry* entry = delta.add_param();
  entry->set_key("_program_k");
  entry->mutable_value()->set_protobuf_type("parlon.api.Program");
  entry->mutable_value()->set_protobuf_data(bytes);
  view.ApplyParamsDelta(delta);
  (void)runner.Run(interaction);
  return 0;
}
