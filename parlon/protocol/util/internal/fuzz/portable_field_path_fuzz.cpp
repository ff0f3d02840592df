// Portable field paths as the server sends them: a root type, a path text
// parsed against it, a second text appended, then the path followed through
// a message of the root type parsed from the rest of the input.
#include <stddef.h>
#include <stdint.h>
#include <stdlib.h>

#include <memory>
#include <string>

#include "fuzz_support.h"
#include "google/protobuf/descriptor.h"
#include "google/protobuf/dynamic_message.h"
#include "google/protobuf/io/tokenizer.h"
#include "parlon/protocol/util/internal/portable_field_path.h"

namespace {

using google::protobuf::Descriptor;
using google::protobuf::DescriptorPool;

// Types with nested repeated messages, maps, extensions and a message set
// (the test schema), and the protocol's own deepest messages.
const char* const kRootTypes[] = {
    "test.fp.Root",
    "test.fp.Item",
    "parlon.api.ConversationDelta",
    "parlon.api.params.InternalExecutionParams",
    "parlon.api.params.ClientExecutionParams",
    "parlon.api.DeviceCapabilities",
};

class Quiet : public google::protobuf::io::ErrorCollector {
 public:
  void AddError(int, int, const std::string&) override {}
};

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz_quiet_logs();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzBytes in(data, size);
  const DescriptorPool* pool = DescriptorPool::generated_pool();
  const Descriptor* root = pool->FindMessageTypeByName(kRootTypes[in.u8() % 6]);
  if (root == nullptr) abort();
  // Paths come from the server: any length up to 4 KiB.
  std::string text = in.bytes(in.u16() % 4096);
  std::string more = in.bytes(in.u16() % 4096);
  Quiet errors;
  parlon::PortableFieldPath path(root, pool);
  if (!path.Parse(text, &errors)) return 0;
  path.ParseAndAppend(more, &errors);
  if (path.parts().empty()) return 0;

  google::protobuf::DynamicMessageFactory factory(pool);
  std::unique_ptr<google::protobuf::Message> message(
      factory.GetPrototype(root)->New());
  message->ParseFromString(in.rest());
  google::protobuf::Message* holder = nullptr;
  const google::protobuf::FieldDescriptor* field = nullptr;
  int index = -2;
  if (path.FollowMutableOutOfBounds(message.get(), &holder, &field, &index)) {
    if (holder == nullptr || field != path.GetLastField() ||
        field->containing_type() != holder->GetDescriptor())
      abort();
  } else if (holder != nullptr) {
    abort();
  }
  return 0;
}
