/*
 * Walks a message's descriptor and writes fixed values through reflection. The walk calls itself
 * for sub-messages with depth 1, where message fields and oneof members are skipped, so it ends
 * even for types that contain themselves. A caller covers every oneof member by filling fresh
 * instances with picks from 0 up to the needed count less one.
 */
#include "message_filler.h"

#include <google/protobuf/descriptor.h>

#include <string>

namespace conformance {
namespace {

using google::protobuf::Descriptor;
using google::protobuf::FieldDescriptor;
using google::protobuf::Message;
using google::protobuf::Reflection;

const std::string& FillerString() {
  // The explicit length keeps the leading zero byte, at which a plain C string would end.
  static const std::string s("\0s", 2);
  return s;
}

// Sets (or, when repeated, adds) one scalar value.
void PutScalar(Message* m, const FieldDescriptor* f, int value) {
  const Reflection* r = m->GetReflection();
  bool rep = f->is_repeated();
  switch (f->cpp_type()) {
    case FieldDescriptor::CPPTYPE_INT32:
      rep ? r->AddInt32(m, f, value) : r->SetInt32(m, f, value);
      break;
    case FieldDescriptor::CPPTYPE_INT64:
      rep ? r->AddInt64(m, f, value) : r->SetInt64(m, f, value);
      break;
    case FieldDescriptor::CPPTYPE_UINT32:
      rep ? r->AddUInt32(m, f, value) : r->SetUInt32(m, f, value);
      break;
    case FieldDescriptor::CPPTYPE_UINT64:
      rep ? r->AddUInt64(m, f, value) : r->SetUInt64(m, f, value);
      break;
    case FieldDescriptor::CPPTYPE_DOUBLE:
      rep ? r->AddDouble(m, f, 1.5) : r->SetDouble(m, f, 1.5);
      break;
    case FieldDescriptor::CPPTYPE_FLOAT:
      rep ? r->AddFloat(m, f, 1.5f) : r->SetFloat(m, f, 1.5f);
      break;
    case FieldDescriptor::CPPTYPE_BOOL:
      rep ? r->AddBool(m, f, true) : r->SetBool(m, f, true);
      break;
    case FieldDescriptor::CPPTYPE_STRING:
      rep ? r->AddString(m, f, FillerString())
          : r->SetString(m, f, FillerString());
      break;
    case FieldDescriptor::CPPTYPE_ENUM: {
      // Takes the last declared value, not the first, which is the usual default; `value` is
      // ignored, so both elements of a repeated enum are equal.
      const auto* e = f->enum_type();
      int number = e->value(e->value_count() - 1)->number();
      rep ? r->AddEnumValue(m, f, number) : r->SetEnumValue(m, f, number);
      break;
    }
    case FieldDescriptor::CPPTYPE_MESSAGE:
      break;
  }
}

void Fill(Message* m, int depth, int pick);

void FillMapEntry(Message* entry) {
  // In a map entry, field 1 is the key and field 2 the value.
  const Descriptor* d = entry->GetDescriptor();
  PutScalar(entry, d->FindFieldByNumber(1), 1);
  const FieldDescriptor* value = d->FindFieldByNumber(2);
  if (value->cpp_type() == FieldDescriptor::CPPTYPE_MESSAGE)
    Fill(entry->GetReflection()->MutableMessage(entry, value), 1, 0);
  else
    PutScalar(entry, value, 1);
}

void Fill(Message* m, int depth, int pick) {
  const Descriptor* d = m->GetDescriptor();
  const Reflection* r = m->GetReflection();
  for (int i = 0; i < d->field_count(); ++i) {
    const FieldDescriptor* f = d->field(i);
    // The synthetic oneof behind a proto3 optional field does not count here, so such a field is
    // filled like an ordinary one.
    if (const auto* oneof = f->real_containing_oneof()) {
      // With three members, pick 4 selects member 1, so smaller oneofs repeat members while the
      // largest is still being covered.
      if (depth > 0 || oneof->field(pick % oneof->field_count()) != f) continue;
    }
    if (f->cpp_type() == FieldDescriptor::CPPTYPE_MESSAGE) {
      if (depth > 0) continue;
      if (f->is_map()) {
        FillMapEntry(r->AddMessage(m, f));
      } else if (f->is_repeated()) {
        Fill(r->AddMessage(m, f), 1, 0);
      } else {
        Fill(r->MutableMessage(m, f), 1, 0);
      }
      continue;
    }
    PutScalar(m, f, 1);
    if (f->is_repeated()) PutScalar(m, f, 2);
  }
}

}  // namespace

void FillMessage(Message* message, int oneof_pick) {
  Fill(message, 0, oneof_pick);
}

int OneofPicksNeeded(const Descriptor* descriptor) {
  // Starts at 1 so that a message without oneofs still gets one instance; oneofs of 2 and 5
  // members give 5, for picks 0 to 4.
  int most = 1;
  for (int i = 0; i < descriptor->oneof_decl_count(); ++i)
    most = std::max(most, descriptor->oneof_decl(i)->field_count());
  return most;
}

}  // namespace conformance
