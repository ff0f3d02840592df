// The params view as a server delta drives it: a ConversationParams of any
// bytes applied, every parameter read in both forms, an assignment path
// followed, and a delta generated under any flags, which must apply again to
// a fresh view and generate the same delta.
#include <stddef.h>
#include <stdint.h>
#include <stdlib.h>

#include <string>

#include "fuzz_support.h"
#include "google/protobuf/descriptor.h"
#include "parlon/api/conversation_params.pb.h"
#include "parlon/protocol/params_view.h"

namespace {

void read_all(parlon::ParamsView* view,
              const parlon::api::ConversationParams& d) {
  for (const parlon::api::ProtobufMapEntry& entry : d.param()) {
    view->GetMessage(entry.key()).ok();
    view->GetUnparsedMessage(entry.key()).ok();
    view->TypeOf(entry.key()).ok();
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz_quiet_logs();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzBytes in(data, size);
  unsigned flags = in.u8() & 7;
  // Paths come from the server: any length up to 4 KiB.
  std::string path = in.bytes(in.u16() % 4096);
  parlon::api::ConversationParams delta;
  if (!delta.ParseFromString(in.rest())) return 0;
  const google::protobuf::DescriptorPool* pool =
      google::protobuf::DescriptorPool::generated_pool();
  parlon::ParamsView view(pool, nullptr);
  view.ApplyParamsDelta(delta);
  read_all(&view, delta);
  google::protobuf::Message* holder = nullptr;
  const google::protobuf::FieldDescriptor* field = nullptr;
  int index = -1;
  view.GetMutableByPath(path, &holder, &field, &index).ok();

  parlon::api::ConversationParams out;
  view.GenerateParamsDelta(&out, flags & ~parlon::ParamsView::kClearDirty);
  parlon::ParamsView again(pool, nullptr);
  again.ApplyParamsDelta(out);
  read_all(&again, out);
  parlon::api::ConversationParams out2;
  again.GenerateParamsDelta(&out2, parlon::ParamsView::kIncludeAll |
                                       parlon::ParamsView::kIncludeInternal);
  if (out2.param_size() != out.param_size()) abort();
  for (int i = 0; i < out.param_size(); i++)
    if (out.param(i).key() != out2.param(i).key()) abort();
  view.GenerateParamsDelta(&out, flags);
  return 0;
}
