// Runs the CAL program bound to one What's Next key on the interactions
// that arrive with that key. A run reads and writes conversation parameters
// through variables, decides by conditions which of the program's prepared
// interactions to emit, and returns them in a delta.
//
// The program lives in the params view as "_program_<key>", where a server
// delta or the program itself may change or replace it: every run fetches
// it anew and holds its own share of it until the run ends.
#ifndef PARLON_PROTOCOL_CAL_RUNNER_CAL_RUNNER_H_
#define PARLON_PROTOCOL_CAL_RUNNER_CAL_RUNNER_H_

#include <cstdint>
#include <memory>
#include <string>

#include "parlon/api/conversation.pb.h"
#include "parlon/protocol/cal/runner/expression_evaluator.h"
#include "parlon/protocol/cal/runner/variables.h"
#include "parlon/protocol/params_view.h"
#include "util/task/status.h"
#include "util/task/statusor.h"

namespace parlon {

class CalRunner {
 public:
  // What a successful run gives: the emitted interactions, and whether the
  // runner stays installed for further runs.
  struct CalResult {
    api::ConversationDelta delta;
    bool run_multiple_times = false;
  };

  // The most instructions one run executes; one more fails the run with
  // RESOURCE_EXHAUSTED "Line <n>: Step limit exceeded".
  static constexpr int64_t kMaxSteps = 1000000;

  // Stores a copy of `program` in `view` (not owned; must outlive this) as
  // the parameter "_program_" + `whats_next_key`.
  CalRunner(const std::string& whats_next_key, const api::Program& program,
            bool run_multiple_times, ParamsView* view);
  CalRunner(const CalRunner&) = delete;
  CalRunner& operator=(const CalRunner&) = delete;

  // Stores a copy of `interaction` as "_current_interaction", then runs the
  // program from instruction 0 until the counter leaves the instruction
  // list. A step that fails with UNIMPLEMENTED ends the run successfully;
  // any other failure fails the run with the same code and "Line <counter>:
  // " before its text, dropping what was emitted (assignments stay). A
  // missing or unreadable program fails with the view's status.
  util::StatusOr<CalResult> Run(const api::Interaction& interaction);

  // Executes the instruction at the counter of the program held by the
  // current run (fetched when none is held), appending emitted interactions
  // to `result`.
  util::Status Step(api::ConversationDelta* result);

  // Lowers (or raises) the step bound of later runs from kMaxSteps, for
  // callers with a tighter time budget.
  void set_step_limit(int64_t limit) { step_limit_ = limit; }

 private:
  // Fetches "_program_<key>" from the view and holds it.
  util::Status HoldProgram();
  util::Status Branch(const api::cal::Instruction& instruction);
  util::Status Emit(const api::cal::Instruction& instruction,
                    api::ConversationDelta* result) const;
  util::Status Assign(const api::cal::Instruction& instruction);

  ParamsView* const view_;
  Variables variables_;
  ExpressionEvaluator evaluator_;
  const std::string program_name_;
  // Shared with the view for one run, so that replacing the parameter
  // meanwhile cannot free it under the run.
  std::shared_ptr<const api::Program> program_;
  int32_t counter_ = 0;
  const bool run_multiple_times_;
  int64_t step_limit_ = kMaxSteps;
};

}  // namespace parlon

#endif  // PARLON_PROTOCOL_CAL_RUNNER_CAL_RUNNER_H_
