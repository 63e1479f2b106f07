// The bytes a terminal sends turned into what a PC keyboard gives: the terminal type's own key
// sequences, the forms common terminals send whatever their type says (xterm's and the VT220's
// CSI and SS3 keys with modifiers, rxvt's, the Linux console's), typed characters in UTF-8 or in
// an 8-bit character set, Esc and a character as Alt and its key, and bracketed pastes. Every
// other well-formed escape sequence (old-style mouse reports with their three bytes among them)
// is consumed whole and ignored; only a lone Esc is Esc.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/front_end.h"
#include "platform/terminal/upper_half.h"

namespace platform {

// How a terminal reports shifted function keys: xterm and its kin as F13-F24 (Shift), F25-F36
// (Ctrl), F37-F48 (Ctrl+Shift), F49-F60 (Alt); the Linux console as F13-F20 for Shift+F3-F10.
enum class KeyNaming { kXterm, kLinuxConsole };

KeyNaming KeyNamingOfTerminal(std::string_view term);

// The PC key for a typed character. Nothing for a character code page 437 lacks.
std::optional<KeyPress> PcKeyOfCharacter(char32_t ch);
// What the PC gives for Alt and the key that types a character, on the US layout whose keys
// the PC's scan codes name (a shifted character is its key's: Alt+Shift+1 is Alt+1): Alt and a
// letter 16-50 (Alt+Q 16 ... Alt+M 50), a digit 120-129 (Alt+1 120 ... Alt+0 129), - 130, = 131,
// [ 26, ] 27, ; 39, ' 40, ` 41, \ 43, comma 51, . 52, / 53, Enter 28, Backspace 14, Tab 165,
// and Space the space itself. Nothing for a character without an Alt key (Esc, other controls,
// characters beyond ASCII).
std::optional<KeyPress> AltKeyOfCharacter(char32_t ch);
// The PC key for function key n (1-63) as the terminal type numbers them.
std::optional<KeyPress> PcFunctionKey(int n, KeyNaming naming);

// A key sequence of the terminal type and the PC key it stands for (nothing: a key the PC
// keyboard does not have, consumed and ignored).
struct KeySequence {
  std::string bytes;
  std::optional<KeyPress> key;
};

// One key decoded; `pasted` marks a character that came in a bracketed paste.
struct DecodedKey {
  KeyPress key;
  bool pasted = false;
};

class KeyDecoder {
 public:
  // Decodes with the terminal type's own sequences beside the common forms, characters in UTF-8
  // or in an 8-bit set, upper_half saying what the bytes 128-255 stand for.
  KeyDecoder(std::vector<KeySequence> sequences, bool utf8, const UpperHalf& upper_half);

  // Bytes as they came from the terminal.
  void Feed(std::string_view bytes);
  // The next key decoded, or nothing while the bytes held may be the start of a longer sequence
  // (Waiting()) or there are none.
  std::optional<DecodedKey> Next();
  // Bytes are held that the next byte decides: a lone Esc, a sequence or character cut short,
  // or the rest of a sequence too long to hold is still being dropped.
  bool Waiting() const { return (!buffer_.empty() && !paste_end_cut_) || skip_ != Skip::kNone; }
  // The escape delay has passed without a further byte: a lone Esc is Esc, Esc and one
  // character Alt and that key, a cut escape sequence is dropped (a string cut after the Esc of
  // its terminator also takes the backslash that may still come), a cut UTF-8 character gives
  // its bytes as the 8-bit characters they are. In a paste, the start of its end marker waits
  // for the rest however long it takes.
  void TimeOut();

 private:
  // What a look at the start of the buffer found.
  struct Scan {
    enum Kind {
      kNeedMore,
      kKey,
      kIgnored,
      kTooLong,        // a sequence too long to hold: the rest of it is dropped as it comes
      kTooLongString,  // the same for an OSC, DCS, APC, PM or SOS string
      kPasteStart,
      kPasteEnd,
      kEscape
    } kind = kNeedMore;
    std::size_t length = 0;
    std::optional<KeyPress> key;
  };
  // The escape sequence at `at` (an Esc): the terminal type's own first, then the common forms.
  Scan ScanSequence(std::size_t at, bool timed_out) const;
  Scan ScanCommonSequence(std::size_t at, bool timed_out) const;
  // The common forms by what follows the Esc: CSI (Esc [), SS3 (Esc O), a control string (OSC,
  // DCS, APC, PM, SOS), and a second Esc before a sequence.
  Scan ScanCsi(std::size_t at, bool timed_out) const;
  Scan ScanSs3(std::size_t at, bool timed_out) const;
  Scan ScanControlString(std::size_t at, bool timed_out) const;
  Scan ScanAltSequence(std::size_t at, bool timed_out) const;
  // A sequence from `at` to the end of what is held that has not ended yet: more may come, or
  // after the delay it is dropped.
  Scan Unfinished(std::size_t at, bool timed_out) const;
  // A character from the buffer at `at`: its length (0: needs more bytes) and what it is.
  std::size_t ScanCharacter(std::size_t at, bool timed_out, char32_t& ch) const;
  // The next key from the start of the buffer; with timed_out, every byte held is decided.
  std::optional<DecodedKey> Decode(bool timed_out);
  // Drops what is held of the rest of a sequence or string too long to hold; false where the
  // bytes held may still belong to it and the next byte decides.
  bool DropSkipped(bool timed_out);
  // What a sequence taken from the buffer does: the key it gives, or a change of state.
  std::optional<DecodedKey> TakeSequence(const Scan& scan);
  // The key of a character taken from the buffer, typed or pasted.
  std::optional<DecodedKey> TakeCharacter(char32_t ch);

  std::vector<KeySequence> sequences_;
  bool utf8_;
  UpperHalf upper_half_;
  std::string buffer_;
  std::deque<DecodedKey> ready_;  // decided by a time-out, not yet taken
  enum class Skip { kNone, kSequence, kString } skip_ = Skip::kNone;
  bool in_paste_ = false;
  bool paste_after_cr_ = false;  // the last pasted character was a CR (a CR LF is one line end)
  bool paste_end_cut_ = false;   // the bytes held are the start of a paste's end, past the delay
  // A string was dropped at the delay with the Esc of its terminator (Esc and a backslash)
  // last: a backslash that comes next is the rest of it.
  bool string_end_cut_ = false;
};

}  // namespace platform
