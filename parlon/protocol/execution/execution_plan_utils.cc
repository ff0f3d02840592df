/*
 * Builds a plan in passes that hand their results on through graph_, levels_ and delta_ids_, so
 * their order is fixed. The block tree is walked into a graph whose edges mean "must finish
 * before", blocks without interactions are spliced out, the rest are sorted and given levels, and
 * the levels become start and join instructions. A check that each graph block is started follows,
 * and the last pass gives leftover delta ids a block of their own and ends the plan. Edges run
 * from a lower block number to a higher one, which keeps the graph free of cycles.
 */
#include "parlon/protocol/execution/execution_plan_utils.h"

#include <utility>

#include "base/logging.h"

namespace parlon {
namespace {

using api::execution::BasicBlock;
using api::execution::ExecInstruction;
using api::execution::ExecutionPlan;
using api::params::ExecutionBlock;

void WarnMissing(int32_t id) {
  LOG(WARNING) << "InteractionId: " << id
               << " was specified in the execution block but was never added "
                  "to or was removed from the InteractionDelta.";
}

// Removes the first occurrence of `value` from `field`.
void RemoveFirst(google::protobuf::RepeatedField<int32_t>* field,
                 int32_t value) {
  for (int i = 0; i < field->size(); ++i) {
    if (field->Get(i) == value) {
      field->erase(field->begin() + i);
      return;
    }
  }
}

}  // namespace

util::StatusOr<ExecutionPlan> ExecutionPlanUtils::GetExecutionPlan(
    const ExecutionBlock& root, const api::ConversationDelta& delta) {
  // The set must be filled before the tree is walked, because the walk drops ids that are not in
  // it. Ids repeated in the delta collapse into one.
  for (const api::Interaction& interaction : delta.interaction_delta()) {
    delta_ids_.insert(interaction.interaction_id());
  }
  GenerateDependencyGraph(root);
  // Must come before the sort: an empty block left in the graph would take up a level and be
  // started like the others.
  EliminateEmptyGraphNodes();
  std::vector<int32_t> stack;
  std::set<int32_t> visited;
  for (const auto& node : graph_) {
    PerformTopologicalSort(node.first, &stack, &visited);
  }
  CalculateLevelsForGraphNodes(&stack);
  ExecutionPlan plan = GenerateExecutionPlanFromGraph();
  util::Status sane = PerformExecutionPlanSanityChecks(plan);
  if (!sane.ok()) return sane;
  ValidateInteractions(&plan);
  return plan;
}

void ExecutionPlanUtils::GenerateDependencyGraph(const ExecutionBlock& root) {
  if (root.execution_mode() == ExecutionBlock::PARALLEL) {
    ProcessParallelExecutionBlock(root, -1);
  } else {
    ProcessSequentialExecutionBlock(root, -1);
  }
}

// Returns the block after which following work must run: `parent` itself for an empty block,
// otherwise the last block reached. -1 as `parent` means that nothing comes before.
int32_t ExecutionPlanUtils::ProcessSequentialExecutionBlock(
    const ExecutionBlock& block, int32_t parent) {
  if (block.interaction_blocks_size() == 0) return parent;
  int32_t current = CreateBasicBlock();
  if (parent >= 0) AddEdge(parent, current);
  for (const api::params::InteractionBlocks& entry :
       block.interaction_blocks()) {
    if (entry.has_block()) {
      // The end of the nested block becomes the current one, so ids that follow it are added there
      // and wait for the nested work.
      current = entry.block().execution_mode() == ExecutionBlock::PARALLEL
                    ? ProcessParallelExecutionBlock(entry.block(), current)
                    : ProcessSequentialExecutionBlock(entry.block(), current);
      continue;
    }
    int32_t id = entry.interaction_id();
    // Ids stay in the set after use, so an id that the tree names twice is placed twice.
    if (delta_ids_.count(id) != 0) {
      graph_[current].add_interaction_ids(id);
    } else {
      WarnMissing(id);
    }
  }
  return current;
}

// Hangs each entry off the same `parent`, so that the entries do not wait for one another, and
// returns a new empty block that waits for their ends. A later id of an enclosing sequence may
// fill that block; if none does, elimination removes it.
int32_t ExecutionPlanUtils::ProcessParallelExecutionBlock(
    const ExecutionBlock& block, int32_t parent) {
  if (block.interaction_blocks_size() == 0) return parent;
  std::set<int32_t> ends;
  for (const api::params::InteractionBlocks& entry :
       block.interaction_blocks()) {
    if (entry.has_block()) {
      int32_t end = entry.block().execution_mode() == ExecutionBlock::SEQUENTIAL
                        ? ProcessSequentialExecutionBlock(entry.block(), parent)
                        : ProcessParallelExecutionBlock(entry.block(), parent);
      // An empty nested block returns `parent`, which is -1 under the root and must not become an
      // edge. The set keeps several such ends from adding the same edge twice.
      if (end != -1) ends.insert(end);
      continue;
    }
    int32_t id = entry.interaction_id();
    if (delta_ids_.count(id) == 0) {
      WarnMissing(id);
      continue;
    }
    int32_t single = CreateBasicBlock();
    graph_[single].add_interaction_ids(id);
    if (parent >= 0) AddEdge(parent, single);
    ends.insert(single);
  }
  int32_t join = CreateBasicBlock();
  for (int32_t end : ends) AddEdge(end, join);
  return join;
}

int32_t ExecutionPlanUtils::CreateBasicBlock() {
  // Numbers are not reused after elimination, so the blocks of a plan can have gaps in their
  // numbering.
  int32_t num = next_block_num_++;
  graph_[num].set_block_num(num);
  return num;
}

void ExecutionPlanUtils::AddEdge(int32_t from, int32_t to) {
  graph_[from].add_successors(to);
  graph_[to].add_predecessors(from);
}

// Joins the predecessors of each empty block directly to its successors, which keeps the ordering
// it stood for. With 1 and 2 before an empty 3, and 4 and 5 after it, removing 3 leaves the edges
// 1-4, 1-5, 2-4 and 2-5.
void ExecutionPlanUtils::EliminateEmptyGraphNodes() {
  for (auto it = graph_.begin(); it != graph_.end();) {
    if (it->second.interaction_ids_size() != 0) {
      ++it;
      continue;
    }
    const int32_t num = it->first;
    // Copies: adding edges below may touch this node's neighbours' lists.
    const std::vector<int32_t> preds(it->second.predecessors().begin(),
                                     it->second.predecessors().end());
    const std::vector<int32_t> succs(it->second.successors().begin(),
                                     it->second.successors().end());
    // A neighbour can be listed more than once after earlier splices; each turn removes one entry,
    // so all of them go.
    for (int32_t p : preds) RemoveFirst(graph_[p].mutable_successors(), num);
    for (int32_t s : succs) {
      RemoveFirst(graph_[s].mutable_predecessors(), num);
      for (int32_t p : preds) AddEdge(p, s);
    }
    it = graph_.erase(it);
  }
}

// Pushes a block only after all its successors, so popping `stack` from the back gives
// predecessors first. `visited` is shared between calls, so that each block is pushed once.
void ExecutionPlanUtils::PerformTopologicalSort(
    int32_t node, std::vector<int32_t>* stack,
    std::set<int32_t>* visited) const {
  // Depth-first, with an explicit stack of (node, next successor index) so
  // that long chains of blocks do not recurse.
  if (!visited->insert(node).second) return;
  std::vector<std::pair<int32_t, int>> work{{node, 0}};
  while (!work.empty()) {
    auto& top = work.back();
    const BasicBlock& block = graph_.at(top.first);
    if (top.second < block.successors_size()) {
      // The index is advanced before emplace_back, which may move the elements of `work` and leave
      // `top` dangling.
      int32_t next = block.successors(top.second++);
      if (visited->insert(next).second) work.emplace_back(next, 0);
      continue;
    }
    stack->push_back(top.first);
    work.pop_back();
  }
}

// Gives each block one more than the highest level among its predecessors, and blocks without any
// get level 1. Popping in topological order means the predecessors' levels are known by then.
// Empties `stack`.
void ExecutionPlanUtils::CalculateLevelsForGraphNodes(
    std::vector<int32_t>* stack) {
  std::map<int32_t, int32_t> level_of;
  while (!stack->empty()) {
    int32_t node = stack->back();
    stack->pop_back();
    int32_t level = 0;
    for (int32_t p : graph_.at(node).predecessors()) {
      auto found = level_of.find(p);
      int32_t pl = found == level_of.end() ? 0 : found->second;
      if (pl > level) level = pl;
    }
    level_of[node] = level + 1;
    levels_[level + 1].insert(node);
  }
}

// Starts blocks level by level and joins each block once, just before the first block that needs
// it. For 0 before 1 and 2, both before 3, this gives S[0] J[0] S[1,2] J[1,2] S[3] J[3].
ExecutionPlan ExecutionPlanUtils::GenerateExecutionPlanFromGraph() const {
  ExecutionPlan plan;
  std::set<int32_t> unjoined;
  for (const auto& node : graph_) {
    *plan.add_basic_blocks() = node.second;
    unjoined.insert(node.first);
  }
  for (const auto& level : levels_) {
    ExecInstruction start;
    start.set_opcode(ExecInstruction::START_BBS);
    for (int32_t n : level.second) {
      ExecInstruction join;
      join.set_opcode(ExecInstruction::JOIN_BBS);
      for (int32_t p : graph_.at(n).predecessors()) {
        if (unjoined.erase(p) != 0) join.add_bb_args(p);
      }
      if (join.bb_args_size() != 0) {
        // Blocks already gathered for this level do not depend on the ones about to be joined, so
        // they are started before the wait.
        if (start.bb_args_size() != 0) {
          *plan.add_instructions() = start;
          start.clear_bb_args();
        }
        *plan.add_instructions() = join;
      }
      start.add_bb_args(n);
    }
    if (start.bb_args_size() != 0) *plan.add_instructions() = start;
  }
  // Blocks that no other block waited for are joined here, so everything started is finished
  // before what follows.
  if (!unjoined.empty()) {
    ExecInstruction* join = plan.add_instructions();
    join->set_opcode(ExecInstruction::JOIN_BBS);
    for (int32_t n : unjoined) join->add_bb_args(n);
  }
  return plan;
}

util::Status ExecutionPlanUtils::PerformExecutionPlanSanityChecks(
    const ExecutionPlan& plan) const {
  std::set<int32_t> started;
  for (const ExecInstruction& instruction : plan.instructions()) {
    if (instruction.opcode() != ExecInstruction::START_BBS) continue;
    started.insert(instruction.bb_args().begin(), instruction.bb_args().end());
  }
  for (const auto& node : graph_) {
    if (started.count(node.first) == 0) {
      return util::InternalError(
          "There was a problem with the execution plan generation. Not all "
          "basic blocks could be started");
    }
  }
  return util::Status();
}

void ExecutionPlanUtils::ValidateInteractions(ExecutionPlan* plan) {
  // What is left after striking out the ids of all started blocks is what the tree did not name.
  std::set<int32_t> remaining = delta_ids_;
  for (const ExecInstruction& instruction : plan->instructions()) {
    if (instruction.opcode() != ExecInstruction::START_BBS) continue;
    for (int32_t num : instruction.bb_args()) {
      auto node = graph_.find(num);
      if (node == graph_.end()) continue;
      for (int32_t id : node->second.interaction_ids()) remaining.erase(id);
    }
  }
  if (remaining.empty()) {
    EmitSendAndFinishInstructions(plan);
    return;
  }
  int32_t extra = CreateBasicBlock();
  BasicBlock& block = graph_[extra];
  for (int32_t id : remaining) block.add_interaction_ids(id);
  *plan->add_basic_blocks() = block;
  // These come after the final join of the tree's blocks, so the extra block runs once all of them
  // are done.
  for (auto opcode : {ExecInstruction::START_BBS, ExecInstruction::JOIN_BBS}) {
    ExecInstruction* instruction = plan->add_instructions();
    instruction->set_opcode(opcode);
    instruction->add_bb_args(extra);
  }
  EmitSendAndFinishInstructions(plan);
  LOG(WARNING) << "Some interactions were missing from the supplied execution "
                  "block generation. They will be appended to the end of the "
                  "execution plan.";
}

void EmitSendAndFinishInstructions(ExecutionPlan* plan) {
  plan->add_instructions()->set_opcode(ExecInstruction::SEND_RESPONSE);
  plan->add_instructions()->set_opcode(ExecInstruction::FINISH);
}

}  // namespace parlon
