/*
 * Provides the fallbacks and argument helpers that the CAL value kinds inherit. A conversion that
 * a kind does not override ends in an error naming that kind. The typed argument helpers go
 * through GetArg, which checks the count before indexing, and then call the argument's own virtual
 * conversion.
 */
#include "parlon/protocol/cal/runner/base_type.h"

#include <string>

#include "util/task/status_builder.h"

namespace parlon {

util::StatusOr<bool> BaseType::AsBool() const {
  return CannotConvertTo("bool");
}

util::StatusOr<double> BaseType::AsDouble() const {
  return CannotConvertTo("double");
}

util::StatusOr<int32_t> BaseType::AsInt() const {
  return CannotConvertTo("int");
}

util::StatusOr<std::string> BaseType::AsString() const {
  return CannotConvertTo("string");
}

util::StatusOr<std::unique_ptr<google::protobuf::Message>>
BaseType::AsProtoMessage() const {
  return CannotConvertTo("proto message");
}

// The target is unnamed because it is not touched: the caller's message stays as it was.
util::Status BaseType::MergeProtoMessage(google::protobuf::Message*) const {
  return util::InvalidArgumentError(
      TypeName() + " cannot be merged into the proto message provided");
}

// TypeName is virtual, so the text names the actual kind: AsInt on a string value gives "string
// cannot be converted to int".
util::Status BaseType::CannotConvertTo(const char* what) const {
  return util::InvalidArgumentError(TypeName() + " cannot be converted to " +
                                    what);
}

const std::string& BaseType::OperatorName(api::cal::OperatorType op) {
  return api::cal::OperatorType_Name(op);
}

// `n` leaves out the receiver while the message counts it: an int given ADDITION with `n` 1 and no
// arguments reports "int::operatorADDITION requires exactly 2 arguments".
util::Status BaseType::NumArgsIs(api::cal::OperatorType op, const Args& args,
                                 size_t n) const {
  if (args.size() == n) return util::Status();
  return util::InvalidArgumentError(TypeName() + "::operator" +
                                    OperatorName(op) + " requires exactly " +
                                    std::to_string(n + 1) + " arguments");
}

util::Status BaseType::ArgSizeAtLeast(api::cal::OperatorType op,
                                      const Args& args, size_t n) const {
  if (args.size() >= n) return util::Status();
  return util::InvalidArgumentError(TypeName() + "::operator" +
                                    OperatorName(op) + " requires at least " +
                                    std::to_string(n + 1) + " arguments");
}

util::StatusOr<const BaseType*> BaseType::GetArg(api::cal::OperatorType op,
                                                 const Args& args,
                                                 size_t i) const {
  // Index `i` needs `i + 1` arguments: asking for argument 1 when there is one fails with "at
  // least 3 arguments", receiver included. The pointer returned is borrowed and lasts as long as
  // `args` holds the value.
  RETURN_IF_ERROR(ArgSizeAtLeast(op, args, i + 1));
  return args[i].get();
}

// A missing argument is reported under the receiver's type, a wrong kind under the argument's own
// type.
util::StatusOr<bool> BaseType::BoolArg(api::cal::OperatorType op,
                                       const Args& args, size_t i) const {
  ASSIGN_OR_RETURN(const BaseType* arg, GetArg(op, args, i));
  return arg->AsBool();
}

// Accepts an int argument too, since int also converts to double; this lets mixed operands be
// computed as doubles.
util::StatusOr<double> BaseType::DoubleArg(api::cal::OperatorType op,
                                           const Args& args, size_t i) const {
  ASSIGN_OR_RETURN(const BaseType* arg, GetArg(op, args, i));
  return arg->AsDouble();
}

util::StatusOr<std::string> BaseType::StringArg(api::cal::OperatorType op,
                                                const Args& args,
                                                size_t i) const {
  ASSIGN_OR_RETURN(const BaseType* arg, GetArg(op, args, i));
  return arg->AsString();
}

}  // namespace parlon
