// Loading engineering modules from the module folder and routing commands
// to them, with fixture modules built from the program's module header.
#include <dlfcn.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "at_channel.h"
#include "eng_channel.h"
#include "fake_modem.h"
#include "modem_state.h"
#include "scratch_root.h"

namespace {

namespace fs = std::filesystem;

const std::string kDir = ENG_MODULE_DIR;

class EngChannel : public ::testing::Test {
 protected:
  void SetUp() override {
    root_.mkdirs(kDir);
    // chnl_init loads nothing from a folder with mode 0777, so the mode is set outright instead of
    // being left to the umask.
    chmod(root_.host(kDir).c_str(), 0755);
  }
  // The call list belongs to the program and outlives the fixture; modules left in it would show
  // up in the next test's commands() and callbacks().
  void TearDown() override { eng_modules_forget(chnl_get_call_list_head()); }

  // Copies fixture `name` ("cmd", "fw_only", ...) to the phone path `to`.
  std::string install(const std::string& name, const std::string& to,
                      mode_t mode = 0644) {
    std::string from =
        std::string(ENG_FIXTURE_DIR) + "/libfixture_" + name + ".so";
    // The text before the last slash is the parent folder: "/vendor/lib/elsewhere/libreal_fw.so"
    // creates "/vendor/lib/elsewhere".
    root_.mkdirs(to.substr(0, to.rfind('/')));
    fs::copy_file(from, root_.host(to), fs::copy_options::overwrite_existing);
    // chmod ignores the umask, so modes such as 0666 and 0664 reach the file exactly as the test
    // asks.
    chmod(root_.host(to).c_str(), mode);
    // Callers pass this host path to loaded_symbol(), which needs the real file name and not the
    // phone path.
    return root_.host(to);
  }
  std::string install(const std::string& name) {
    return install(name, kDir + "/libfixture_" + name + ".so");
  }

  void link(const std::string& target, const std::string& name) {
    // The target is stored as given, without the scratch root in front, so an absolute target
    // stays a phone path that the loader has to translate.
    ASSERT_EQ(symlink(target.c_str(), root_.host(kDir + "/" + name).c_str()),
              0);
  }

  // The at_cmd of every command node, in list order.
  std::vector<std::string> commands() {
    std::vector<std::string> out;
    struct list_head* pos;
    // The macro supplies only the loop header; the push_back is its body. list_entry steps from
    // the embedded node back to the record that holds it.
    list_for_each(pos, &chnl_get_call_list_head()->modules) out.push_back(
        list_entry(pos, struct eng_modules, node)->callback.at_cmd);
    return out;
  }
  std::vector<std::string> callbacks() {
    std::vector<std::string> out;
    struct list_head* pos;
    list_for_each(pos, &chnl_get_call_list_head()->callbacks) out.push_back(
        list_entry(pos, struct eng_callback_modules, node)->callback.desc);
    return out;
  }

  // What the module at host path `path` exports as `symbol`, when it is
  // still loaded.
  static void* loaded_symbol(const std::string& path, const char* symbol) {
    // RTLD_NOLOAD never maps the file: a null handle means the program has not kept the module
    // loaded. The symbol returned below stays valid only while the program holds its own
    // reference.
    void* h = dlopen(path.c_str(), RTLD_LAZY | RTLD_NOLOAD);
    if (h == nullptr) return nullptr;
    void* sym = dlsym(h, symbol);
    dlclose(h);  // drops only the reference taken here
    return sym;
  }

