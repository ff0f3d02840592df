// The proto2 wire rules the engine relies on, checked on the generated
// schema classes: what is written, in which order, and what parsing keeps.
//
// Messages are created by full type name through the generated factory,
// which also exercises the lookup by name. Expected bytes are written by hand
// from the encoding rules (tag = field number << 3 | wire type), never taken
// from the code under test. No row compares the bytes of a map holding two
// or more entries: their order changes from run to run.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <google/protobuf/descriptor.h>
#include <google/protobuf/message.h>
#include <google/protobuf/stubs/logging.h>
#include <google/protobuf/unknown_field_set.h>

#include "hex_text.h"
#include "parlon/api/cal/conversation_assembly_language.pb.h"
#include "parlon/api/client_op.pb.h"
#include "parlon/api/client_op/mic_args.pb.h"
#include "parlon/api/conversation.pb.h"
#include "parlon/api/core_types/datetime_type.pb.h"
#include "parlon/api/execution/basic_block.pb.h"
#include "parlon/api/params/interaction_params.pb.h"
#include "parlon/api/response_code.pb.h"
#include "parlon/api/text.pb.h"

namespace {

namespace pb = google::protobuf;

// A fresh, empty message of the named type from the generated factory.
std::unique_ptr<pb::Message> NewMessage(const std::string& full_name) {
  // The lookup finds only types whose generated code is linked into the program; another name
  // gives null, which the caller has to test before use.
  const pb::Descriptor* type =
      pb::DescriptorPool::generated_pool()->FindMessageTypeByName(full_name);
  if (type == nullptr) return nullptr;
  const pb::Message* prototype =
      pb::MessageFactory::generated_factory()->GetPrototype(type);
  return prototype == nullptr ? nullptr
                              : std::unique_ptr<pb::Message>(prototype->New());
}

// Gives typed access to a message made by name. If the row's type name and T disagree, the
// reference cast throws std::bad_cast instead of reading the object as the wrong class.
template <typename T>
const T& As(const pb::Message& m) {
  return dynamic_cast<const T&>(m);
}

// Fields the parser could not assign are kept here, in the order they were read, and are written
// out again on serialising.
const pb::UnknownFieldSet& Unknown(const pb::Message& m) {
  return m.GetReflection()->GetUnknownFields(m);
}

// One parse row: input_hex is parsed as the named type, check looks at the result, and the message
// must then serialise to reserialised_hex. The two hex texts differ where parsing normalises
// order, packing or duplicates.
struct ParseCase {
  const char* rule;
  const char* type;
  const char* input_hex;
  std::function<void(const pb::Message&)> check;
  const char* reserialised_hex;
};

// A tag byte splits into number and wire type: 30 is field 6 as a varint, 1a is field 3 with a
// length, and 0d is field 1 as 32 bits.
const ParseCase kParseCases[] = {
    {"an empty message is zero bytes and reads its defaults",
     "parlon.api.ConversationDelta", "",
     [](const pb::Message& m) {
       const auto& d = As<parlon::api::ConversationDelta>(m);
       EXPECT_FALSE(d.has_conversation_terminated());
       // The getter returns false here and in the next row as well; only the has_ method tells an
       // absent field from one read as false.
       EXPECT_FALSE(d.conversation_terminated());
       EXPECT_EQ(d.interaction_delta_size(), 0);
     },
     ""},
    {"a field read with its default value is present and written back",
     "parlon.api.ConversationDelta", "30 00",
     [](const pb::Message& m) {
       const auto& d = As<parlon::api::ConversationDelta>(m);
       EXPECT_TRUE(d.has_conversation_terminated());
       EXPECT_FALSE(d.conversation_terminated());
     },
     "30 00"},
    {"unknown field numbers are written after the known fields",
     "parlon.api.ResponseCode", "1a 01 78 08 01",
     [](const pb::Message& m) {
       // Input 1a 01 78 is field 3 holding "x", which this type does not define, ahead of field 1.
       // Writing puts the known field first, so the two records swap places.
       EXPECT_EQ(As<parlon::api::ResponseCode>(m).status_code(),
                 parlon::api::ResponseCode::CANCELLED);
       ASSERT_EQ(Unknown(m).field_count(), 1);
       EXPECT_EQ(Unknown(m).field(0).number(), 3);
       EXPECT_EQ(Unknown(m).field(0).type(),
                 pb::UnknownField::TYPE_LENGTH_DELIMITED);
     },
     "08 01 1a 01 78"},
    {"a wire type that does not match the field goes to the unknown fields",
     "parlon.api.ResponseCode", "0d 01 00 00 00",
     [](const pb::Message& m) {
       // Field 1 is an enum and expects a varint, but the tag 0d announces four fixed bytes.
       // Parsing still succeeds and the record survives unchanged.
       EXPECT_FALSE(As<parlon::api::ResponseCode>(m).has_status_code());
       ASSERT_EQ(Unknown(m).field_count(), 1);
       EXPECT_EQ(Unknown(m).field(0).type(), pb::UnknownField::TYPE_FIXED32);
     },
     "0d 01 00 00 00"},
    {"an undefined enum number reads unset and is kept as an unknown varint",
     "parlon.api.ResponseForInvalidRequest", "08 04",
     [](const pb::Message& m) {
       const auto& r = As<parlon::api::ResponseForInvalidRequest>(m);
       // The number 4 names no value of this enum, so the field counts as unset and its getter
       // falls back to the default.
       EXPECT_FALSE(r.has_reason());
       EXPECT_EQ(r.reason(), parlon::api::ResponseForInvalidRequest::UNKNOWN);
       ASSERT_EQ(Unknown(m).field_count(), 1);
       EXPECT_EQ(Unknown(m).field(0).number(), 1);
       EXPECT_EQ(Unknown(m).field(0).varint(), 4u);
     },
     "08 04"},
    {"an undefined enum number leaves the value read before it",
     "parlon.api.ResponseForInvalidRequest", "08 01 08 04",
     [](const pb::Message& m) {
       const auto& r = As<parlon::api::ResponseForInvalidRequest>(m);
       // The 1 is stored first; the 4 that follows goes to the unknown fields and does not
       // overwrite it. Both records therefore appear in the output.
       EXPECT_TRUE(r.has_reason());
       EXPECT_EQ(r.reason(),
                 parlon::api::ResponseForInvalidRequest::HOTWORD_MISTRIGGER);
       ASSERT_EQ(Unknown(m).field_count(), 1);
       EXPECT_EQ(Unknown(m).field(0).varint(), 4u);
     },
     "08 01 08 04"},
    {"the oneof member read last wins (client, then server)",
     "parlon.api.Interaction", "1a 00 22 00",
     [](const pb::Message& m) {
       const auto& i = As<parlon::api::Interaction>(m);
       // 1a 00 and 22 00 are empty messages in fields 3 and 4. Reading the second member of the
       // oneof clears the first, so one record is left to write.
       EXPECT_EQ(i.type_case(), parlon::api::Interaction::kFromParlon);
       EXPECT_FALSE(i.has_from_client());
     },
     "22 00"},
    {"the oneof member read last wins (server, then client)",
     "parlon.api.Interaction", "22 00 1a 00",
     [](const pb::Message& m) {
       // With the input reversed the lower number wins, which shows that position decides and not
       // the field number.
       EXPECT_EQ(As<parlon::api::Interaction>(m).type_case(),
                 parlon::api::Interaction::kFromClient);
     },
     "1a 00"},
    {"fields are written in ascending number whatever the order read",
     "parlon.api.client_op.MicBehaviorArgs", "20 01 18 02 08 01",
     [](const pb::Message& m) {
       // The tags 20, 18 and 08 arrive as fields 4, 3 and 1, and leave as 1, 3 and 4.
       const auto& a = As<parlon::api::client_op::MicBehaviorArgs>(m);
       EXPECT_EQ(a.behavior(),
                 parlon::api::client_op::MicBehaviorArgs::OPEN_MIC);
       EXPECT_EQ(a.recognizer_mode(),
                 parlon::api::client_op::MicBehaviorArgs::MUSIC_SEARCH);
       EXPECT_EQ(a.open_mic_mode(),
                 parlon::api::client_op::MicBehaviorArgs::DIALOG_FOLLOW_ON);
     },
     "08 01 18 02 20 01"},
    {"a singular field seen twice keeps the last value",
     "parlon.api.cal.Instruction", "08 01 08 03",
     [](const pb::Message& m) {
       EXPECT_EQ(As<parlon::api::cal::Instruction>(m).opcode(),
                 parlon::api::cal::Instruction::ASSIGN);
     },
     "08 03"},
    {"a sub-message seen twice is merged", "parlon.api.ClientOpResult",
     "0a 02 08 01 0a 03 12 01 65",
     [](const pb::Message& m) {
       // The first record sets the status code and the second the error message. Merging keeps
       // both, so the single record written has a payload of 2 + 3 = 5 bytes.
       const auto& code = As<parlon::api::ClientOpResult>(m).response_code();
       EXPECT_EQ(code.status_code(), parlon::api::ResponseCode::CANCELLED);
       EXPECT_EQ(code.error_message(), "e");
     },
     "0a 05 08 01 12 01 65"},
    {"an unpacked repeated field accepts the packed form",
     "parlon.api.execution.BasicBlock", "22 02 05 07",
     [](const pb::Message& m) {
       const auto& b = As<parlon::api::execution::BasicBlock>(m);
       // Tag 22 is field 4 with a length, here two one-byte varints. The field is declared
       // unpacked, so it is written as two records under tag 20.
       ASSERT_EQ(b.interaction_ids_size(), 2);
       EXPECT_EQ(b.interaction_ids(0), 5);
       EXPECT_EQ(b.interaction_ids(1), 7);
     },
     "20 05 20 07"},
    {"a packed repeated field accepts the unpacked form, both forms append",
     "parlon.api.Recurrence", "08 01 0a 01 03 08 05",
     [](const pb::Message& m) {
       const auto& r = As<parlon::api::Recurrence>(m);
       // The values come as one unpacked, one packed and one unpacked record, and are kept in that
       // order: 1, 3, 5. They are written as one packed record of three bytes.
       ASSERT_EQ(r.day_of_week_size(), 3);
       EXPECT_EQ(r.day_of_week(0), 1);
       EXPECT_EQ(r.day_of_week(1), 3);
       EXPECT_EQ(r.day_of_week(2), 5);
     },
     "0a 03 01 03 05"},
    {"a map entry without key or value takes the defaults and is written whole",
     "parlon.api.ConversationDelta", "3a 00",
     [](const pb::Message& m) {
       const auto& d = As<parlon::api::ConversationDelta>(m);
       // 3a 00 is a map entry with no content, yet it adds a pair with an empty key and an empty
       // message. Writing spells out both halves, 0a 00 and 12 00, which makes four bytes.
       ASSERT_EQ(d.whats_next_map_size(), 1);
       ASSERT_EQ(d.whats_next_map().count(""), 1u);
       EXPECT_EQ(d.whats_next_map().at("").ByteSizeLong(), 0u);
     },
     "3a 04 0a 00 12 00"},
    {"a map entry with an undefined enum value is kept whole as unknown",
     "parlon.api.params.InteractionParams", "0a 04 08 07 10 05",
     [](const pb::Message& m) {
       // The entry has key 7 and value 5, and 5 is not in the enum. The key is not added to the
       // map; the whole entry goes to the unknown fields, so nothing is lost on writing.
       EXPECT_EQ(As<parlon::api::params::InteractionParams>(m)
                     .interaction_status_size(),
                 0);
       ASSERT_EQ(Unknown(m).field_count(), 1);
       EXPECT_EQ(Unknown(m).field(0).type(),
                 pb::UnknownField::TYPE_LENGTH_DELIMITED);
     },
     "0a 04 08 07 10 05"},
    {"a later map entry with the same key replaces the earlier",
     "parlon.api.params.InteractionParams",
     "0a 04 08 07 10 00 0a 04 08 07 10 01",
     [](const pb::Message& m) {
       const auto& p = As<parlon::api::params::InteractionParams>(m);
       // Key 7 comes first with 0 and then with 1. The map holds one pair with the later value, so
       // one entry is written.
       ASSERT_EQ(p.interaction_status_size(), 1);
       EXPECT_EQ(p.interaction_status().at(7),
                 parlon::api::params::InteractionParams::STALE);
     },
     "0a 04 08 07 10 01"},
    {"strings are not checked for valid UTF-8", "parlon.api.TextInput",
     "0a 02 ff fe",
     [](const pb::Message& m) {
       // ff and fe cannot occur in valid UTF-8, and the getter still returns them untouched.
       EXPECT_EQ(As<parlon::api::TextInput>(m).text(), "\xff\xfe");
     },
     "0a 02 ff fe"},
};

// The trace names the row in a failure. A failed ASSERT in this loop ends the test, while one
// inside a check leaves just that function, and the byte comparison still runs.
TEST(SchemaWireRules, ParseAndSerialiseBack) {
  for (const ParseCase& c : kParseCases) {
    SCOPED_TRACE(std::string(c.rule) + " [" + c.type + ": " + c.input_hex +
                 "]");
    std::unique_ptr<pb::Message> m = NewMessage(c.type);
    ASSERT_NE(m, nullptr);
    ASSERT_TRUE(m->ParseFromString(hex_text::bytes_of(c.input_hex)));
    c.check(*m);
    // Both sides are turned into hex text so that a failure prints readable bytes.
    EXPECT_EQ(hex_text::of(m->SerializeAsString()),
              hex_text::of(hex_text::bytes_of(c.reserialised_hex)));
  }
}

struct MalformedCase {
  const char* what;
  const char* input_hex;
};

// 12 05 61 promises five bytes and holds one; 08 ff ends with the continuation bit set; the long
// varint takes eleven bytes; the single ff is an unfinished tag; and a tag of 00 names field 0,
// which the format forbids.
const MalformedCase kMalformedCases[] = {
    {"a length beyond the input", "12 05 61"},
    {"a truncated varint", "08 ff"},
    {"a varint longer than ten bytes", "08 ff ff ff ff ff ff ff ff ff ff 01"},
    {"a truncated tag", "ff"},
    {"field number 0", "00 01"},
};

TEST(SchemaWireRules, MalformedInputFailsToParse) {
  for (const MalformedCase& c : kMalformedCases) {
    SCOPED_TRACE(std::string(c.what) + " [" + c.input_hex + "]");
    parlon::api::ConversationDelta delta;
    EXPECT_FALSE(delta.ParseFromString(hex_text::bytes_of(c.input_hex)));
  }
}

// Parsing has no rollback. 12 01 61 stores "a" in field 2 before 1a 05 asks for five bytes that
// are not there, so a caller must not take a failed message for an empty one.
TEST(SchemaWireRules, FailedParseKeepsTheFieldsReadBeforeTheFault) {
  parlon::api::ConversationDelta delta;
  EXPECT_FALSE(delta.ParseFromString(hex_text::bytes_of("12 01 61 1a 05")));
  EXPECT_EQ(delta.opaque_token(), "a");
}

// The log handler is a plain function pointer and cannot capture a local, so the list reaches it
// through this global. Null means that messages are dropped.
std::vector<std::string>* g_protobuf_log = nullptr;

void RecordProtobufLog(pb::LogLevel, const char*, int,
                       const std::string& message) {
  if (g_protobuf_log != nullptr) g_protobuf_log->push_back(message);
}

// The generated code is built without debug checks: strings that are not
// valid UTF-8 pass through parsing and serialising without a log line.
TEST(SchemaWireRules, InvalidUtf8IsNeitherCheckedNorLogged) {
  std::vector<std::string> log;
  // The target is set before the handler is installed, so the first message already has somewhere
  // to go.
  g_protobuf_log = &log;
  pb::LogHandler* previous = pb::SetLogHandler(&RecordProtobufLog);

  parlon::api::TextInput text;
  const bool parsed = text.ParseFromString(hex_text::bytes_of("0a 02 ff fe"));
  const std::string written = text.SerializeAsString();

  // The old handler is restored and the pointer cleared before the checks. The handler is global
  // to the process, and log dies with this test.
  pb::SetLogHandler(previous);
  g_protobuf_log = nullptr;
  EXPECT_TRUE(parsed);
  EXPECT_EQ(hex_text::of(written), "0a 02 ff fe");
  // front() is evaluated only when the check fails, and then the log has an entry.
  EXPECT_TRUE(log.empty()) << log.front();
}

TEST(SchemaWireRules, BuiltMessagesWriteWhatIsSetInAscendingOrder) {
  parlon::api::ConversationDelta delta;
  // Setting a field to its default still marks it present, so 30 00 is written where an untouched
  // message gives no bytes.
  delta.set_conversation_terminated(false);
  EXPECT_EQ(hex_text::of(delta.SerializeAsString()), "30 00");

  // open_mic_mode (4) is declared before mic_timeout_msecs (2) and
  // recognizer_mode (3), and set first here; the wire still goes 1, 4.
  parlon::api::client_op::MicBehaviorArgs args;
  args.set_open_mic_mode(parlon::api::client_op::MicBehaviorArgs::UNKNOWN);
  args.set_behavior(parlon::api::client_op::MicBehaviorArgs::OPEN_MIC);
  EXPECT_EQ(hex_text::of(args.SerializeAsString()), "08 01 20 00");
}

// A copy normally clears the target first, which would empty the source when both are the same
// object. The message holds a string, a repeated field, a sub-message and a map, so a loss in one
// of these kinds would show.
TEST(SchemaWireRules, CopyFromItselfChangesNothing) {
  parlon::api::ConversationDelta delta;
  delta.set_opaque_token("token");
  delta.add_interaction_delta()->set_interaction_id(9);
  delta.mutable_params_delta()->add_param()->set_key("k");
  (*delta.mutable_whats_next_map())["key"].set_jwn_program("run()");
  // Comparing bytes works here because the map has a single entry, so its order cannot vary.
  const std::string before = delta.SerializeAsString();

  delta.CopyFrom(delta);

  EXPECT_EQ(delta.SerializeAsString(), before);
  EXPECT_EQ(delta.interaction_delta_size(), 1);
  EXPECT_EQ(delta.whats_next_map().at("key").jwn_program(), "run()");
}

// Bytes of one length-delimited field.
std::string LengthDelimited(int number, const std::string& payload) {
  // The one-byte tag limits this to field numbers up to 15.
  std::string out(1, static_cast<char>(number << 3 | 2));
  size_t n = payload.size();
  while (n >= 0x80) {
    // Seven bits at a time, lowest first: a payload of 200 bytes gets the length c8 01.
    out.push_back(static_cast<char>((n & 0x7f) | 0x80));
    n >>= 7;
  }
  out.push_back(static_cast<char>(n));
  return out + payload;
}

// An Expression nested `levels` times through sub_expression (1) and
// child_expression (2): two message levels per expression level.
std::string NestedExpression(int levels) {
  std::string expression;
  // Wraps outward from an empty innermost expression: one level gives 0a 02 12 00, two give 0a 06
  // 12 04 0a 02 12 00.
  for (int i = 0; i < levels; ++i)
    expression = LengthDelimited(1, LengthDelimited(2, expression));
  return expression;
}

// Walks down the chain that NestedExpression builds and counts its steps. The innermost expression
// has no sub_expression and ends the walk; a node with several children would end it too.
int ExpressionDepth(const parlon::api::cal::Expression& e) {
  int depth = 0;
  const parlon::api::cal::Expression* node = &e;
  while (node->has_sub_expression() &&
         node->sub_expression().child_expression_size() == 1) {
    ++depth;
    node = &node->sub_expression().child_expression(0);
  }
  return depth;
}

// Protobuf's recursion limit is 100 message levels. The rows stay well clear
// of the exact boundary, which runtimes count differently.
TEST(SchemaWireRules, NestingBeyondTheRecursionLimitFailsToParse) {
  // Each expression level costs two message levels: 45 makes 90 and parses, 60 makes 120 and
  // fails.
  struct {
    int expression_levels;
    bool parses;
  } const rows[] = {
      {1, true}, {30, true}, {45, true}, {60, false}, {200, false}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.expression_levels);
    parlon::api::cal::Expression e;
    const bool parsed =
        e.ParseFromString(NestedExpression(row.expression_levels));
    EXPECT_EQ(parsed, row.parses);
    // The depth is compared only after a successful parse, since a failed one may leave part of
    // the tree behind.
    if (row.parses && parsed) {
      EXPECT_EQ(ExpressionDepth(e), row.expression_levels);
    }
  }
}

}  // namespace
