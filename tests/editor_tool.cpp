// The interoperability driver runs the same chain as the editor: a file it
// enciphers opens in the job, and the reverse.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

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

// Each test in this fixture runs the separately built tool_passchain program as a child process,
// in a scratch directory that SetUp fills with the two key files and a password file.
class Tool : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* build = std::getenv("QUORVAN_BUILD_DIR");
    // The tool's location comes only from this variable, so without it the test is skipped rather
    // than failed.
    if (!build) GTEST_SKIP() << "QUORVAN_BUILD_DIR is set by ctest";
    tool = std::string(build) + "/tests/tool_passchain";
    // The length argument is needed because the key bytes contain zero bytes; the C-string
    // constructor would stop at the first one.
    WriteAll(dir / "k.chr", std::string("\x02\x00\x00\x00\x03\x00\x01\x00", 8));
    WriteAll(dir / "k.bit",
             std::string("\x01\x00\x02\x00\x03\x00\x04\x00\x05\x00\x06\x00\x07\x00\x00\x00", 16));
    WriteAll(dir / "pw", "tool password");
    // The keys, text and buffers shared by the passes live in globals, so they are reset on both
    // sides of every test and nothing carries over between tests.
    g::ResetGlobals();
  }
  void TearDown() override { g::ResetGlobals(); }

  // Run returns the tool's exit code, or -1 when the shell did not exit normally. Standard error
  // is discarded, so only the code is checked.
  int Run(const std::string& args) {
    const int status = std::system((tool + " " + args + " 2>/dev/null").c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  // Spaces on both sides let the result sit between the pass list and the file names.
  std::string Keys() { return " --chr " + (dir / "k.chr") + " --bit " + (dir / "k.bit") + " "; }

  std::string tool;
  ScratchDir dir;
};

TEST_F(Tool, EnciphersTheKeyFileExample) {
  WriteAll(dir / "plain", "ABCDEF");
  ASSERT_EQ(Run("encrypt --passes CHR" + Keys() + (dir / "plain") + " " + (dir / "doc")), 0);
  EXPECT_EQ(ReadAll(dir / "doc"), "BDACFE");
  // The pass is named in lower case here and the call must still succeed, so the tool matches pass
  // names regardless of case.
  ASSERT_EQ(Run("decrypt --passes chr" + Keys() + (dir / "doc") + " " + (dir / "back")), 0);
  EXPECT_EQ(ReadAll(dir / "back"), "ABCDEF");
}

TEST_F(Tool, AgreesWithTheJob) {
  std::string passes = "CHR,BIT";
  testsupport::RecorderHost host;
  // Every check box is on, so the job runs CHR, BIT and every cipher pass. That is the same list
  // the loop below builds for the tool.
  host.Checked.fill(true);
  for (int s = 1; s <= CipherPassCount; ++s) passes += std::string(",") + PassName(s);
  host.Pwd = "tool password";
  std::string msg;
  ASSERT_TRUE(velkeys::LoadKey(velkeys::TKeyKind::CHR, dir / "k.chr", msg));
  ASSERT_TRUE(velkeys::LoadKey(velkeys::TKeyKind::BIT, dir / "k.bit", msg));
  // The job reads its keys from the globals filled by LoadKey, so the same key files reach both
  // sides.
  const std::string text = testsupport::RandomText(20000, 9);
  WriteAll(dir / "plain", text);
  ASSERT_EQ(Run("encrypt --passes " + passes + " --password-file " + (dir / "pw") + Keys() +
                (dir / "plain") + " " + (dir / "by-tool")),
            0);
  TVelCryptJob job(host);
  ASSERT_TRUE(job.SaveFile(dir / "by-job", text));
  // Comparing whole files requires the tool to write exactly what SaveFile writes, not just
  // something the job can read back.
  EXPECT_EQ(ReadAll(dir / "by-tool"), ReadAll(dir / "by-job"));
  std::string back;
  ASSERT_TRUE(job.LoadFile(dir / "by-tool", back));
  EXPECT_EQ(back, text);
}

// Exit code 2 means a refused command line (unknown pass, a CHR pass without a key option, an
// unknown command). Exit code 1 means the run itself failed, here because the output folder does
// not exist.
TEST_F(Tool, RefusesWhatItCannotDo) {
  WriteAll(dir / "plain", "x");
  EXPECT_EQ(Run("encrypt --passes NOPE " + (dir / "plain") + " " + (dir / "o")), 2);
  EXPECT_EQ(Run("encrypt --passes CHR " + (dir / "plain") + " " + (dir / "o")), 2);  // no key file
  EXPECT_EQ(Run("encrypt --passes CHR" + Keys() + (dir / "plain") + " " + (dir / "none/o")), 1);
  EXPECT_EQ(Run("frobnicate"), 2);
}

TEST_F(Tool, AFileSizeLimitFailsTheSaveInsteadOfKillingIt) {
  // Under "ulimit -f" a write past the limit fails with EFBIG, which the save
  // reports, instead of raising SIGXFSZ, which would end the program.
  const std::string oldDoc = "the old document";
  WriteAll(dir / "doc", oldDoc);
  WriteAll(dir / "plain", testsupport::RandomText(3 << 20, 5));
  // The limit must apply to the tool alone, so it is set in a forked child that then executes the
  // tool directly, without a shell.
  const pid_t pid = fork();
  if (pid == 0) {
    // A 3 MiB document against a 2 MiB limit, so the output crosses the limit partway through the
    // write.
    const rlimit limit{2 << 20, 2 << 20};
    // With O_CLOEXEC the original descriptor closes at exec. The dup2 copy on descriptor 2 stays
    // open and receives the tool's messages.
    const int err = open((dir / "err").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    // The child uses _exit, so the test's own exit handlers and buffers do not run twice. Codes 90
    // and 91 tell a failed setup or exec apart from the tool's own code 1.
    if (setrlimit(RLIMIT_FSIZE, &limit) != 0 || err < 0 || dup2(err, 2) != 2) _exit(90);
    const std::string keys = dir / "k.chr", plain = dir / "plain", doc = dir / "doc";
    execl(tool.c_str(), tool.c_str(), "encrypt", "--passes", "CHR", "--chr", keys.c_str(),
          plain.c_str(), doc.c_str(), static_cast<char*>(nullptr));
    _exit(91);
  }
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
  EXPECT_EQ(WEXITSTATUS(status), 1);
  // The message must carry the system text for EFBIG, and the existing document must be untouched.
  EXPECT_NE(ReadAll(dir / "err").find("File too large"), std::string::npos) << ReadAll(dir / "err");
  EXPECT_EQ(ReadAll(dir / "doc"), oldDoc);
  // No temporary or partial output file may be left behind next to the document.
  EXPECT_EQ(dir.List(), (std::vector<std::string>{"doc", "err", "k.bit", "k.chr", "plain", "pw"}));
}

}  // namespace
