// Runs the execution plan of one server delta: starts the delta's client
// operations block by block (one at a time within a block, blocks of one
// START_BBS side by side), waits at JOIN_BBS for the answers the processor
// passes on, and reports the delta as processed at FINISH.
#ifndef PARLON_CLIENT_PORTABLE_PROTOCOL_EXEC_PLAN_HELPER_H_
#define PARLON_CLIENT_PORTABLE_PROTOCOL_EXEC_PLAN_HELPER_H_

#include <cstdint>
#include <deque>
#include <map>
#include <set>
#include <string>
#include <utility>

#include "parlon/api/conversation.pb.h"
#include "parlon/api/execution/execution_plan.pb.h"
#include "parlon/client/portable/protocol/processor_callback.h"

namespace parlon_client {

// Starts the client operation of `interaction` through `cb` when it is a
// server interaction that carries one (with its device-specific rendering
// bytes); does nothing otherwise.
void DispatchClientOp(const std::string& conversation_key,
                      const parlon::api::Interaction& interaction,
                      const ProcessorCallback& cb);

class ExecutionPlanHelper {
 public:
  // Copies the delta whose interactions the plan runs, the plan and the
  // event id reported at the end.
  ExecutionPlanHelper(const parlon::api::ConversationDelta& delta,
                      const parlon::api::execution::ExecutionPlan& plan,
                      const std::string& event_id);
  ExecutionPlanHelper(const ExecutionPlanHelper&) = delete;
  ExecutionPlanHelper& operator=(const ExecutionPlanHelper&) = delete;

  // Runs instructions until a JOIN_BBS must wait, FINISH is reached or the
  // instructions run out. Returns at once while finished or waiting.
  void ProcessExecutionPlan(const ProcessorCallback& cb);
  // An answer to dispatched interaction `interaction_id`: moves its block
  // on, and continues the plan when that releases a waiting join.
  void ProcessInteractionFromUser(int32_t interaction_id,
                                  const ProcessorCallback& cb);
  // Ends the run for good: nothing more is dispatched or reported, also by
  // calls still under way. For a conversation that was cleared.
  void Stop() { stopped_ = true; }
  // Whether FINISH was reached.
  bool IsExecutionFinished() const { return finished_; }
  // Whether an answer to `interaction_id` is awaited.
  bool IsInteractionPending(int32_t interaction_id) const;

 private:
  // Where a dispatched interaction stands: its block, and the index of the
  // block's next interaction.
  using Position = std::pair<int32_t, int32_t>;

  void ProcessBasicBlock(int32_t block_num, int32_t index,
                         const ProcessorCallback& cb);
  const parlon::api::execution::BasicBlock* GetBasicBlock(
      int32_t block_num) const;
  void FinishBlock(int32_t block_num, const ProcessorCallback& cb);

  parlon::api::ConversationDelta delta_;
  parlon::api::execution::ExecutionPlan plan_;
  std::string event_id_;
  // Oldest first per id, so that an id standing in two running blocks moves
  // both of them on, one answer each.
  std::map<int32_t, std::deque<Position>> waiting_;
  std::set<int32_t> join_wait_;
  std::set<int32_t> finished_blocks_;
  bool finished_ = false;
  bool stopped_ = false;
  int32_t pc_ = 0;
};

}  // namespace parlon_client

#endif  // PARLON_CLIENT_PORTABLE_PROTOCOL_EXEC_PLAN_HELPER_H_
