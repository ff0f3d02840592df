/*
 * Keeps one conversation going between the server, programs run on the client and the host behind
 * ProcessorCallback. A server delta updates the parameters, registers programs and has its client
 * operations dispatched, while the user's interactions are collected in delta_to_send_.
 * ProcessInteractionTail then lets a local program answer, feeding its delta back in as a local
 * one, or calls SendPendingDelta, which waits for outstanding answers and passes the delta to the
 * JavaScript runner or the server. JavaScript results come back through OnJavascriptResult.
 * Callbacks may re-enter the processor, so several steps hold their own copies and check the
 * members again afterwards.
 */
#include "parlon/client/portable/protocol/processor.h"

#include <google/protobuf/descriptor.h>

#include <utility>
#include <vector>

#include "parlon/api/client_input/mic_input.pb.h"
#include "parlon/api/client_op/mic_args.pb.h"
#include "parlon/api/params/client_execution_params.pb.h"
#include "parlon/api/params/interaction_params.pb.h"
#include "parlon/api/params/request_logging_params.pb.h"
#include "parlon/api/response_code.pb.h"
#include "parlon/protocol/params_names.h"
#include "util/random/mt_random.h"
#include "util/task/codes.h"

namespace parlon_client {

const char kTag[] = "processor.cc";
const char kTtsCancelClientInputName[] = "tts.CANCEL";
const char kTtsStopClientOpName[] = "tts.STOP";
const char kMicClientInputName[] = "mic.ACTIVATE";
const char kMicClientInputParamsName[] = "mic_input_params";
const char kMicClientOpName[] = "mic.UPDATE";
const char kMicClientOpArgsName[] = "mic_behavior_args";

namespace {

using parlon::api::ClientInteraction;
using parlon::api::ConversationDelta;
using parlon::api::Interaction;
using parlon::api::params::ClientExecutionParams;
using parlon::api::params::InteractionParams;
using parlon::api::params::RequestLoggingParams;

}  // namespace

Processor::Processor()
    : Processor(
          std::unique_ptr<RandomBase>(new MTRandom(RandomBase::WeakSeed32()))) {
}

Processor::Processor(const std::string& /*unused*/) : Processor() {}

// The random source is handed on to the JwnRunner; a caller that passes its own generator replaces
// the weakly seeded one of the default constructor.
Processor::Processor(std::unique_ptr<RandomBase> random)
    : params_view_(google::protobuf::DescriptorPool::generated_pool(), nullptr),
      jwn_runner_(std::make_unique<JwnRunner>(std::move(random))) {}

Processor::~Processor() = default;

// Yields 1 plus a multiple of 8: a counter of 1 gives 9, a counter of 2 gives 17. From a counter
// of 2^28 the cast makes the ids negative, and at 2^29 the product wraps to 0 and the ids start
// over at 1.
int32_t Processor::NextInteractionId() {
  // Unsigned, so that the counter wraps instead of overflowing.
  ++interaction_counter_;
  return static_cast<int32_t>(1u | (interaction_counter_ * 8u));
}

void Processor::ProcessDeltaFromParlon(const ConversationDelta& delta,
                                       const ProcessorCallback& cb) {
  ProcessDeltaFromParlon(delta, cb, false);
}

// Shared path for server deltas and, with local set, for deltas made on the client by a CAL
// program or JWN. Local ones skip the key and token, new programs, OnDeltaReceived and execution
// plans, but still change the parameters and have their operations dispatched.
void Processor::ProcessDeltaFromParlon(const ConversationDelta& delta,
                                       const ProcessorCallback& cb,
                                       bool local) {
  if (local) {
    if (cb.wants_debug_texts()) {
      cb.LogDebug(kTag, "CCL receives delta from What's Next:\n " +
                            delta.DebugString());
    }
  } else {
    if (cb.wants_debug_texts()) {
      cb.LogDebug(kTag, "CCL receives delta from Parlon Server:\n" +
                            delta.DebugString());
    }
    // A server delta for another key starts a new conversation, so the state of the old one goes.
    // Without a stored key there is nothing to compare. The test must precede
    // UpdateConversationKeyAndToken, which overwrites the stored key.
    if (delta_to_send_.has_conversation_key() &&
        delta_to_send_.conversation_key() != delta.conversation_key()) {
      ClearConversation(cb);
    } else if (batch_client_ops_) {
      // At this point batch_client_ops_ still has its value from the previous delta. Answers
      // awaited for that delta are given up, or they would hold back the next send.
      pending_interaction_ids_.clear();
    }
  }
  // Reset before the new values are applied, so that batch mode and an execution plan are not
  // inherited by a delta that does not mention them.
  if (params_view_.Exists(parlon_server::kClientExecutionParamsName)) {
    params_view_.Set(parlon_server::kClientExecutionParamsName,
                     ClientExecutionParams());
  }
  params_view_.ApplyParamsDelta(delta.params_delta());
  auto execution = params_view_.Get<ClientExecutionParams>(
      parlon_server::kClientExecutionParamsName);
  batch_client_ops_ = execution.ok() && (*execution)->batch_client_op_results();
  if (cb.wants_debug_texts()) {
    cb.LogDebug(kTag, std::string("batch_client_ops_: ") +
                          (batch_client_ops_ ? "1" : "0"));
  }
  auto logging = params_view_.Get<RequestLoggingParams>(
      parlon_server::kRequestLoggingParamsName);
  const std::string event_id = logging.ok() ? (*logging)->event_id() : "";

  if (!local) {
    UpdateConversationKeyAndToken(delta);
    for (const auto& entry : delta.whats_next_map()) {
      const parlon::api::WhatsNext& whats_next = entry.second;
      if (whats_next.has_jwn_program()) {
        if (!jwn_runner_->IsInitialized(cb)) jwn_runner_->Initialize(cb);
        if (cb.wants_debug_texts()) {
          cb.LogDebug(kTag, "Added JWN entry for key " + entry.first);
        }
        jwn_runner_->AddEntry(entry.first, whats_next.jwn_program());
      }
      if (whats_next.has_program()) {
        auto runner = std::make_shared<parlon::CalRunner>(
            entry.first, whats_next.program(), whats_next.run_multiple_times(),
            &params_view_);
        // A runner gets the current limit at creation, as set_cal_step_limit reaches just those
        // already in the map.
        runner->set_step_limit(cal_step_limit_);
        cal_runners_[entry.first] = std::move(runner);
      }
    }
    conversation_terminated_ = delta.conversation_terminated();
    cb.OnDeltaReceived(event_id);
    if (execution.ok() && (*execution)->has_execution_plan()) {
      auto runner = std::make_shared<ExecutionPlanHelper>(
          delta, (*execution)->execution_plan(), event_id);
      if (plan_runner_ != nullptr) plan_runner_->Stop();
      // Stored before it starts, because a callback may answer an operation while the plan is
      // still being processed, and ProcessInteractionFromUser and SendPendingDelta look at
      // plan_runner_. The local pointer keeps the runner alive if a callback drops the member.
      plan_runner_ = runner;
      runner->ProcessExecutionPlan(cb);
      if (runner->IsExecutionFinished()) SendPendingDelta(cb);
      return;
    }
  }

  // The ids of all client operations are registered before the first is dispatched. With
  // operations 5 and 6 in batch mode, an immediate answer to 5 leaves 6 pending and the delta
  // waits; registering them one at a time would leave the set empty and send too early.
  for (const Interaction& interaction : delta.interaction_delta()) {
    if (interaction.has_from_parlon() &&
        interaction.from_parlon().has_client_op()) {
      pending_interaction_ids_.insert(interaction.interaction_id());
    }
  }
  for (const Interaction& interaction : delta.interaction_delta()) {
    DispatchClientOp(delta.conversation_key(), interaction, cb);
  }
  cb.OnDeltaProcessed(event_id);
}

void Processor::ProcessInteractionFromUser(const ClientInteraction& ci,
                                           bool new_conversation,
                                           const ProcessorCallback& cb) {
  if (conversation_terminated_ || new_conversation) ClearConversation(cb);
  // A TTS cancel is handled before the interaction is appended, so it does not become part of the
  // delta to send.
  if (MaybeHandleTtsCancelInput(ci, cb)) return;
  *delta_to_send_.add_interaction_delta()->mutable_from_client() = ci;
  ProcessInteractionTail(ci, std::nullopt, cb);
}

void Processor::ProcessInteractionFromUser(const std::string& conversation_key,
                                           int32_t interaction_id,
                                           const ClientInteraction& ci,
                                           const ProcessorCallback& cb) {
  // An answer that carries the key of another conversation, such as one replaced since, is dropped
  // without a message.
  if (conversation_key != delta_to_send_.conversation_key()) return;
  // Held for the whole call: a callback may replace or drop the runner.
  std::shared_ptr<ExecutionPlanHelper> runner = plan_runner_;
  if (pending_interaction_ids_.count(interaction_id) == 0 &&
      (runner == nullptr || !runner->IsInteractionPending(interaction_id))) {
    if (cb.wants_debug_texts()) {
      cb.LogDebug(kTag,
                  "Interaction not in pending list: will not be processed.");
    }
    return;
  }
  // Removed before the sends below, so the last answer finds the set empty and releases the batch.
  // It also means that a repeated answer is refused, unless the plan still awaits the id.
  pending_interaction_ids_.erase(interaction_id);
  const bool ignored = ci.has_client_op_result() &&
                       ci.client_op_result().response_code().status_code() ==
                           parlon::api::ResponseCode::IGNORE;
  // An ignored result is not recorded, yet it may be the last one the batch waits for: with 5
  // alone pending, ignoring 5 lets the earlier answers go.
  if (ignored && batch_client_ops_) SendPendingDelta(cb);
  if (!ignored) {
    Interaction* interaction = delta_to_send_.add_interaction_delta();
    interaction->set_in_response_to(interaction_id);
    *interaction->mutable_from_client() = ci;
    ProcessInteractionTail(ci, interaction_id, cb);
  }
  // Compared again because callbacks during the tail may have cleared or replaced the plan, and an
  // answer must not advance a plan it does not belong to.
  if (runner != nullptr && runner == plan_runner_ &&
      ci.has_client_op_result()) {
    runner->ProcessInteractionFromUser(interaction_id, cb);
    // While the plan was unfinished, SendPendingDelta held the delta back, so the send has to be
    // tried again once this answer completes the plan.
    if (runner->IsExecutionFinished()) SendPendingDelta(cb);
  }
}

void Processor::ProcessInteractionTail(const ClientInteraction& ci,
                                       std::optional<int32_t> in_response_to,
                                       const ProcessorCallback& cb) {
  const int32_t id = NextInteractionId();
  // Both overloads append the interaction just before calling this method, so the last entry,
  // still without an id, is the one to number.
  const int last = delta_to_send_.interaction_delta_size() - 1;
  if (last >= 0 &&
      !delta_to_send_.interaction_delta(last).has_interaction_id()) {
    delta_to_send_.mutable_interaction_delta(last)->set_interaction_id(id);
  }
  // The interaction as appended, built only where it is needed whole: the
  // entry in the delta to send may change under a callback, while `ci`
  // (the caller's) stays as it is for the whole call.
  auto appended = [&] {
    Interaction it;
    it.set_interaction_id(id);
    if (in_response_to.has_value()) it.set_in_response_to(*in_response_to);
    *it.mutable_from_client() = ci;
    return it;
  };
  if (cb.wants_debug_texts()) {
    cb.LogDebug(
        kTag, "CCL receives Client Interaction:\n" + appended().DebugString());
  }
  // Microphone input is handled on the client without a send, but the interaction stays in
  // delta_to_send_ and goes along with the next delta.
  if (MaybeHandleMicInput(id, ci, cb)) return;
  const std::string& key = ci.whats_next_key();
  auto found = cal_runners_.find(key);
  if (found == cal_runners_.end()) {
    SendPendingDelta(cb);
    return;
  }
  // Held for the run: the callback or the program's delta may replace it.
  std::shared_ptr<parlon::CalRunner> runner = found->second;
  util::StatusOr<parlon::CalRunner::CalResult> result = runner->Run(appended());
  if (!result.ok()) {
    cb.LogError("CAL Runner emitted an error.");
    SendPendingDelta(cb);
    return;
  }
  ConversationDelta local = result->delta;
  local.set_opaque_token(delta_to_send_.opaque_token());
  local.set_conversation_key(delta_to_send_.conversation_key());
  bool any_from_client = false;
  // What the program emitted is also recorded for the server, which learns of it with a later
  // send. Interactions from Parlon are marked stale, and so is the user's own when the program
  // emitted client interactions.
  for (const Interaction& emitted : local.interaction_delta()) {
    *delta_to_send_.add_interaction_delta() = emitted;
    if (emitted.has_from_parlon()) {
      SetInteractionStale(emitted.interaction_id(), cb);
    }
    if (emitted.has_from_client()) any_from_client = true;
  }
  if (any_from_client) SetInteractionStale(id, cb);
  // Comes after the stale marks, so that they are part of the generated delta.
  params_view_.GenerateParamsDelta(delta_to_send_.mutable_params_delta(),
                                   parlon::ParamsView::kIncludeAll);
  const bool keep = result->run_multiple_times;
  ProcessDeltaFromParlon(local, cb, true);
  if (!keep) {
    // Looked up afresh: a callback may have put a new program under the same key, and that one
    // must stay.
    auto now = cal_runners_.find(key);
    if (now != cal_runners_.end() && now->second == runner) {
      cal_runners_.erase(now);
    }
  }
}

bool Processor::MaybeHandleTtsCancelInput(const ClientInteraction& ci,
                                          const ProcessorCallback& cb) {
  if (!ci.has_client_input() ||
      ci.client_input().client_input_name() != kTtsCancelClientInputName) {
    return false;
  }
  parlon::api::ClientOp op;
  op.set_client_op_name(kTtsStopClientOpName);
  const int32_t id = NextInteractionId();
  // A copy, as the callback may change delta_to_send_ while the key is in use.
  const std::string key = delta_to_send_.conversation_key();
  cb.PerformClientOperation(key, id, op, nullptr, 0);
  return true;
}

bool Processor::MaybeHandleMicInput(int32_t interaction_id,
                                    const ClientInteraction& ci,
                                    const ProcessorCallback& cb) {
  using parlon::api::client_input::MicInputParam;
  using parlon::api::client_op::MicBehaviorArgs;
  if (!ci.has_client_input() ||
      ci.client_input().client_input_name() != kMicClientInputName) {
    return false;
  }
  auto param = ci.client_input().params().find(kMicClientInputParamsName);
  if (param == ci.client_input().params().end()) return false;
  // A mismatch returns false, and the interaction then goes on to a local program or the server.
  // The type is compared before parsing because the bytes of another message could parse without
  // an error.
  if (param->second.protobuf_type() !=
      MicInputParam::descriptor()->full_name()) {
    return false;
  }
  MicInputParam input;
  if (!input.ParseFromString(param->second.protobuf_data())) return false;
  MicBehaviorArgs args;
  if (input.behavior() == MicInputParam::OPEN_MIC) {
    args.set_behavior(MicBehaviorArgs::OPEN_MIC);
    args.set_open_mic_mode(MicBehaviorArgs::UNKNOWN);
  } else {
    args.set_behavior(MicBehaviorArgs::CLOSE_MIC);
  }
  parlon::api::ClientOp op;
  op.set_client_op_name(kMicClientOpName);
  parlon::api::ProtobufMapEntry* arg = op.mutable_args()->add_arg();
  arg->set_key(kMicClientOpArgsName);
  arg->mutable_value()->set_protobuf_type(
      MicBehaviorArgs::descriptor()->full_name());
  arg->mutable_value()->set_protobuf_data(args.SerializeAsString());
  const std::string key = delta_to_send_.conversation_key();
  // Reuses the id of the user's interaction, unlike the TTS stop, which draws a new one.
  cb.PerformClientOperation(key, interaction_id, op, nullptr, 0);
  return true;
}

void Processor::SetInteractionStale(int32_t interaction_id,
                                    const ProcessorCallback& cb) {
  // Works on a copy of the whole message and stores it back, so marks on other interactions are
  // kept; without stored params it starts from an empty message.
  InteractionParams params;
  auto current = params_view_.GetMutable<InteractionParams>(
      parlon_server::kInteractionParamsName);
  if (current.ok()) params = **current;
  (*params.mutable_interaction_status())[interaction_id] =
      InteractionParams::STALE;
  params_view_.Set(parlon_server::kInteractionParamsName, params);
  if (cb.wants_debug_texts()) {
    cb.LogDebug(kTag, "CCL marks interaction stale, id : " +
                          std::to_string(interaction_id));
  }
}

void Processor::SendPendingDelta(const ProcessorCallback& cb) {
  // This test and the plan test come before GetDeltaToSend, which empties the member; a delta that
  // must wait is thus left whole and grows with later answers.
  if (batch_client_ops_ && !pending_interaction_ids_.empty()) {
    if (cb.wants_debug_texts()) {
      cb.LogDebug(kTag, "Not all client ops received: returning.");
    }
    return;
  }
  if (plan_runner_ != nullptr && !plan_runner_->IsExecutionFinished()) {
    if (cb.wants_debug_texts()) {
      cb.LogDebug(kTag, "Execution plan hasn't finished yet");
    }
    return;
  }
  ConversationDelta d = GetDeltaToSend();
  if (d.interaction_delta_size() == 0) {
    if (cb.wants_debug_texts()) {
      cb.LogDebug(kTag, "No interactions, nothing to send");
    }
    return;
  }
  // JWN gets the first chance. When its run starts, nothing is sent here and the outcome arrives
  // through OnJavascriptResult; an earlier runner error or a failed start falls through to the
  // server.
  if (jwn_runner_->HasEntry(d)) {
    if (jwn_runner_->HasError()) {
      if (cb.wants_debug_texts()) {
        cb.LogDebug(
            kTag, "Jwn execution skipped because of an error within JwnRunner");
      }
    } else {
      if (cb.wants_debug_texts()) {
        cb.LogDebug(kTag, "CCL sends delta to JWN:\n" + d.DebugString());
      }
      if (!jwn_runner_->IsInitialized(cb)) jwn_runner_->Initialize(cb);
      util::Status status = jwn_runner_->RunWhatsNext(d, cb);
      if (status.ok()) return;
      cb.LogError("Error when running WhatsNext:\n" + status.ToString());
    }
  }
  if (cb.wants_debug_texts()) {
    cb.LogDebug(kTag, "CCL sends back delta to server:\n" + d.DebugString());
  }
  cb.SendToParlonServer(d);
}

parlon::api::ConversationDelta Processor::GetDeltaToSend() {
  // Set first, so that the request reason is in the params delta generated next.
  SetRequestLoggingParams();
  params_view_.GenerateParamsDelta(delta_to_send_.mutable_params_delta(),
                                   parlon::ParamsView::kIncludeAll);
  ConversationDelta fresh;
  if (delta_to_send_.has_opaque_token()) {
    fresh.set_opaque_token(delta_to_send_.opaque_token());
  }
  if (delta_to_send_.has_conversation_key()) {
    fresh.set_conversation_key(delta_to_send_.conversation_key());
  }
  // The swap moves the collected delta out and leaves one with just the token and key behind for
  // the next round.
  fresh.Swap(&delta_to_send_);
  return fresh;
}

void Processor::SetRequestLoggingParams() {
  auto current = params_view_.GetMutable<RequestLoggingParams>(
      parlon_server::kRequestLoggingParamsName);
  RequestLoggingParams fresh;
  // Changed in place when present (the view hands out its own share), then
  // stored back.
  RequestLoggingParams& params = current.ok() ? **current : fresh;
  if (!current.ok() || !params.has_request_reason_enum()) {
    params.set_request_reason_enum(RequestLoggingParams::REAL_USER);
  }
  params_view_.Set(parlon_server::kRequestLoggingParamsName, params);
}

void Processor::UpdateConversationKeyAndToken(const ConversationDelta& delta) {
  if (delta.has_opaque_token()) {
    delta_to_send_.set_opaque_token(delta.opaque_token());
  }
  if (delta.has_conversation_key()) {
    delta_to_send_.set_conversation_key(delta.conversation_key());
  }
}

// Carries over just the token. Once the key is gone, answers bearing the old one no longer match
// in ProcessInteractionFromUser. Parameters and registered programs are left as they are.
void Processor::ClearConversation(const ProcessorCallback& cb) {
  if (cb.wants_debug_texts()) cb.LogDebug(kTag, "CCL cleared conversation.");
  ConversationDelta fresh;
  if (delta_to_send_.has_opaque_token()) {
    fresh.set_opaque_token(delta_to_send_.opaque_token());
  }
  delta_to_send_.Swap(&fresh);
  // A plan runner still on the stack keeps its own share until it returns,
  // and stops there.
  if (plan_runner_ != nullptr) plan_runner_->Stop();
  plan_runner_.reset();
  conversation_terminated_ = false;
  pending_interaction_ids_.clear();
}

void Processor::CancelConversation(const ProcessorCallback& cb) {
  if (cb.wants_debug_texts()) {
    cb.LogDebug(kTag, "Cancelling current conversation.");
  }
  ClearConversation(cb);
}

void Processor::SetParam(const std::string& name,
                         const parlon::api::Protobuf& value) {
  params_view_.SetUnparsed(name, value);
}

std::unique_ptr<parlon::api::Protobuf> Processor::GetParam(
    const std::string& name) {
  auto value = params_view_.GetUnparsedMessage(name);
  if (!value.ok()) return nullptr;
  // Copied, so the caller owns the result and later parameter changes do not reach it.
  return std::make_unique<parlon::api::Protobuf>(**value);
}

void Processor::OnInitializationDone(const std::string& error,
                                     const ProcessorCallback& cb) {
  ConversationDelta d;
  bool send = false;
  util::Status status = jwn_runner_->OnInitializationDone(error, cb, &send, &d);
  if (status.ok()) return;
  cb.LogError(status.ToString());
  // A delta that waited for the JavaScript goes to the server whenever the
  // run could not happen, so the user's answers are not lost.
  if (send) cb.SendToParlonServer(d);
}

void Processor::OnJavascriptResult(const std::string& execution_id,
                                   const std::string& result,
                                   const std::string& error,
                                   const ProcessorCallback& cb) {
  JwnRunner::JwnResult r;
  util::Status status =
      jwn_runner_->ProcessJwnResult(execution_id, result, error, cb, &r);
  // The status decides who continues: OK feeds the result in locally, CANCELLED drops an outdated
  // one, and INVALID_ARGUMENT returns the original delta to the server, read from r even though
  // the call failed.
  switch (status.error_code()) {
    case util::error::OK:
      if (cb.wants_debug_texts()) {
        cb.LogDebug(kTag, "Valid JWN result received. Processing.");
      }
      ProcessJwnResult(r, cb);
      break;
    case util::error::CANCELLED:
      if (cb.wants_debug_texts()) {
        cb.LogDebug(kTag, "Delta with id " + execution_id +
                              "returned obsolete result.");
      }
      break;
    case util::error::FAILED_PRECONDITION:
      cb.LogError(
          "Error in JWN: no pending delta was stored but evaluation was "
          "requested");
      break;
    case util::error::INVALID_ARGUMENT:
      cb.LogError(
          "JWN interpreter emitted an error. Returning original delta to "
          "server: " +
          r.original_delta.DebugString());
      cb.SendToParlonServer(r.original_delta);
      break;
    default:
      break;
  }
}

void Processor::ProcessJwnResult(const JwnRunner::JwnResult& r,
                                 const ProcessorCallback& cb) {
  if (r.fallback_to_server) {
    if (cb.wants_debug_texts()) {
      cb.LogDebug(kTag, "JWN sends back delta to server:\n" +
                            r.next_delta.DebugString());
    }
    cb.SendToParlonServer(r.next_delta);
    return;
  }
  if (cb.wants_debug_texts()) {
    cb.LogDebug(kTag, "Generated delta: " + r.next_delta.DebugString());
  }
  ConversationDelta d = r.next_delta;
  // As for a CAL result, the delta takes the current token and key before it is processed as a
  // local one.
  d.set_opaque_token(delta_to_send_.opaque_token());
  d.set_conversation_key(delta_to_send_.conversation_key());
  params_view_.GenerateParamsDelta(delta_to_send_.mutable_params_delta(),
                                   parlon::ParamsView::kIncludeAll);
  if (cb.wants_debug_texts()) {
    cb.LogDebug(kTag,
                "CCL processes delta from WhatsNext:\n" + d.DebugString());
  }
  ProcessDeltaFromParlon(d, cb, true);
}

// Applies to the runners in the map now and, through the stored value, to those made later.
void Processor::set_cal_step_limit(int64_t limit) {
  cal_step_limit_ = limit;
  for (auto& entry : cal_runners_) entry.second->set_step_limit(limit);
}

void Processor::OnReadContentDone(const std::string& /*key*/,
                                  const char* /*data*/, unsigned /*size*/,
                                  const ProcessorCallback& /*cb*/) {}

void Processor::OnWriteContentDone(const std::string& /*key*/, bool /*success*/,
                                   const ProcessorCallback& /*cb*/) {}

}  // namespace parlon_client
