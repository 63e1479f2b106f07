// The terminal's bytes as PC keys: every form of key a common terminal sends, the sequences to
// be ignored, Esc told apart by the delay, characters in UTF-8 and in an 8-bit set, and pastes.
#include "platform/terminal/key_decoder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using platform::DecodedKey;
using platform::KeyDecoder;
using platform::KeyPress;
using platform::KeySequence;

// Where a step of the input is the escape delay passing without a further byte.
const std::string kDelay = "<delay>";

// The keys decoded from the steps, as "97" for a character, "0+72" for an extended key and
// "p97" for a pasted character.
std::string Decoded(KeyDecoder& decoder, const std::vector<std::string>& steps) {
  std::string out;
  auto take = [&] {
    while (std::optional<DecodedKey> key = decoder.Next()) {
      if (!out.empty()) out += ' ';
      if (key->pasted) out += 'p';
      out += key->key.ascii != 0 ? std::to_string(key->key.ascii)
                                 : "0+" + std::to_string(key->key.scan);
    }
  };
  for (const std::string& step : steps) {
    if (step == kDelay) {
      decoder.TimeOut();
    } else {
      decoder.Feed(step);
    }
    take();
  }
  return out;
}

struct Case {
  std::vector<std::string> steps;
  std::string keys;
};

void ExpectDecoded(const std::vector<Case>& cases, const std::vector<KeySequence>& sequences = {},
                   bool utf8 = true) {
  for (const Case& c : cases) {
    std::string shown;
    for (const std::string& step : c.steps) {
      for (unsigned char ch : step) {
        if (ch < 0x20 || ch >= 0x7F) {
          char hex[8];
          std::snprintf(hex, sizeof hex, "\\x%02x", ch);
          shown += hex;
        } else {
          shown += static_cast<char>(ch);
        }
      }
      shown += " | ";
    }
    SCOPED_TRACE(shown);
    KeyDecoder decoder(sequences, utf8, platform::Latin1UpperHalf());
    EXPECT_EQ(Decoded(decoder, c.steps), c.keys);
    EXPECT_FALSE(decoder.Waiting() && c.steps.back() == kDelay);
  }
}

TEST(KeyDecoder, TheCursorKeysInEveryCommonForm) {
  ExpectDecoded({
      // xterm and VT220, normal and application mode
      {{"\x1b[A"}, "0+72"},
      {{"\x1b[B"}, "0+80"},
      {{"\x1b[C"}, "0+77"},
      {{"\x1b[D"}, "0+75"},
      {{"\x1bOA"}, "0+72"},
      {{"\x1bOD"}, "0+75"},
      {{"\x1b[H"}, "0+71"},
      {{"\x1b[F"}, "0+79"},
      {{"\x1bOH"}, "0+71"},
      {{"\x1bOF"}, "0+79"},
      // Home and End as tmux, screen, the Linux console and PuTTY send them, and rxvt's
      {{"\x1b[1~"}, "0+71"},
      {{"\x1b[4~"}, "0+79"},
      {{"\x1b[7~"}, "0+71"},
      {{"\x1b[8~"}, "0+79"},
      {{"\x1b[2~"}, "0+82"},
      {{"\x1b[3~"}, "0+83"},
      {{"\x1b[5~"}, "0+73"},
      {{"\x1b[6~"}, "0+81"},
      // xterm's modifiers: Shift as the plain key, Alt, Ctrl, Ctrl+Shift as Ctrl, Alt+Shift,
      // Ctrl+Alt and all three as Alt
      {{"\x1b[1;2A"}, "0+72"},
      {{"\x1b[1;3A"}, "0+152"},
      {{"\x1b[1;4B"}, "0+160"},
      {{"\x1b[1;5C"}, "0+116"},
      {{"\x1b[1;6D"}, "0+115"},
      {{"\x1b[1;7H"}, "0+151"},
      {{"\x1b[1;8F"}, "0+159"},
      {{"\x1b[5;5~"}, "0+132"},
      {{"\x1b[3;3~"}, "0+163"},
      {{"\x1b[2;5~"}, "0+146"},
      // rxvt: Shift with lower-case finals or $, Ctrl with SS3 and lower case or ^, both with @
      {{"\x1b[a"}, "0+72"},
      {{"\x1bOa"}, "0+141"},
      {{"\x1bOd"}, "0+115"},
      {{"\x1b[2$"}, "0+82"},
      {{"\x1b[7^"}, "0+119"},
      {{"\x1b[3@"}, "0+147"},
      // an old xterm's modifier in SS3
      {{"\x1bO5A"}, "0+141"},
      // Shift+Tab, and the keypad in application mode as the characters it shows
      {{"\x1b[Z"}, "0+15"},
      {{"\x1bOM"}, "13"},
      {{"\x1bOp\x1bOy\x1bOk\x1bOm\x1bOn\x1bOo\x1bOj"}, "48 57 43 45 46 47 42"},
  });
}

