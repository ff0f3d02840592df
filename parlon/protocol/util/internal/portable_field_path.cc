/*
 * Turns a textual path into a list of field and index parts, then walks those parts through a
 * message. The nested parser takes each field's enclosing type from the parts appended so far, so
 * it writes into the path while it is still reading, and ParseAndAppend cuts the path back when
 * parsing fails. Following runs in two passes: a read-only one that adds up the repeated elements
 * needed, then a mutating one that creates them. The second pass relies on two rules kept by
 * AppendPart: every part belongs to the message type reached before it, and a repeated field
 * without an index can only come last.
 */
#include "parlon/protocol/util/internal/portable_field_path.h"

#include <cstdint>
#include <string>
#include <vector>

#include "base/logging.h"
#include "google/protobuf/descriptor.pb.h"
#include "google/protobuf/io/zero_copy_stream_impl_lite.h"

namespace parlon {

namespace {

using google::protobuf::Descriptor;
using google::protobuf::DescriptorPool;
using google::protobuf::FieldDescriptor;
using google::protobuf::Message;
using google::protobuf::Reflection;
using google::protobuf::io::ErrorCollector;
using google::protobuf::io::Tokenizer;

// The largest int32 value, so an accepted index fits both the int of the parser and the int32_t of
// PathPart without loss.
constexpr uint64_t kMaxIndex = 2147483647;

// Passes errors on to the caller's collector (or the ERROR log) and notes
// whether the tokenizer reported any of its own.
class ForwardingErrors : public ErrorCollector {
 public:
  explicit ForwardingErrors(ErrorCollector* target) : target_(target) {}

  // Called by the tokenizer alone. The parser's own errors go straight to Report, so the flag
  // separates lexical errors from syntax errors, which already end parsing through a false return.
  void AddError(int line, google::protobuf::io::ColumnNumber column,
                const std::string& message) override {
    tokenizer_failed_ = true;
    Report(line, column, message);
  }

  void Report(int line, int column, const std::string& message) {
    if (target_ != nullptr) {
      target_->AddError(line, column, message);
    } else {
      LOG(ERROR) << "Error parsing field path at: " << line + 1 << ":"
                 << column + 1 << ": " << message;
    }
  }

  bool tokenizer_failed() const { return tokenizer_failed_; }

 private:
  // Not owned; may be null, which selects the log.
  ErrorCollector* target_;
  bool tokenizer_failed_ = false;
};

}  // namespace

// Reads one path text with protobuf's tokenizer and appends its parts to a
// PortableFieldPath; stops at the first error.
class PortableFieldPath::Parser {
 public:
  // The tokenizer keeps pointers to input_ and errors_, so both must be declared before it:
  // members are built in declaration order and destroyed in reverse. The text is not copied by the
  // input stream and must outlive the parser.
  Parser(PortableFieldPath* path, const std::string& text,
         ErrorCollector* errors)
      : path_(path),
        input_(text.data(), static_cast<int>(text.size())),
        errors_(errors),
        tokenizer_(&input_, &errors_) {
    // Before the first Next() a tokenizer has no real token; every method here expects current()
    // to be the next unread one.
    tokenizer_.Next();
  }

  // Parses the whole text; true when it is a well-formed path and the
  // tokenizer reported nothing.
  bool Run() {
    // At least one field is required, so a text without tokens is an error and not an empty path.
    // An appended text likewise starts with a field, not with a dot.
    if (!ConsumeField()) return false;
    while (LookingAt(".")) {
      tokenizer_.Next();
      if (!ConsumeField()) return false;
    }
    if (!AtEnd()) {
      Error("Unexpected token '" + tokenizer_.current().text + "'");
      return false;
    }
    // The tokenizer reports a bad character and carries on, so the remaining tokens can still form
    // a complete path. Without this test such a text would be accepted.
    return !errors_.tokenizer_failed();
  }

