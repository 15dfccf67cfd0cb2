/*
 * Turns a shortcut text into modifier bits and the X keysym name of one key. The parser cuts the
 * text at each '+', trims spaces, and offers every part to the modifier table first and to the key
 * lookup second. The key lookup goes from fixed names through function keys and code names to
 * single characters, so a part is read as a character only when no name fits. Nothing is shared
 * between calls except constant tables, and a failure carries the whole text the user wrote.
 */
#include "host/core/plugin_shortcut.h"

#include <array>
#include <cctype>
#include <cstdio>
#include <utility>
#include <vector>

namespace zudoze::host {

namespace {

// The inner cast matters: std::tolower is undefined for a negative char, which bytes above 0x7F
// can be.
std::string lower(std::string_view s) {
  std::string out(s);
  for (auto& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

// Expects lower-case input. 0 means "not a modifier", which is unambiguous because each table
// entry carries a non-zero bit.
unsigned modifier_of(const std::string& t) {
  static const std::array<std::pair<const char*, unsigned>, 14> mods = {{
      {"commandorcontrol", kModControl},
      {"commandorctrl", kModControl},
      {"cmdorctrl", kModControl},
      {"cmdorcontrol", kModControl},
      {"control", kModControl},
      {"ctrl", kModControl},
      {"alt", kModAlt},
      {"option", kModAlt},
      {"shift", kModShift},
      {"super", kModSuper},
      {"meta", kModSuper},
      {"command", kModSuper},
      {"cmd", kModSuper},
      {"win", kModSuper},
  }};
  for (const auto& [name, bit] : mods)
    if (t == name) return bit;
  return 0;
}

// Keys written by name (the browser's key names and code names).
const char* named_key(const std::string& t) {
  // Keys on the left must be lower case, since the caller folds the token before the lookup; an
  // entry with a capital would never match.
  static const std::array<std::pair<const char*, const char*>, 52> names = {{
      {"space", "space"},
      {"enter", "Return"},
      {"return", "Return"},
      {"tab", "Tab"},
      {"backspace", "BackSpace"},
      {"delete", "Delete"},
      {"del", "Delete"},
      {"insert", "Insert"},
      {"escape", "Escape"},
      {"esc", "Escape"},
      {"home", "Home"},
      {"end", "End"},
      {"pageup", "Prior"},
      {"pagedown", "Next"},
      {"up", "Up"},
      {"down", "Down"},
      {"left", "Left"},
      {"right", "Right"},
      {"arrowup", "Up"},
      {"arrowdown", "Down"},
      {"arrowleft", "Left"},
      {"arrowright", "Right"},
      {"printscreen", "Print"},
      {"scrolllock", "Scroll_Lock"},
      {"pause", "Pause"},
      {"plus", "plus"},
      {"minus", "minus"},
      {"equal", "equal"},
      {"comma", "comma"},
      {"period", "period"},
      {"slash", "slash"},
      {"backslash", "backslash"},
      {"semicolon", "semicolon"},
      {"quote", "apostrophe"},
      {"backquote", "grave"},
      {"bracketleft", "bracketleft"},
      {"bracketright", "bracketright"},
      {"numpadadd", "KP_Add"},
      {"numpadsubtract", "KP_Subtract"},
      {"numpadmultiply", "KP_Multiply"},
      {"numpaddivide", "KP_Divide"},
      {"numpaddecimal", "KP_Decimal"},
      {"numpadenter", "KP_Enter"},
      {"audiovolumeup", "XF86AudioRaiseVolume"},
      {"audiovolumedown", "XF86AudioLowerVolume"},
      {"audiovolumemute", "XF86AudioMute"},
      {"mediaplaypause", "XF86AudioPlay"},
      {"mediastop", "XF86AudioStop"},
      {"mediatracknext", "XF86AudioNext"},
      {"mediatrackprevious", "XF86AudioPrev"},
      {"contextmenu", "Menu"},
      {"help", "Help"},
  }};
  for (const auto& [name, sym] : names)
    if (t == name) return sym;
  return nullptr;
}

const char* punctuation_key(char c) {
  // Two characters are special here: '+' arrives only through the trailing "++" form, because the
  // parser splits at every other one, and a space never arrives, because parts are trimmed, so
  // that key has to be written as "space".
  static const std::array<std::pair<char, const char*>, 32> punct = {{
      {'`', "grave"},      {'~', "asciitilde"},  {'!', "exclam"},      {'@', "at"},           {'#', "numbersign"},
      {'$', "dollar"},     {'%', "percent"},     {'^', "asciicircum"}, {'&', "ampersand"},    {'*', "asterisk"},
      {'(', "parenleft"},  {')', "parenright"},  {'-', "minus"},       {'_', "underscore"},   {'=', "equal"},
      {'+', "plus"},       {'[', "bracketleft"}, {'{', "braceleft"},   {']', "bracketright"}, {'}', "braceright"},
      {'\\', "backslash"}, {'|', "bar"},         {';', "semicolon"},   {':', "colon"},        {'\'', "apostrophe"},
      {'"', "quotedbl"},   {',', "comma"},       {'<', "less"},        {'.', "period"},       {'>', "greater"},
      {'/', "slash"},      {'?', "question"},
  }};
  for (const auto& [ch, sym] : punct)
    if (ch == c) return sym;
  return nullptr;
}

// One code point when `s` is exactly one UTF-8 character.
bool single_code_point(std::string_view s, uint32_t& cp) {
  if (s.empty()) return false;
  auto b = static_cast<unsigned char>(s[0]);
  // The lead byte gives the length; a continuation byte or an invalid lead gives 0 and is refused.
  // For "é" (C3 A9) n is 2, the lead leaves 3, and the loop makes (3 << 6) | 0x29 = 0xE9.
  size_t n = b < 0x80 ? 1 : (b >> 5) == 6 ? 2 : (b >> 4) == 14 ? 3 : (b >> 3) == 30 ? 4 : 0;
  if (n == 0 || s.size() != n) return false;
  cp = n == 1 ? b : n == 2 ? (b & 0x1F) : n == 3 ? (b & 0x0F) : (b & 0x07);
  for (size_t i = 1; i < n; ++i) {
    auto c = static_cast<unsigned char>(s[i]);
    // Each following byte must have the form 10xxxxxx. On this failure `cp` already holds a
    // partial value, so callers may read it only after true.
    if ((c >> 6) != 2) return false;
    cp = (cp << 6) | (c & 0x3F);
  }
  return true;
}

bool key_of(std::string_view token, std::string& keysym) {
  std::string t = lower(token);
  if (const char* n = named_key(t)) {
    keysym = n;
    return true;
  }
  // F1 to F24.
  if (t.size() >= 2 && t.size() <= 3 && t[0] == 'f' && std::isdigit(static_cast<unsigned char>(t[1]))) {
    // std::stoi cannot throw here: the text is one or two characters long and starts with a digit.
    int n = std::stoi(t.substr(1));
    // Comparing with the number written back refuses what std::stoi lets pass: "f05" reads as 5
    // but "05" is not "5", and "f1x" reads as 1 but "1x" is not "1".
    if (n >= 1 && n <= 24 && t.substr(1) == std::to_string(n)) {
      keysym = "F" + std::to_string(n);
      return true;
    }
    return false;
  }
  // Code names: KeyA, Digit1, Numpad1.
  if (t.size() == 4 && t.starts_with("key") && std::isalpha(static_cast<unsigned char>(t[3]))) {
    // Taken from the folded text, so "KeyA" gives "a", the keysym of the unshifted letter.
    keysym = t.substr(3);
    return true;
  }
  if (t.size() == 6 && t.starts_with("digit") && std::isdigit(static_cast<unsigned char>(t[5]))) {
    keysym = t.substr(5);
    return true;
  }
  if (t.size() == 7 && t.starts_with("numpad") && std::isdigit(static_cast<unsigned char>(t[6]))) {
    keysym = "KP_" + t.substr(6);
    return true;
  }
  uint32_t cp = 0;
  // Decodes the token as written, not the folded copy, so that folding byte by byte cannot touch a
  // multi-byte character.
  if (!single_code_point(token, cp)) return false;
  if (cp < 0x80) {
    char c = static_cast<char>(cp);
    if (std::isalnum(static_cast<unsigned char>(c))) {
      // "N" and "n" name the same key. A capital letter does not imply Shift, which has to be
      // written as its own part.
      keysym = std::string(1, static_cast<char>(std::tolower(static_cast<unsigned char>(c))));
      return true;
    }
    if (const char* p = punctuation_key(c)) {
      keysym = p;
      return true;
    }
    return false;
  }
  // Any other character: the Unicode keysym, which X looks up in the
  // current layout.
  char buf[16];
  // At least four hex digits, padded with zeros: 0xE9 becomes "U00E9".
  std::snprintf(buf, sizeof buf, "U%04X", static_cast<unsigned>(cp));
  keysym = buf;
  return true;
}

}  // namespace

Result<Accelerator> parse_accelerator(std::string_view text) {
  auto bad = [&](const std::string& why) { return err("The shortcut \"" + std::string(text) + "\" " + why); };
  std::vector<std::string_view> tokens;
  size_t start = 0;
  // Runs one step past the end so that the last part is pushed too. An empty text therefore yields
  // one empty part and fails below.
  for (size_t i = 0; i <= text.size(); ++i) {
    if (i == text.size() || text[i] == '+') {
      tokens.push_back(text.substr(start, i - start));
      start = i + 1;
    }
  }
  // A trailing "++" names the plus key itself ("Control++").
  if (tokens.size() >= 3 && tokens.back().empty() && tokens[tokens.size() - 2].empty()) {
    // "Control++" splits into "Control", "" and "", and becomes "Control" and "+". A lone "+"
    // gives only two empty parts and is refused.
    tokens.pop_back();
    tokens.back() = "+";
  }
  Accelerator acc;
  bool have_key = false;
  for (auto raw : tokens) {
    std::string_view tok = raw;
    while (!tok.empty() && tok.front() == ' ') tok.remove_prefix(1);
    while (!tok.empty() && tok.back() == ' ') tok.remove_suffix(1);
    if (tok.empty()) return bad("has an empty part");
    if (unsigned m = modifier_of(lower(tok))) {
      // Modifiers must come first: "K+Control" fails, while a modifier named twice only sets the
      // same bit again.
      if (have_key) return bad("has a modifier after its key");
      acc.modifiers |= m;
      continue;
    }
    if (have_key) return bad("names more than one key");
    if (!key_of(tok, acc.keysym)) return bad("has an unknown key \"" + std::string(tok) + "\"");
    have_key = true;
  }
  // Reached by texts such as "Control+Shift", where each part is valid but none is a key.
  if (!have_key) return bad("has no key besides its modifiers");
  return acc;
}

}  // namespace zudoze::host
