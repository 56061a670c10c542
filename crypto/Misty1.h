/*
 * Encrypts and decrypts one 64-bit block, or N blocks at once, with MISTY1 over a 32-word key
 * schedule that InitKey fills. Each 32-bit half of the block is carried as two 16-bit words Hi:Lo.
 * FL and FLINV mix the two words of one half, FO XORs a keyed function of one half into the other
 * through three FI calls, and FI passes 16-bit words through the S9 and S7 tables. EncryptBlock
 * runs four passes of FL and FO and then a closing FL pair; DecryptBlock and DecryptBlocks take
 * the same steps backward, with FLINV in place of FL and FO as it stands, since FO only XORs into
 * the half it changes.
 */
#pragma once
// MISTY1 with its 32-bit halves read and written little-endian.
// The block routines live here so that the mode loops inline them.
#include <cstdint>

#include "crypto/QVcrypt.h"
#include "crypto/WordBytes.h"

namespace QVcrypt {

namespace MistyTables {

// clang-format off
inline constexpr std::uint8_t S7[128] = {
     27,  50,  51,  90,  59,  16,  23,  84,  91,  26, 114, 115, 107,  44, 102,  73,
     31,  36,  19, 108,  55,  46,  63,  74,  93,  15,  64,  86,  37,  81,  28,   4,
     11,  70,  32,  13, 123,  53,  68,  66,  43,  30,  65,  20,  75, 121,  21, 111,
     14,  85,   9,  54, 116,  12, 103,  83,  40,  10, 126,  56,   2,   7,  96,  41,
     25,  18, 101,  47,  48,  57,   8, 104,  95, 120,  42,  76, 100,  69, 117,  61,
     89,  72,   3,  87, 124,  79,  98,  60,  29,  33,  94,  39, 106, 112,  77,  58,
      1, 109, 110,  99,  24, 119,  35,   5,  38, 118,   0,  49,  45, 122, 127,  97,
     80,  34,  17,   6,  71,  22,  82,  78, 113,  62, 105,  67,  52,  92,  88, 125,
};

// FI indexes S9 with 9-bit values (0 to 511) and S7 with 7-bit values (0 to 127).
inline constexpr std::uint16_t S9[512] = {
    451, 203, 339, 415, 483, 233, 251,  53, 385, 185, 279, 491, 307,   9,  45, 211,
    199, 330,  55, 126, 235, 356, 403, 472, 163, 286,  85,  44,  29, 418, 355, 280,
    331, 338, 466,  15,  43,  48, 314, 229, 273, 312, 398,  99, 227, 200, 500,  27,
      1, 157, 248, 416, 365, 499,  28, 326, 125, 209, 130, 490, 387, 301, 244, 414,
    467, 221, 482, 296, 480, 236,  89, 145,  17, 303,  38, 220, 176, 396, 271, 503,
    231, 364, 182, 249, 216, 337, 257, 332, 259, 184, 340, 299, 430,  23, 113,  12,
     71,  88, 127, 420, 308, 297, 132, 349, 413, 434, 419,  72, 124,  81, 458,  35,
    317, 423, 357,  59,  66, 218, 402, 206, 193, 107, 159, 497, 300, 388, 250, 406,
    481, 361, 381,  49, 384, 266, 148, 474, 390, 318, 284,  96, 373, 463, 103, 281,
    101, 104, 153, 336,   8,   7, 380, 183,  36,  25, 222, 295, 219, 228, 425,  82,
    265, 144, 412, 449,  40, 435, 309, 362, 374, 223, 485, 392, 197, 366, 478, 433,
    195, 479,  54, 238, 494, 240, 147,  73, 154, 438, 105, 129, 293,  11,  94, 180,
    329, 455, 372,  62, 315, 439, 142, 454, 174,  16, 149, 495,  78, 242, 509, 133,
    253, 246, 160, 367, 131, 138, 342, 155, 316, 263, 359, 152, 464, 489,   3, 510,
    189, 290, 137, 210, 399,  18,  51, 106, 322, 237, 368, 283, 226, 335, 344, 305,
    327,  93, 275, 461, 121, 353, 421, 377, 158, 436, 204,  34, 306,  26, 232,   4,
    391, 493, 407,  57, 447, 471,  39, 395, 198, 156, 208, 334, 108,  52, 498, 110,
    202,  37, 186, 401, 254,  19, 262,  47, 429, 370, 475, 192, 267, 470, 245, 492,
    269, 118, 276, 427, 117, 268, 484, 345,  84, 287,  75, 196, 446, 247,  41, 164,
     14, 496, 119,  77, 378, 134, 139, 179, 369, 191, 270, 260, 151, 347, 352, 360,
    215, 187, 102, 462, 252, 146, 453, 111,  22,  74, 161, 313, 175, 241, 400,  10,
    426, 323, 379,  86, 397, 358, 212, 507, 333, 404, 410, 135, 504, 291, 167, 440,
    321,  60, 505, 320,  42, 341, 282, 417, 408, 213, 294, 431,  97, 302, 343, 476,
    114, 394, 170, 150, 277, 239,  69, 123, 141, 325,  83,  95, 376, 178,  46,  32,
    469,  63, 457, 487, 428,  68,  56,  20, 177, 363, 171, 181,  90, 386, 456, 468,
     24, 375, 100, 207, 109, 256, 409, 304, 346,   5, 288, 443, 445, 224,  79, 214,
    319, 452, 298,  21,   6, 255, 411, 166,  67, 136,  80, 351, 488, 289, 115, 382,
    188, 194, 201, 371, 393, 501, 116, 460, 486, 424, 405,  31,  65,  13, 442,  50,
     61, 465, 128, 168,  87, 441, 354, 328, 217, 261,  98, 122,  33, 511, 274, 264,
    448, 169, 285, 432, 422, 205, 243,  92, 258,  91, 473, 324, 502, 173, 165,  58,
    459, 310, 383,  70, 225,  30, 477, 230, 311, 506, 389, 140, 143,  64, 437, 190,
    120,   0, 172, 272, 350, 292,   2, 444, 162, 234, 112, 508, 278, 348,  76, 450,
};
// clang-format on

}  // namespace MistyTables

// Declared first so that the extern template below can name the class before its definition.
class TQV_misty1;
// Tells including files that the base template for this class is explicitly instantiated in
// Misty1.cpp, so they need not instantiate its members themselves.
extern template class TQV_blockcipherT<TQV_misty1, 8>;

class TQV_misty1 final : public TQV_blockcipherT<TQV_misty1, 8> {
  using Base = TQV_blockcipherT<TQV_misty1, 8>;
  // Gives the base template access to the private key and block routines below.
  friend Base;

