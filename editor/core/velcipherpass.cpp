#include "editor/core/velcipherpass.h"

#include <cstring>

#include "crypto/SHA1.h"

namespace velcipherpass {

void MakeKeyBuffer(std::string_view Password, std::uint8_t (&KeyBuffer)[KeyBufferSize]) {
  std::memset(KeyBuffer, 0xFF, KeyBufferSize);
  QVcrypt::TQV_sha1 hash;
  hash.Init();
  hash.UpdateText(Password);  // its first 255 bytes: stored documents depend on the cut
  hash.Final(KeyBuffer);
}

}  // namespace velcipherpass
