// The document job: any file opens through any choice of passes with any
// password and keys, and saving the text it gave writes the identical file
// back, byte for byte.
#include <cstdint>
#include <string>
#include <vector>

#include "editor/core/velcryptjob.h"
#include "editor/core/velglobals.h"
#include "editor/core/velkeys.h"
#include "fuzz/fuzz_support.h"
#include "support/jobhost.h"

namespace {

void DrawKey(FuzzedDataProvider& fdp, velkeys::TKeyKind kind) {
  std::size_t n = fdp.ConsumeBool() ? fdp.ConsumeIntegralInRange<std::size_t>(1, 64)
                                    : fdp.ConsumeIntegralInRange<std::size_t>(1, 32767);
  if (kind == velkeys::TKeyKind::BIT) n = std::max<std::size_t>(8, n / 8 * 8);
  const std::vector<std::uint16_t> perm = fuzzsupport::Permutation(fdp, n);
  velkeys::SetKey(kind, perm.data(), n);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider fdp(data, size);
  velglobals::ResetGlobals();
  testsupport::RecorderHost host;
  host.Record = false;
  host.OnlyMask(fdp.ConsumeIntegral<std::uint16_t>());
  host.Pwd = fdp.ConsumeRandomLengthString(300);
  if (host.PassChecked(psCHR)) DrawKey(fdp, velkeys::TKeyKind::CHR);
  if (host.PassChecked(psBIT)) DrawKey(fdp, velkeys::TKeyKind::BIT);
  // Repeated now and then, to reach past the cipher slices and the file blocks.
  const int repeats = fdp.ConsumeBool() ? 1 : fdp.ConsumeIntegralInRange(2, 200);
  const std::string piece = fdp.ConsumeRemainingBytesAsString();
  std::string bytes;
  for (int r = 0; r < repeats; ++r) bytes += piece;

  const std::string document = fuzzsupport::ScratchFile("document");
  const std::string copy = fuzzsupport::ScratchFile("copy");
  fuzzsupport::WriteFile(document, bytes);

  TVelCryptJob job(host);
  std::string text = "what was there";
  FUZZ_CHECK(job.LoadFile(document, text));
  FUZZ_CHECK(host.Messages.empty());
  FUZZ_CHECK(text.size() == bytes.size());
  FUZZ_CHECK(job.SaveFile(copy, text));
  FUZZ_CHECK(host.Messages.empty());
  FUZZ_CHECK(fuzzsupport::ReadFile(copy) == bytes);
  return 0;
}