 private:
  bool ConsumeField() {
    // Asks the path itself, which already holds the field parsed just before. Null implies a
    // non-empty path, so GetLastField is allowed in the error branch.
    const Descriptor* type = path_->GetMessageType();
    if (type == nullptr) {
      Error(path_->GetLastField()->full_name() + " is not a message.");
      return false;
    }
    // Reached only when appending: within one text the field before would
    // have failed already.
    if (EndsAtIndexlessRepeatedField()) {
      Error(IndexlessRepeatedError(path_->GetLastField()));
      return false;
    }
    const FieldDescriptor* field =
        LookingAt("(") ? ConsumeExtension(type) : ConsumeFieldName(type);
    if (field == nullptr) return false;

    int index = -1;
    if (LookingAt("[")) {
      tokenizer_.Next();
      if (!ConsumeIndex(&index) || !ConsumeSymbol("]")) return false;
    }
    if (field->is_repeated()) {
      // With b repeated, "a.b" is accepted and stored with index -1, while "b.c" fails here
      // because a token follows b.
      if (index < 0 && !AtEnd()) {
        Error(IndexlessRepeatedError(field));
        return false;
      }
    } else if (index >= 0) {
      Error(
          field->full_name() +
          " is not a repeated field, but this path contains an index for it.");
      return false;
    }
    // The checks above cover what AppendPart enforces, so bad text yields an error and not a
    // process exit. The part must be added now because the next ConsumeField derives its type from
    // it.
    path_->AppendPart(field, index);
    return true;
  }

  bool EndsAtIndexlessRepeatedField() const {
    const std::vector<PathPart>& parts = path_->path_;
    return !parts.empty() && parts.back().index < 0 &&
           parts.back().field->is_repeated();
  }

  static std::string IndexlessRepeatedError(const FieldDescriptor* field) {
    return field->full_name() +
           " is a repeated field, but this path does not contain an index for "
           "it, nor is it the last identifier in the path.";
  }

  // A plain field name of `type`.
  const FieldDescriptor* ConsumeFieldName(const Descriptor* type) {
    if (tokenizer_.current().type != Tokenizer::TYPE_IDENTIFIER) {
      Error("Expected identifier.");
      return nullptr;
    }
    const std::string name = tokenizer_.current().text;
    const FieldDescriptor* field = type->FindFieldByName(name);
    if (field == nullptr) {
      Error(type->full_name() + " does not contain a field named '" + name +
            "'.");
      return nullptr;
    }
    // Advances only after the lookup succeeded, so that an unknown name is reported at its own
    // position.
    tokenizer_.Next();
    return field;
  }

  // "(" ["."] name {"." name} ")": an extension of `type`.
  const FieldDescriptor* ConsumeExtension(const Descriptor* type) {
    tokenizer_.Next();
    // The pool looks up full names without a leading dot, so "(.x.y)" and "(x.y)" name the same
    // extension.
    if (LookingAt(".")) tokenizer_.Next();
    std::string name;
    if (!ConsumeIdentifier(&name)) return nullptr;
    while (LookingAt(".")) {
      tokenizer_.Next();
      std::string part;
      if (!ConsumeIdentifier(&part)) return nullptr;
      name += "." + part;
    }
    if (!ConsumeSymbol(")")) return nullptr;
    const FieldDescriptor* field = FindExtension(name, type);
    if (field == nullptr) {
      Error("Extension \"" + name +
            "\" is not defined or is not an extension of \"" +
            type->full_name() + "\".");
    }
    return field;
  }

  // The extension `name` of `type`; for a message-set type also the
  // message type `name`'s own optional extension of `type` that carries it.
  const FieldDescriptor* FindExtension(const std::string& name,
                                       const Descriptor* type) const {
    const FieldDescriptor* extension = path_->pool_->FindExtensionByName(name);
    if (extension != nullptr && extension->containing_type() == type)
      return extension;
    // Also reached when `name` is an extension of some other type. Only a message set allows the
    // fallback to a message type name.
    if (!type->options().message_set_wire_format()) return nullptr;
    const Descriptor* carried = path_->pool_->FindMessageTypeByName(name);
    if (carried == nullptr) return nullptr;
    for (int i = 0; i < carried->extension_count(); ++i) {
      const FieldDescriptor* candidate = carried->extension(i);
      if (candidate->containing_type() == type &&
          candidate->type() == FieldDescriptor::TYPE_MESSAGE &&
          candidate->label() == FieldDescriptor::LABEL_OPTIONAL &&
          candidate->message_type() == carried) {
        return candidate;
      }
    }
    return nullptr;
  }

  bool ConsumeIndex(int* index) {
    if (tokenizer_.current().type != Tokenizer::TYPE_INTEGER) {
      Error("Expected integer.");
      return false;
    }
    uint64_t value = 0;
    // Accepts the tokenizer's integer forms, so "0x10" gives 16 and "010" gives 8. 2147483647
    // passes and 2147483648 is out of range. A minus sign is a separate symbol token, so a
    // negative index has already failed the type test.
    if (!Tokenizer::ParseInteger(tokenizer_.current().text, kMaxIndex,
                                 &value)) {
      Error("Integer out of range.");
      return false;
    }
    tokenizer_.Next();
    *index = static_cast<int>(value);
    return true;
  }

