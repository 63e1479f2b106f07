#include "platform/run_error.h"

#include <cstddef>
#include <new>
#include <string>

#include "platform/dos/dos.h"
#include "platform/front_end.h"
#include "platform/pc/console.h"

namespace platform {

namespace {

void AppendEscaped(std::string& out, unsigned char byte) {
  constexpr char kHex[] = "0123456789abcdef";
  out += "\\x";
  out.push_back(kHex[byte >> 4]);
  out.push_back(kHex[byte & 15]);
}

// The length of the UTF-8 sequence that starts at `at`, or 0 when none does.
std::size_t SequenceLength(std::string_view text, std::size_t at) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char lead = byte(at);
  const std::size_t length = lead >= 0xc2 && lead <= 0xdf   ? 2
                             : lead >= 0xe0 && lead <= 0xef ? 3
                             : lead >= 0xf0 && lead <= 0xf4 ? 4
                                                            : 0;
  if (length == 0 || at + length > text.size()) return 0;
  for (std::size_t i = at + 1; i < at + length; ++i) {
    if ((byte(i) & 0xc0) != 0x80) return 0;
  }
  return length;
}

}  // namespace

std::string EscapeControls(std::string_view message) {
  std::string out;
  out.reserve(message.size());
  for (std::size_t i = 0; i < message.size();) {
    const auto byte = static_cast<unsigned char>(message[i]);
    if (byte < 0x20 || byte == 0x7f || (byte >= 0x80 && byte <= 0x9f)) {
      AppendEscaped(out, byte);
      ++i;
      continue;
    }
    const std::size_t length = byte >= 0x80 ? SequenceLength(message, i) : 1;
    // U+0080 to U+009F are the C1 controls in UTF-8.
    const unsigned char next = length == 2 ? static_cast<unsigned char>(message[i + 1]) : 0;
    if (byte == 0xc2 && length == 2 && next <= 0x9f) {
      AppendEscaped(out, byte);
      AppendEscaped(out, next);
    } else {
      out.append(message.substr(i, length == 0 ? 1 : length));
    }
    i += length == 0 ? 1 : length;
  }
  return out;
}

void RunError(int error, std::string_view place) {
  // Text not yet in place is given up, so that no file is left with part of it.
  dos::AbandonOpenWriters();
  std::string report = "Runtime error " + std::to_string(error) + " at ";
  report.append(place);
  report.push_back('.');
  if (console::CursorColumn() != 1) console::EndLine();
  console::WriteText(report);
  console::EndLine();
  // The names in it come from files and folders: on standard error they are text only.
  CurrentFrontEnd().ReportError(EscapeControls(report));
  // Why a name was refused, where the error number alone does not say (a link not followed).
  if (const std::string& note = dos::RefusalNote(); !note.empty())
    CurrentFrontEnd().ReportNote(EscapeControls("MIRECFG.EXE: " + note));
  console::EndProgram(error);
}

namespace {

constexpr int kHeapOverflow = 203;
// Memory set aside at start and given back when an allocation fails, so that the report can be
// made and shown whatever is left.
constexpr std::size_t kReserveSize = 64 * 1024;
char* reserve = nullptr;

void OnFailedAllocation() {
  std::set_new_handler(nullptr);
  delete[] reserve;
  reserve = nullptr;
  RunError(kHeapOverflow, "heap");
}

}  // namespace

void ReportFailedAllocations() {
  if (reserve == nullptr) reserve = new char[kReserveSize];
  std::set_new_handler(OnFailedAllocation);
}

void CheckIo(int error, std::string_view routine, std::string_view dos_name) {
  if (error == 0) {
    dos::ClearRefusalNote();
    return;
  }
  std::string place(routine);
  place.push_back(' ');
  place.append(dos_name);
  RunError(error, place);
}

}  // namespace platform
