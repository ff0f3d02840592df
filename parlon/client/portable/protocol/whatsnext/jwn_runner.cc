/*
 * Keeps the programs bound to What's Next keys, joins them into scripts for the application to
 * run, and turns the answers into next deltas. A delta accepted by RunWhatsNext becomes the
 * pending delta: it runs at once when the libraries are loaded, or waits until
 * OnInitializationDone runs it. ProcessJwnResult later matches the answer to that delta by
 * execution id. Initialize must have been called, or the libraries be loaded, before RunWhatsNext
 * accepts a delta.
 */
#include "parlon/client/portable/protocol/whatsnext/jwn_runner.h"

#include <absl/strings/escaping.h>
#include <google/protobuf/descriptor.h>

#include <utility>

#include "parlon/api/core_types/ui/jwn_result.pb.h"
#include "parlon/api/params/client_execution_params.pb.h"
#include "parlon/api/params/internal_execution_params.pb.h"
#include "parlon/protocol/execution/execution_plan_utils.h"
#include "parlon/protocol/params_names.h"
#include "parlon/protocol/params_view.h"
#include "util/task/codes.h"

namespace parlon_client {
namespace {

constexpr char kTag[] = "jwn_runner.cc";

util::Status Failed(const std::string& text) {
  return util::Status(util::error::FAILED_PRECONDITION, text);
}

const char kNotAJwnResult[] =
    "Result returned from JWN is not a valid JWNResult";

}  // namespace

// The empty string stands both for "no key" and for a key set to empty, so callers cannot tell the
// two apart.
std::string WhatsNextKeyOf(const parlon::api::ConversationDelta& delta) {
  for (const parlon::api::Interaction& interaction :
       delta.interaction_delta()) {
    if (interaction.has_from_client() &&
        interaction.from_client().has_whats_next_key()) {
      return interaction.from_client().whats_next_key();
    }
  }
  return std::string();
}

JwnRunner::JwnRunner(std::unique_ptr<RandomBase> random)
    : random_(std::move(random)) {}

JwnRunner::~JwnRunner() = default;

void JwnRunner::Initialize(const ProcessorCallback& cb) {
  if (cb.IsInitialized() || initializing_) return;
  std::string script;
  // The map yields libraries in order of name, not of insertion: "b" added before "a" still loads
  // after it. The newline keeps a library's last line, perhaps a comment, from swallowing the
  // first line of the next.
  for (const auto& library : libraries_) script += library.second + "\n";
  if (cb.wants_debug_texts()) {
    cb.LogDebug(kTag, "Requesting JWN initialization.");
  }
  cb.Initialize(script);
  initializing_ = true;
}

bool JwnRunner::IsInitialized(const ProcessorCallback& cb) {
  return cb.IsInitialized();
}

bool JwnRunner::HasError() {
  return initialization_error_;
}

util::Status JwnRunner::OnInitializationDone(
    const std::string& error, const ProcessorCallback& cb, bool* send_to_server,
    parlon::api::ConversationDelta* delta) {
  if (cb.wants_debug_texts()) cb.LogDebug(kTag, "JWN initialization done.");
  *send_to_server = pending_delta_ != nullptr;
  // Must be cleared before the pending delta is run below: while it is set and the application
  // does not report itself loaded, RunWhatsNext would merely park the delta again and return OK.
  initializing_ = false;
  if (!error.empty()) {
    initialization_error_ = true;
    if (cb.wants_debug_texts()) {
      cb.LogDebug(kTag, "Error during JWN initialization.");
    }
    // MergeFrom appends to repeated fields and keeps what `*delta` already holds, so the caller's
    // delta should start out empty if the server is to get just the pending one.
    if (pending_delta_ != nullptr) delta->MergeFrom(*pending_delta_);
    return util::Status(util::error::ABORTED,
                        "Library initialization failed: " + error);
  }
  if (pending_delta_ == nullptr) return util::Status();
  if (cb.wants_debug_texts()) {
    cb.LogDebug(kTag, "Pending delta found, running WhatsNext.");
    cb.LogDebug(kTag, "Pending delta is:" + pending_delta_->DebugString());
  }
  // RunWhatsNext replaces the pending delta: run it on a copy.
  const parlon::api::ConversationDelta pending = *pending_delta_;
  // OK here means that the script was handed to the application; its answer arrives separately
  // through ProcessJwnResult.
  util::Status status = RunWhatsNext(pending, cb);
  // A deferred run that cannot start hands its delta to the server.
  if (!status.ok()) delta->MergeFrom(pending);
  return status;
}

util::Status JwnRunner::AddLibrary(const std::string& name,
                                   const std::string& text,
                                   const ProcessorCallback& cb) {
  libraries_[name] = text;
  // Libraries are loaded as one script, so a loaded set cannot take a single replacement; it is
  // ended here and the caller has to call Initialize again.
  if (IsInitialized(cb)) TearDown(cb);
  return util::Status();
}

void JwnRunner::AddEntry(const std::string& key, const std::string& program) {
  // Lookups and the erase in ProcessJwnResult must escape the key the same way, or they miss the
  // entry. Escaping also makes a key of arbitrary bytes printable in the debug log.
  entries_[absl::WebSafeBase64Escape(key)] = program;
}

bool JwnRunner::HasEntry(const parlon::api::ConversationDelta& delta) const {
  return entries_.count(absl::WebSafeBase64Escape(WhatsNextKeyOf(delta))) != 0;
}

util::Status JwnRunner::RunWhatsNext(
    const parlon::api::ConversationDelta& delta, const ProcessorCallback& cb) {
  // The three refusals come before any state changes, so a refused delta leaves an earlier pending
  // delta and its execution id in place.
  if (!initializing_ && !cb.IsInitialized()) {
    return Failed("JwnRunner is not initialized or being initialized");
  }
  if (initialization_error_) {
    return Failed("JwnRunner encountered an error during initialization");
  }
  if (!HasEntry(delta)) return Failed("No WhatsNextKey for entry found");
  if (cb.wants_debug_texts()) cb.LogDebug(kTag, "Running JWN code for delta.");
  pending_delta_ = std::make_unique<parlon::api::ConversationDelta>(delta);
  // The application's own answer wins over the flag: if it already reports itself loaded, the run
  // goes ahead although OnInitializationDone has not been called yet.
  if (initializing_ && !cb.IsInitialized()) {
    if (cb.wants_debug_texts()) {
      cb.LogDebug(kTag, "Initialization not complete. Keeping delta pending.");
    }
    return util::Status();
  }
  const std::string key =
      absl::WebSafeBase64Escape(WhatsNextKeyOf(*pending_delta_));
  // The delta travels as a JavaScript string literal. Web-safe Base64 uses letters, digits, "-"
  // and "_", so no quote, backslash or line break in the data can end the literal early.
  const std::string argument =
      absl::WebSafeBase64Escape(pending_delta_->SerializeAsString());
  pending_execution_id_ = std::to_string(random_->UnbiasedUniform(id_bound_));
  // For a serialized delta of the bytes 0A 00 the script is the program, a newline, then
  // jwnMain('CgA'); so the program has to define that function. HasEntry succeeded above, so the
  // lookup finds an entry rather than inserting an empty one.
  const std::string script =
      entries_[key] + "\n" + main_function_ + "('" + argument + "');";
  if (cb.wants_debug_texts()) {
    cb.LogDebug(kTag, "Sending pending delta with id:" + pending_execution_id_);
    cb.LogDebug(kTag, "Serialized delta: " + argument);
  }
  // The id is copied: the callback may hand in a result, and so a new run,
  // before it returns.
  const std::string id = pending_execution_id_;
  cb.Run(id, script);
  return util::Status();
}

util::Status JwnRunner::ProcessJwnResult(const std::string& execution_id,
                                         const std::string& result,
                                         const std::string& error,
                                         const ProcessorCallback& cb,
                                         JwnResult* out) {
  if (cb.wants_debug_texts()) {
    cb.LogDebug(kTag, "Received result for execution id: " + execution_id);
  }
  if (pending_delta_ == nullptr) {
    return Failed("Result received but no delta was pending: " + error);
  }
  // An answer to a superseded run stops here, before `*out` or the entries are touched, so it
  // cannot disturb the run that replaced it.
  if (execution_id != pending_execution_id_) {
    return util::Status(
        util::error::CANCELLED,
        "Result received for execution id not pending: " + execution_id);
  }
  // Sets `error` and its text, which the bad-result return below leaves alone; that is how the
  // caller tells a failed script from an unreadable answer.
  if (!error.empty()) {
    out->original_delta = *pending_delta_;
    out->error = true;
    out->error_text = error;
    return util::InvalidArgumentError("JWN interpreter emitted an error: " +
                                      error);
  }
  if (cb.wants_debug_texts()) cb.LogDebug(kTag, "Escaped result is: " + result);
  std::string bytes;
  // Text that is not Base64 is a bad result, not an empty one: the
  // pending delta must still reach the server.
  const bool decoded = absl::Base64Unescape(result, &bytes);
  if (!decoded) bytes.clear();
  if (cb.wants_debug_texts()) {
    cb.LogDebug(kTag, "Unescaped result is: " + bytes);
  }
  parlon::api::core_types::JwnResult parsed;
  // The decode flag is tested as well because zero bytes are a valid encoding of a message without
  // required fields: parsing alone could accept a failed decode as an empty result.
  if (!decoded || !parsed.ParseFromString(bytes)) {
    if (cb.wants_debug_texts()) cb.LogDebug(kTag, kNotAJwnResult);
    out->original_delta = *pending_delta_;
    return util::InvalidArgumentError(kNotAJwnResult);
  }
  if (cb.wants_debug_texts()) {
    cb.LogDebug(kTag, "JwnResult is: \n" + parsed.DebugString());
  }
  // Without keep_alive a program serves one successful answer: a later delta with its key is
  // refused until AddEntry binds it again. Error and bad-result returns come earlier and keep the
  // entry.
  if (!parsed.keep_alive()) {
    const std::string key =
        absl::WebSafeBase64Escape(WhatsNextKeyOf(*pending_delta_));
    if (cb.wants_debug_texts()) {
      cb.LogDebug(kTag, "Removing WhatsNextKey " + key + " from memory.");
    }
    entries_.erase(key);
  }
  parlon::api::ConversationDelta next = parsed.next_delta();
  // The return value can be ignored: a next delta that gets no plan is still handed on.
  MaybeAddExecutionPlanToDelta(&next);
  out->original_delta = *pending_delta_;
  out->next_delta = std::move(next);
  out->fallback_to_server = parsed.fallback_to_server();
  return util::Status();
}

util::Status JwnRunner::TearDown(const ProcessorCallback& cb) {
  if (cb.IsInitialized()) cb.TearDown();
  // Cleared even when nothing was loaded, so that an abandoned load does not block the next
  // Initialize. Libraries, entries and the pending delta are kept.
  initializing_ = false;
  return util::Status();
}

bool JwnRunner::MaybeAddExecutionPlanToDelta(
    parlon::api::ConversationDelta* delta) {
  using parlon::api::params::ClientExecutionParams;
  using parlon::api::params::InternalExecutionParams;
  parlon::ParamsView view(delta->params_delta(),
                          google::protobuf::DescriptorPool::generated_pool());
  auto internal = view.Get<InternalExecutionParams>(
      parlon_server::kInternalExecutionParamsName);
  if (!internal.ok()) return false;
  constexpr unsigned kAllWithInternal =
      parlon::ParamsView::kIncludeAll | parlon::ParamsView::kIncludeInternal;
  // No plan is wanted, but the parameter is still reset to an empty one and written back. False
  // therefore means "no plan added", not "delta unchanged".
  if (!(*internal)->generate_execution_plan()) {
    view.Set(parlon_server::kInternalExecutionParamsName,
             InternalExecutionParams());
    view.GenerateParamsDelta(delta->mutable_params_delta(), kAllWithInternal);
    return false;
  }
  // Kept: the tree is read after the parameter is replaced below.
  const std::shared_ptr<const InternalExecutionParams> request = *internal;
  // Fails harmlessly when the parameter exists already.
  (void)view.DeclareType(parlon_server::kClientExecutionParamsName,
                         ClientExecutionParams::descriptor());
  auto client = view.GetMutable<ClientExecutionParams>(
      parlon_server::kClientExecutionParamsName);
  if (!client.ok()) return false;
  (*client)->set_batch_client_op_results(true);
  parlon::ExecutionPlanUtils utils;
  // The plan is computed from the delta as it came in. Changes so far are in the view, so a
  // failure here returns with the delta unwritten and the request still in it.
  auto plan = utils.GetExecutionPlan(request->root_block(), *delta);
  if (!plan.ok()) return false;
  *(*client)->mutable_execution_plan() = *plan;
  view.Set(parlon_server::kInternalExecutionParamsName,
           InternalExecutionParams());
  view.GenerateParamsDelta(delta->mutable_params_delta(), kAllWithInternal);
  return true;
}

}  // namespace parlon_client
