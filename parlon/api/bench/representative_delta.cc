/*
 * Builds one fixed ConversationDelta in memory: the interactions first, then the parameter delta,
 * then a program stored under a key. Typed values go through SetTypedValue, which puts a message's
 * full type name beside its serialised bytes, so that a reader can look the type up and parse the
 * bytes. The inputs are constants, so repeated calls give equal content. The order of the
 * parameters matters, because the schema benchmark picks one of them by index.
 */
#include "representative_delta.h"

#include <string>

#include "parlon/api/client_op/mic_args.pb.h"
#include "parlon/api/params/client_execution_params.pb.h"
#include "parlon/api/params/interaction_params.pb.h"
#include "parlon/api/params/request_logging_params.pb.h"

namespace parlon_bench {

namespace {

void SetTypedValue(parlon::api::ProtobufMapEntry* entry, const std::string& key,
                   const google::protobuf::Message& value) {
  entry->set_key(key);
  // The bare full name, with no URL prefix, is the form that FindMessageTypeByName takes when the
  // schema benchmark resolves the value.
  entry->mutable_value()->set_protobuf_type(value.GetDescriptor()->full_name());
  entry->mutable_value()->set_protobuf_data(value.SerializeAsString());
}

// Deals interactions 1 to count out to two basic blocks in turn: for a count of 8, block 1 gets 1,
// 3, 5, 7 and block 2 gets 2, 4, 6, 8. The start and join instructions list the same two block
// numbers.
parlon::api::params::ClientExecutionParams PlanOverInteractions(int count) {
  parlon::api::params::ClientExecutionParams params;
  params.set_batch_client_op_results(true);
  parlon::api::execution::ExecutionPlan* plan = params.mutable_execution_plan();
  // This pointer stays usable while more instructions are added, because a repeated message field
  // does not move its elements when it grows.
  parlon::api::execution::ExecInstruction* start = plan->add_instructions();
  start->set_opcode(parlon::api::execution::ExecInstruction::START_BBS);
  parlon::api::execution::ExecInstruction* join = plan->add_instructions();
  join->set_opcode(parlon::api::execution::ExecInstruction::JOIN_BBS);
  for (int block = 0; block < 2; ++block) {
    parlon::api::execution::BasicBlock* bb = plan->add_basic_blocks();
    bb->set_block_num(block + 1);
    for (int i = block; i < count; i += 2) bb->add_interaction_ids(i + 1);
    start->add_bb_args(block + 1);
    join->add_bb_args(block + 1);
  }
  plan->add_instructions()->set_opcode(
      parlon::api::execution::ExecInstruction::SEND_RESPONSE);
  plan->add_instructions()->set_opcode(
      parlon::api::execution::ExecInstruction::FINISH);
  return params;
}

}  // namespace

parlon::api::ConversationDelta RepresentativeDelta() {
  constexpr int kInteractions = 8;
  parlon::api::ConversationDelta delta;
  delta.set_conversation_key("conversation-0123456789abcdef");
  delta.set_opaque_token(std::string(48, 'o'));

  for (int i = 0; i < kInteractions; ++i) {
    parlon::api::Interaction* interaction = delta.add_interaction_delta();
    interaction->set_interaction_id(i + 1);
    parlon::api::ClientOp* op =
        interaction->mutable_from_parlon()->mutable_client_op();
    op->set_client_op_name(i % 2 == 0 ? "mic.UPDATE" : "media.PLAY_TRACK");
    // The keys run from wn-0 to wn-7; the What's Next map below has an entry for wn-0.
    op->set_whats_next_key("wn-" + std::to_string(i));

    parlon::api::client_op::MicBehaviorArgs mic;
    mic.set_behavior(parlon::api::client_op::MicBehaviorArgs::OPEN_MIC);
    mic.set_mic_timeout_msecs(8000);
    SetTypedValue(op->mutable_args()->add_arg(), "mic_behavior_args", mic);

    parlon::api::Protobuf uri;
    uri.set_protobuf_type("parlon.api.TextInput");
    uri.set_protobuf_data("\x0a\x1chttps://media.example/track/" +
                          std::to_string(i));
    SetTypedValue(op->mutable_args()->add_arg(), "media_uri", uri);
  }

  parlon::api::ConversationParams* params = delta.mutable_params_delta();
  // This has to stay the first parameter: the schema benchmark takes param(0) and parses its bytes
  // as ClientExecutionParams.
  SetTypedValue(params->add_param(), "prln.client.execution.params",
                PlanOverInteractions(kInteractions));
  parlon::api::params::RequestLoggingParams logging;
  logging.set_event_id("event-7f3a9c21");
  logging.set_request_reason_enum(
      parlon::api::params::RequestLoggingParams::REAL_USER);
  SetTypedValue(params->add_param(), "prln.request.logging.params", logging);
  parlon::api::params::InteractionParams status;
  (*status.mutable_interaction_status())[1] =
      parlon::api::params::InteractionParams::STALE;
  SetTypedValue(params->add_param(), "prln.interaction.params", status);
  for (const char* key : {"app.locale", "app.session", "app.theme"}) {
    parlon::api::TextInput text;
    text.set_text(std::string(key) + "-value");
    SetTypedValue(params->add_param(), key, text);
  }

  (*delta.mutable_whats_next_map())["wn-0"].set_jwn_program(
      "function whatsNext(delta) { return delta; }");
  return delta;
}

}  // namespace parlon_bench
