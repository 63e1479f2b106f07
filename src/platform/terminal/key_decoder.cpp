#include "platform/terminal/key_decoder.h"

#include <utility>

#include "platform/pc/cp437.h"
#include "platform/pc/pc_keys.h"

namespace platform {

namespace {

constexpr char kEscByte = '\x1b';
// Longer escape sequences than this are no key: what came is dropped, and the rest as it comes.
constexpr std::size_t kLongestSequence = 64;
constexpr std::size_t kLongestString = 4096;
constexpr std::string_view kPasteEnd = "\x1b[201~";
// An old-style (X10) mouse report: Esc [ M, then the button, column and row, a byte each.
constexpr std::size_t kMouseReportLength = 6;

KeyPress Extended(int scan) {
  return KeyPress{0, static_cast<std::uint8_t>(scan)};
}

// The modifiers of a key as xterm numbers them: its parameter less one.
constexpr int kShift = 1, kAlt = 2, kCtrl = 4;

// Function key n (1-based) on the PC: F1-F10 59-68, F11 133, F12 134; Shift, Ctrl and Alt
// shift F1-F10 by 25, 35 and 45 and F11-F12 by 2, 4 and 6.
int PcFunctionScan(int n, int modifier_step, int high_step) {
  return n <= 10 ? 58 + n + modifier_step : 122 + n + high_step;
}

// F1-F12 with modifiers: Alt wins over Ctrl, Ctrl over Shift, as the PC has one code each.
KeyPress FunctionKey(int n, int modifiers) {
  if (modifiers & kAlt) return Extended(PcFunctionScan(n, 45, 6));
  if (modifiers & kCtrl) return Extended(PcFunctionScan(n, 35, 4));
  if (modifiers & kShift) return Extended(PcFunctionScan(n, 25, 2));
  return Extended(PcFunctionScan(n, 0, 0));
}

using pc_key::CursorKey;

// A cursor key with modifiers: Alt wins over Ctrl, and Shift gives the plain key, as on the PC.
KeyPress Cursor(CursorKey key, int modifiers) {
  const pc_key::CursorScans& scans = pc_key::ScansOf(key);
  if (modifiers & kAlt) return Extended(scans.alt);
  if (modifiers & kCtrl) return Extended(scans.ctrl);
  return Extended(scans.plain);
}

// Alt with a key that came after a second Esc (rxvt sends Alt+Up so).
KeyPress WithAlt(KeyPress key) {
  if (key.ascii != 0) return key;
  for (const pc_key::CursorScans& scans : pc_key::kCursorScans) {
    if (key.scan == scans.plain || key.scan == scans.ctrl) return Extended(scans.alt);
  }
  if (key.scan >= 59 && key.scan <= 68) return Extended(key.scan + 45);
  if (key.scan >= 84 && key.scan <= 103) return Extended(104 + (key.scan - 84) % 10);
  if (key.scan >= 133 && key.scan <= 138) return Extended(139 + (key.scan - 133) % 2);
  return key;
}

// The numbers of a CSI or SS3 sequence's parameters; a missing one is 0, a sub-parameter
// (after ':') is left out.
std::vector<int> Parameters(std::string_view text) {
  std::vector<int> numbers(1, 0);
  bool sub = false;
  for (char c : text) {
    if (c == ';') {
      numbers.push_back(0);
      sub = false;
    } else if (c == ':') {
      sub = true;
    } else if (c >= '0' && c <= '9' && !sub && numbers.back() < 10000) {
      numbers.back() = numbers.back() * 10 + (c - '0');
    }
  }
  return numbers;
}

int ModifiersOf(const std::vector<int>& numbers, std::size_t index) {
  if (index >= numbers.size() || numbers[index] < 2) return 0;
  return (numbers[index] - 1) & (kShift | kAlt | kCtrl);
}

std::optional<KeyPress> CursorOfFinal(char final_byte, int modifiers) {
  switch (final_byte) {
    case 'A':
      return Cursor(CursorKey::kUp, modifiers);
    case 'B':
      return Cursor(CursorKey::kDown, modifiers);
    case 'C':
      return Cursor(CursorKey::kRight, modifiers);
    case 'D':
      return Cursor(CursorKey::kLeft, modifiers);
    case 'H':
      return Cursor(CursorKey::kHome, modifiers);
    case 'F':
      return Cursor(CursorKey::kEnd, modifiers);
    case 'P':
    case 'Q':
    case 'R':
    case 'S':
      return FunctionKey(final_byte - 'P' + 1, modifiers);
    default:
      return std::nullopt;
  }
}

// The keys of the VT220 form, CSI number ~ (rxvt: $ for Shift, ^ for Ctrl, @ for both).
std::optional<KeyPress> TildeKey(int number, int modifiers) {
  switch (number) {
    case 1:
    case 7:
      return Cursor(CursorKey::kHome, modifiers);
    case 2:
      return Cursor(CursorKey::kInsert, modifiers);
    case 3:
      return Cursor(CursorKey::kDelete, modifiers);
    case 4:
    case 8:
      return Cursor(CursorKey::kEnd, modifiers);
    case 5:
      return Cursor(CursorKey::kPageUp, modifiers);
    case 6:
      return Cursor(CursorKey::kPageDown, modifiers);
    default:
      break;
  }
  // F1-F5 11-15, F6-F10 17-21, F11 23, F12 24; F13-F20 (25, 26, 28, 29, 31-34) are what the
  // VT220's descendants (the Linux console, rxvt, PuTTY) send for Shift+F3-F10.
  static constexpr int kNumbers[] = {11, 12, 13, 14, 15, 17, 18, 19, 20, 21,
                                     23, 24, 25, 26, 28, 29, 31, 32, 33, 34};
  for (int i = 0; i < 20; ++i) {
    if (kNumbers[i] != number) continue;
    if (i < 12) return FunctionKey(i + 1, modifiers);
    return FunctionKey(i - 12 + 3, modifiers | kShift);
  }
  return std::nullopt;
}

std::optional<KeyPress> CsiKey(std::string_view parameters, char final_byte) {
  const std::vector<int> numbers = Parameters(parameters);
  switch (final_byte) {
    case 'a':
    case 'b':
    case 'c':
    case 'd':
      return CursorOfFinal(static_cast<char>(final_byte - 'a' + 'A'), kShift);  // rxvt
    case 'Z':
      return Extended(pc_key::kShiftTab);
    case '~':
      return TildeKey(numbers[0], ModifiersOf(numbers, 1));
    case '$':
      return TildeKey(numbers[0], kShift);
    case '^':
      return TildeKey(numbers[0], kCtrl);
    case '@':
      return TildeKey(numbers[0], kCtrl | kShift);
    default:
      if (numbers[0] > 1) return std::nullopt;
      return CursorOfFinal(final_byte, ModifiersOf(numbers, 1));
  }
}

std::optional<KeyPress> Ss3Key(std::string_view parameters, char final_byte) {
  const std::vector<int> numbers = Parameters(parameters);
  const int modifiers = ModifiersOf(numbers, numbers.size() - 1);
  if (final_byte >= 'a' && final_byte <= 'd')
    return CursorOfFinal(static_cast<char>(final_byte - 'a' + 'A'), kCtrl);  // rxvt
  // The keypad in application mode: its digits and signs as typed, its Enter as Enter.
  if (final_byte >= 'p' && final_byte <= 'y')
    return KeyPress{static_cast<std::uint8_t>(final_byte - 'p' + '0'), 0};
  switch (final_byte) {
    case 'M':
      return KeyPress{pc_key::kEnter, 0};
    case 'j':
      return KeyPress{'*', 0};
    case 'k':
      return KeyPress{'+', 0};
    case 'l':
      return KeyPress{',', 0};
    case 'm':
      return KeyPress{'-', 0};
    case 'n':
      return KeyPress{'.', 0};
    case 'o':
      return KeyPress{'/', 0};
    case 'X':
      return KeyPress{'=', 0};
    default:
      return CursorOfFinal(final_byte, modifiers);
  }
}

bool IsFinal(unsigned char c) {
  return c >= 0x40 && c <= 0x7E;
}

}  // namespace

KeyNaming KeyNamingOfTerminal(std::string_view term) {
  return term.substr(0, 5) == "linux" ? KeyNaming::kLinuxConsole : KeyNaming::kXterm;
}

std::optional<KeyPress> PcKeyOfCharacter(char32_t ch) {
  // A 0 byte (Ctrl+@) would read as the start of an extended key: the PC gives 0 and 3 for it.
  if (ch == 0) return Extended(pc_key::kCtrlAt);
  if (ch == 10 || ch == 13) return KeyPress{pc_key::kEnter, 0};
  if (ch == 127) return KeyPress{pc_key::kBackspace, 0};
  std::optional<std::uint8_t> byte = UnicodeToCp437(ch);
  if (!byte) return std::nullopt;
  return KeyPress{*byte, 0};
}

std::optional<KeyPress> AltKeyOfCharacter(char32_t ch) {
  // Scan codes of the letter keys, row by row of the keyboard: Q-P 16-25, A-L 30-38, Z-M 44-50.
  static constexpr std::uint8_t kLetterScans[26] = {30, 48, 46, 32, 18, 33, 34, 35, 23,
                                                    36, 37, 38, 50, 49, 24, 25, 16, 19,
                                                    31, 20, 22, 47, 17, 45, 21, 44};
  if (ch >= U'a' && ch <= U'z') return Extended(kLetterScans[ch - U'a']);
  if (ch >= U'A' && ch <= U'Z') return Extended(kLetterScans[ch - U'A']);
  // The other keys that type characters, each with its shifted character (or the other one it
  // sends), and what Alt and the key give: the digits' row from 1 to 0, the signs, then Tab,
  // Enter (CR or LF) and Backspace (DEL or BS).
  struct AltKey {
    char plain, shifted;
    std::uint8_t scan;
  };
  static constexpr AltKey kKeys[] = {
      {'1', '!', 120}, {'2', '@', 121},   {'3', '#', 122},  {'4', '$', 123},    {'5', '%', 124},
      {'6', '^', 125}, {'7', '&', 126},   {'8', '*', 127},  {'9', '(', 128},    {'0', ')', 129},
      {'-', '_', 130}, {'=', '+', 131},   {'[', '{', 26},   {']', '}', 27},     {';', ':', 39},
      {'\'', '"', 40}, {'`', '~', 41},    {'\\', '|', 43},  {',', '<', 51},     {'.', '>', 52},
      {'/', '?', 53},  {'\t', '\t', 165}, {'\r', '\n', 28}, {'\x7f', '\b', 14},
  };
  for (const AltKey& key : kKeys) {
    if (ch == static_cast<unsigned char>(key.plain) ||
        ch == static_cast<unsigned char>(key.shifted))
      return Extended(key.scan);
  }
  if (ch == ' ') return KeyPress{' ', 0};  // Alt+Space is the space on the PC
  return std::nullopt;
}

std::optional<KeyPress> PcFunctionKey(int n, KeyNaming naming) {
  if (n >= 1 && n <= 12) return FunctionKey(n, 0);
  if (naming == KeyNaming::kLinuxConsole) {
    // The console sends F11 and F12 for Shift+F1 and F2, and F13-F20 for Shift+F3-F10.
    if (n >= 13 && n <= 20) return FunctionKey(n - 10, kShift);
    return std::nullopt;
  }
  if (n >= 13 && n <= 24) return FunctionKey(n - 12, kShift);
  if (n >= 25 && n <= 36) return FunctionKey(n - 24, kCtrl);
  if (n >= 37 && n <= 48) return FunctionKey(n - 36, kCtrl | kShift);  // as Ctrl
  if (n >= 49 && n <= 60) return FunctionKey(n - 48, kAlt);
  if (n >= 61 && n <= 63) return FunctionKey(n - 60, kAlt | kShift);  // as Alt
  return std::nullopt;
}

KeyDecoder::KeyDecoder(std::vector<KeySequence> sequences, bool utf8, const UpperHalf& upper_half)
    : sequences_(std::move(sequences)), utf8_(utf8), upper_half_(upper_half) {}

void KeyDecoder::Feed(std::string_view bytes) {
  if (bytes.empty()) return;
  if (string_end_cut_ && buffer_.empty() && skip_ == Skip::kNone && bytes.front() == '\\')
    bytes.remove_prefix(1);
  string_end_cut_ = false;
  buffer_.append(bytes);
  paste_end_cut_ = false;
}

std::optional<DecodedKey> KeyDecoder::Next() {
  if (!ready_.empty()) {
    DecodedKey key = ready_.front();
    ready_.pop_front();
    return key;
  }
  return Decode(false);
}

void KeyDecoder::TimeOut() {
  while (!buffer_.empty() && !paste_end_cut_) {
    if (std::optional<DecodedKey> key = Decode(true)) ready_.push_back(*key);
  }
  skip_ = Skip::kNone;
}

std::size_t KeyDecoder::ScanCharacter(std::size_t at, bool timed_out, char32_t& ch) const {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(buffer_[i]); };
  const unsigned char lead = byte(at);
  if (lead < 0x80) {
    ch = lead;
    return 1;
  }
  ch = upper_half_[lead - 0x80];
  if (!utf8_) return 1;
  // The bytes that may follow the lead byte of a valid UTF-8 character (no overlong form, no
  // surrogate, nothing past U+10FFFF).
  std::size_t follow = 0;
  unsigned char low = 0x80, high = 0xBF;
  if (lead >= 0xC2 && lead <= 0xDF) {
    follow = 1;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    follow = 2;
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    follow = 3;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  } else {
    return 1;
  }
  char32_t code = lead & (follow == 1 ? 0x1F : follow == 2 ? 0x0F : 0x07);
  for (std::size_t k = 1; k <= follow; ++k) {
    if (at + k >= buffer_.size()) return timed_out ? 1 : 0;
    const unsigned char next = byte(at + k);
    if (next < low || next > high) return 1;
    low = 0x80;
    high = 0xBF;
    code = code << 6 | (next & 0x3F);
  }
  ch = code;
  return follow + 1;
}

