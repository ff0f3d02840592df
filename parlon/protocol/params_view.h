// The conversation's named, typed parameters.
//
// A parameter arrives from the server as a Protobuf (a full type name and
// serialised bytes) and is parsed only when somebody asks for it as a
// message; it goes back in the same form. The view keeps each parameter
// unparsed, parsed or both, and marks the ones changed since they arrived.
//
// Every public operation holds the view's mutex from start to end. A share
// of a parsed message handed out for change (GetMutableMessage, GetMutable,
// GetMutableByPath) is changed by its holder outside the lock, on the same
// thread, before the view is used again. Once such a share has been handed
// out, the parsed form is authoritative: GetUnparsedMessage and
// GenerateParamsDelta rebuild the unparsed form from it each time.
#ifndef PARLON_PROTOCOL_PARAMS_VIEW_H_
#define PARLON_PROTOCOL_PARAMS_VIEW_H_

#include <memory>
#include <mutex>
#include <string>

#include "absl/container/btree_map.h"
#include "absl/container/flat_hash_map.h"
#include "google/protobuf/arena.h"
#include "google/protobuf/descriptor.h"
#include "google/protobuf/dynamic_message.h"
#include "google/protobuf/message.h"
#include "parlon/api/conversation_params.pb.h"
#include "parlon/api/protobuf.pb.h"
#include "parlon/protocol/params_names.h"
#include "parlon/protocol/util/internal/portable_field_path.h"
#include "util/task/status.h"
#include "util/task/statusor.h"

namespace parlon {

class ParamsView {
 public:
  // Flags of GenerateParamsDelta.
  enum : unsigned {
    kIncludeAll = 1,       // every parameter, else only the changed ones
    kIncludeInternal = 2,  // also the names that begin with "_"
    kClearDirty = 4,       // clear the changed marks of what is written
  };

  class Param;

  // A variable path resolved for assignment: the parameter's name, the
  // rest of the path, the parameter and the field path over its type.
  struct ParamPath {
    std::string name;
    std::string rest;
    Param* param;
    std::unique_ptr<PortableFieldPath> path;
  };

  // An empty view whose types are resolved in `descriptors` (must not be
  // null). `arena` is only remembered. Declares "prln.device.properties"
  // and "prln.device.capabilities".
  ParamsView(const google::protobuf::DescriptorPool* descriptors,
             google::protobuf::Arena* arena);
  // A view over `params` (applied as ApplyParamsDelta does), remembering
  // its arena.
  ParamsView(const api::ConversationParams& params,
             const google::protobuf::DescriptorPool* descriptors);
  ParamsView(const ParamsView&) = delete;
  ParamsView& operator=(const ParamsView&) = delete;
  ~ParamsView();

  // Each entry's value (empty when it has none) becomes the unparsed form
  // of a new, unchanged parameter of its key; a later entry of a key wins.
  void ApplyParamsDelta(const api::ConversationParams& delta);

  // Whether a parameter `name` exists.
  bool Exists(const std::string& name) const;

  // The parsed form of `name`, parsed now when needed (the parameter stays
  // unchanged). NOT_FOUND "Unknown param <name>", or the parse failure.
  util::StatusOr<std::shared_ptr<const google::protobuf::Message>> GetMessage(
      const std::string& name);

  // GetMessage as the generated class T; INVALID_ARGUMENT "Param <name> is
  // of type <A> not <T>" for another type.
  template <typename T>
  util::StatusOr<std::shared_ptr<const T>> Get(const std::string& name);

  // A share of the parsed form for change; marks the parameter changed. A
  // missing parameter whose type is declared is created empty; otherwise
  // NOT_FOUND "Unknown type for param <name>".
  util::StatusOr<std::shared_ptr<google::protobuf::Message>> GetMutableMessage(
      const std::string& name);

  // GetMutableMessage as T, with Get's type check. The parameter is marked
  // changed even when the check fails.
  template <typename T>
  util::StatusOr<std::shared_ptr<T>> GetMutable(const std::string& name);

  // The current unparsed form of `name` (made from the parsed form when
  // that has changed or is the only one), as an immutable snapshot that
  // stays valid whatever happens to the view later. NOT_FOUND "Unknown
  // param <name>".
  util::StatusOr<std::shared_ptr<const api::Protobuf>> GetUnparsedMessage(
      const std::string& name);

  // Replaces `name` by a changed parameter holding a copy of `message`, and
  // declares the copy's type for the name.
  void Set(const std::string& name, const google::protobuf::Message& message);

  // Replaces `name` by a changed parameter holding a copy of `value`
  // unparsed, and drops the name's declared type.
  void SetUnparsed(const std::string& name, const api::Protobuf& value);

