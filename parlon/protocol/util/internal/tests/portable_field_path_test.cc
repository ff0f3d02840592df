// Parsing named field paths (a table of valid and malformed texts with the
// parser's error texts and positions) and following them through messages.
#include "parlon/protocol/util/internal/portable_field_path.h"

#include <string>
#include <vector>

#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "parlon/protocol/util/internal/tests/field_path_test_schema.pb.h"

namespace parlon {
namespace {

using google::protobuf::FieldDescriptor;
using google::protobuf::Message;
using ::testing::HasSubstr;

// The line and column stay zero-based, exactly as the collector receives them. An error at the
// very start of a text is therefore 0, 0 here, while the log prints it as 1:1.
struct Error {
  int line;
  int column;
  std::string message;
};

// Keeps all reported errors in the order they arrive instead of stopping at the first. A test can
// then check how many errors one parse produced, and a collector reused for a second parse still
// holds the errors of the first.
class RecordingErrors : public google::protobuf::io::ErrorCollector {
 public:
  void AddError(int line, google::protobuf::io::ColumnNumber column,
                const std::string& message) override {
    errors.push_back({line, column, message});
  }
  std::vector<Error> errors;
};

// The path written back as text, extensions in parentheses.
std::string Describe(const PortableFieldPath& path) {
  std::string text;
  for (const PortableFieldPath::PathPart& part : path.parts()) {
    if (!text.empty()) text += ".";
    // Extensions are written by full name because they are declared outside the message they
    // extend. Looking up an extension by its carried type also becomes visible here:
    // "(test.fp.Payload)" inside a message set is written back as
    // "(test.fp.Payload.message_set_extension)".
    text += part.field->is_extension() ? "(" + part.field->full_name() + ")"
                                       : part.field->name();
    // A negative index means that the text gave none, so "items" and "items[0]" stay different in
    // the output.
    if (part.index >= 0) text += "[" + std::to_string(part.index) + "]";
  }
  return text;
}

// A path over test.fp.Root without parts. Each call returns a new object, so a test can fail or
// abort on one without affecting the next.
PortableFieldPath RootPath() {
  return PortableFieldPath(test::fp::Root::descriptor());
}

// `parts` is the normal form that Describe gives for the parsed `text`: spaces, comments and the
// leading dot of an extension name are gone and indexes are decimal.
struct ValidCase {
  const char* text;
  const char* parts;
};

TEST(PortableFieldPathParseTest, ValidPaths) {
  // Parsing sees only the message type, not a message, so even the largest 32-bit index,
  // 2147483647, is valid here. Limits on growth apply only when a path is followed. Numbers follow
  // C notation: 010 is octal 8 and 0x10 is 16.
  const ValidCase cases[] = {
      {"x", "x"},
      {" x ", "x"},
      {"items", "items"},
      {"items[2].name", "items[2].name"},
      {"single.children[0].tags", "single.children[0].tags"},
      {"items[0].children[1].tags[3]", "items[0].children[1].tags[3]"},
      {"items[2147483647]", "items[2147483647]"},
      {"by_name[0].value.name", "by_name[0].value.name"},
      {"(test.fp.Ext.ext).label", "(test.fp.Ext.ext).label"},
      {"(.test.fp.Ext.ext).label", "(test.fp.Ext.ext).label"},
      {"( test . fp . Ext . exts )[1].label", "(test.fp.Ext.exts)[1].label"},
      {"(test.fp.number_ext)", "(test.fp.number_ext)"},
      {"box.(test.fp.Payload.message_set_extension).text",
       "box.(test.fp.Payload.message_set_extension).text"},
      // A message-set container also finds the carried type by its name.
      {"box.(test.fp.Payload).text",
       "box.(test.fp.Payload.message_set_extension).text"},
      // The tokenizer's number forms and comments.
      {"items[010]", "items[8]"},
      {"items[0x10]", "items[16]"},
      {"items /* note */ [1]", "items[1]"},
      {"items[1] // tail", "items[1]"},
      {"single\n.name", "single.name"},
  };
  for (const ValidCase& c : cases) {
    PortableFieldPath path = RootPath();
    RecordingErrors errors;
    EXPECT_TRUE(path.Parse(c.text, &errors)) << c.text;
    // The streamed message is evaluated only when the check fails, and then there is at least one
    // error, so reading element 0 is valid.
    EXPECT_TRUE(errors.errors.empty())
        << c.text << ": " << errors.errors[0].message;
    EXPECT_EQ(Describe(path), c.parts) << c.text;
  }
}

// The position counts from zero. An unknown field is reported at its name, so "nope" gives column
// 0. An unknown extension is reported after its closing parenthesis, so "(test.fp.missing)", 17
// characters long, gives column 17. A newline starts a new line at column 0, which puts the name
// in "single\n.nope" at 1, 1.
struct MalformedCase {
  const char* text;
  const char* message;
  int line;
  int column;
};

TEST(PortableFieldPathParseTest, MalformedPathsReportTheFirstError) {
  const MalformedCase cases[] = {
      {"", "Expected identifier.", 0, 0},
      {"single.", "Expected identifier.", 0, 7},
      {"items.name",
       "test.fp.Root.items is a repeated field, but this path does not contain "
       "an index for it, "
       "nor is it the last identifier in the path.",
       0, 5},
      {"x.y", "test.fp.Root.x is not a message.", 0, 2},
      {"x[0]",
       "test.fp.Root.x is not a repeated field, but this path contains an "
       "index for it.",
       0, 4},
      {"x y", "Unexpected token 'y'", 0, 2},
      {"items[a]", "Expected integer.", 0, 6},
      {"items[-1]", "Expected integer.", 0, 6},
      {"items[1.5]", "Expected integer.", 0, 6},
      {"items[2147483648]", "Integer out of range.", 0, 6},
      {"items[1", "Expected \"]\", found \"\".", 0, 7},
      {"items[1)", "Expected \"]\", found \")\".", 0, 7},
      {"nope", "test.fp.Root does not contain a field named 'nope'.", 0, 0},
      {"single\n.nope", "test.fp.Item does not contain a field named 'nope'.",
       1, 1},
      {"(test.fp.other_ext)",
       "Extension \"test.fp.other_ext\" is not defined or is not an extension "
       "of \"test.fp.Root\".",
       0, 19},
      {"(test.fp.missing)",
       "Extension \"test.fp.missing\" is not defined or is not an extension of "
       "\"test.fp.Root\".",
       0, 17},
      // Only a message-set container finds an extension by its carried type.
      {"(test.fp.Payload)",
       "Extension \"test.fp.Payload\" is not defined or is not an extension of "
       "\"test.fp.Root\".",
       0, 17},
      {"(test.fp.Ext.ext", "Expected \")\", found \"\".", 0, 16},
      {"(test.fp.)", "Expected identifier.", 0, 9},
  };
  for (const MalformedCase& c : cases) {
    PortableFieldPath path = RootPath();
    RecordingErrors errors;
    EXPECT_FALSE(path.Parse(c.text, &errors)) << c.text;
    // This must be an ASSERT, since the checks below read element 0. A failure here ends the whole
    // test, not just this case.
    ASSERT_EQ(errors.errors.size(), 1u) << c.text;
    EXPECT_EQ(errors.errors[0].message, c.message) << c.text;
    EXPECT_EQ(errors.errors[0].line, c.line) << c.text;
    EXPECT_EQ(errors.errors[0].column, c.column) << c.text;
    // A failed parse leaves no parts behind, even when the text began with valid ones, as in
    // "single.".
    EXPECT_TRUE(path.parts().empty()) << c.text;
  }
}

// These texts fail in the tokenizer itself: a control character, an 8 in an octal number and a hex
// prefix without digits. Unlike the table test above, this one requires only that some error
// arrives and leaves its count, wording and position open.
TEST(PortableFieldPathParseTest, CharactersTheTokenizerRejectsFailTheParse) {
  for (const char* text : {"x\x01", "items[08]", "items[0x]"}) {
    PortableFieldPath path = RootPath();
    RecordingErrors errors;
    EXPECT_FALSE(path.Parse(text, &errors)) << text;
    EXPECT_FALSE(errors.errors.empty()) << text;
    EXPECT_TRUE(path.parts().empty()) << text;
  }
}

TEST(PortableFieldPathParseTest, WithoutCollectorErrorsGoToTheLog) {
  PortableFieldPath path = RootPath();
  ::testing::internal::CaptureStderr();
  // The table above expects 0, 0 for this same empty text from a collector. The log message adds
  // one to both numbers, hence the 1:1 below.
  EXPECT_FALSE(path.Parse("", nullptr));
  const std::string logged = ::testing::internal::GetCapturedStderr();
  EXPECT_THAT(
      logged,
      HasSubstr("Error parsing field path at: 1:1: Expected identifier."));
}

TEST(PortableFieldPathParseTest, FailedAppendKeepsEarlierParts) {
  PortableFieldPath path = RootPath();
  ASSERT_TRUE(path.Parse("single", nullptr));
  RecordingErrors errors;
  // "children[0]" is valid by itself and only "nope" fails, yet neither part may remain. An append
  // takes effect completely or not at all.
  EXPECT_FALSE(path.ParseAndAppend("children[0].nope", &errors));
  EXPECT_EQ(Describe(path), "single");
  EXPECT_TRUE(path.ParseAndAppend("children[0].name", &errors));
  EXPECT_EQ(Describe(path), "single.children[0].name");
  // Parse starts over.
  EXPECT_TRUE(path.Parse("x", &errors));
  EXPECT_EQ(Describe(path), "x");
}

TEST(PortableFieldPathParseTest, AppendingToAnIndexlessRepeatedFieldFails) {
  PortableFieldPath path = RootPath();
  ASSERT_TRUE(path.Parse("single.children", nullptr));
  RecordingErrors errors;
  // The missing index belongs to the part parsed earlier, but it is noticed only now, because an
  // indexless repeated field is allowed as the last part of a path.
  EXPECT_FALSE(path.ParseAndAppend("name", &errors));
  ASSERT_EQ(errors.errors.size(), 1u);
  EXPECT_EQ(errors.errors[0].message,
            "test.fp.Item.children is a repeated field, but this path does not "
            "contain an index for it, nor is it the last identifier in the "
            "path.");
  // Columns count within the appended text, not within the joined path.
  EXPECT_EQ(errors.errors[0].column, 0);
  EXPECT_EQ(Describe(path), "single.children");
  // An indexless repeated scalar reaches no message at all.
  ASSERT_TRUE(path.Parse("i32s", nullptr));
  EXPECT_FALSE(path.ParseAndAppend("x", &errors));
  // The collector still holds the error of the first append, so the newest one is at the back.
  EXPECT_EQ(errors.errors.back().message,
            "test.fp.Root.i32s is not a message.");
}

// The type reached is that of the last field, whether or not a repeated field has an index. An
// empty path gives the root type, and a path ending in a scalar gives null.
TEST(PortableFieldPathTest, MessageTypeReached) {
  PortableFieldPath path = RootPath();
  EXPECT_EQ(path.GetMessageType(), test::fp::Root::descriptor());
  ASSERT_TRUE(path.Parse("items[1]", nullptr));
  EXPECT_EQ(path.GetMessageType(), test::fp::Item::descriptor());
  ASSERT_TRUE(path.Parse("items", nullptr));
  EXPECT_EQ(path.GetMessageType(), test::fp::Item::descriptor());
  ASSERT_TRUE(path.Parse("items[1].name", nullptr));
  EXPECT_EQ(path.GetMessageType(), nullptr);
  EXPECT_EQ(path.GetLastField(),
            test::fp::Item::descriptor()->FindFieldByName("name"));
}

struct Followed {
  Message* holder = nullptr;
  const FieldDescriptor* field = nullptr;
  // Starts at -2 because -1 is a real answer, "no index". A call that never stores an index can
  // thus be told from one that stores -1.
  int index = -2;
};

// Parses `text` against the message's own type and follows it, creating what is missing. Parsing
// must succeed in either case; `expect_ok` concerns only the following. When that is refused, the
// result has a null holder, and field and index name the part that was refused.
Followed Follow(const char* text, Message* message, bool expect_ok = true) {
  PortableFieldPath path(message->GetDescriptor());
  Followed result;
  EXPECT_TRUE(path.Parse(text, nullptr)) << text;
  EXPECT_EQ(path.FollowMutableOutOfBounds(message, &result.holder,
                                          &result.field, &result.index),
            expect_ok)
      << text;
  return result;
}

TEST(PortableFieldPathFollowTest, CreatesMissingElementsOnTheWay) {
  test::fp::Root root;
  Followed at = Follow("items[2].name", &root);
  ASSERT_EQ(root.items_size(), 3);
  // Compares addresses: the holder must be the element inside the message, not a copy, so that a
  // write through it reaches the message.
  EXPECT_EQ(at.holder, root.mutable_items(2));
  EXPECT_EQ(at.field->full_name(), "test.fp.Item.name");
  EXPECT_EQ(at.index, -1);
  // Elements added to fill the gap below the index stay empty.
  EXPECT_EQ(root.items(0).ByteSizeLong(), 0u);

  at = Follow("single.children[1].tags[2]", &root);
  ASSERT_TRUE(root.has_single());
  ASSERT_EQ(root.single().children_size(), 2);
  EXPECT_EQ(at.holder, root.mutable_single()->mutable_children(1));
  // The last part grows as well when it has an index: tags[2] needs three values.
  EXPECT_EQ(root.single().children(1).tags_size(), 3);
  EXPECT_EQ(at.index, 2);
}

TEST(PortableFieldPathFollowTest,
     IndexlessLastFieldAndExistingElementsAreLeftAlone) {
  test::fp::Root root;
  for (int i = 0; i < 5; ++i)
    root.add_items()->set_name("n" + std::to_string(i));
  Followed at = Follow("items", &root);
  EXPECT_EQ(at.holder, &root);
  EXPECT_EQ(at.index, -1);
  at = Follow("items[1].name", &root);
  EXPECT_EQ(at.holder, root.mutable_items(1));
  EXPECT_EQ(root.items_size(), 5);
  EXPECT_EQ(root.items(1).name(), "n1");
}

TEST(PortableFieldPathFollowTest, GrowsEveryRepeatedValueKindWithItsDefault) {
  test::fp::Root root;
  for (const char* text :
       {"i32s[1]", "i64s[1]", "u32s[1]", "u64s[1]", "doubles[1]", "floats[1]",
        "bools[1]", "strings[1]", "colors[1]", "blobs[1]"}) {
    Followed at = Follow(text, &root);
    EXPECT_EQ(at.holder, &root) << text;
    EXPECT_EQ(at.index, 1) << text;
    // Reflection gives the size for any field type, which lets one loop cover all the value kinds.
    EXPECT_EQ(root.GetReflection()->FieldSize(root, at.field), 2) << text;
  }
  EXPECT_EQ(root.i32s(1), 0);
  EXPECT_EQ(root.strings(1), "");
  EXPECT_FALSE(root.bools(1));
  // An enum grows with its first declared value, not with 0.
  EXPECT_EQ(root.colors(1), test::fp::COLOR_BLUE);
}

TEST(PortableFieldPathFollowTest, ReachesIntoExtensionsMapsAndMessageSets) {
  test::fp::Root root;
  Followed at = Follow("(test.fp.Ext.exts)[1].label", &root);
  ASSERT_EQ(root.ExtensionSize(test::fp::Ext::exts), 2);
  EXPECT_EQ(at.holder, root.MutableExtension(test::fp::Ext::exts, 1));

  at = Follow("(test.fp.Ext.ext).label", &root);
  EXPECT_TRUE(root.HasExtension(test::fp::Ext::ext));
  EXPECT_EQ(at.holder, root.MutableExtension(test::fp::Ext::ext));

  at = Follow("box.(test.fp.Payload).text", &root);
  EXPECT_TRUE(
      root.box().HasExtension(test::fp::Payload::message_set_extension));

  // A map is followed as a repeated field of entries, so index 0 adds one entry. Its key was never
  // set and keeps the default, under which the map then finds it.
  at = Follow("by_name[0].value.name", &root);
  EXPECT_EQ(at.field->full_name(), "test.fp.Item.name");
  EXPECT_EQ(root.by_name_size(), 1);
  EXPECT_EQ(root.by_name().count(""), 1u);
}

TEST(PortableFieldPathFollowTest,
     RefusesUnboundedGrowthWithoutChangingAnything) {
  // The expected field and index name the first part whose growth would take the total over the
  // limit, not necessarily the last part of the text.
  struct Case {
    const char* text;
    const char* refused_field;
    int refused_index;
  };
  // The nested fixture: the growth over all parts is 10,000 at most.
  std::string nested = "items[9999]";
  // The first part already uses up the limit, so the refusal must come at the first "children",
  // however many levels follow.
  for (int i = 0; i < 259; ++i) nested += ".children[9999]";
  // An index n on an empty field costs n + 1 elements, and the costs of all parts add up.
  // items[4999].children[5000] needs 5000 + 5001 = 10001, one too many. For index 2147483647 the
  // cost no longer fits a 32-bit int.
  const Case cases[] = {
      {"items[10000]", "test.fp.Root.items", 10000},
      {"items[9999].children[0]", "test.fp.Item.children", 0},
      {"items[4999].children[5000]", "test.fp.Item.children", 5000},
      {nested.c_str(), "test.fp.Item.children", 9999},
      {"items[2000000000].name", "test.fp.Root.items", 2000000000},
      {"single.children[0].tags[2147483647]", "test.fp.Item.tags", 2147483647},
  };
  for (const Case& c : cases) {
    test::fp::Root root;
    Followed at = Follow(c.text, &root, /*expect_ok=*/false);
    EXPECT_EQ(at.holder, nullptr) << c.text;
    EXPECT_EQ(at.field->full_name(), c.refused_field) << c.text;
    EXPECT_EQ(at.index, c.refused_index) << c.text;
    // Parts before the refused one must not be created either. Even an empty element would add its
    // tag and length to the size, so 0 shows that nothing was added.
    EXPECT_EQ(root.ByteSizeLong(), 0u) << c.text;
  }
  test::fp::Root split;
  Follow("items[4999].children[4999]", &split);
  // 5000 items and 5000 children make exactly 10,000, the largest total one call may add.
  EXPECT_EQ(split.items_size() + split.items(4999).children_size(),
            PortableFieldPath::kMaxRepeatedGrowth);
  // Elements that exist already cost nothing.
  Follow("items[4999].children[4999].tags[9999]", &split);
  // These tags alone use the full limit. They are accepted because items and children already
  // exist and each call counts its growth afresh.
  EXPECT_EQ(split.items(4999).children(4999).tags_size(), 10000);

  test::fp::Root root;
  Follow("items[9999]", &root);
  EXPECT_EQ(root.items_size(), PortableFieldPath::kMaxRepeatedGrowth);
  // The limit is on growth, not on the index: a larger field grows further.
  Follow("items[19999]", &root);
  EXPECT_EQ(root.items_size(), 2 * PortableFieldPath::kMaxRepeatedGrowth);
}

// Parse reports bad text as an error, but a wrong direct call to AppendPart, GetLastField or the
// constructor is a programming mistake and aborts. Each statement runs in a child process, so the
// test itself goes on. The expected texts are regular expressions, which is why literal
// parentheses are escaped.
TEST(PortableFieldPathDeathTest, BrokenInvariantsEndTheProcess) {
  const google::protobuf::Descriptor* root = test::fp::Root::descriptor();
  const google::protobuf::Descriptor* item = test::fp::Item::descriptor();
  EXPECT_DEATH(PortableFieldPath(nullptr), "Check failed: root_type_ != NULL");
  EXPECT_DEATH(RootPath().GetLastField(), "Check failed: !path_.empty\\(\\)");
  EXPECT_DEATH(
      {
        PortableFieldPath path = RootPath();
        path.AppendPart(root->FindFieldByName("x"), -1);
        path.AppendPart(item->FindFieldByName("name"), -1);
      },
      "Check failed: inner_descriptor != NULL Inner field is not a message.");
  EXPECT_DEATH(RootPath().AppendPart(item->FindFieldByName("name"), -1),
               "The parent message type of name is not Root\n");
  // The same combination as "items.name", which Parse refuses with an error; built by hand it
  // aborts.
  EXPECT_DEATH(
      {
        PortableFieldPath path = RootPath();
        path.AppendPart(root->FindFieldByName("items"), -1);
        path.AppendPart(item->FindFieldByName("name"), -1);
      },
      "No part may be appended to a PortableFieldPath whose last field is an "
      "indexless repeated "
      "field.");
  // Index 0 counts as an index, so a singular field must be appended with -1.
  EXPECT_DEATH(RootPath().AppendPart(root->FindFieldByName("x"), 0),
               "test.fp.Root.x is not repeated, but the path specification "
               "contains an index for "
               "this field.");
}

}  // namespace
}  // namespace parlon