KeyDecoder::Scan KeyDecoder::ScanSequence(std::size_t at, bool timed_out) const {
  const std::size_t held = buffer_.size() - at;
  const std::string_view rest = std::string_view(buffer_).substr(at);
  const KeySequence* best = nullptr;
  bool longer = false;
  for (const KeySequence& sequence : sequences_) {
    if (sequence.bytes.size() <= held) {
      if (rest.substr(0, sequence.bytes.size()) == sequence.bytes &&
          (best == nullptr || sequence.bytes.size() > best->bytes.size()))
        best = &sequence;
    } else if (std::string_view(sequence.bytes).substr(0, held) == rest) {
      longer = true;
    }
  }
  if (longer && !timed_out) return {};
  if (best != nullptr)
    return {best->key ? Scan::kKey : Scan::kIgnored, best->bytes.size(), best->key};
  return ScanCommonSequence(at, timed_out);
}

KeyDecoder::Scan KeyDecoder::ScanCommonSequence(std::size_t at, bool timed_out) const {
  const std::size_t end = buffer_.size();
  if (at + 1 == end) return timed_out ? Scan{Scan::kEscape, 1, {}} : Scan{};
  const auto intro = static_cast<unsigned char>(buffer_[at + 1]);

  // Esc and a character that came alone, cut off by the delay, is Alt and its key, even where
  // the character could have begun a sequence ([, O, ], P ...).
  if (timed_out && at + 2 == end) {
    if (std::optional<KeyPress> key = AltKeyOfCharacter(intro)) return {Scan::kKey, 2, key};
  }

  if (intro == '[') return ScanCsi(at, timed_out);
  if (intro == 'O') return ScanSs3(at, timed_out);
  if (intro == ']' || intro == 'P' || intro == '_' || intro == '^' || intro == 'X')
    return ScanControlString(at, timed_out);
  if (intro == 0x1b) return ScanAltSequence(at, timed_out);

  // Esc and a character: Alt and its key, or nothing where the PC has no Alt key for it.
  char32_t ch = 0;
  std::size_t length = ScanCharacter(at + 1, timed_out, ch);
  if (length == 0) return {};
  std::optional<KeyPress> key = AltKeyOfCharacter(ch);
  return {key ? Scan::kKey : Scan::kIgnored, 1 + length, key};
}

