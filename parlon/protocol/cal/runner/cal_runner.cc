/*
 * Executes a program of instructions against a view of named parameters. The constructor stores
 * the program in the view; Run then stores the incoming interaction, takes hold of the program and
 * calls Step until the counter passes the last instruction. Step dispatches on the opcode: Branch
 * moves the counter, Emit copies a prepared interaction into the delta, and Assign writes an
 * evaluated value through the variables. The methods share the counter and the held program, so
 * the program must be held before an instruction is read.
 */
#include "parlon/protocol/cal/runner/cal_runner.h"

#include <string>
#include <utility>

#include "parlon/protocol/params_names.h"
#include "util/task/status_builder.h"

namespace parlon {

using api::cal::Instruction;

CalRunner::CalRunner(const std::string& whats_next_key,
                     const api::Program& program, bool run_multiple_times,
                     ParamsView* view)
    : view_(view),
      variables_(view),
      evaluator_(&variables_),
      program_name_(kProgramParamPrefix + whats_next_key),
      run_multiple_times_(run_multiple_times) {
  view_->Set(program_name_, program);
}

util::StatusOr<CalRunner::CalResult> CalRunner::Run(
    const api::Interaction& interaction) {
  view_->Set(kCurrentInteractionParamName, interaction);
  // Must come before the loop, whose condition already dereferences the held program.
  RETURN_IF_ERROR(HoldProgram());
  CalResult result;
  result.run_multiple_times = run_multiple_times_;

  int64_t steps = 0;
  // The size is read again at every step: the program may grow itself.
  for (counter_ = 0; counter_ < program_->instruction_size(); ++counter_) {
    // The check precedes the step: with a limit of 2, steps 0 and 1 run and a third fails
    // unexecuted, while a program that ends after exactly two steps succeeds.
    if (steps++ == step_limit_) {
      return util::Status(
          util::error::RESOURCE_EXHAUSTED,
          "Line " + std::to_string(counter_) + ": Step limit exceeded");
    }
    util::Status status = Step(&result.delta);
    if (status.ok()) continue;
    // Branch returns this code when it has nowhere to go; the interactions emitted so far are then
    // returned as a success.
    if (status.CanonicalCode() == util::error::UNIMPLEMENTED) break;
    return util::Status(
        status.CanonicalCode(),
        "Line " + std::to_string(counter_) + ": " + status.error_message());
  }
  return result;
}

util::Status CalRunner::HoldProgram() {
  ASSIGN_OR_RETURN(program_, view_->Get<api::Program>(program_name_));
  return util::Status();
}

util::Status CalRunner::Step(api::ConversationDelta* result) {
  if (program_ == nullptr) RETURN_IF_ERROR(HoldProgram());
  if (counter_ < 0 || counter_ >= program_->instruction_size()) {
    return util::OutOfRangeError("No instruction at " +
                                 std::to_string(counter_));
  }
  const Instruction& instruction = program_->instruction(counter_);
  switch (instruction.opcode()) {
    case Instruction::NOOP:
    case Instruction::RETURN:
    case Instruction::FALLTHROUGH:
      return util::Status();
    case Instruction::BCC:
      return Branch(instruction);
    case Instruction::EMIT:
      return Emit(instruction, result);
    case Instruction::ASSIGN:
      return Assign(instruction);
    default:
      return util::InvalidArgumentError("Invalid opcode " +
                                        std::to_string(instruction.opcode()));
  }
}

util::Status CalRunner::Branch(const Instruction& instruction) {
  util::StatusOr<std::unique_ptr<BaseType>> condition =
      evaluator_.Evaluate(instruction.expression());
  // A failed evaluation counts as false here, but a value that evaluates and then fails AsBool
  // fails the run.
  if (condition.ok()) {
    ASSIGN_OR_RETURN(bool holds, (*condition)->AsBool());
    if (holds) return util::Status();
  }
  // False, or no value at all: branch.
  if (!instruction.has_next_instruction_index()) {
    return util::UnimplementedError(
        "No follow-up instruction specified. Fallthrough to server");
  }
  // Target 0 is valid: the counter becomes -1 and the loop's increment brings it to 0. A target
  // equal to the instruction count ends the run.
  const int64_t target = instruction.next_instruction_index();
  if (target < 0) {
    return util::InvalidArgumentError("Branch target out of range: " +
                                      std::to_string(target));
  }
  // The run's loop steps on to the target.
  counter_ = static_cast<int32_t>(target - 1);
  return util::Status();
}

util::Status CalRunner::Emit(const Instruction& instruction,
                             api::ConversationDelta* result) const {
  const int32_t index = instruction.next_interaction_index();
  if (index < 0 || index >= program_->interaction_size()) {
    return util::InvalidArgumentError(
        "Emit instruction specified out-of-bounds interaction index " +
        std::to_string(index) + ". Number of interactions: " +
        std::to_string(program_->interaction_size()));
  }
  *result->add_interaction_delta() = program_->interaction(index);
  return util::Status();
}

util::Status CalRunner::Assign(const Instruction& instruction) {
  // The value is complete before anything is written, so an expression that reads its own target
  // sees the old value. Unlike in Branch, a failed evaluation is an error here.
  ASSIGN_OR_RETURN(std::unique_ptr<BaseType> value,
                   evaluator_.Evaluate(instruction.expression()));
  // A copy: the assignment may rewrite this very instruction.
  const std::string path = instruction.variable_argument().field_path();
  return variables_.Set(path, *value);
}

}  // namespace parlon
