// Numeric field paths over hand-encoded wire bytes (the walk is schema-free,
// so the fixture's value has a made-up type): every part form, every leaf
// kind, the name resolution and every failure text.
#include "parlon/protocol/common/field_path_utils.h"

#include <cstdint>
#include <cstring>
#include <string>

#include "google/protobuf/io/coded_stream.h"
#include "google/protobuf/io/zero_copy_stream_impl_lite.h"
#include "gtest/gtest.h"
#include "parlon/api/params/interaction_params.pb.h"
#include "util/task/codes.h"

namespace parlon {
namespace {

using google::protobuf::io::CodedOutputStream;
using google::protobuf::io::StringOutputStream;

// Writes protobuf wire data field by field.
class Wire {
 public:
  Wire& Varint(int number, uint64_t value) {
    Write([&](CodedOutputStream& out) {
      Tag(out, number, 0);
      out.WriteVarint64(value);
    });
    return *this;
  }
  Wire& Fixed32(int number, uint32_t value) {
    Write([&](CodedOutputStream& out) {
      Tag(out, number, 5);
      out.WriteLittleEndian32(value);
    });
    return *this;
  }
  Wire& Fixed64(int number, uint64_t value) {
    Write([&](CodedOutputStream& out) {
      Tag(out, number, 1);
      out.WriteLittleEndian64(value);
    });
    return *this;
  }
  Wire& Bytes(int number, const std::string& bytes) {
    Write([&](CodedOutputStream& out) {
      Tag(out, number, 2);
      out.WriteVarint32(static_cast<uint32_t>(bytes.size()));
      out.WriteString(bytes);
    });
    return *this;
  }
  Wire& Group(int number, const std::string& body) {
    Write([&](CodedOutputStream& out) {
      Tag(out, number, 3);
      out.WriteString(body);
      Tag(out, number, 4);
    });
    return *this;
  }
  const std::string& Done() const { return bytes_; }

 private:
  // Each write appends to bytes_ through a stream of its own.
  template <typename WriteFields>
  void Write(WriteFields write) {
    StringOutputStream stream(&bytes_);
    CodedOutputStream out(&stream);
    write(out);
  }
  static void Tag(CodedOutputStream& out, int number, int wire_type) {
    out.WriteTag(static_cast<uint32_t>(number) << 3 | wire_type);
  }

  std::string bytes_;
};

uint64_t DoubleBits(double value) {
  uint64_t bits;
  std::memcpy(&bits, &value, sizeof bits);
  return bits;
}

std::string MapEntry(const std::string& key, const std::string& value) {
  return Wire().Bytes(1, key).Bytes(2, value).Done();
}

// The value of the fixture parameter "fix.data" (type test.Anything, which
// no pool knows).
std::string FixtureValue() {
  return Wire()
      .Varint(1, 150)
      .Varint(2, UINT64_MAX)  // an int64 -1
      .Fixed32(3, 0x40490fdbu)
      .Fixed64(4, DoubleBits(2.5))
      .Bytes(5, "hello")
      .Bytes(6, Wire().Varint(1, 7).Bytes(2, "inner").Done())
      .Group(7, Wire().Varint(1, 9).Done())
      .Varint(8, 10)
      .Varint(8, 20)
      .Varint(8, 30)
      .Bytes(9, MapEntry("abc", "va"))
      .Bytes(9, MapEntry("xyz", "vx"))
      .Bytes(9, MapEntry("7", "seven"))
      .Varint(10, 5)
      .Bytes(12, Wire().Group(1, "").Done())
      .Bytes(13, "\x0f")
      .Done();
}

class FieldPathUtilTest : public ::testing::Test {
 protected:
  FieldPathUtilTest()
      : view_(google::protobuf::DescriptorPool::generated_pool(), nullptr) {
    api::ConversationParams params;
    Add(&params, "fix.data", "test.Anything", FixtureValue());
    // Both names exist: the shorter one wins.
    Add(&params, "short", "test.Anything", Wire().Varint(1, 1).Done());
    Add(&params, "short.long", "test.Anything", Wire().Varint(1, 2).Done());
    view_.ApplyParamsDelta(params);
    api::params::InteractionParams interaction;
    (*interaction.mutable_interaction_status())[17] =
        api::params::InteractionParams::STALE;
    view_.Set("prln.interaction.params", interaction);
  }