KeyDecoder::Scan KeyDecoder::Unfinished(std::size_t at, bool timed_out) const {
  return timed_out ? Scan{Scan::kIgnored, buffer_.size() - at, {}} : Scan{};
}

KeyDecoder::Scan KeyDecoder::ScanCsi(std::size_t at, bool timed_out) const {
  const std::size_t end = buffer_.size();
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(buffer_[i]); };
  const auto ignored = [](std::size_t length) { return Scan{Scan::kIgnored, length, {}}; };
  std::size_t i = at + 2;
  if (i < end && byte(i) == '[') {  // the Linux console's F1-F5: CSI [ A ... CSI [ E
    if (i + 1 == end) return Unfinished(at, timed_out);
    const unsigned char f = byte(i + 1);
    if (!IsFinal(f)) return ignored(i + 1 - at);
    if (f >= 'A' && f <= 'E') return {Scan::kKey, 4, FunctionKey(f - 'A' + 1, 0)};
    return ignored(4);
  }
  if (i < end && byte(i) == 'M') {  // an old-style mouse report: CSI M and three bytes
    if (end - at < kMouseReportLength) return Unfinished(at, timed_out);
    return ignored(kMouseReportLength);
  }
  const bool private_marker = i < end && byte(i) >= 0x3C && byte(i) <= 0x3F;
  const std::size_t parameters_start = i;
  while (i < end && byte(i) >= 0x30 && byte(i) <= 0x3F) ++i;
  const std::size_t parameters_end = i;
  bool intermediates = false;
  while (i < end && byte(i) >= 0x20 && byte(i) <= 0x2F) {
    // rxvt ends its Shift keys with '$', which is otherwise an intermediate byte.
    if (byte(i) == '$' && !private_marker && !intermediates) break;
    intermediates = true;
    ++i;
  }
  if (i - at > kLongestSequence) return {Scan::kTooLong, i - at, {}};
  if (i == end) return Unfinished(at, timed_out);
  const unsigned char final_byte = byte(i);
  if (!IsFinal(final_byte) && final_byte != '$') return ignored(i - at);
  const std::size_t length = i + 1 - at;
  const std::string_view parameters =
      std::string_view(buffer_).substr(parameters_start, parameters_end - parameters_start);
  if (private_marker || intermediates) return ignored(length);
  if (final_byte == '~' && parameters == "200") return {Scan::kPasteStart, length, {}};
  if (final_byte == '~' && parameters == "201") return {Scan::kPasteEnd, length, {}};
  std::optional<KeyPress> key = CsiKey(parameters, static_cast<char>(final_byte));
  return {key ? Scan::kKey : Scan::kIgnored, length, key};
}