TEST(KeyDecoder, TheFunctionKeysInEveryCommonForm) {
  ExpectDecoded({
      {{"\x1bOP"}, "0+59"},
      {{"\x1bOS"}, "0+62"},
      {{"\x1b[11~"}, "0+59"},  // PuTTY and rxvt
      {{"\x1b[14~"}, "0+62"},
      {{"\x1b[15~"}, "0+63"},
      {{"\x1b[17~"}, "0+64"},
      {{"\x1b[21~"}, "0+68"},
      {{"\x1b[23~"}, "0+133"},
      {{"\x1b[24~"}, "0+134"},
      {{"\x1b[[A"}, "0+59"},  // the Linux console
      {{"\x1b[[E"}, "0+63"},
      // xterm's modifiers
      {{"\x1b[1;2P"}, "0+84"},
      {{"\x1b[1;5Q"}, "0+95"},
      {{"\x1b[1;3R"}, "0+106"},
      {{"\x1b[15;2~"}, "0+88"},
      {{"\x1b[21;5~"}, "0+103"},
      {{"\x1b[24;3~"}, "0+140"},
      {{"\x1b[23;2~"}, "0+135"},
      {{"\x1bO2P"}, "0+84"},
      // F13-F20 of the VT220's heirs: Shift+F3-F10
      {{"\x1b[25~"}, "0+86"},
      {{"\x1b[29~"}, "0+89"},
      {{"\x1b[34~"}, "0+93"},
      // rxvt's Ctrl and Shift
      {{"\x1b[11^"}, "0+94"},
      {{"\x1b[24^"}, "0+138"},
      {{"\x1b[23$"}, "0+135"},
  });
}

TEST(KeyDecoder, AltIsEscBeforeACharacterOrAKey) {
  ExpectDecoded({
      {{"\x1bq"}, "0+16"},
      {{"\x1bQ"}, "0+16"},
      {{"\x1bm"}, "0+50"},
      // the digits, signs and keys that have Alt keys on the PC, shifted as their keys
      {{"\x1b"
        "1\x1b"
        "0\x1b!\x1b)"},
       "0+120 0+129 0+120 0+129"},
      {{"\x1b-\x1b=\x1b+"}, "0+130 0+131 0+131"},
      // Esc [ and Esc _ with more after them begin a sequence and a string, never Alt keys
      {{"\x1b[x"}, ""},
      {{"\x1b_x\x1b\\"}, ""},
      {{"\x1b{\x1b}\x1b;\x1b'\x1b`\x1b~\x1b\\\x1b|\x1b,\x1b.\x1b/\x1b?"},
       "0+26 0+27 0+39 0+40 0+41 0+41 0+43 0+43 0+51 0+52 0+53 0+53"},
      {{"\x1b\r\x1b\n\x1b\x7f\x1b\b\x1b\t"}, "0+28 0+28 0+14 0+14 0+165"},
      // Alt+Space is the space, as the PC gives it
      {{"\x1b "}, "32"},
      // a character without an Alt key on the PC: nothing, never Esc
      {{"\x1b\xc3\xa9x"}, "120"},
      {{"\x1b\x01x"}, "120"},
      {{"\x1b\x1b[A"}, "0+152"},
      {{"\x1b\x1bOP"}, "0+104"},
      {{"\x1b\x1b[24~"}, "0+140"},
      {{"\x1b\x1b[1;5D"}, "0+155"},
      // a third Esc: the first is Esc at once (a held Esc key, Esc before Alt+Up)
      {{"\x1b\x1b\x1b"}, "27"},
      {{"\x1b\x1b\x1b[A"}, "27 0+152"},
      {{"\x1b\x1b\x1b", kDelay}, "27 27 27"},
  });
}