  bool ConsumeIdentifier(std::string* out) {
    if (tokenizer_.current().type != Tokenizer::TYPE_IDENTIFIER) {
      Error("Expected identifier.");
      return false;
    }
    *out = tokenizer_.current().text;
    tokenizer_.Next();
    return true;
  }

  bool ConsumeSymbol(const char* symbol) {
    if (LookingAt(symbol)) {
      tokenizer_.Next();
      return true;
    }
    Error(std::string("Expected \"") + symbol + "\", found \"" +
          tokenizer_.current().text + "\".");
    return false;
  }

  // The tokenizer makes every symbol a single character, so `symbol` must be one character too.
  bool LookingAt(const char* symbol) {
    return tokenizer_.current().type == Tokenizer::TYPE_SYMBOL &&
           tokenizer_.current().text == symbol;
  }

  bool AtEnd() { return tokenizer_.current().type == Tokenizer::TYPE_END; }

  void Error(const std::string& message) {
    errors_.Report(tokenizer_.current().line, tokenizer_.current().column,
                   message);
  }

  PortableFieldPath* path_;
  google::protobuf::io::ArrayInputStream input_;
  ForwardingErrors errors_;
  Tokenizer tokenizer_;
};

PortableFieldPath::PortableFieldPath(const Descriptor* root_type,
                                     const DescriptorPool* pool)
    : root_type_(root_type), pool_(pool) {
  CHECK(root_type_ != NULL);
  if (pool_ == nullptr) pool_ = root_type_->file()->pool();
}

bool PortableFieldPath::Parse(const std::string& text, ErrorCollector* errors) {
  path_.clear();
  return ParseAndAppend(text, errors);
}

bool PortableFieldPath::ParseAndAppend(const std::string& text,
                                       ErrorCollector* errors) {
  // Parts are only ever added during parsing, so the old size is enough to undo a failure. If
  // "a.b.x" fails at x, the parts for a and b are dropped again. After Parse, which clears first,
  // a failure therefore leaves an empty path.
  const size_t parts_before = path_.size();
  bool parsed;
  {
    Parser parser(this, text, errors);
    parsed = parser.Run();
  }
  if (!parsed) path_.resize(parts_before);
  return parsed;
}

// Null tells callers that nothing can follow the last part. Groups count as messages here, since
// they share the same C++ type.
const Descriptor* PortableFieldPath::GetMessageType() const {
  if (path_.empty()) return root_type_;
  const FieldDescriptor* last = path_.back().field;
  return last->cpp_type() == FieldDescriptor::CPPTYPE_MESSAGE
             ? last->message_type()
             : nullptr;
}

const FieldDescriptor* PortableFieldPath::GetLastField() const {
  CHECK(!path_.empty());
  return path_.back().field;
}

// For an extension, containing_type() is the message type it extends, so one check serves plain
// fields and extensions alike.
void PortableFieldPath::AppendPart(const FieldDescriptor* field, int index) {
  const Descriptor* inner_descriptor = GetMessageType();
  CHECK(inner_descriptor != NULL) << "Inner field is not a message.";
  CHECK(field->containing_type() == inner_descriptor)
      << "The parent message type of " << field->name() << " is not "
      << inner_descriptor->name();
  CHECK(path_.empty() || path_.back().index > -1 ||
        path_.back().field->label() != FieldDescriptor::LABEL_REPEATED)
      << "No part may be appended to a PortableFieldPath whose last field is "
      << "an indexless repeated field.";
  if (index > -1) {
    CHECK(field->label() == FieldDescriptor::LABEL_REPEATED)
        << field->full_name() << " is not repeated, but the "
        << "path specification contains an index for this field.";
  }
  path_.push_back(PathPart{field, index});
}

int PortableFieldPath::FindRefusedGrowth(const Message& message) const {
  // Null stands for a sub-message that does not exist yet: all its
  // repeated fields are empty.
  const Message* current = &message;
  // Being 64-bit, the sum cannot overflow: even the largest index plus one fits, and the loop
  // returns as soon as the bound is passed.
  int64_t growth = 0;  // elements added by the parts so far
  for (size_t i = 0; i < path_.size(); ++i) {
    const PathPart& part = path_[i];
    const int64_t size =
        current != nullptr && part.field->is_repeated()
            ? current->GetReflection()->FieldSize(*current, part.field)
            : 0;
    // Only the shortfall counts: index 2 on a list of one element adds 2. Index -1 is below every
    // size and adds nothing.
    if (part.index >= size) growth += int64_t{part.index} + 1 - size;
    // On empty lists, index 9999 needs 10000 elements and passes, while 10000 is refused. Two
    // nested parts with index 6000 need 6001 each, so the second is refused at 12002.
    if (growth > kMaxRepeatedGrowth) return static_cast<int>(i);
    // The last field may be a scalar, so it is not entered. Once current is null it stays null,
    // because everything below a missing message is missing too.
    if (i + 1 == path_.size() || current == nullptr) continue;
    const Reflection* reflection = current->GetReflection();
    if (part.index < 0) {
      current = reflection->HasField(*current, part.field)
                    ? &reflection->GetMessage(*current, part.field)
                    : nullptr;
    } else {
      current = part.index < size ? &reflection->GetRepeatedMessage(
                                        *current, part.field, part.index)
                                  : nullptr;
    }
  }
  return -1;
}

bool PortableFieldPath::FollowMutableOutOfBounds(Message* message,
                                                 Message** holder,
                                                 const FieldDescriptor** field,
                                                 int* index) const {
  // Doing this first makes an empty path end the process before path_.back() is reached below.
  const FieldDescriptor* last_field = GetLastField();
  // Checks the entire path before any change. Growing part by part would leave the message half
  // altered when a later part is refused.
  const int refused = FindRefusedGrowth(*message);
  if (refused >= 0) {
    *holder = nullptr;
    *field = path_[refused].field;
    *index = path_[refused].index;
    return false;
  }
  Message* current = message;
  for (size_t i = 0; i < path_.size(); ++i) {
    const PathPart& part = path_[i];
    const Reflection* reflection = current->GetReflection();
    if (part.index >= 0) {
      // Index 2 on a list of one element adds two, giving size 3, so the element fetched below
      // exists.
      while (reflection->FieldSize(*current, part.field) <= part.index) {
        AddTypedRepeatedField(current, part.field);
      }
    }
    // Stops at the message holding the last field. A singular last field is not created or set; a
    // repeated one has been grown if it has an index.
    if (i + 1 == path_.size()) break;
    // A negative index means a singular field here, since an indexless repeated field can only be
    // the last part. MutableMessage creates the sub-message if it is absent.
    current = part.index < 0 ? reflection->MutableMessage(current, part.field)
                             : reflection->MutableRepeatedMessage(
                                   current, part.field, part.index);
  }
  *holder = current;
  *field = last_field;
  *index = path_.back().index;
  return true;
}

// Each case must add exactly one element, as the growing loop in FollowMutableOutOfBounds ends
// only when the size rises. Repeated fields cannot declare a default, so the values are those of
// the type: zero, false, empty, or the first enum value.
void PortableFieldPath::AddTypedRepeatedField(Message* message,
                                              const FieldDescriptor* field) {
  const Reflection* reflection = message->GetReflection();
  switch (field->cpp_type()) {
    case FieldDescriptor::CPPTYPE_INT32:
      reflection->AddInt32(message, field, field->default_value_int32());
      break;
    case FieldDescriptor::CPPTYPE_INT64:
      reflection->AddInt64(message, field, field->default_value_int64());
      break;
    case FieldDescriptor::CPPTYPE_UINT32:
      reflection->AddUInt32(message, field, field->default_value_uint32());
      break;
    case FieldDescriptor::CPPTYPE_UINT64:
      reflection->AddUInt64(message, field, field->default_value_uint64());
      break;
    case FieldDescriptor::CPPTYPE_DOUBLE:
      reflection->AddDouble(message, field, field->default_value_double());
      break;
    case FieldDescriptor::CPPTYPE_FLOAT:
      reflection->AddFloat(message, field, field->default_value_float());
      break;
    case FieldDescriptor::CPPTYPE_BOOL:
      reflection->AddBool(message, field, field->default_value_bool());
      break;
    case FieldDescriptor::CPPTYPE_STRING:
      reflection->AddString(message, field, field->default_value_string());
      break;
    case FieldDescriptor::CPPTYPE_ENUM:
      reflection->AddEnum(message, field, field->default_value_enum());
      break;
    case FieldDescriptor::CPPTYPE_MESSAGE:
      reflection->AddMessage(message, field);
      break;
    default:
      LOG(FATAL) << "Code out of sync with proto message field types. "
                 << "Unsupported repeated field type: "
                 << field->cpp_type_name();
  }
}

}  // namespace parlon