KeyDecoder::Scan KeyDecoder::ScanSs3(std::size_t at, bool timed_out) const {
  const std::size_t end = buffer_.size();
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(buffer_[i]); };
  std::size_t i = at + 2;
  while (i < end && ((byte(i) >= '0' && byte(i) <= '9') || byte(i) == ';')) ++i;
  if (i - at > kLongestSequence) return {Scan::kTooLong, i - at, {}};
  if (i == end) return Unfinished(at, timed_out);
  if (!IsFinal(byte(i))) return {Scan::kIgnored, i - at, {}};
  std::optional<KeyPress> key =
      Ss3Key(std::string_view(buffer_).substr(at + 2, i - at - 2), static_cast<char>(byte(i)));
  return {key ? Scan::kKey : Scan::kIgnored, i + 1 - at, key};
}

// A string up to the string terminator (Esc \) or, as xterm also ends an OSC, BEL.
KeyDecoder::Scan KeyDecoder::ScanControlString(std::size_t at, bool timed_out) const {
  const std::size_t end = buffer_.size();
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(buffer_[i]); };
  const auto ignored = [](std::size_t length) { return Scan{Scan::kIgnored, length, {}}; };
  for (std::size_t i = at + 2; i < end; ++i) {
    if (byte(i) == 0x07) return ignored(i + 1 - at);
    if (byte(i) != 0x1b) continue;
    if (i + 1 == end) return Unfinished(at, timed_out);
    return ignored(byte(i + 1) == '\\' ? i + 2 - at : i - at);
  }
  if (end - at > kLongestString) return {Scan::kTooLongString, end - at, {}};
  return Unfinished(at, timed_out);
}

