/*
 * Runs OpenOutput twice with one text file, first over an existing file and then into a create
 * that is made to fail.
 */
#include "testing/open_output.h"

#include <gtest/gtest.h>

#include "platform/dos/dos_error.h"
#include "testing/memory_files.h"

namespace kelbry {
namespace {

TEST(OpenOutputTest, EmptiesAnExistingFileAndClosesTheOneBefore) {
  MemoryFileSystem fs;
  fs.SetFile("out", "old\r\n");
  TextFile out;
  ASSERT_EQ(testing::OpenOutput(out, fs, "OUT"), dos::kOk);
  EXPECT_EQ(fs.Contents("out"), "");
  ASSERT_EQ(out.WriteLine("kept"), dos::kOk);
  fs.FaultsFor("new").create_failures = 1;
  EXPECT_EQ(testing::OpenOutput(out, fs, "new"), 5);
  EXPECT_FALSE(out.IsOpen());
  EXPECT_EQ(fs.Contents("out"), "kept\r\n");
  // Zero shows that the earlier file was closed although the create failed.
  EXPECT_EQ(fs.open_files, 0);
}

}  // namespace
}  // namespace kelbry