  ScratchRoot root_;
};

// Sends one AT command and returns the response text, checking on the way that chnl_send returns 0
// and writes nothing past the length it was given.
std::string send(const char* command, size_t response_len = 64) {
  std::string cmd = command;
  // Eight guard bytes follow the usable part: for a length of 64 the buffer has 72 bytes, and
  // bytes 64 to 71 must still be '#' afterwards.
  std::vector<char> rsp(response_len + 8, '#');
  EXPECT_EQ(chnl_send(CHNL_AT, &cmd[0], (int)cmd.size(), rsp.data(),
                      (int)response_len),
            0);
  for (size_t i = response_len; i < rsp.size(); i++)
    EXPECT_EQ(rsp[i], '#') << "byte " << i << " of " << command;
  // Ends the string even if nothing was written, so an untouched 64-byte response comes back as 64
  // '#'.
  rsp[response_len] = '\0';
  return std::string(rsp.data());
}

TEST_F(EngChannel, CommandModuleAnswersItsPrefix) {
  install("cmd");
  ASSERT_EQ(chnl_init(), 0);
  EXPECT_EQ(commands(), std::vector<std::string>{"AT+FIXCMD"});
  EXPECT_EQ(send("AT+FIXCMD=1"), "fixture:AT+FIXCMD=1");
  // Support is decided by prefix: "AT+FIXCMD?" begins with the registered "AT+FIXCMD", while
  // "AT+OTHER" does not.
  EXPECT_EQ(chnl_is_support((char*)"AT+FIXCMD?"), 1);
  EXPECT_EQ(chnl_is_support((char*)"AT+OTHER"), 0);
}

TEST_F(EngChannel, ModuleAnswerIsCutToTheCallersBuffer) {
  install("cmd");
  ASSERT_EQ(chnl_init(), 0);
  // The fixture writes 300 'x'; a 64-byte buffer takes 63 of them and the terminating zero.
  EXPECT_EQ(send("AT+FIXCMD=LONG", 64), std::string(63, 'x'));
}

TEST_F(EngChannel, UnservedCommandLeavesTheResponseAlone) {
  install("ext_many");  // its record 0 has an empty prefix
  ASSERT_EQ(chnl_init(), 0);
  // An empty prefix would match any command if compared naively, and record 0 would then answer
  // "ext0". All 64 '#' show that no handler's answer was copied.
  EXPECT_EQ(send("AT+UNSERVED"), std::string(64, '#'));
  EXPECT_EQ(chnl_is_support((char*)"AT+UNSERVED"), 0);
  EXPECT_EQ(send("AT+EXT5=1"), "ext5");
}

TEST_F(EngChannel, SendByChannelType) {
  install("cmd");
  ASSERT_EQ(chnl_init(), 0);
  char cmd[] = "AT+FIXCMD=1";
  char rsp[32] = "untouched";
  // CHNL_DIAG is accepted with 0 although nothing is written, while the type value 7 is refused
  // with -1.
  EXPECT_EQ(chnl_send(CHNL_DIAG, cmd, sizeof(cmd), rsp, sizeof(rsp)), 0);
  EXPECT_STREQ(rsp, "untouched");
  EXPECT_EQ(chnl_send((CHNL_TYPE)7, cmd, sizeof(cmd), rsp, sizeof(rsp)), -1);
  EXPECT_STREQ(rsp, "untouched");
}

TEST_F(EngChannel, ExtendedRegistrationKeepsAtMost32Records) {
  install("ext_many");
  install("ext_negative");
  ASSERT_EQ(chnl_init(), 0);
  std::vector<std::string> got = commands();
  // The total is 32 in either load order: the claimed 40 is cut to the 32 records that exist, and
  // the count of -3 adds none. ASSERT also protects the got[31] access below.
  ASSERT_EQ(got.size(), 32u);
  EXPECT_EQ(got[0], "");
  EXPECT_EQ(got[31], "AT+EXT31=");
  for (const std::string& c : got) EXPECT_NE(c, "AT+NEGATIVE");
}

TEST_F(EngChannel, FirstLoadedOfTwoEqualPrefixesWins) {
  install("cmd");
  install("cmd_twin");
  ASSERT_EQ(chnl_init(), 0);
  // Folder order is the file system's: find out which one came first.
  struct list_head* first = chnl_get_call_list_head()->modules.next;
  // In an empty circular list the head's next is the head itself, and list_entry on it would yield
  // a record that does not exist.
  ASSERT_NE(first, &chnl_get_call_list_head()->modules);
  char probe_cmd[] = "AT+FIXCMD=1";
  char probe[64] = {0};
  // Calling the first node's handler directly bypasses the routing, so probe holds
  // "fixture:AT+FIXCMD=1" or "twin", whichever module loaded first. The routed answer must be the
  // same.
  list_entry(first, struct eng_modules, node)
      ->callback.eng_linuxcmd_func(probe_cmd, probe);
  // Both records stay listed; the duplicate is shadowed by list order, not dropped.
  EXPECT_EQ(commands().size(), 2u);
  EXPECT_EQ(send("AT+FIXCMD=1"), probe);
}

TEST_F(EngChannel, CallbackOnlyModuleStaysAndGetsTheAtSender) {
  std::string path = install("fw_only");
  std::string nothing = install("exports_nothing");
  ASSERT_EQ(chnl_init(), 0);
  EXPECT_EQ(callbacks(), std::vector<std::string>{ENG_DESC_SEND_AT});
  // A null symbol here means the module was unloaded again, as it offered no entry point.
  EXPECT_EQ(loaded_symbol(nothing, "fixture_nothing_here"), nullptr);

  // These point at variables inside the loaded module, so later calls show up through them without
  // another lookup.
  auto* calls = (int*)loaded_symbol(path, "fixture_fw_calls");
  auto* result = (int*)loaded_symbol(path, "fixture_fw_result");
  auto** sender = (void**)loaded_symbol(path, "fixture_fw_sender");
  ASSERT_NE(calls, nullptr);
  EXPECT_EQ(*calls, 1);  // at load time, with the description collector

  char desc[] = "send at command\r";
  EXPECT_EQ(chnl_is_support(desc), 1);
  // This runs the module's register function a second time, now with the callback that hands out
  // the sender, hence the count of 2 and a result of 0.
  EXPECT_EQ(chnl_callback(desc), 0);
  EXPECT_EQ(*calls, 2);
  EXPECT_EQ(*result, 0);
  // ASSERT, because the pointer is cast and called below; a wrong value must stop the test first.
  ASSERT_EQ(*sender, (void*)&sendATCmd);

  // What the module got is the live AT sender.
  modem_state_reset();
  root_.mkdirs("/dev");
  FakeModem modem;
  std::string why;
  ASSERT_TRUE(modem.start({"/dev/stty_lte1"}, &why)) << why;
  modem.set_reply("AT+MOD", "\r\nfrom module\r\nOK\r\n");
  char cmd[] = "AT+MOD";
  char rsp[32] = {0};
  // 11 is the length of "from module": the line breaks around it and the closing OK are not part
  // of the answer.
  EXPECT_EQ(((eng_send_at_fn)*sender)(0, cmd, rsp, sizeof(rsp), 2), 11);
  EXPECT_STREQ(rsp, "from module");
  EXPECT_EQ(chnl_callback(nullptr), -1);
}

TEST_F(EngChannel, LinksResolveAgainstTheModuleFolder) {
  // A file in a subfolder is reached only through its link. One "AT+FIXCMD" in the list, not two,
  // shows that the scan does not also descend into sub.
  install("cmd", kDir + "/sub/libreal_cmd.so");
  install("ext_negative", "/vendor/lib/elsewhere/libreal_neg.so");
  install("fw_only", "/vendor/lib/elsewhere/libreal_fw.so");
  link("sub/libreal_cmd.so", "librelative.so");  // relative to the folder
  link("/vendor/lib/elsewhere/libreal_fw.so",
       "libabsolute.so");  // a phone path
  // A link without a target must not make chnl_init fail or keep the other links from loading.
  link("missing.so", "libdangling.so");
  ASSERT_EQ(chnl_init(), 0);
  EXPECT_EQ(commands(), std::vector<std::string>{"AT+FIXCMD"});
  EXPECT_EQ(callbacks(), std::vector<std::string>{ENG_DESC_SEND_AT});
}

TEST_F(EngChannel, UntrustedOrBrokenFilesAreSkipped) {
  // Write permission for others (0666) or for the group alone (0664) is enough to have a module
  // skipped.
  install("cmd", kDir + "/libwritable.so", 0666);
  install("cmd_twin", kDir + "/libgroup.so", 0664);
  root_.write(kDir + "/libbroken.so", "not an ELF file");
  // The one acceptable module shows that skipped files do not end the scan, wherever the folder
  // order puts it.
  install("fw_only");
  ASSERT_EQ(chnl_init(), 0);
  EXPECT_TRUE(commands().empty());
  EXPECT_EQ(callbacks(), std::vector<std::string>{ENG_DESC_SEND_AT});
}

TEST_F(EngChannel, MissingOrWritableFolderLoadsNothing) {
  install("cmd");
  chmod(root_.host(kDir).c_str(), 0777);
  ASSERT_EQ(chnl_init(), 0);
  EXPECT_TRUE(commands().empty());
  fs::remove_all(root_.host(kDir));
  // With the folder gone, chnl_init still returns 0: having no modules is not an error.
  ASSERT_EQ(chnl_init(), 0);
  EXPECT_TRUE(commands().empty());
}

TEST_F(EngChannel, DemoModuleAsksTheModemThroughTheSenderItGot) {
  root_.mkdirs("/dev");
  fs::copy_file(ENG_DEMO_MODULE, root_.host(kDir + "/libnpi_demo.so"));
  chmod(root_.host(kDir + "/libnpi_demo.so").c_str(), 0644);
  modem_state_reset();
  FakeModem modem;
  std::string why;
  ASSERT_TRUE(modem.start({"/dev/stty_lte1"}, &why)) << why;
  modem.set_reply("AT+CGMR", "\r\nDEMO_VERSION\r\nOK\r\n");
  ASSERT_EQ(chnl_init(), 0);
  // Both records come from a single module, so their order is that of registration and does not
  // depend on the folder.
  EXPECT_EQ(commands(),
            (std::vector<std::string>{"AT+NPIDEMO", "AT+NPIAUDIO"}));
  EXPECT_EQ(send("AT+NPIDEMO=1"), "+NPIDEMO: AT+NPIDEMO=1");
  // Before the module asked for the sender it has none.
  EXPECT_EQ(send("AT+NPIAUDIO"), "+NPIAUDIO: no sender");
  char desc[] = "send at command\r";
  EXPECT_EQ(chnl_callback(desc), 0);
  EXPECT_EQ(send("AT+NPIAUDIO"), "+NPIAUDIO: DEMO_VERSION");
  // One journal entry for two AT+NPIAUDIO commands: the first, sent without a sender, never
  // reached the modem, and neither loading nor the callback sent anything.
  ASSERT_EQ(modem.journal().size(), 1u);
  EXPECT_EQ(modem.journal()[0].command, "AT+CGMR");
}

struct SelectCase {
  const char* desc;  // nullptr: no description
  int ret;
};

// A request matches when it is a prefix of the full description, so even the empty string does.
// One character more ("\n") or a different case fails, and so does a null pointer.
const SelectCase kSelectCases[] = {
    {"send at command\r", 0},
    {"send at", 0},
    {"", 0},
    {"send at command\r\n", -1},
    {"send AT command\r", -1},
    {nullptr, -1},
};

TEST(ChnlSelectCallback, HandsOutTheSenderForPrefixesOfItsDescription) {
  for (const SelectCase& c : kSelectCases) {
    // The function takes a writable char pointer, so each case passes a copy and not the literal.
    std::string copy = c.desc ? c.desc : "";
    void* out = nullptr;
    EXPECT_EQ(chnl_select_callback(c.desc ? &copy[0] : nullptr, &out), c.ret)
        << (c.desc ? c.desc : "null");
    // On failure the output must keep the null it started with.
    EXPECT_EQ(out, c.ret == 0 ? (void*)&sendATCmd : nullptr);
  }
}

}  // namespace