TEST(KeyDecoder, OtherSequencesAreConsumedWholeAndIgnored) {
  ExpectDecoded({
      // an answer to a device attributes query, focus reports, mouse reports
      {{"\x1b[?64;1;2;6;9;15;18;21;22c", "x"}, "120"},
      {{"\x1b[I\x1b[Ox"}, "120"},
      {{"\x1b[<0;10;5M\x1b[<0;10;5mx"}, "120"},
      // keys the PC keyboard does not have, and unknown finals and numbers
      {{"\x1b[1;5X", "\x1b[99~", "\x1b[57441u", "\x1bOZ", "\x1b[2 q", "x"}, "120"},
      {{"\x1b[E\x1bOE\x1b[G"}, ""},
      // OSC ended by BEL or by ST, DCS, APC, PM
      {{"\x1b]11;rgb:0000/0000/0000\x07x"}, "120"},
      {{"\x1b]0;title\x1b\\x"}, "120"},
      {{"\x1bP1$r0m\x1b\\\x1b_app\x1b\\\x1b^pm\x1b\\x"}, "120"},
      // a string that ends at a new sequence
      {{"\x1b]0;title\x1b[A"}, "0+72"},
      // a sequence broken by a control character is dropped up to it
      {{"\x1b[1;\rx"}, "13 120"},
      // an old-style mouse report with its three bytes (32 and more, 128 and more far out),
      // whole, in parts, or cut by the delay
      {{"\x1b[M !!x"}, "120"},
      {{"\x1b[M`\xff\xc3x"}, "120"},
      {{"\x1b[M", " !", "!x"}, "120"},
      {{"\x1b[M !", kDelay, "x"}, "120"},
  });
}

TEST(KeyDecoder, ASequenceTooLongIsDroppedToItsEndWithBoundedBuffering) {
  const std::string parameters(100, '1'), text(5000, 'a');
  ExpectDecoded({
      {{"\x1b[" + parameters + ";5m" + "x"}, "120"},
      {{"\x1b[" + parameters, "1;2", "m", "x"}, "120"},
      {{"\x1bO" + parameters + "P", "x"}, "120"},
      {{"\x1b]0;" + text, "more", "q\x07", "x"}, "120"},
      {{"\x1bP" + text, "q\x1b\\", "x"}, "120"},
      // the delay or a new sequence ends it too
      {{"\x1b[" + parameters, kDelay, "x"}, "120"},
      {{"\x1b]0;" + text, kDelay, "x"}, "120"},
      {{"\x1b]0;" + text, "q\x1b[A"}, "0+72"},
      // its terminator cut after the Esc by the delay: no Esc, and the backslash after it is
      // the rest of the string
      {{"\x1b]0;" + text, "q\x1b", kDelay}, ""},
      {{"\x1b]0;" + text, "q\x1b", kDelay, "\\x"}, "120"},
      {{"\x1bP" + text, "q\x1b", kDelay, kDelay, "\\", "x"}, "120"},
      {{"\x1b]0;" + text, "q\x1b", kDelay, "x\\"}, "120 92"},
  });
}

TEST(KeyDecoder, ALoneEscIsEscOnceTheDelayHasPassed) {
  ExpectDecoded({
      {{"\x1b", kDelay}, "27"},
      {{"\x1b", kDelay, "q"}, "27 113"},
      {{"\x1b\x1b", kDelay}, "27 27"},
      {{"\x1b", kDelay, "\x1b", kDelay}, "27 27"},
      // the bytes of a key that came in parts within the delay
      {{"\x1b", "[", "A"}, "0+72"},
      {{"\x1b[1", ";5", "A"}, "0+141"},
      {{"\x1b]0;ti", "tle\x07", "x"}, "120"},
      {{"\xc3", "\xa9"}, "130"},
      // a sequence cut short by the delay is dropped, never Esc
      {{"\x1b[1;5", kDelay}, ""},
      {{"\x1b[[", kDelay}, ""},
      {{"\x1b]0;title", kDelay, "x"}, "120"},
      {{"\x1b]0;title\x1b", kDelay}, ""},
      {{"\x1b]0;title\x1b", kDelay, "\\x"}, "120"},
      // Esc and a character alone is Alt and its key, also one that can start a sequence
      {{"\x1bO", kDelay}, "0+24"},
      {{"\x1bP", kDelay}, "0+25"},
      {{"\x1b[", kDelay, "A"}, "0+26 65"},
      {{"\x1b]", kDelay}, "0+27"},
      {{"\x1b_", kDelay}, "0+130"},
      {{"\x1b^", kDelay}, "0+125"},
      {{"\x1b", "1"}, "0+120"},
      {{"\x1b", "\xc3", "\xa9", "x"}, "120"},
  });
}

