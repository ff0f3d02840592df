// The conversation engine's entry object, one per conversation client. It
// takes the server's deltas, the user's interactions, the results of client
// operations and the outcomes of JavaScript runs, keeps the conversation's
// parameters, starts client operations through the callback given with each
// call, and decides whether the delta to send goes to a What's Next program
// or to the server. Called from one thread at a time; a callback may call
// back into the processor while it is being called.
#ifndef PARLON_CLIENT_PORTABLE_PROTOCOL_PROCESSOR_H_
#define PARLON_CLIENT_PORTABLE_PROTOCOL_PROCESSOR_H_

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>

#include "parlon/api/conversation.pb.h"
#include "parlon/api/protobuf.pb.h"
#include "parlon/client/portable/protocol/exec_plan_helper.h"
#include "parlon/client/portable/protocol/processor_callback.h"
#include "parlon/client/portable/protocol/whatsnext/jwn_runner.h"
#include "parlon/protocol/cal/runner/cal_runner.h"
#include "parlon/protocol/params_view.h"
#include "util/random/random_base.h"

namespace parlon_client {

extern const char kTag[];
extern const char kTtsCancelClientInputName[];
extern const char kTtsStopClientOpName[];
extern const char kMicClientInputName[];
extern const char kMicClientInputParamsName[];
extern const char kMicClientOpName[];
extern const char kMicClientOpArgsName[];

class Processor {
 public:
  // An empty conversation; What's Next execution ids come from a weakly
  // seeded Mersenne-Twister generator.
  Processor();
  // The same; the argument is ignored.
  explicit Processor(const std::string& unused);
  // The same, with execution ids drawn from `random` (owned, not null).
  explicit Processor(std::unique_ptr<RandomBase> random);
  Processor(const Processor&) = delete;
  Processor& operator=(const Processor&) = delete;
  ~Processor();

  // A delta from the server: applies its parameters, installs its programs
  // and starts its client operations (or its execution plan).
  void ProcessDeltaFromParlon(const parlon::api::ConversationDelta& delta,
                              const ProcessorCallback& cb);
  // A user interaction, appended to the delta to send (a new conversation
  // first when `new_conversation`).
  void ProcessInteractionFromUser(const parlon::api::ClientInteraction& ci,
                                  bool new_conversation,
                                  const ProcessorCallback& cb);
  // The answer `ci` to interaction `interaction_id` of conversation
  // `conversation_key`; dropped for another key or an id not awaited.
  void ProcessInteractionFromUser(const std::string& conversation_key,
                                  int32_t interaction_id,
                                  const parlon::api::ClientInteraction& ci,
                                  const ProcessorCallback& cb);
  // Stores `value` unparsed as parameter `name`.
  void SetParam(const std::string& name, const parlon::api::Protobuf& value);
  // A copy of parameter `name` in its unparsed form, or null.
  std::unique_ptr<parlon::api::Protobuf> GetParam(const std::string& name);
  // Takes the delta to send, with every parameter written into it, and
  // leaves a fresh one with the same key and token.
  parlon::api::ConversationDelta GetDeltaToSend();
  // Ends the current conversation.
  void CancelConversation(const ProcessorCallback& cb);
  // The application finished loading the JavaScript libraries (`error`
  // empty) or failed to.
  void OnInitializationDone(const std::string& error,
                            const ProcessorCallback& cb);
  // The outcome of JavaScript execution `execution_id`.
  void OnJavascriptResult(const std::string& execution_id,
                          const std::string& result, const std::string& error,
                          const ProcessorCallback& cb);
  // Content-store answers; nothing in the engine uses them.
  void OnReadContentDone(const std::string& key, const char* data,
                         unsigned size, const ProcessorCallback& cb);
  void OnWriteContentDone(const std::string& key, bool success,
                          const ProcessorCallback& cb);

  // Bounds the instructions of each CAL run, for the runners installed from
  // now on and those already installed (CalRunner::kMaxSteps unless set):
  // for callers with a tight time budget, such as the fuzzing target.
  void set_cal_step_limit(int64_t limit);

 private:
  void ProcessDeltaFromParlon(const parlon::api::ConversationDelta& delta,
                              const ProcessorCallback& cb, bool local);
  // The common tail of both: `ci`, just appended to the delta to send (as
  // the answer to `in_response_to` when that is set), gets its id and goes
  // to a CAL program or towards the server.
  void ProcessInteractionTail(const parlon::api::ClientInteraction& ci,
                              std::optional<int32_t> in_response_to,
                              const ProcessorCallback& cb);
  void ProcessJwnResult(const JwnRunner::JwnResult& result,
                        const ProcessorCallback& cb);
  void SendPendingDelta(const ProcessorCallback& cb);
  void ClearConversation(const ProcessorCallback& cb);
  void UpdateConversationKeyAndToken(
      const parlon::api::ConversationDelta& delta);
  void SetInteractionStale(int32_t interaction_id, const ProcessorCallback& cb);
  void SetRequestLoggingParams();
  bool MaybeHandleTtsCancelInput(const parlon::api::ClientInteraction& ci,
                                 const ProcessorCallback& cb);
  bool MaybeHandleMicInput(int32_t interaction_id,
                           const parlon::api::ClientInteraction& ci,
                           const ProcessorCallback& cb);
  int32_t NextInteractionId();

  uint32_t interaction_counter_ = 0;
  parlon::ParamsView params_view_;
  // Shared so that a run keeps its runner alive when a callback replaces
  // or removes it meanwhile.
  std::map<std::string, std::shared_ptr<parlon::CalRunner>> cal_runners_;
  parlon::api::ConversationDelta delta_to_send_;
  std::shared_ptr<ExecutionPlanHelper> plan_runner_;
  std::unique_ptr<JwnRunner> jwn_runner_;
  bool conversation_terminated_ = false;
  std::set<int32_t> pending_interaction_ids_;
  bool batch_client_ops_ = false;
  int64_t cal_step_limit_ = parlon::CalRunner::kMaxSteps;
};

}  // namespace parlon_client

#endif  // PARLON_CLIENT_PORTABLE_PROTOCOL_PROCESSOR_H_
