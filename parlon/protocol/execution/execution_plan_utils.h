// Turns the server's tree of execution blocks, for one delta, into the flat
// plan that the execution-plan runner executes: a graph of basic blocks
// ordered by dependency, grouped into levels and emitted as START_BBS and
// JOIN_BBS instructions followed by SEND_RESPONSE and FINISH.
#ifndef PARLON_PROTOCOL_EXECUTION_EXECUTION_PLAN_UTILS_H_
#define PARLON_PROTOCOL_EXECUTION_EXECUTION_PLAN_UTILS_H_

#include <cstdint>
#include <map>
#include <set>
#include <vector>

#include "parlon/api/conversation.pb.h"
#include "parlon/api/execution/execution_plan.pb.h"
#include "parlon/api/params/internal_execution_params.pb.h"
#include "util/task/status.h"
#include "util/task/statusor.h"

namespace parlon {

// One object per plan: the passes keep their state in its members.
class ExecutionPlanUtils {
 public:
  ExecutionPlanUtils() = default;
  ExecutionPlanUtils(const ExecutionPlanUtils&) = delete;
  ExecutionPlanUtils& operator=(const ExecutionPlanUtils&) = delete;

  // The plan of `root` over the interactions of `delta`. Ids the tree names
  // that the delta lacks are dropped; ids of the delta the tree does not
  // name run last in one extra block. Call once per object.
  util::StatusOr<api::execution::ExecutionPlan> GetExecutionPlan(
      const api::params::ExecutionBlock& root,
      const api::ConversationDelta& delta);

 private:
  void GenerateDependencyGraph(const api::params::ExecutionBlock& root);
  int32_t ProcessSequentialExecutionBlock(
      const api::params::ExecutionBlock& block, int32_t parent);
  int32_t ProcessParallelExecutionBlock(
      const api::params::ExecutionBlock& block, int32_t parent);
  int32_t CreateBasicBlock();
  void AddEdge(int32_t from, int32_t to);
  void EliminateEmptyGraphNodes();
  void PerformTopologicalSort(int32_t node, std::vector<int32_t>* stack,
                              std::set<int32_t>* visited) const;
  void CalculateLevelsForGraphNodes(std::vector<int32_t>* stack);
  api::execution::ExecutionPlan GenerateExecutionPlanFromGraph() const;
  util::Status PerformExecutionPlanSanityChecks(
      const api::execution::ExecutionPlan& plan) const;
  void ValidateInteractions(api::execution::ExecutionPlan* plan);

  int32_t next_block_num_ = 0;
  std::map<int32_t, api::execution::BasicBlock> graph_;
  std::map<int32_t, std::set<int32_t>> levels_;
  std::set<int32_t> delta_ids_;
};

// Appends SEND_RESPONSE and then FINISH, both without arguments.
void EmitSendAndFinishInstructions(api::execution::ExecutionPlan* plan);

}  // namespace parlon

#endif  // PARLON_PROTOCOL_EXECUTION_EXECUTION_PLAN_UTILS_H_
