/*
 * Converts bytes to Base64 text and back, for the standard alphabet with padding and the URL-safe
 * one without. The four public functions at the end only pick an alphabet and a padding rule for
 * the shared encode and decode. Decoding checks symbols, padding and length before it produces a
 * byte, then rejects stray bits in the last symbol, so each accepted text is the one the encoder
 * would write for those bytes.
 */
#include "base64.h"

#include <array>

namespace zudoze {
namespace {

constexpr char kStd[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr char kUrl[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";

// Inverts an alphabet: each byte maps to its value 0 to 63, or to -1 when it is not a symbol. '='
// maps to -1 too, which is why decode looks for it separately.
std::array<int8_t, 256> make_table(const char* alphabet) {
  std::array<int8_t, 256> t{};
  t.fill(-1);
  for (int i = 0; i < 64; ++i) t[static_cast<uint8_t>(alphabet[i])] = static_cast<int8_t>(i);
  return t;
}

std::string encode(const uint8_t* d, size_t n, const char* alphabet, bool pad) {
  std::string out;
  // Exact with padding, a little generous without: 4 bytes reserve 8 characters, and the unpadded
  // form uses 6.
  out.reserve((n + 2) / 3 * 4);
  size_t i = 0;
  for (; i + 3 <= n; i += 3) {
    uint32_t v = (d[i] << 16) | (d[i + 1] << 8) | d[i + 2];
    out += alphabet[(v >> 18) & 63];
    out += alphabet[(v >> 12) & 63];
    out += alphabet[(v >> 6) & 63];
    out += alphabet[v & 63];
  }
  // One byte left fills two symbols, the second with four zero bits at its end: 'M' (77) splits
  // into 19 and 16, giving "TQ==".
  if (n - i == 1) {
    uint32_t v = d[i] << 16;
    out += alphabet[(v >> 18) & 63];
    out += alphabet[(v >> 12) & 63];
    if (pad) out += "==";
  } else if (n - i == 2) {
    uint32_t v = (d[i] << 16) | (d[i + 1] << 8);
    out += alphabet[(v >> 18) & 63];
    out += alphabet[(v >> 12) & 63];
    out += alphabet[(v >> 6) & 63];
    if (pad) out += '=';
  }
  return out;
}

std::string invalid_symbol(uint8_t c, size_t i) {
  return "Invalid symbol " + std::to_string(c) + ", offset " + std::to_string(i) + ".";
}

Result<std::string> decode(std::string_view s, const std::array<int8_t, 256>& table, bool padded) {
  // Symbols before the padding; every symbol must be in the alphabet.
  size_t symbols = 0;
  while (symbols < s.size() && s[symbols] != '=') {
    uint8_t c = static_cast<uint8_t>(s[symbols]);
    if (table[c] < 0) return err(invalid_symbol(c, symbols));
    ++symbols;
  }
  size_t pads = s.size() - symbols;
  // Only '=' may follow the first '='. "QQ==QQ" is reported as symbol 61 at offset 2, while a byte
  // outside the alphabet is reported at its own offset.
  for (size_t i = symbols; i < s.size(); ++i) {
    uint8_t c = static_cast<uint8_t>(s[i]);
    if (c != '=') {
      // Padding followed by data: report the first padding byte.
      if (table[c] < 0) return err(invalid_symbol(c, i));
      return err(invalid_symbol('=', symbols));
    }
  }
  const size_t rem = symbols % 4;
  // A lone last symbol carries six bits, too few for a byte.
  if (rem == 1) {
    // "Q===" has a valid length: what is wrong is where the padding begins.
    if (padded && pads > 0 && s.size() % 4 == 0) return err(std::string("Invalid padding"));
    return err("Invalid input length: " + std::to_string(s.size()));
  }
  if (padded) {
    // Two trailing symbols need two '=', three need one, and a full group none.
    const size_t want = rem == 0 ? 0 : 4 - rem;
    if (pads != want) return err(std::string("Invalid padding"));
  } else if (pads != 0) {
    return err(invalid_symbol('=', symbols));
  }
  std::string out;
  out.reserve(symbols / 4 * 3 + 2);
  size_t i = 0;
  for (; i + 4 <= symbols; i += 4) {
    // No entry read here is -1, since the first loop checked each symbol; a negative value would
    // spoil the whole group.
    uint32_t v = (table[static_cast<uint8_t>(s[i])] << 18) | (table[static_cast<uint8_t>(s[i + 1])] << 12) |
                 (table[static_cast<uint8_t>(s[i + 2])] << 6) | table[static_cast<uint8_t>(s[i + 3])];
    out += static_cast<char>(v >> 16);
    out += static_cast<char>((v >> 8) & 0xff);
    out += static_cast<char>(v & 0xff);
  }
  if (rem == 2) {
    uint32_t a = table[static_cast<uint8_t>(s[i])], b = table[static_cast<uint8_t>(s[i + 1])];
    // The low four bits belong to no byte and must be zero. "TR==" would otherwise decode to the
    // same 'M' as "TQ==".
    if (b & 0x0f)
      return err("Invalid last symbol " + std::to_string(static_cast<uint8_t>(s[i + 1])) + ", offset " +
                 std::to_string(i + 1) + ".");
    out += static_cast<char>((a << 2) | (b >> 4));
  } else if (rem == 3) {
    uint32_t a = table[static_cast<uint8_t>(s[i])], b = table[static_cast<uint8_t>(s[i + 1])],
             c = table[static_cast<uint8_t>(s[i + 2])];
    // Three symbols hold 18 bits for two bytes, so here two bits are spare.
    if (c & 0x03)
      return err("Invalid last symbol " + std::to_string(static_cast<uint8_t>(s[i + 2])) + ", offset " +
                 std::to_string(i + 2) + ".");
    out += static_cast<char>((a << 2) | (b >> 4));
    out += static_cast<char>(((b & 0x0f) << 4) | (c >> 2));
  }
  return out;
}

const std::array<int8_t, 256> kStdTable = make_table(kStd);
const std::array<int8_t, 256> kUrlTable = make_table(kUrl);

}  // namespace

std::string base64_encode(const uint8_t* data, size_t len) { return encode(data, len, kStd, true); }
Result<std::string> base64_decode(std::string_view text) { return decode(text, kStdTable, true); }
std::string base64url_encode_nopad(const uint8_t* data, size_t len) { return encode(data, len, kUrl, false); }
Result<std::string> base64url_decode_nopad(std::string_view text) { return decode(text, kUrlTable, false); }

}  // namespace zudoze