 public:
  TQV_misty1();
  ~TQV_misty1() override;

 private:
  // Copies Size/8 bytes of Key, since Size counts bits, and pads with zero bytes up to 16.
  void InitKey(const std::uint8_t* Key, std::int32_t Size);
  void WipeKey() noexcept;
  void EncryptBlock(const void* InBlock, void* OutBlock) const noexcept;
  void DecryptBlock(const void* InBlock, void* OutBlock) const noexcept;

  // Always inlined: as calls, they halve the cipher's speed.
  static std::uint32_t FI(std::uint32_t Input, std::uint32_t Key) noexcept;
  // Hi:Lo ^= FO(InHi:InLo, k); Hi:Lo := FL(Hi:Lo, k); Hi:Lo := FLINV(Hi:Lo, k).
  void FO(std::uint32_t& Hi, std::uint32_t& Lo, std::uint32_t InHi, std::uint32_t InLo,
          unsigned k) const noexcept;
  // k runs from 0 to 9: 0 to 7 inside the passes, and 8 and 9 for the closing pair; even and odd k
  // draw their two subkeys from different words.
  void FL(std::uint32_t& Hi, std::uint32_t& Lo, unsigned k) const noexcept;
  void FLINV(std::uint32_t& Hi, std::uint32_t& Lo, unsigned k) const noexcept;

  // N blocks with their rounds interleaved, for CBC decryption.
  template <int N>
  void DecryptBlocks(const std::uint8_t* In, std::uint8_t* Out) const noexcept;
  static constexpr int DecryptLanes = 4;

