/*
 * Keeps named parameters in a serialised form, a parsed form or both, and converts between them on
 * demand. Deltas and setters replace whole entries, readers parse at first use, and mutable access
 * marks an entry dirty so that the next generated delta includes it. One mutex guards the entries,
 * the declared types and the lazy conversions; methods ending in Locked, and the path parser,
 * expect the caller to hold it. Messages are handed out as shares of the stored object, so a
 * caller may still change one after the lock is released.
 */
#include "parlon/protocol/params_view.h"

#include <algorithm>
#include <string>
#include <utility>

#include "base/logging.h"
#include "google/protobuf/io/coded_stream.h"
#include "google/protobuf/io/tokenizer.h"
#include "google/protobuf/io/zero_copy_stream_impl_lite.h"
#include "parlon/api/capabilities.pb.h"
#include "parlon/api/params/device_properties.pb.h"
#include "util/task/status_builder.h"

namespace parlon {

namespace {

using google::protobuf::Arena;
using google::protobuf::Descriptor;
using google::protobuf::DescriptorPool;
using google::protobuf::FieldDescriptor;
using google::protobuf::Message;

// Serialises with map entries sorted by key, so that the bytes of a value
// do not depend on hash order: numeric variable paths read them by position.
std::string SerializeDeterministically(const Message& message) {
  // Sized first, so that the bytes are written once into one allocation.
  const size_t size = message.ByteSizeLong();
  std::string bytes(size, '\0');
  {
    // Both streams live in an inner scope, so that the coded stream has flushed its output before
    // the bytes are returned.
    google::protobuf::io::ArrayOutputStream stream(&bytes[0],
                                                   static_cast<int>(size));
    google::protobuf::io::CodedOutputStream coded(&stream);
    coded.SetSerializationDeterministic(true);
    // Uses the sizes that ByteSizeLong cached above, so the message must not change between the
    // two calls.
    message.SerializeWithCachedSizes(&coded);
  }
  return bytes;
}

void WriteParsed(const Message& message, api::Protobuf* out) {
  out->set_protobuf_type(message.GetDescriptor()->full_name());
  out->set_protobuf_data(SerializeDeterministically(message));
}

// Collects the field-path parser's errors as "Line L column C: message\n".
class PathErrorText : public google::protobuf::io::ErrorCollector {
 public:
  void AddError(int line, google::protobuf::io::ColumnNumber column,
                const std::string& message) override {
    text_ += "Line " + std::to_string(line + 1) + " column " +
             std::to_string(column + 1) + ": " + message + "\n";
  }
  const std::string& text() const { return text_; }