  static void Add(api::ConversationParams* params, const std::string& key,
                  const std::string& type, const std::string& data) {
    api::ProtobufMapEntry* entry = params->add_param();
    entry->set_key(key);
    entry->mutable_value()->set_protobuf_type(type);
    entry->mutable_value()->set_protobuf_data(data);
  }

  // "<kind> <type>: <value>", or "<CODE>: <message>".
  std::string Read(const std::string& path) {
    util::StatusOr<FieldPathUtil::Leaf> leaf =
        util_.GetValueForPath(&view_, path);
    if (!leaf.ok()) {
      return std::string(
                 util::error::CodeEnumToString(leaf.status().CanonicalCode())) +
             ": " + leaf.status().error_message();
    }
    return std::to_string(leaf->kind) + " " + leaf->type_name + ": " +
           leaf->value;
  }

  ParamsView view_;
  FieldPathUtil util_;
};

struct PathCase {
  const char* path;
  std::string expected;
};

TEST_F(FieldPathUtilTest, ReadsEveryPartFormAndLeafKind) {
  const PathCase cases[] = {
      // The wrapper: field 1 is the type name, field 2 the value.
      {"fix.data.1:string", "3 string: test.Anything"},
      {"fix.data.2.1:int32", "0 int32: 150"},
      {"fix.data.2.2:int64", "0 int64: 18446744073709551615"},
      {"fix.data.2.3:float", "1 float: 1078530011"},
      {"fix.data.2.4:double", "2 double: 4612811918334230528"},
      {"fix.data.2.5:string", "3 string: hello"},
      {"fix.data.2.6.2:string", "3 string: inner"},
      {"fix.data.2.7.1:int32", "0 int32: 9"},
      {"fix.data.2.8:int32", "0 int32: 10"},
      {"fix.data.2.8[0]:int32", "0 int32: 10"},
      {"fix.data.2.8[2]:int32", "0 int32: 30"},
      {"fix.data.2.8{SIZE}:int32", "0 int32: 3"},
      {"fix.data.2.99{SIZE}:int32", "0 int32: 0"},
      // SIZE ends the walk whatever follows.
      {"fix.data.2.8{SIZE}.5.6:int32", "0 int32: 3"},
      {"fix.data.2.9[abc].2:string", "3 string: va"},
      {"fix.data.2.9[xyz]:string", "3 string: " + MapEntry("xyz", "vx")},
      // Empty pieces are dropped; the last piece is stripped; pieces after
      // the type name are ignored.
      {".fix..data.2.\t1:int32 \n", "0 int32: 150"},
      {"fix.data.2.1:int32:extra", "0 int32: 150"},
      {"prln.interaction.params.1:string",
       "3 string: parlon.api.params.InteractionParams"},
      // Field 1 of InteractionParams is its map; its entry's key is 17.
      {"prln.interaction.params.2.1.1:int32", "0 int32: 17"},
      {"prln.interaction.params.2.1.2:enum", "0 enum: 1"},
  };
  for (const PathCase& c : cases) EXPECT_EQ(Read(c.path), c.expected) << c.path;
}

TEST_F(FieldPathUtilTest, FailuresCarryTheirTexts) {
  const PathCase cases[] = {
      {"single",
       "INVALID_ARGUMENT: Path field should contain atleast two parts. One "
       "for  namespace and the other for path: single"},
      {"fix.data.2.1", "INVALID_ARGUMENT: No leaf data provided"},
      {"fix.data.2.1: ", "INVALID_ARGUMENT: No leaf data provided"},
      // No parameter: the walk would start past the last of 4 pieces.
      {"nope.x.2.1:int32", "INVALID_ARGUMENT: parts_index out of bound: 5"},
      // The name takes all pieces.
      {"fix.data:string", "INVALID_ARGUMENT: parts_index out of bound: 2"},
      // "short" names a parameter, so "long" must be a field number.
      {"short.long.2.1:int32",
       "INVALID_ARGUMENT: Unable to parse the field_number: long"},
      {"fix.data.2.1[1]:int32",
       "OUT_OF_RANGE: Invalid index for this repeated field"},
      {"fix.data.2.8[3]:int32",
       "OUT_OF_RANGE: Invalid index for this repeated field"},
      {"fix.data.2.42:int32",
       "OUT_OF_RANGE: Invalid index for this repeated field"},
      {"fix.data.2.8{COUNT}:int32",
       "INVALID_ARGUMENT: Invalid function name: COUNT"},
      {"fix.data.2.9[nope].2:string",
       "INVALID_ARGUMENT: Key does not exist in map"},
      // A key of digits is an index...
      {"fix.data.2.9[7].2:string",
       "OUT_OF_RANGE: Invalid index for this repeated field"},
      // ...unless it overflows int, which makes it a key.
      {"fix.data.2.9[99999999999].2:string",
       "INVALID_ARGUMENT: Key does not exist in map"},
      {"fix.data.2.10[abc]:string",
       "INVALID_ARGUMENT: num didn't correspond to a string or message field"},
      // \w is ASCII only.
      {"fix.data.2.9[\xc3\xa9]:string",
       "INVALID_ARGUMENT: Unable to parse the field_number: 9[\xc3\xa9]"},
      {"fix.data.2.abc:int32",
       "INVALID_ARGUMENT: Unable to parse the field_number: abc"},
      {"fix.data.2.1.1:int32", "INVALID_ARGUMENT: Invalid type: 0"},
      {"fix.data.2.3.1:int32", "INVALID_ARGUMENT: Invalid type: 1"},
      {"fix.data.2.4.1:int32", "INVALID_ARGUMENT: Invalid type: 2"},
      {"fix.data.2.7:string",
       "INVALID_ARGUMENT: Messages not suported for conversion"},
      // A map key that is a group cannot be compared.
      {"fix.data.2.12[abc]:string",
       "INVALID_ARGUMENT: Messages not suported for conversion"},
      {"fix.data.2.13.1:int32",
       "INVALID_ARGUMENT: ProtoField: Failed to parse into UnknownFieldSet: "
       "\x0f"},
  };
  for (const PathCase& c : cases) EXPECT_EQ(Read(c.path), c.expected) << c.path;
}

TEST(FieldPathUtilStaticTest, FieldSetHelpers) {
  google::protobuf::UnknownFieldSet set;
  ASSERT_TRUE(FieldPathUtil::ParseUnknownSet(
                  Wire().Varint(3, 1).Varint(4, 2).Varint(3, 3).Done(), &set)
                  .ok());
  EXPECT_EQ(FieldPathUtil::FindNthFieldIndexByNumber(set, 3, 1), 2);
  EXPECT_EQ(FieldPathUtil::FindNthFieldIndexByNumber(set, 3, 2), -1);
  EXPECT_EQ(FieldPathUtil::GetValueFromFieldSet(set, {"3"}, 1)
                .status()
                .error_message(),
            "parts_index out of bound: 1");
  EXPECT_EQ(FieldPathUtil::GetValueFromFieldSet(set, {"3"}, -1)
                .status()
                .error_message(),
            "parts_index out of bound: -1");
  // The set is emptied before a parse, also a failed one.
  EXPECT_FALSE(FieldPathUtil::ParseUnknownSet("\xff", &set).ok());
  EXPECT_EQ(set.field_count(), 0);
}

}  // namespace
}  // namespace parlon
