// Creating the result files at start-up.
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <string>

#include "result_store.h"
#include "scratch_root.h"
#include "startup.h"

namespace {

std::string initial(uint8_t kind)
{
    uint8_t bytes[RESULT_FILE_SIZE];
    result_file_initial(kind, bytes);
    return std::string((const char *)bytes, sizeof(bytes));
}

class ResultFiles : public ::testing::Test {
  protected:
    ScratchRoot root_;
};

TEST_F(ResultFiles, MissingFilesGetTheirInitialRecords)
{
    root_.mkdirs("/productinfo");
    test_result_mkdir();
    EXPECT_EQ(root_.read(PCBA_RESULT_FILE), initial(1));
    EXPECT_EQ(root_.read(PHONE_RESULT_FILE), initial(0));
    EXPECT_EQ(root_.read(PCBA_RESULT_FILE)[2], 0); // record 0 of the PCBA file: unsupported
    struct stat st;
    ASSERT_EQ(stat(root_.host("/productinfo").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0755u); // the folder keeps its mode
}

TEST_F(ResultFiles, ExistingFilesAreLeftAlone)
{
    root_.write(PCBA_RESULT_FILE, "old pcba");
    root_.write(PHONE_RESULT_FILE, "old phone");
    test_result_mkdir();
    EXPECT_EQ(root_.read(PCBA_RESULT_FILE), "old pcba");
    EXPECT_EQ(root_.read(PHONE_RESULT_FILE), "old phone");
}

TEST_F(ResultFiles, NoFolderCreatesNothing)
{
    test_result_mkdir();
    struct stat st;
    EXPECT_NE(stat(root_.host("/productinfo").c_str(), &st), 0);
}

TEST_F(ResultFiles, PcbaFailureSkipsTheWholePhoneFile)
{
    // A link into a missing folder: the file is absent and cannot be made.
    root_.mkdirs("/productinfo");
    ASSERT_EQ(symlink("missing/PCBAtest.txt", root_.host(PCBA_RESULT_FILE).c_str()), 0);
    test_result_mkdir();
    struct stat st;
    EXPECT_NE(stat(root_.host(PHONE_RESULT_FILE).c_str(), &st), 0);
}

} // namespace
