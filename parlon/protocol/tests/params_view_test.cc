// The params view: arrival, parsing on demand and its failures, changed
// marks, declarations, generated deltas under every flag combination, and
// variable paths resolved for assignment.
#include "parlon/protocol/params_view.h"

#include <memory>
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "parlon/api/capabilities.pb.h"
#include "parlon/api/params/client_execution_params.pb.h"
#include "parlon/api/params/device_properties.pb.h"
#include "parlon/api/params/interaction_params.pb.h"
#include "parlon/api/params/request_logging_params.pb.h"
#include "parlon/protocol/util/internal/tests/field_path_test_schema.pb.h"

namespace parlon {
namespace {

using api::params::ClientExecutionParams;
using api::params::RequestLoggingParams;
using google::protobuf::DescriptorPool;
using google::protobuf::FieldDescriptor;
using google::protobuf::Message;

const DescriptorPool* Pool() {
  return DescriptorPool::generated_pool();
}

// Builds a parameter as it would arrive: the message's full type name plus its serialised bytes.
// Values that no real message could yield come from Raw instead.
api::Protobuf Pack(const Message& message) {
  api::Protobuf value;
  value.set_protobuf_type(message.GetDescriptor()->full_name());
  value.set_protobuf_data(message.SerializeAsString());
  return value;
}

// Stores type and bytes without checking either, so a test can give the view a type that does not
// resolve or data that does not parse, and can compare bytes exactly.
api::Protobuf Raw(const std::string& type, const std::string& data) {
  api::Protobuf value;
  value.set_protobuf_type(type);
  value.set_protobuf_data(data);
  return value;
}

// Appends without looking for an entry of the same key, so two calls with one key leave two
// entries. The tests of "the later value wins" and of overwriting the first match need such
// duplicates.
void AddEntry(api::ConversationParams* params, const std::string& key,
              const api::Protobuf& value) {
  api::ProtobufMapEntry* entry = params->add_param();
  entry->set_key(key);
  *entry->mutable_value() = value;
}

RequestLoggingParams Logging(const std::string& event_id) {
  RequestLoggingParams params;
  params.set_event_id(event_id);
  return params;
}

// The keys that a delta generated with `flags` carries, in order.
std::vector<std::string> DeltaKeys(const ParamsView& view, unsigned flags) {
  // Starting from an empty output means the keys can only come from the view. With flags 0 the
  // result lists the changed parameters whose names do not begin with "_". The callers never pass
  // kClearDirty, so looking at the marks does not alter them.
  api::ConversationParams out;
  view.GenerateParamsDelta(&out, flags);
  std::vector<std::string> keys;
  for (const api::ProtobufMapEntry& entry : out.param())
    keys.push_back(entry.key());
  return keys;
}

// Yields the message without the error code. Tables that care about the code compare it
// separately.
std::string StatusText(const util::Status& status) {
  return status.error_message();
}

TEST(ParamsViewTest, ArrivingParamsAreUnchangedAndTheLaterValueWins) {
  api::ConversationParams delta;
  AddEntry(&delta, "log", Pack(Logging("first")));
  AddEntry(&delta, "log", Pack(Logging("second")));
  // This entry gets a key and no value. It must still become a parameter, with an empty unparsed
  // form, which the zero byte size at the end of the test confirms.
  delta.add_param()->set_key("empty");
  ParamsView view(delta, Pool());

  EXPECT_TRUE(view.Exists("log"));
  EXPECT_TRUE(view.Exists("empty"));
  EXPECT_FALSE(view.Exists("other"));
  auto log = view.Get<RequestLoggingParams>("log");
  ASSERT_TRUE(log.ok()) << log.status();
  EXPECT_EQ((*log)->event_id(), "second");
  // Reading keeps the parameters unchanged.
  EXPECT_TRUE(DeltaKeys(view, 0).empty());

  auto empty = view.GetUnparsedMessage("empty");
  ASSERT_TRUE(empty.ok());
  EXPECT_EQ((*empty)->ByteSizeLong(), 0u);
}

TEST(ParamsViewTest, ViewRemembersItsSourceArena) {
  // Declared before the view, so it is destroyed after it and the pointer that the view remembers
  // stays valid throughout. The message created on it is freed with the arena and must not be
  // deleted.
  google::protobuf::Arena arena;
  auto* delta =
      google::protobuf::Arena::CreateMessage<api::ConversationParams>(&arena);
  AddEntry(delta, "log", Pack(Logging("on arena")));
  ParamsView view(*delta, Pool());
  EXPECT_EQ(view.arena(), &arena);
  EXPECT_EQ(view.descriptors(), Pool());
  // Parsed forms are the view's own, on the heap, not on the source's arena.
  EXPECT_EQ((*view.Get<RequestLoggingParams>("log"))->GetArena(), nullptr);
  EXPECT_EQ(ParamsView(Pool(), nullptr).arena(), nullptr);
}

TEST(ParamsViewTest, MissingAndMistypedParamsGiveTheirTexts) {
  api::ConversationParams delta;
  AddEntry(&delta, "log", Pack(Logging("e")));
  AddEntry(&delta, "unknown", Raw("no.such.Type", ""));
  AddEntry(&delta, "corrupt",
           Raw("parlon.api.params.RequestLoggingParams", "\xff"));
  ParamsView view(delta, Pool());

  // The status is held by value because each one comes from a temporary result. All the calls run
  // in table order while the array is initialised, before the first check, so one view has to
  // survive the whole series of failures.
  struct Case {
    const char* what;
    util::Status status;
    util::error::Code code;
    const char* text;
  };
  const Case cases[] = {
      {"GetMessage of a missing name", view.GetMessage("nope").status(),
       util::error::NOT_FOUND, "Unknown param nope"},
      {"GetUnparsedMessage of a missing name",
       view.GetUnparsedMessage("nope").status(), util::error::NOT_FOUND,
       "Unknown param nope"},
      {"Get of another type", view.Get<ClientExecutionParams>("log").status(),
       util::error::INVALID_ARGUMENT,
       "Param log is of type parlon.api.params.RequestLoggingParams not "
       "parlon.api.params.ClientExecutionParams"},
      {"GetMutableMessage of an undeclared missing name",
       view.GetMutableMessage("nope").status(), util::error::NOT_FOUND,
       "Unknown type for param nope"},
      {"unknown type", view.GetMessage("unknown").status(),
       util::error::INVALID_ARGUMENT,
       "Can't parse param unknown of unknown type no.such.Type"},
      {"bytes that do not parse", view.GetMessage("corrupt").status(),
       util::error::INVALID_ARGUMENT,
       "Failed to parse param corrupt as type "
       "parlon.api.params.RequestLoggingParams"},
      {"TypeOf an unresolvable type", view.TypeOf("unknown").status(),
       util::error::INVALID_ARGUMENT,
       "Param unknown has unresolvable type no.such.Type"},
      {"TypeOf a missing name", view.TypeOf("nope").status(),
       util::error::NOT_FOUND, "Unknown type for param nope"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.status.error_code(), c.code) << c.what;
    EXPECT_EQ(StatusText(c.status), c.text) << c.what;
  }
}

// Covers both ways in which parsing fails: a type that cannot be resolved, and a known type whose
// bytes are malformed. The first status serves as the reference, and each later attempt must give
// the same text, which shows that a failure leaves no half-made parsed form behind.
TEST(ParamsViewTest, ParseFailureLeavesTheParamAsItWas) {
  for (const api::Protobuf& bad :
       {Raw("no.such.Type", "abc"),
        Raw("parlon.api.params.RequestLoggingParams", "\x1a\x05x")}) {
    api::ConversationParams delta;
    AddEntry(&delta, "p", bad);
    ParamsView view(delta, Pool());
    const util::Status first = view.GetMessage("p").status();
    ASSERT_FALSE(first.ok());
    // Neither reading for change nor a path makes it parsed or changed.
    EXPECT_EQ(view.GetMutableMessage("p").status().ToString(),
              first.ToString());
    // These three may stay uninitialised because the call below fails and the test never reads
    // them.
    Message* holder;
    const FieldDescriptor* field;
    int index;
    // RequestLoggingParams has a field event_id, so for the second value the path itself resolves
    // and the error must come from parsing the bytes. For the first value the type already fails
    // to resolve.
    EXPECT_EQ(view.GetMutableByPath("p.event_id", &holder, &field, &index)
                  .status()
                  .ToString(),
              first.ToString());
    EXPECT_EQ(view.GetMessage("p").status().ToString(), first.ToString());
    auto unparsed = view.GetUnparsedMessage("p");
    ASSERT_TRUE(unparsed.ok());
    // Comparing the serialised wrappers checks the type name and the data together.
    EXPECT_EQ((*unparsed)->SerializeAsString(), bad.SerializeAsString());
    EXPECT_TRUE(DeltaKeys(view, 0).empty());
  }
}

// GetMutable first calls GetMutableMessage, which sets the mark, and only then casts to T. A
// failed cast returns an error but does not undo the mark, so a caller that guesses the wrong type
// still causes the parameter to be sent.
TEST(ParamsViewTest, GetMutableMarksChangedEvenWhenTheTypeCheckFails) {
  api::ConversationParams delta;
  AddEntry(&delta, "log", Pack(Logging("e")));
  AddEntry(&delta, "other", Pack(Logging("e")));
  ParamsView view(delta, Pool());
  EXPECT_FALSE(view.GetMutable<ClientExecutionParams>("log").ok());
  // "other" is missing here because nothing has asked for it yet, so a mark belongs to one
  // parameter and not to the view.
  EXPECT_EQ(DeltaKeys(view, 0), std::vector<std::string>{"log"});
  ASSERT_TRUE(view.GetMutable<RequestLoggingParams>("other").ok());
  EXPECT_EQ(DeltaKeys(view, 0), (std::vector<std::string>{"log", "other"}));
}

TEST(ParamsViewTest, DeclaredDeviceTypesCreateEmptyParams) {
  ParamsView view(Pool(), nullptr);
  // The constructor declares a type for this name, but a declaration is not a parameter: Exists
  // stays false until something creates one.
  EXPECT_FALSE(view.Exists(parlon_server::kDevicePropertiesParamsName));
  auto properties =
      view.GetMutable<api::params::DeviceProperties>("prln.device.properties");
  ASSERT_TRUE(properties.ok()) << properties.status();
  EXPECT_EQ((*properties)->ByteSizeLong(), 0u);
  auto capabilities =
      view.GetMutable<api::DeviceCapabilities>("prln.device.capabilities");
  ASSERT_TRUE(capabilities.ok()) << capabilities.status();
  // Both parameters count as changed although they are empty. Capabilities come first, despite
  // being created second, because the delta follows key order.
  EXPECT_EQ(DeltaKeys(view, 0),
            (std::vector<std::string>{"prln.device.capabilities",
                                      "prln.device.properties"}));
}

TEST(ParamsViewTest, DeclarationsFollowSetAndSetUnparsed) {
  ParamsView view(Pool(), nullptr);
  const auto* logging = RequestLoggingParams::descriptor();
  const auto* execution = ClientExecutionParams::descriptor();
  const auto* interaction = api::params::InteractionParams::descriptor();

  EXPECT_TRUE(view.DeclareType("n", logging).ok());
  EXPECT_TRUE(view.DeclareType("n", logging).ok());
  // No parameter "n" exists yet, so this refusal comes from the earlier declaration alone. Once a
  // parameter exists the text changes to "existing param", as checked further down.
  EXPECT_EQ(StatusText(view.DeclareType("n", execution)),
            "Tried to redeclare param n of type "
            "parlon.api.params.RequestLoggingParams as type "
            "parlon.api.params.ClientExecutionParams");

  // Set replaces the declaration; the parameter then blocks any other.
  view.Set("n", ClientExecutionParams());
  EXPECT_EQ(*view.TypeOf("n"), execution);
  EXPECT_EQ(StatusText(view.DeclareType("n", interaction)),
            "Tried to redeclare existing param n as type "
            "parlon.api.params.InteractionParams");

  // SetUnparsed drops it: the type comes from the value again.
  view.SetUnparsed("n", Pack(Logging("e")));
  EXPECT_EQ(*view.TypeOf("n"), logging);
  // The value can be parsed, but as RequestLoggingParams, so the cast in Get fails. The type given
  // by the earlier Set no longer has any influence.
  EXPECT_FALSE(view.Get<ClientExecutionParams>("n").ok());

  // A declaration made for a missing name creates the parameter on demand.
  ASSERT_TRUE(view.DeclareType("fresh", interaction).ok());
  auto fresh = view.GetMutableMessage("fresh");
  ASSERT_TRUE(fresh.ok());
  EXPECT_EQ((*fresh)->GetDescriptor(), interaction);
}

TEST(ParamsViewTest, SetKeepsACopy) {
  ParamsView view(Pool(), nullptr);
  RequestLoggingParams value = Logging("before");
  view.Set("log", value);
  // Changes the caller's object after Set. Had the view kept a reference to it, the read below
  // would give "after".
  value.set_event_id("after");
  EXPECT_EQ((*view.Get<RequestLoggingParams>("log"))->event_id(), "before");
}

// The count covers only what the view wrote, while the keys describe the whole output, including
// entries that were there before the call.
struct FlagCase {
  unsigned flags;
  int written;
  std::vector<std::string> keys;
};

// The view holds "b" and "_server" unchanged, and "a", "_internal" and "" changed. With no flags
// only "a" qualifies: it replaces an entry, so the output stays at four. With both flags four are
// written, one replacing and three appended, which gives seven keys.
TEST(ParamsViewTest, GenerateParamsDeltaFlags) {
  const FlagCase cases[] = {
      {0, 1, {"a", "a", "m", "z"}},
      {ParamsView::kIncludeAll, 2, {"a", "a", "b", "m", "z"}},
      {ParamsView::kIncludeInternal, 2, {"_internal", "a", "a", "m", "z"}},
      {ParamsView::kIncludeAll | ParamsView::kIncludeInternal,
       4,
       {"_internal", "_server", "a", "a", "b", "m", "z"}},
  };
  for (const FlagCase& c : cases) {
    api::ConversationParams delta;
    AddEntry(&delta, "b", Pack(Logging("server b")));
    AddEntry(&delta, "_server", Pack(Logging("server internal")));
    // A new view for each row keeps the rows independent of one another.
    ParamsView view(delta, Pool());
    view.Set("a", Logging("new a"));
    view.Set("_internal", Logging("new internal"));
    // No row counts or lists this parameter: the delta leaves out an empty name even when both
    // flags are set.
    view.Set("", Logging("nameless"));

    // Entries already in the output: "a" twice, out of order.
    api::ConversationParams out;
    AddEntry(&out, "z", Pack(Logging("old z")));
    AddEntry(&out, "a", Pack(Logging("old a 1")));
    AddEntry(&out, "m", Pack(Logging("old m")));
    AddEntry(&out, "a", Pack(Logging("old a 2")));

    EXPECT_EQ(view.GenerateParamsDelta(&out, c.flags), c.written) << c.flags;
    std::vector<std::string> keys;
    // Keys alone cannot tell the two "a" entries apart, so their values are collected to show
    // which one was overwritten and that sorting kept their order.
    std::vector<std::string> a_values;
    for (const api::ProtobufMapEntry& entry : out.param()) {
      keys.push_back(entry.key());
      if (entry.key() == "a") {
        RequestLoggingParams value;
        ASSERT_TRUE(value.ParseFromString(entry.value().protobuf_data()));
        a_values.push_back(value.event_id());
      }
    }
    EXPECT_EQ(keys, c.keys) << c.flags;
    // The first "a" is overwritten in place; the second keeps its place.
    EXPECT_EQ(a_values, (std::vector<std::string>{"new a", "old a 2"}))
        << c.flags;
  }
}

// The byte 0xc3 is 195 unsigned but -61 as a signed char, so a signed comparison would put the
// last name first. The set also checks that a prefix precedes its extensions ("a" before "a\x01")
// and that "B" precedes the lower-case names.
TEST(ParamsViewTest, GenerateParamsDeltaSortsKeysAsUnsignedBytes) {
  ParamsView view(Pool(), nullptr);
  for (const char* name : {"b", "\xc3\xa9", "ab", "a", "B", "a\x01"})
    view.Set(name, Logging(name));
  EXPECT_EQ(
      DeltaKeys(view, ParamsView::kIncludeAll),
      (std::vector<std::string>{"B", "a", "a\x01", "ab", "b", "\xc3\xa9"}));
}

TEST(ParamsViewTest, WrittenValuesFollowTheForms) {
  api::ConversationParams delta;
  AddEntry(&delta, "server",
           Raw("parlon.api.params.RequestLoggingParams", "\x1a\x01x"));
  ParamsView view(delta, Pool());
  // This type name resolves nowhere, which does no harm as long as nobody asks for the parsed
  // form: writing a delta copies the unparsed form without looking the type up.
  view.SetUnparsed("raw", Raw("any.Type", "bytes kept as they are"));

  api::ConversationParams out;
  view.GenerateParamsDelta(&out, ParamsView::kIncludeAll);
  // "raw" sorts before "server", so entry 0 is the value set here and entry 1 the one that
  // arrived.
  ASSERT_EQ(out.param_size(), 2);
  EXPECT_EQ(out.param(0).value().protobuf_type(), "any.Type");
  EXPECT_EQ(out.param(0).value().protobuf_data(), "bytes kept as they are");
  // An unchanged parameter goes back byte for byte.
  EXPECT_EQ(out.param(1).value().protobuf_data(), "\x1a\x01x");
}

TEST(ParamsViewTest, ClearDirtySparesParamsWhoseShareIsHeldElsewhere) {
  ParamsView view(Pool(), nullptr);
  view.Set("kept", Logging("k"));
  view.Set("released", Logging("r"));
  view.SetUnparsed("unparsed", Pack(Logging("u")));
  // The result lives to the end of the test and keeps a second share of the message alive. Its
  // holder could still change the message unseen by the view, so clearing the mark would lose such
  // a change from later deltas.
  auto held = view.GetMutable<RequestLoggingParams>("kept");
  ASSERT_TRUE(held.ok());

  api::ConversationParams out;
  // All three are written and counted, "kept" included. Holding a share affects only whether the
  // mark is cleared, not whether the value is sent.
  EXPECT_EQ(view.GenerateParamsDelta(&out, ParamsView::kClearDirty), 3);
  EXPECT_EQ(DeltaKeys(view, 0), std::vector<std::string>{"kept"});

  // A cleared parameter still reads as its last value.
  auto released = view.GetUnparsedMessage("released");
  ASSERT_TRUE(released.ok());
  RequestLoggingParams value;
  ASSERT_TRUE(value.ParseFromString((*released)->protobuf_data()));
  EXPECT_EQ(value.event_id(), "r");
}

TEST(ParamsViewTest, UnparsedFormFollowsChangesThroughShares) {
  api::ConversationParams delta;
  AddEntry(&delta, "log", Pack(Logging("server")));
  ParamsView view(delta, Pool());
  // Taken while only the unparsed form exists. The view must later replace its unparsed form with
  // a new object rather than edit this one.
  auto before = view.GetUnparsedMessage("log");
  ASSERT_TRUE(before.ok());

  auto log = view.GetMutable<RequestLoggingParams>("log");
  ASSERT_TRUE(log.ok());
  (*log)->set_event_id("changed");

  // The view is not told about the assignment through the share. It sees the new text because,
  // after a share has been handed out, this call serialises the parsed form again.
  auto after = view.GetUnparsedMessage("log");
  ASSERT_TRUE(after.ok());
  RequestLoggingParams value;
  ASSERT_TRUE(value.ParseFromString((*after)->protobuf_data()));
  EXPECT_EQ(value.event_id(), "changed");
  // The snapshot taken before stays what it was.
  ASSERT_TRUE(value.ParseFromString((*before)->protobuf_data()));
  EXPECT_EQ(value.event_id(), "server");
}

// Protobuf promises no iteration order for maps, so plain serialisation could give different bytes
// for equal messages. The view's output has to depend on the content alone.
TEST(ParamsViewTest, ValuesWithMapsSerialiseTheSameWhateverTheInsertionOrder) {
  std::vector<std::string> bytes;
  for (bool reversed : {false, true}) {
    ParamsView view(Pool(), nullptr);
    view.Set("prln.interaction.params", api::params::InteractionParams());
    auto params = view.GetMutable<api::params::InteractionParams>(
        "prln.interaction.params");
    ASSERT_TRUE(params.ok());
    for (int i = 0; i < 64; ++i) {
      // Both passes insert the same 64 keys, 1, 9, 17 and so on up to 505, once ascending and once
      // descending.
      const int key = reversed ? 63 - i : i;
      (*(*params)->mutable_interaction_status())[key * 8 + 1] =
          api::params::InteractionParams::STALE;
    }
    auto unparsed = view.GetUnparsedMessage("prln.interaction.params");
    ASSERT_TRUE(unparsed.ok());
    bytes.push_back((*unparsed)->protobuf_data());
    api::ConversationParams out;
    view.GenerateParamsDelta(&out, ParamsView::kIncludeAll);
    // The two ways out of the view must agree byte for byte. Entry 0 is the only one, as the
    // declared device types have no parameters here.
    EXPECT_EQ(out.param(0).value().protobuf_data(), bytes.back());
  }
  EXPECT_EQ(bytes[0], bytes[1]);
}

class ParamsViewPathTest : public ::testing::Test {
 protected:
  // One name is a prefix of the other, so "a.b.x" can be split as "a.b" plus "x" or as "a" plus
  // "b.x". The two types differ, which lets the tests tell which split was taken.
  ParamsViewPathTest() : view_(Pool(), nullptr) {
    test::fp::Item item;
    item.set_name("short");
    view_.Set("a", item);
    view_.Set("a.b", test::fp::Root());
  }