TEST(KeyDecoder, TheTerminalTypesOwnSequencesComeFirst) {
  const std::vector<KeySequence> vt52 = {
      {"\x1b"
       "A",
       KeyPress{0, 72}},
      {"\x1b[M", std::nullopt},
      {"\x1b[1;9A", KeyPress{0, 141}},
  };
  ExpectDecoded(
      {
          {{"\x1b"
            "A"},
           "0+72"},
          {{"\x1b"
            "B"},
           "0+48"},
          {{"\x1b[Mx"}, "120"},
          {{"\x1b[1;9A"}, "0+141"},
          {{"\x1b[A"}, "0+72"},
          // a prefix of one of its sequences waits for the rest
          {{"\x1b[1;", "9A"}, "0+141"},
      },
      vt52);
}

TEST(KeyDecoder, InvalidUtf8GivesItsBytesAsLatin1AtOnce) {
  ExpectDecoded({
      {{"é£√"}, "130 156 251"},
      // é typed by an 8-bit terminal, with a key after it and alone
      {{"\xe9x"}, "130 120"},
      {{"\xe9", kDelay}, "130"},
      {{"\xe9", "x"}, "130 120"},
      {{"\xfc\xe9x"}, "129 130 120"},
      // a cut character, a stray continuation byte, an overlong form, a surrogate
      {{"\xe2\x88", kDelay}, "131"},
      {{"\xe2\x88x"}, "131 120"},
      {{"\x9a\xa9x"}, "120"},
      {{"\xc0\xa9"}, ""},
      {{"\xed\xa0\x80x"}, "161 255 120"},
      // characters code page 437 lacks are no keys
      {{"€☺x"}, "120"},
  });
}

TEST(KeyDecoder, InAnEightBitSetEveryByteIsACharacterAtOnce) {
  ExpectDecoded(
      {
          {{"\xe9"}, "130"},
          {{"\xc3\xa9\xc4"}, "142"},  // code page 437 has Ä, but neither Ã nor ©
          {{"\x9b"
            "A"},
           "65"},
      },
      {}, false);
}

TEST(KeyDecoder, APasteIsTypedTextWithoutLineEndsOrCommandKeys) {
  ExpectDecoded({
      {{"\x1b[200~JOHN DOE\nqrest\x1b[201~x"},
       "p74 p79 p72 p78 p32 p68 p79 p69 p32 p113 p114 p101 p115 p116 120"},
      // CR LF is one line end; tabs are blanks; Esc, Backspace, other controls and keys vanish
      {{"\x1b[200~a\r\nb\rc\td\x1b\x7f\x03\x1b[A\x1bOP\x1b[24~e\x1b[201~"},
       "p97 p32 p98 p32 p99 p32 p100 p101"},
      // a paste in parts, its end split, and the keys after it
      {{"\x1b[200~ab", "c\x1b[20", "1~", "\r"}, "p97 p98 p99 13"},
      {{"\x1b[200~é\xe9\x1b[201~"}, "p130 p130"},
      // a start within a paste, an end without one
      {{"\x1b[200~a\x1b[200~b\x1b[201~x"}, "p97 p98 120"},
      {{"\x1b[201~x\x1b[201~\r"}, "120 13"},
      // its end marker cut by the delay still ends it, however late the rest comes
      {{"\x1b[200~ab\x1b[20", kDelay, "1~", "\r"}, "p97 p98 13"},
      {{"\x1b[200~a\x1b", kDelay, kDelay, "[201~\x1b", kDelay}, "p97 27"},
      {{"\x1b[200~a\x1b[2", kDelay}, "p97"},
  });
}

}  // namespace
