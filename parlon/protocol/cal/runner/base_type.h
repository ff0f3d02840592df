// The values CAL computes with: bool, int, double and string, each a
// subclass of BaseType. The first operand of an operator (the receiver)
// applies it to the others, so each kind decides which operators it knows,
// how many operands they take and how mixed kinds combine. Every failure is
// INVALID_ARGUMENT.
#ifndef PARLON_PROTOCOL_CAL_RUNNER_BASE_TYPE_H_
#define PARLON_PROTOCOL_CAL_RUNNER_BASE_TYPE_H_

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "google/protobuf/message.h"
#include "parlon/api/cal/conversation_assembly_language.pb.h"
#include "util/task/status.h"
#include "util/task/statusor.h"

namespace parlon {

class BaseType {
 public:
  // The operands after the receiver, owned by the caller.
  using Args = std::vector<std::unique_ptr<BaseType>>;

  virtual ~BaseType() = default;

  // Applies `op` with this value as the receiver and `args` as the other
  // operands; gives a new value or the failure.
  virtual util::StatusOr<std::unique_ptr<BaseType>> ApplyOperator(
      api::cal::OperatorType op, const Args& args) const = 0;

  // The conversions: a kind converts only to itself, and int also to
  // double; any other fails with "<TypeName> cannot be converted to <x>".
  virtual util::StatusOr<bool> AsBool() const;
  virtual util::StatusOr<double> AsDouble() const;
  virtual util::StatusOr<int32_t> AsInt() const;
  virtual util::StatusOr<std::string> AsString() const;
  // No kind converts to a message or merges into one.
  virtual util::StatusOr<std::unique_ptr<google::protobuf::Message>>
  AsProtoMessage() const;
  virtual util::Status MergeProtoMessage(
      google::protobuf::Message* message) const;

  // "bool", "int", "double" or "string".
  virtual std::string TypeName() const = 0;

  // The operator's enum name; empty for a number without a name.
  static const std::string& OperatorName(api::cal::OperatorType op);

  // OK when there are exactly `n` arguments; else "<TypeName>::operator<OP>
  // requires exactly <n + 1> arguments" (the count includes the receiver).
  util::Status NumArgsIs(api::cal::OperatorType op, const Args& args,
                         size_t n) const;
  // OK when there are at least `n` arguments; else "<TypeName>::operator<OP>
  // requires at least <n + 1> arguments".
  util::Status ArgSizeAtLeast(api::cal::OperatorType op, const Args& args,
                              size_t n) const;
  // Argument `i` (from 0), after ArgSizeAtLeast(i + 1).
  util::StatusOr<const BaseType*> GetArg(api::cal::OperatorType op,
                                         const Args& args, size_t i) const;
  // GetArg, then the argument's AsBool, AsDouble or AsString.
  util::StatusOr<bool> BoolArg(api::cal::OperatorType op, const Args& args,
                               size_t i) const;
  util::StatusOr<double> DoubleArg(api::cal::OperatorType op, const Args& args,
                                   size_t i) const;
  util::StatusOr<std::string> StringArg(api::cal::OperatorType op,
                                        const Args& args, size_t i) const;

 private:
  util::Status CannotConvertTo(const char* what) const;
};

}  // namespace parlon

#endif  // PARLON_PROTOCOL_CAL_RUNNER_BASE_TYPE_H_