  // Overwrites the three members on success, so a test must check them before it resolves another
  // path. The holder is a plain pointer into a message that the view and the returned share keep
  // alive.
  util::StatusOr<std::shared_ptr<Message>> Resolve(const std::string& path) {
    return view_.GetMutableByPath(path, &holder_, &field_, &index_);
  }

  ParamsView view_;
  Message* holder_ = nullptr;
  const FieldDescriptor* field_ = nullptr;
  // Starts at a value other than -1, which means "no index", so that a call that forgot to set it
  // would be noticed.
  int index_ = -2;
};

TEST_F(ParamsViewPathTest, LongestNameWhoseRestParsesWins) {
  auto root = Resolve("a.b.x");
  ASSERT_TRUE(root.ok()) << root.status();
  // Compares addresses: the caller gets the view's own parsed message, not a copy, otherwise
  // assignments would be lost.
  EXPECT_EQ(root->get(), view_.GetMessage("a.b")->get());
  EXPECT_EQ(holder_, root->get());
  EXPECT_EQ(field_->full_name(), "test.fp.Root.x");
  EXPECT_EQ(index_, -1);

  // "a.b" lacks a field "name"; "a" has no field "b": the shorter name's
  // failure is the one reported.
  auto item = Resolve("a.b.name");
  EXPECT_EQ(StatusText(item.status()),
            "Invalid parameter path b.name: Line 1 column 1: test.fp.Item does "
            "not contain a field "
            "named 'b'.\n");
}

TEST_F(ParamsViewPathTest, FailuresOfResolution) {
  struct Case {
    const char* path;
    util::error::Code code;
    const char* text;
  };
  view_.Set("p", test::fp::Item());
  view_.SetUnparsed("bad", Raw("no.such.Type", ""));
  // In "p." the rest is empty, so the error is at column 1. In "p.count x" the field is accepted
  // and the stray token at column 7 is refused. The last row asks for 20001 elements in an empty
  // list, which is over the growth limit.
  const Case cases[] = {
      {"p.", util::error::INVALID_ARGUMENT,
       "Invalid parameter path : Line 1 column 1: Expected identifier.\n"},
      {"p.count x", util::error::INVALID_ARGUMENT,
       "Invalid parameter path count x: Line 1 column 7: Unexpected token "
       "'x'\n"},
      {"zzz.x", util::error::INVALID_ARGUMENT,
       "Couldn't find named param for zzz.x"},
      {"nodots", util::error::INVALID_ARGUMENT,
       "Couldn't find named param for nodots"},
      // A declared type alone names no parameter.
      {"prln.device.properties.locale", util::error::INVALID_ARGUMENT,
       "Couldn't find named param for prln.device.properties.locale"},
      {"bad.x", util::error::INVALID_ARGUMENT,
       "Can't parse param bad of unknown type no.such.Type"},
      {"p.children[20000].name", util::error::OUT_OF_RANGE,
       "Index 20000 exceeds the growth limit for test.fp.Item.children"},
  };
  for (const Case& c : cases) {
    // The rows run one after another on the same view, so the single check after the loop covers
    // the effects of all of them on "p".
    const util::Status status = Resolve(c.path).status();
    EXPECT_EQ(status.error_code(), c.code) << c.path;
    EXPECT_EQ(StatusText(status), c.text) << c.path;
  }
  // Failed resolutions changed nothing.
  EXPECT_EQ((*view_.Get<test::fp::Item>("p"))->ByteSizeLong(), 0u);
}

TEST_F(ParamsViewPathTest, ResolvingCreatesWhatIsMissingAndMarksChanged) {
  api::ConversationParams delta;
  AddEntry(&delta, "server.item", Pack(test::fp::Item()));
  view_.ApplyParamsDelta(delta);
  EXPECT_EQ(DeltaKeys(view_, 0), (std::vector<std::string>{"a", "a.b"}));

  // The item starts empty. Index 2 makes three children and index 1 makes two tags in the third,
  // so five elements are added in all.
  auto item = Resolve("server.item.children[2].tags[1]");
  ASSERT_TRUE(item.ok()) << item.status();
  // The unchecked cast relies on the view building messages of the generated class. Get's dynamic
  // cast needs the same.
  auto* typed = static_cast<test::fp::Item*>(item->get());
  ASSERT_EQ(typed->children_size(), 3);
  // The holder is the innermost message, the third child, while the returned share belongs to the
  // whole parameter.
  EXPECT_EQ(holder_, typed->mutable_children(2));
  EXPECT_EQ(typed->children(2).tags_size(), 2);
  EXPECT_EQ(index_, 1);
  EXPECT_EQ(DeltaKeys(view_, 0),
            (std::vector<std::string>{"a", "a.b", "server.item"}));

  // The assignment through the share is what later reads see.
  static_cast<test::fp::Item*>(holder_)->set_tags(1, "assigned");
  test::fp::Item read;
  ASSERT_TRUE(read.ParseFromString(
      (*view_.GetUnparsedMessage("server.item"))->protobuf_data()));
  EXPECT_EQ(read.children(2).tags(1), "assigned");
}

// EXPECT_DEATH runs each statement in a child process and matches the text against its error
// output, so the test itself carries on after the first abort.
TEST(ParamsViewDeathTest, RequiredPointersEndTheProcess) {
  EXPECT_DEATH(ParamsView(nullptr, nullptr),
               "Check failed: 'descriptors' Must be non-null");
  EXPECT_DEATH(ParamsView::Param(nullptr),
               "Check failed: 'parent' Must be non-null");
}

}  // namespace
}  // namespace parlon