// Esc before a sequence: the key with Alt. No sequence begins with a third Esc: the first is Esc,
// and a run of them is never held.
KeyDecoder::Scan KeyDecoder::ScanAltSequence(std::size_t at, bool timed_out) const {
  if (at + 2 < buffer_.size() && buffer_[at + 2] == kEscByte) return {Scan::kEscape, 1, {}};
  Scan inner = ScanSequence(at + 1, timed_out);
  if (inner.kind == Scan::kNeedMore) return inner;
  if (inner.kind == Scan::kEscape) return {Scan::kEscape, 1, {}};
  if (inner.kind == Scan::kKey) inner.key = WithAlt(*inner.key);
  inner.length += 1;
  return inner;
}

std::optional<DecodedKey> KeyDecoder::Decode(bool timed_out) {
  while (!buffer_.empty()) {
    if (skip_ != Skip::kNone) {
      if (!DropSkipped(timed_out)) return std::nullopt;
      continue;
    }
    if (buffer_[0] == kEscByte) {
      // Dropped, a paste's end marker cut by the delay would leave the paste open for good.
      if (timed_out && in_paste_ && kPasteEnd.starts_with(buffer_)) {
        paste_end_cut_ = true;
        return std::nullopt;
      }
      const Scan scan = ScanSequence(0, timed_out);
      if (scan.kind == Scan::kNeedMore) return std::nullopt;
      // A string cut by the delay right after the Esc of its terminator.
      if (timed_out && scan.kind == Scan::kIgnored && scan.length == buffer_.size() &&
          scan.length > 1 && buffer_.back() == kEscByte)
        string_end_cut_ = true;
      buffer_.erase(0, scan.length);
      if (std::optional<DecodedKey> key = TakeSequence(scan)) return key;
      continue;
    }
    char32_t ch = 0;
    const std::size_t length = ScanCharacter(0, timed_out, ch);
    if (length == 0) return std::nullopt;
    buffer_.erase(0, length);
    if (std::optional<DecodedKey> key = TakeCharacter(ch)) return key;
  }
  return std::nullopt;
}