  // Declares `type` for `name`. INVALID_ARGUMENT when a parameter `name`
  // exists or another type is declared for it; the same type again is OK.
  util::Status DeclareType(const std::string& name,
                           const google::protobuf::Descriptor* type);

  // The message type of `name`: its declaration, else its parameter's type
  // (then declared). INVALID_ARGUMENT "Param <name> has unresolvable type
  // <type>", NOT_FOUND "Unknown type for param <name>".
  util::StatusOr<const google::protobuf::Descriptor*> TypeOf(
      const std::string& name);

  // Writes parameters into `out` as flagged (see the enum), replacing the
  // first entry of the same key or appending; then sorts all of out's
  // entries by key, equal keys keeping their order. Returns how many it
  // wrote. Changes nothing in the view but, with kClearDirty, the marks.
  int GenerateParamsDelta(api::ConversationParams* out, unsigned flags) const;

  // Resolves `path` (a parameter name, ".", a field path over its type;
  // the longest existing name whose rest parses wins), follows it through
  // the parameter's message creating what is missing, marks the parameter
  // changed and returns a share of its message. `holder`, `field` and
  // `index` receive the message that holds the last field, that field and
  // its index (-1 for none). OUT_OF_RANGE when the path's indices would
  // add more than PortableFieldPath::kMaxRepeatedGrowth elements in all.
  util::StatusOr<std::shared_ptr<google::protobuf::Message>> GetMutableByPath(
      const std::string& path, google::protobuf::Message** holder,
      const google::protobuf::FieldDescriptor** field, int* index);

  // The arena of the view's source (may be null); the view allocates
  // nothing in it.
  google::protobuf::Arena* arena() const { return arena_; }
  // The pool in which type names are resolved.
  const google::protobuf::DescriptorPool* descriptors() const {
    return descriptors_;
  }

 private:
  Param* FindLocked(const std::string& name) const;
  util::StatusOr<const google::protobuf::Descriptor*> TypeOfLocked(
      const std::string& name);
  util::StatusOr<std::shared_ptr<google::protobuf::Message>> NewOf(
      const std::string& name, const std::string& type_name);
  std::shared_ptr<google::protobuf::Message> NewOf(
      const google::protobuf::Descriptor* type);
  // Gives `param` its parsed form when it has none.
  util::Status ParseLocked(const std::string& name, Param* param);
  util::StatusOr<ParamPath> ParseParamPath(const std::string& path);
  void WriteParamLocked(Param* param, api::Protobuf* out, unsigned flags) const;
  static util::Status TypeMismatch(const std::string& name,
                                   const google::protobuf::Message& message,
                                   const google::protobuf::Descriptor* wanted);

  google::protobuf::Arena* const arena_;
  const google::protobuf::DescriptorPool* const descriptors_;
  google::protobuf::DynamicMessageFactory factory_;
  // Held by every public operation; the *Locked helpers, NewOf and
  // ParseParamPath run inside one. A plain std::mutex, so that the thread
  // sanitizer sees it.
  mutable std::mutex mu_;
  // Both maps are guarded by mu_.
  // In key order (std::string's, unsigned bytes), the order in which
  // GenerateParamsDelta writes them.
  absl::btree_map<std::string, std::unique_ptr<Param>> params_;
  absl::flat_hash_map<std::string, const google::protobuf::Descriptor*>
      declared_types_;
};

// One parameter: an unparsed form, a parsed form or both (equal when the
// parsed form was made), and whether it changed since it arrived.
class ParamsView::Param {
 public:
  // `parent` must not be null.
  explicit Param(const ParamsView* parent);

  const ParamsView* const parent;
  std::shared_ptr<const api::Protobuf> unparsed;
  std::shared_ptr<google::protobuf::Message> parsed;
  bool dirty = false;
};

template <typename T>
util::StatusOr<std::shared_ptr<const T>> ParamsView::Get(
    const std::string& name) {
  util::StatusOr<std::shared_ptr<const google::protobuf::Message>> message =
      GetMessage(name);
  if (!message.ok()) return message.status();
  std::shared_ptr<const T> typed = std::dynamic_pointer_cast<const T>(*message);
  if (typed == nullptr) return TypeMismatch(name, **message, T::descriptor());
  return typed;
}

template <typename T>
util::StatusOr<std::shared_ptr<T>> ParamsView::GetMutable(
    const std::string& name) {
  util::StatusOr<std::shared_ptr<google::protobuf::Message>> message =
      GetMutableMessage(name);
  if (!message.ok()) return message.status();
  std::shared_ptr<T> typed = std::dynamic_pointer_cast<T>(*message);
  if (typed == nullptr) return TypeMismatch(name, **message, T::descriptor());
  return typed;
}

}  // namespace parlon

#endif  // PARLON_PROTOCOL_PARAMS_VIEW_H_
