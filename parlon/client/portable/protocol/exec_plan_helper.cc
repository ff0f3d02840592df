/*
 * Interprets an execution plan as a small resumable program: the loop keeps its place in pc_ and
 * returns to its caller, rather than blocking, when a join has unfinished blocks. A dispatched
 * client operation leaves a record in waiting_; its answer takes that record out and either moves
 * the block to its next operation or finishes the block. Finishing a block that a join waits for
 * re-enters the loop. Answers may arrive while the dispatching call is still on the stack, so the
 * record and the finished flag are set before the callbacks they concern.
 */
#include "parlon/client/portable/protocol/exec_plan_helper.h"

namespace parlon_client {
namespace {

using parlon::api::execution::BasicBlock;
using parlon::api::execution::ExecInstruction;

constexpr char kTag[] = "exec_plan_helper.cc";

}  // namespace

void DispatchClientOp(const std::string& conversation_key,
                      const parlon::api::Interaction& interaction,
                      const ProcessorCallback& cb) {
  if (!interaction.has_from_parlon() ||
      !interaction.from_parlon().has_client_op()) {
    return;
  }
  const std::string& data =
      interaction.from_parlon().device_specific_rendering();
  cb.PerformClientOperation(conversation_key, interaction.interaction_id(),
                            interaction.from_parlon().client_op(), data.data(),
                            static_cast<unsigned>(data.size()));
}

ExecutionPlanHelper::ExecutionPlanHelper(
    const parlon::api::ConversationDelta& delta,
    const parlon::api::execution::ExecutionPlan& plan,
    const std::string& event_id)
    : delta_(delta), plan_(plan), event_id_(event_id) {}

void ExecutionPlanHelper::ProcessExecutionPlan(const ProcessorCallback& cb) {
  // FinishBlock calls in here for each joined block that ends, so a join on blocks 1 and 2 gets
  // past this line only after the second of them.
  if (finished_ || stopped_ || !join_wait_.empty()) return;
  if (cb.wants_debug_texts()) {
    cb.LogDebug(kTag, "Processing execution plan: " + plan_.DebugString());
  }
  while (!stopped_ && pc_ >= 0 && pc_ < plan_.instructions_size()) {
    const ExecInstruction& instruction = plan_.instructions(pc_);
    // Advanced before the instruction runs, so that a run resumed after a join starts at the
    // instruction behind it.
    ++pc_;
    if (cb.wants_debug_texts()) {
      cb.LogDebug(kTag, "Executing instruction: " + instruction.DebugString());
    }
    switch (instruction.opcode()) {
      case ExecInstruction::START_BBS:
        for (int32_t block : instruction.bb_args()) {
          // The callback of a block started just before may have called Stop().
          if (stopped_) return;
          ProcessBasicBlock(block, 0, cb);
        }
        break;
      case ExecInstruction::JOIN_BBS:
        for (int32_t block : instruction.bb_args()) {
          // A block whose answers came during START_BBS is finished already; waiting for it here
          // would never end, as no further answer would release it.
          if (finished_blocks_.count(block) == 0) join_wait_.insert(block);
        }
        if (!join_wait_.empty()) return;
        break;
      case ExecInstruction::FINISH:
        // Set before the callback, so a call back into this method returns at the top and the
        // delta is reported once.
        finished_ = true;
        cb.OnDeltaProcessed(event_id_);
        return;
      default:
        break;
    }
  }
}

void ExecutionPlanHelper::ProcessInteractionFromUser(
    int32_t interaction_id, const ProcessorCallback& cb) {
  if (stopped_) return;
  auto entry = waiting_.find(interaction_id);
  if (entry == waiting_.end()) {
    if (cb.wants_debug_texts()) {
      cb.LogDebug(kTag, "Not waiting for Interaction: " +
                            std::to_string(interaction_id));
    }
    return;
  }
  const Position position = entry->second.front();
  entry->second.pop_front();
  // IsInteractionPending tests for the key alone, so an emptied queue must not stay in the map.
  if (entry->second.empty()) waiting_.erase(entry);
  const BasicBlock* block = GetBasicBlock(position.first);
  if (block == nullptr) {
    if (cb.wants_debug_texts()) {
      cb.LogDebug(kTag, "Basic block not found, bb_num: " +
                            std::to_string(position.first));
    }
    return;
  }
  // The stored index is that of the next id. In a block with ids 7 and 8, the answer to 7 finds 1
  // and dispatches 8; the answer to 8 finds 2, the size, and finishes the block.
  if (position.second < block->interaction_ids_size()) {
    ProcessBasicBlock(position.first, position.second, cb);
  } else {
    FinishBlock(position.first, cb);
  }
}

bool ExecutionPlanHelper::IsInteractionPending(int32_t interaction_id) const {
  return waiting_.count(interaction_id) != 0;
}

void ExecutionPlanHelper::ProcessBasicBlock(int32_t block_num, int32_t index,
                                            const ProcessorCallback& cb) {
  if (stopped_) return;
  const BasicBlock* block = GetBasicBlock(block_num);
  if (block == nullptr) {
    if (cb.wants_debug_texts()) {
      cb.LogDebug(
          kTag, "Basic block not found, bb_num: " + std::to_string(block_num));
    }
    return;
  }
  // Ids that name no client operation count as answered at once; they are
  // stepped over in this loop rather than by recursion.
  for (; index < block->interaction_ids_size(); ++index) {
    const int32_t id = block->interaction_ids(index);
    if (cb.wants_debug_texts()) {
      cb.LogDebug(kTag, "Processing interaction: " + std::to_string(id));
    }
    const parlon::api::Interaction* found = nullptr;
    for (const parlon::api::Interaction& interaction :
         delta_.interaction_delta()) {
      if (interaction.has_from_parlon() &&
          interaction.from_parlon().has_client_op() &&
          interaction.interaction_id() == id) {
        found = &interaction;
        break;
      }
    }
    if (found == nullptr) {
      cb.LogError("Interaction not found, id: " + std::to_string(id));
      continue;
    }
    // Recorded before the dispatch, since an answer given inside the callback is looked up here
    // and would otherwise be dropped as not awaited.
    waiting_[id].emplace_back(block_num, index + 1);
    // The callback may answer at once and move this block on by itself.
    DispatchClientOp(delta_.conversation_key(), *found, cb);
    return;
  }
  // Every id is done (or the block has none): the block is finished.
  FinishBlock(block_num, cb);
}

const BasicBlock* ExecutionPlanHelper::GetBasicBlock(int32_t block_num) const {
  for (const BasicBlock& block : plan_.basic_blocks()) {
    if (block.block_num() == block_num) return &block;
  }
  return nullptr;
}

void ExecutionPlanHelper::FinishBlock(int32_t block_num,
                                      const ProcessorCallback& cb) {
  // Remembered even when no join waits yet, for a JOIN_BBS that is reached later.
  finished_blocks_.insert(block_num);
  if (join_wait_.erase(block_num) != 0) ProcessExecutionPlan(cb);
}

}  // namespace parlon_client