bool KeyDecoder::DropSkipped(bool timed_out) {
  if (skip_ == Skip::kSequence) {
    // The rest of a sequence too long to hold: its parameter and intermediate bytes, then its
    // final byte; any other byte ends it and counts.
    std::size_t n = 0;
    while (n < buffer_.size() && buffer_[n] >= 0x20 && buffer_[n] <= 0x3F) ++n;
    if (n < buffer_.size()) {
      skip_ = Skip::kNone;
      if (IsFinal(static_cast<unsigned char>(buffer_[n]))) ++n;
    }
    buffer_.erase(0, n);
    return true;
  }
  // The rest of a string too long to hold, up to BEL or ST; any other Esc begins what follows.
  const std::size_t stop = buffer_.find_first_of(std::string_view("\x07\x1b", 2));
  if (stop == std::string::npos) {
    buffer_.clear();
    return true;
  }
  if (buffer_[stop] == kEscByte && stop + 1 == buffer_.size()) {
    if (!timed_out) {
      buffer_.erase(0, stop);
      return false;
    }
    // The delay cut it after the Esc of its terminator: that Esc is the string's, not a key.
    buffer_.clear();
    skip_ = Skip::kNone;
    string_end_cut_ = true;
    return true;
  }
  std::size_t length = stop;
  if (buffer_[stop] != kEscByte) {
    length += 1;  // BEL
  } else if (stop + 1 < buffer_.size() && buffer_[stop + 1] == '\\') {
    length += 2;  // ST
  }
  buffer_.erase(0, length);
  skip_ = Skip::kNone;
  return true;
}

std::optional<DecodedKey> KeyDecoder::TakeSequence(const Scan& scan) {
  switch (scan.kind) {
    case Scan::kTooLong:
      skip_ = Skip::kSequence;
      break;
    case Scan::kTooLongString:
      skip_ = Skip::kString;
      break;
    case Scan::kPasteStart:
      in_paste_ = true;
      paste_after_cr_ = false;
      break;
    case Scan::kPasteEnd:
      in_paste_ = false;
      break;
    case Scan::kKey:
      // Keys inside a paste are no keys pressed: they are dropped.
      if (!in_paste_) return DecodedKey{*scan.key};
      break;
    case Scan::kEscape:
      if (!in_paste_) return DecodedKey{KeyPress{pc_key::kEsc, 0}};
      break;
    default:
      break;
  }
  return std::nullopt;
}

std::optional<DecodedKey> KeyDecoder::TakeCharacter(char32_t ch) {
  if (!in_paste_) {
    if (std::optional<KeyPress> key = PcKeyOfCharacter(ch)) return DecodedKey{*key};
    return std::nullopt;
  }
  // In a paste, a line end (CR, LF or CR LF) or a tab is a blank; other control characters
  // are dropped.
  const bool after_cr = paste_after_cr_;
  paste_after_cr_ = ch == '\r';
  if (ch == '\n' && after_cr) return std::nullopt;
  if (ch == '\r' || ch == '\n' || ch == '\t') return DecodedKey{KeyPress{' ', 0}, true};
  if (ch < 32 || ch == 127) return std::nullopt;
  if (std::optional<KeyPress> key = PcKeyOfCharacter(ch)) return DecodedKey{*key, true};
  return std::nullopt;
}

}  // namespace platform
