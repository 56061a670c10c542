// The interoperability driver runs the same chain as the editor: a file it
// enciphers opens in the job, and the reverse.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>

#include "editor/core/velcryptjob.h"
#include "editor/core/velglobals.h"
#include "editor/core/velkeys.h"
#include "support/passchain.h"

using testsupport::ReadAll;
using testsupport::ScratchDir;
using testsupport::WriteAll;
namespace g = velglobals;

namespace {

class Tool : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* build = std::getenv("QUORVAN_BUILD_DIR");
    if (!build) GTEST_SKIP() << "QUORVAN_BUILD_DIR is set by ctest";
    tool = std::string(build) + "/tests/tool_passchain";
    WriteAll(dir / "k.chr", std::string("\x02\x00\x00\x00\x03\x00\x01\x00", 8));
    WriteAll(dir / "k.bit",
             std::string("\x01\x00\x02\x00\x03\x00\x04\x00\x05\x00\x06\x00\x07\x00\x00\x00", 16));
    WriteAll(dir / "pw", "tool password");
    g::ResetGlobals();
  }
  void TearDown() override { g::ResetGlobals(); }

  int Run(const std::string& args) {
    const int status = std::system((tool + " " + args + " 2>/dev/null").c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  std::string Keys() { return " --chr " + (dir / "k.chr") + " --bit " + (dir / "k.bit") + " "; }

  std::string tool;
  ScratchDir dir;
};

TEST_F(Tool, EnciphersTheKeyFileExample) {
  WriteAll(dir / "plain", "ABCDEF");
  ASSERT_EQ(Run("encrypt --passes CHR" + Keys() + (dir / "plain") + " " + (dir / "doc")), 0);
  EXPECT_EQ(ReadAll(dir / "doc"), "BDACFE");
  ASSERT_EQ(Run("decrypt --passes chr" + Keys() + (dir / "doc") + " " + (dir / "back")), 0);
  EXPECT_EQ(ReadAll(dir / "back"), "ABCDEF");
}

TEST_F(Tool, AgreesWithTheJob) {
  std::string passes = "CHR,BIT";
  testsupport::RecorderHost host;
  host.Checked.fill(true);
  for (int s = 1; s <= CipherPassCount; ++s) passes += std::string(",") + PassName(s);
  host.Pwd = "tool password";
  std::string msg;
  ASSERT_TRUE(velkeys::LoadKey(velkeys::TKeyKind::CHR, dir / "k.chr", msg));
  ASSERT_TRUE(velkeys::LoadKey(velkeys::TKeyKind::BIT, dir / "k.bit", msg));
  const std::string text = testsupport::RandomText(20000, 9);
  WriteAll(dir / "plain", text);
  ASSERT_EQ(Run("encrypt --passes " + passes + " --password-file " + (dir / "pw") + Keys() +
                (dir / "plain") + " " + (dir / "by-tool")),
            0);
  TVelCryptJob job(host);
  ASSERT_TRUE(job.SaveFile(dir / "by-job", text));
  EXPECT_EQ(ReadAll(dir / "by-tool"), ReadAll(dir / "by-job"));
  std::string back;
  ASSERT_TRUE(job.LoadFile(dir / "by-tool", back));
  EXPECT_EQ(back, text);
}

TEST_F(Tool, RefusesWhatItCannotDo) {
  WriteAll(dir / "plain", "x");
  EXPECT_EQ(Run("encrypt --passes NOPE " + (dir / "plain") + " " + (dir / "o")), 2);
  EXPECT_EQ(Run("encrypt --passes CHR " + (dir / "plain") + " " + (dir / "o")), 2);  // no key file
  EXPECT_EQ(Run("encrypt --passes CHR" + Keys() + (dir / "plain") + " " + (dir / "none/o")), 1);
  EXPECT_EQ(Run("frobnicate"), 2);
}

}  // namespace