 private:
  std::string text_;
};

}  // namespace

ParamsView::Param::Param(const ParamsView* parent)
    : parent(CHECK_NOTNULL(parent)) {}

ParamsView::ParamsView(const DescriptorPool* descriptors, Arena* arena)
    : arena_(arena),
      descriptors_(CHECK_NOTNULL(descriptors)),
      factory_(descriptors_) {
  // Types of the generated pool get their compiled classes; others get dynamic messages, which
  // depend on factory_ and must not outlive it.
  factory_.SetDelegateToGeneratedFactory(true);
  std::lock_guard<std::mutex> lock(mu_);
  // Declaring these two types up front lets GetMutableMessage create the parameters before any
  // value has arrived.
  declared_types_[parlon_server::kDevicePropertiesParamsName] =
      api::params::DeviceProperties::descriptor();
  declared_types_[parlon_server::kDeviceCapabilitiesParamsName] =
      api::DeviceCapabilities::descriptor();
}

ParamsView::ParamsView(const api::ConversationParams& params,
                       const DescriptorPool* descriptors)
    : ParamsView(descriptors, params.GetArena()) {
  // The delegated constructor has finished and released mu_ by now, so taking the lock again here
  // does not deadlock.
  ApplyParamsDelta(params);
}

ParamsView::~ParamsView() = default;

void ParamsView::ApplyParamsDelta(const api::ConversationParams& delta) {
  std::lock_guard<std::mutex> lock(mu_);
  for (const api::ProtobufMapEntry& entry : delta.param()) {
    auto param = std::make_unique<Param>(this);
    // Only the serialised form is stored, so an unknown type or malformed data is not noticed
    // until the parameter is read. Replacing the entry detaches messages handed out earlier:
    // changes to them no longer reach the view.
    param->unparsed = std::make_shared<const api::Protobuf>(entry.value());
    params_[entry.key()] = std::move(param);
  }
}

bool ParamsView::Exists(const std::string& name) const {
  std::lock_guard<std::mutex> lock(mu_);
  return FindLocked(name) != nullptr;
}

ParamsView::Param* ParamsView::FindLocked(const std::string& name) const {
  auto it = params_.find(name);
  return it == params_.end() ? nullptr : it->second.get();
}

util::StatusOr<std::shared_ptr<const Message>> ParamsView::GetMessage(
    const std::string& name) {
  std::lock_guard<std::mutex> lock(mu_);
  Param* param = FindLocked(name);
  if (param == nullptr) return util::NotFoundError("Unknown param " + name);
  RETURN_IF_ERROR(ParseLocked(name, param));
  // This is the stored object, not a copy: changes made later through GetMutableMessage are
  // visible through it.
  return std::shared_ptr<const Message>(param->parsed);
}

// Creates an empty message when the parameter is absent but its type is declared, and fails when
// neither is known. The entry is marked dirty at once, whether or not the caller goes on to change
// the message.
util::StatusOr<std::shared_ptr<Message>> ParamsView::GetMutableMessage(
    const std::string& name) {
  std::lock_guard<std::mutex> lock(mu_);
  Param* param = FindLocked(name);
  if (param == nullptr) {
    ASSIGN_OR_RETURN(const Descriptor* type, TypeOfLocked(name));
    auto created = std::make_unique<Param>(this);
    created->parsed = NewOf(type);
    created->dirty = true;
    std::shared_ptr<Message> share = created->parsed;
    params_[name] = std::move(created);
    return share;
  }
  RETURN_IF_ERROR(ParseLocked(name, param));
  param->dirty = true;
  return param->parsed;
}

util::StatusOr<std::shared_ptr<const api::Protobuf>>
ParamsView::GetUnparsedMessage(const std::string& name) {
  std::lock_guard<std::mutex> lock(mu_);
  Param* param = FindLocked(name);
  if (param == nullptr) return util::NotFoundError("Unknown param " + name);
  // A changed parsed form may differ from the unparsed one it came from.
  if (param->parsed != nullptr &&
      (param->dirty || param->unparsed == nullptr)) {
    // Builds a new object instead of changing the old one, so shares returned earlier keep their
    // contents. While the entry is dirty this happens on every call, because a holder may have
    // changed the message since the last one.
    auto rebuilt = std::make_shared<api::Protobuf>();
    WriteParsed(*param->parsed, rebuilt.get());
    param->unparsed = std::move(rebuilt);
  }
  return param->unparsed;
}

// Stores a copy, so later changes to `message` have no effect here. The copy is made before the
// lock is taken, which keeps the locked part short.
void ParamsView::Set(const std::string& name, const Message& message) {
  std::shared_ptr<Message> copy(message.New());
  copy->CopyFrom(message);
  std::lock_guard<std::mutex> lock(mu_);
  auto param = std::make_unique<Param>(this);
  param->parsed = std::move(copy);
  param->dirty = true;
  declared_types_[name] = param->parsed->GetDescriptor();
  params_[name] = std::move(param);
}

void ParamsView::SetUnparsed(const std::string& name,
                             const api::Protobuf& value) {
  std::lock_guard<std::mutex> lock(mu_);
  auto param = std::make_unique<Param>(this);
  param->unparsed = std::make_shared<const api::Protobuf>(value);
  param->dirty = true;
  params_[name] = std::move(param);
  // The new value may have another type, so the old declaration is dropped and TypeOf resolves the
  // type name again.
  declared_types_.erase(name);
}

// Repeating a declaration with the same descriptor succeeds as long as no value exists. Once the
// parameter is present, even its own type is refused.
util::Status ParamsView::DeclareType(const std::string& name,
                                     const Descriptor* type) {
  std::lock_guard<std::mutex> lock(mu_);
  if (FindLocked(name) != nullptr) {
    return util::InvalidArgumentError("Tried to redeclare existing param " +
                                      name + " as type " + type->full_name());
  }
  auto it = declared_types_.find(name);
  if (it != declared_types_.end() && it->second != type) {
    return util::InvalidArgumentError("Tried to redeclare param " + name +
                                      " of type " + it->second->full_name() +
                                      " as type " + type->full_name());
  }
  declared_types_[name] = type;
  return util::Status();
}

util::StatusOr<const Descriptor*> ParamsView::TypeOf(const std::string& name) {
  std::lock_guard<std::mutex> lock(mu_);
  return TypeOfLocked(name);
}

// A declared type wins over the stored value. Otherwise the type comes from the parsed message or
// is looked up by name, and the result is remembered in declared_types_.
util::StatusOr<const Descriptor*> ParamsView::TypeOfLocked(
    const std::string& name) {
  auto declared = declared_types_.find(name);
  if (declared != declared_types_.end()) return declared->second;
  const Param* param = FindLocked(name);
  if (param == nullptr)
    return util::NotFoundError("Unknown type for param " + name);
  const Descriptor* type = nullptr;
  if (param->parsed != nullptr) {
    type = param->parsed->GetDescriptor();
  } else {
    const std::string& type_name = param->unparsed->protobuf_type();
    type = descriptors_->FindMessageTypeByName(type_name);
    if (type == nullptr) {
      return util::InvalidArgumentError("Param " + name +
                                        " has unresolvable type " + type_name);
    }
  }
  declared_types_[name] = type;
  return type;
}

util::StatusOr<std::shared_ptr<Message>> ParamsView::NewOf(
    const std::string& name, const std::string& type_name) {
  const Descriptor* type = descriptors_->FindMessageTypeByName(type_name);
  if (type == nullptr) {
    return util::InvalidArgumentError("Can't parse param " + name +
                                      " of unknown type " + type_name);
  }
  return NewOf(type);
}

std::shared_ptr<Message> ParamsView::NewOf(const Descriptor* type) {
  return std::shared_ptr<Message>(factory_.GetPrototype(type)->New());
}

// Parses at most once. On failure the entry is left as it was, so a later call tries again and
// reports the same error. An entry without a parsed form must have an unparsed one.
util::Status ParamsView::ParseLocked(const std::string& name, Param* param) {
  if (param->parsed != nullptr) return util::Status();
  const api::Protobuf& unparsed = *param->unparsed;
  ASSIGN_OR_RETURN(std::shared_ptr<Message> message,
                   NewOf(name, unparsed.protobuf_type()));
  if (!message->ParseFromString(unparsed.protobuf_data())) {
    return util::InvalidArgumentError("Failed to parse param " + name +
                                      " as type " + unparsed.protobuf_type());
  }
  param->parsed = std::move(message);
  return util::Status();
}

// Writes the chosen parameters into `out`, sorted by key, and returns how many were written.
// Entries already in `out` are kept, and one with the same key gets the new value.
int ParamsView::GenerateParamsDelta(api::ConversationParams* out,
                                    unsigned flags) const {
  std::lock_guard<std::mutex> lock(mu_);
  auto chosen = [flags](const std::string& name, const Param& param) {
    // The test for an empty name also guards name[0]. A name such as "_current_interaction" passes
    // only with kIncludeInternal, even when it is dirty.
    return !name.empty() && ((flags & kIncludeAll) != 0 || param.dirty) &&
           ((flags & kIncludeInternal) != 0 || name[0] != '_');
  };
  auto* entries = out->mutable_param();
  int written = 0;
  if (entries->empty()) {
    // The parameters are kept in key order: appended one after the other,
    // the entries are sorted already.
    entries->Reserve(static_cast<int>(params_.size()));
    for (const auto& [name, param] : params_) {
      if (!chosen(name, *param)) continue;
      api::ProtobufMapEntry* entry = entries->Add();
      entry->set_key(name);
      WriteParamLocked(param.get(), entry->mutable_value(), flags);
      ++written;
    }
    return written;
  }

  // The first entry of each key already in the output.
  absl::flat_hash_map<std::string, int> first_entry;
  // With duplicate keys in the output, try_emplace keeps the first index, so only the first entry
  // is updated. Entries added below need no index, since each name occurs once in params_.
  first_entry.reserve(entries->size());
  for (int i = 0; i < entries->size(); ++i)
    first_entry.try_emplace(entries->Get(i).key(), i);
  for (const auto& [name, param] : params_) {
    if (!chosen(name, *param)) continue;
    auto found = first_entry.find(name);
    api::ProtobufMapEntry* entry = found != first_entry.end()
                                       ? entries->Mutable(found->second)
                                       : entries->Add();
    entry->set_key(name);
    WriteParamLocked(param.get(), entry->mutable_value(), flags);
    ++written;
  }
  // std::string compares its bytes as unsigned char, a prefix first.
  const auto by_key = [](const api::ProtobufMapEntry* a,
                         const api::ProtobufMapEntry* b) {
    return a->key() < b->key();
  };
  // Sorts pointers, so the messages themselves are not copied. The stable sort keeps entries with
  // equal keys in their existing order.
  if (!std::is_sorted(entries->pointer_begin(), entries->pointer_end(),
                      by_key)) {
    std::stable_sort(entries->pointer_begin(), entries->pointer_end(), by_key);
  }
  return written;
}

// Can clear the dirty mark although the method is const, because `param` points to a separately
// allocated entry.
void ParamsView::WriteParamLocked(Param* param, api::Protobuf* out,
                                  unsigned flags) const {
  const bool clear_dirty = (flags & kClearDirty) != 0;
  if (param->dirty && param->parsed != nullptr) {
    WriteParsed(*param->parsed, out);
    // A holder of another share may still change the message.
    if (clear_dirty && param->parsed.use_count() == 1) {
      param->dirty = false;
      // Unchanged parameters keep both forms equal.
      param->unparsed = std::make_shared<const api::Protobuf>(*out);
    }
  } else if (param->unparsed != nullptr) {
    *out = *param->unparsed;
    if (clear_dirty) param->dirty = false;
  } else {
    WriteParsed(*param->parsed, out);
  }
}

// Resolves a path into a parameter and a field path inside it. The longest matching name is tried
// first: "a.b.c" is read as field "c" of "a.b", then as "b.c" of "a". The returned pointer is
// valid only while the entry is not replaced, so the caller must keep holding mu_.
util::StatusOr<ParamsView::ParamPath> ParamsView::ParseParamPath(
    const std::string& path) {
  // Parameter names contain dots: try each split from the last dot back.
  util::Status failure;
  bool named_a_param = false;
  for (size_t dot = path.rfind('.'); dot != std::string::npos;
       dot = dot == 0 ? std::string::npos : path.rfind('.', dot - 1)) {
    std::string name = path.substr(0, dot);
    Param* param = FindLocked(name);
    if (param == nullptr) continue;
    named_a_param = true;
    util::Status parsed = ParseLocked(name, param);
    if (!parsed.ok()) {
      // A failure is only remembered, since a shorter name may still match. If none does, the
      // error of the last name tried is returned.
      failure = parsed;
      continue;
    }
    std::string rest = path.substr(dot + 1);
    auto field_path = std::make_unique<PortableFieldPath>(
        param->parsed->GetDescriptor(), descriptors_);
    PathErrorText errors;
    if (field_path->Parse(rest, &errors)) {
      return ParamPath{std::move(name), std::move(rest), param,
                       std::move(field_path)};
    }
    failure = util::InvalidArgumentError("Invalid parameter path " + rest +
                                         ": " + errors.text());
  }
  if (named_a_param) return failure;
  return util::InvalidArgumentError("Couldn't find named param for " + path);
}

// Finds the field that a path names, for the caller to assign to. The outputs are written only on
// success. `*holder` points into the parameter's message, and the returned share keeps that
// message alive after the lock is released.
util::StatusOr<std::shared_ptr<Message>> ParamsView::GetMutableByPath(
    const std::string& path, Message** holder, const FieldDescriptor** field,
    int* index) {
  std::lock_guard<std::mutex> lock(mu_);
  ASSIGN_OR_RETURN(ParamPath resolved, ParseParamPath(path));
  Message* reached = nullptr;
  const FieldDescriptor* last_field = nullptr;
  int last_index = -1;
  if (!resolved.path->FollowMutableOutOfBounds(
          resolved.param->parsed.get(), &reached, &last_field, &last_index)) {
    return util::OutOfRangeError("Index " + std::to_string(last_index) +
                                 " exceeds the growth limit for " +
                                 last_field->full_name());
  }
  // The caller writes through `*holder` after this returns, so the entry is marked now in order
  // for the next delta to pick the change up.
  resolved.param->dirty = true;
  *holder = reached;
  *field = last_field;
  *index = last_index;
  return resolved.param->parsed;
}

util::Status ParamsView::TypeMismatch(const std::string& name,
                                      const Message& message,
                                      const Descriptor* wanted) {
  return util::InvalidArgumentError("Param " + name + " is of type " +
                                    message.GetDescriptor()->full_name() +
                                    " not " + wanted->full_name());
}

}  // namespace parlon