  // EK[0..31]: the key words, FI's subkeys and their 9/7-bit splits.
  std::uint32_t KeyData[32];
};

// Splits the 16-bit Input into its high 9 bits d9 and its low 7 bits d7; for example 0x1234 (4660)
// gives d9 = 36 and d7 = 52. Key's low 9 bits go into d9 and its high 7 bits into d7. Input must
// be below 0x10000, or d9 indexes past S9's 512 entries, and Key must be too, to keep the result
// within 16 bits, with d7 above d9.
[[gnu::always_inline]] inline std::uint32_t TQV_misty1::FI(std::uint32_t Input,
                                                           std::uint32_t Key) noexcept {
  std::uint32_t d9 = Input >> 7;
  std::uint32_t d7 = Input & 0x7F;
  d9 = MistyTables::S9[d9] ^ d7;
  // Only d9's low 7 bits go into d7, so d7 stays within 7 bits.
  d7 = MistyTables::S7[d7] ^ (d9 & 0x7F);
  d7 ^= Key >> 9;
  d9 ^= Key & 0x1FF;
  d9 = MistyTables::S9[d9] ^ d7;
  return d7 << 9 | d9;
}

// The 32-bit values are kept as their 16-bit halves Hi:Lo throughout, so
// no round packs and unpacks them.
[[gnu::always_inline]] inline void TQV_misty1::FO(std::uint32_t& Hi, std::uint32_t& Lo,
                                                  std::uint32_t InHi, std::uint32_t InLo,
                                                  unsigned k) const noexcept {
  // k is 0 to 7, and the subkeys rotate with it: k = 3 XORs in words 3, 5, 2 and 7 and keys its
  // three FI calls with words 8, 12 and 14.
  const std::uint32_t* EK = KeyData;
  std::uint32_t t0 = InHi, t1 = InLo;
  t0 ^= EK[k];
  t0 = FI(t0, EK[(k + 5) % 8 + 8]);
  t0 ^= t1;
  t1 ^= EK[(k + 2) % 8];
  t1 = FI(t1, EK[(k + 1) % 8 + 8]);
  t1 ^= t0;
  t0 ^= EK[(k + 7) % 8];
  t0 = FI(t0, EK[(k + 3) % 8 + 8]);
  t0 ^= t1;
  t1 ^= EK[(k + 4) % 8];
  // The halves come out crossed: t1 goes into Hi and t0 into Lo.
  Hi ^= t1;
  Lo ^= t0;
}

[[gnu::always_inline]] inline void TQV_misty1::FL(std::uint32_t& Hi, std::uint32_t& Lo,
                                                  unsigned k) const noexcept {
  const std::uint32_t* EK = KeyData;
  // For example, k = 8 uses words 4 and 10 and k = 9 uses words 14 and 0; the AND step always
  // comes before the OR step.
  if (k % 2 == 0) {
    Lo ^= Hi & EK[k / 2];
    Hi ^= Lo | EK[(k / 2 + 6) % 8 + 8];
  } else {
    Lo ^= Hi & EK[((k - 1) / 2 + 2) % 8 + 8];
    Hi ^= Lo | EK[((k - 1) / 2 + 4) % 8];
  }
}

[[gnu::always_inline]] inline void TQV_misty1::FLINV(std::uint32_t& Hi, std::uint32_t& Lo,
                                                     unsigned k) const noexcept {
  const std::uint32_t* EK = KeyData;
  // Runs FL's two steps in reverse order with the same words. Each step changes one word using
  // only the other, so undoing the OR step first restores the Hi that the AND step then needs.
  if (k % 2 == 0) {
    Hi ^= Lo | EK[(k / 2 + 6) % 8 + 8];
    Lo ^= Hi & EK[k / 2];
  } else {
    Hi ^= Lo | EK[((k - 1) / 2 + 4) % 8];
    Lo ^= Hi & EK[((k - 1) / 2 + 2) % 8 + 8];
  }
}

[[gnu::always_inline]] inline void TQV_misty1::EncryptBlock(const void* InBlock,
                                                            void* OutBlock) const noexcept {
  auto in = static_cast<const std::uint8_t*>(InBlock);
  auto out = static_cast<std::uint8_t*>(OutBlock);
  // Little-endian halves: D0 = bytes 3 2 | 1 0, D1 = bytes 7 6 | 5 4.
  std::uint32_t d0h = LoadLE16(in + 2), d0l = LoadLE16(in), d1h = LoadLE16(in + 6),
                d1l = LoadLE16(in + 4);
#pragma GCC unroll 4
  // Across the four passes, FL and FO each use k = 0 to 7 once: FL on both halves, then D1 takes
  // FO of D0 and D0 takes FO of D1; FL 8 and 9 close the cipher.
  for (unsigned i = 0; i < 8; i += 2) {
    FL(d0h, d0l, i);
    FL(d1h, d1l, i + 1);
    FO(d1h, d1l, d0h, d0l, i);
    FO(d0h, d0l, d1h, d1l, i + 1);
  }
  FL(d0h, d0l, 8);
  FL(d1h, d1l, 9);
  // The halves are written swapped, D1 into bytes 0 to 3 and D0 into bytes 4 to 7; the casts drop
  // nothing, as every word is already 16 bits.
  StoreLE16(out, static_cast<std::uint16_t>(d1l));
  StoreLE16(out + 2, static_cast<std::uint16_t>(d1h));
  StoreLE16(out + 4, static_cast<std::uint16_t>(d0l));
  StoreLE16(out + 6, static_cast<std::uint16_t>(d0h));
}

[[gnu::always_inline]] inline void TQV_misty1::DecryptBlock(const void* InBlock,
                                                            void* OutBlock) const noexcept {
  auto in = static_cast<const std::uint8_t*>(InBlock);
  auto out = static_cast<std::uint8_t*>(OutBlock);
  // Reads D1 from bytes 0 to 3 and D0 from bytes 4 to 7, undoing EncryptBlock's swapped store.
  std::uint32_t d1h = LoadLE16(in + 2), d1l = LoadLE16(in), d0h = LoadLE16(in + 6),
                d0l = LoadLE16(in + 4);
  FLINV(d0h, d0l, 8);
  FLINV(d1h, d1l, 9);
#pragma GCC unroll 4
  // Each pass undoes one encryption pass in reverse: i = 8 removes FO 7 from D0, then FO 6 from
  // D1, then FL 6 and 7. i is unsigned, but the loop stops at 0 before i - 2 could wrap.
  for (unsigned i = 8; i > 0; i -= 2) {
    FO(d0h, d0l, d1h, d1l, i - 1);
    FO(d1h, d1l, d0h, d0l, i - 2);
    FLINV(d0h, d0l, i - 2);
    FLINV(d1h, d1l, i - 1);
  }
  // Stores D0 first and then D1, the order in which EncryptBlock read them.
  StoreLE16(out, static_cast<std::uint16_t>(d0l));
  StoreLE16(out + 2, static_cast<std::uint16_t>(d0h));
  StoreLE16(out + 4, static_cast<std::uint16_t>(d1l));
  StoreLE16(out + 6, static_cast<std::uint16_t>(d1h));
}

template <int N>
[[gnu::always_inline]] inline void TQV_misty1::DecryptBlocks(const std::uint8_t* In,
                                                             std::uint8_t* Out) const noexcept {
  // Runs the same steps as DecryptBlock, but each step goes across all N blocks before the next
  // step starts. Every block is loaded before any is stored, so Out may be In; each spans 8 * N
  // bytes.
  std::uint32_t d0h[N], d0l[N], d1h[N], d1l[N];
  for (int k = 0; k < N; ++k) {
    const std::uint8_t* in = In + 8 * k;
    d1h[k] = LoadLE16(in + 2), d1l[k] = LoadLE16(in), d0h[k] = LoadLE16(in + 6),
    d0l[k] = LoadLE16(in + 4);
    FLINV(d0h[k], d0l[k], 8);
    FLINV(d1h[k], d1l[k], 9);
  }
#pragma GCC unroll 4
  for (unsigned i = 8; i > 0; i -= 2) {
    for (int k = 0; k < N; ++k) FO(d0h[k], d0l[k], d1h[k], d1l[k], i - 1);
    for (int k = 0; k < N; ++k) FO(d1h[k], d1l[k], d0h[k], d0l[k], i - 2);
    for (int k = 0; k < N; ++k) {
      FLINV(d0h[k], d0l[k], i - 2);
      FLINV(d1h[k], d1l[k], i - 1);
    }
  }
  for (int k = 0; k < N; ++k) {
    std::uint8_t* out = Out + 8 * k;
    StoreLE16(out, static_cast<std::uint16_t>(d0l[k]));
    StoreLE16(out + 2, static_cast<std::uint16_t>(d0h[k]));
    StoreLE16(out + 4, static_cast<std::uint16_t>(d1l[k]));
    StoreLE16(out + 6, static_cast<std::uint16_t>(d1h[k]));
  }
}

}  // namespace QVcrypt
