// The command's answer on standard output and the flow's lines streamed into it.
#include "commands/answer_out.h"

#include <unistd.h>

#include <cstdint>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "commands/json_text.h"
#include "platform/write_all.h"

void AnswerOut::Add(std::string_view text) {
  if (text.size() > kGatherSize - used_) {
    Flush();
    if (text.size() > kGatherSize) {
      Write(text);
      return;
    }
  }
  std::memcpy(bytes_.get() + used_, text.data(), text.size());
  used_ += text.size();
}

void AnswerOut::Flush() {
  Write(std::string_view(bytes_.get(), used_));
  used_ = 0;
}

void AnswerOut::Write(std::string_view text) {
  if (!lost_ && !text.empty() && !platform::WriteAll(STDOUT_FILENO, text)) lost_ = true;
}

void LineStream::Row(std::string_view line) {
  // Nearly every row is a line of text after another, which goes out as it stands.
  if (!json_ && blank_lines_ == 0 && !line.empty() && out_.AddLine(line)) {
    any_text_ = true;
    return;
  }
  AnyRow(line);
}

namespace {

// Whether one of the lines, each followed by a line end, is empty: whether they start with a
// line end, or hold one right after another.
bool HoldsEmptyLine(std::string_view lines) {
  const char* const bytes = lines.data();
  const std::size_t size = lines.size();
  std::size_t at = 0;
  // Whether the byte before `at` is a line end, as the start counts.
  bool after_line_end = true;
#if defined(__SSE2__)
  // The line ends among 64 bytes at a time, a bit for each, beside those one byte before.
  const __m128i line_end = _mm_set1_epi8('\n');
  const auto ends_in = [&](std::size_t from) {
    return static_cast<std::uint64_t>(static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(
        _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + from)), line_end))));
  };
  std::uint64_t before = 1;
  for (; at + 64 <= size; at += 64) {
    const std::uint64_t ends =
        ends_in(at) | ends_in(at + 16) << 16 | ends_in(at + 32) << 32 | ends_in(at + 48) << 48;
    if ((ends & (ends << 1 | before)) != 0) return true;
    before = ends >> 63;
  }
  after_line_end = before != 0;
#endif
  for (; at < size; ++at) {
    const bool ends = bytes[at] == '\n';
    if (ends && after_line_end) return true;
    after_line_end = ends;
  }
  return false;
}

}  // namespace

void LineStream::Rows(std::string_view lines) {
  // Nearly every run of rows is lines of text after another, which go out as they stand.
  if (!json_ && blank_lines_ == 0 && !lines.empty() && !HoldsEmptyLine(lines)) {
    out_.Add(lines);
    any_text_ = true;
    return;
  }
  RowSink::Rows(lines);
}

void LineStream::EndLines() {
  if (!json_) return;
  WriteHead();
  out_.Add(any_text_ ? "\n  ]" : "]");
}

void LineStream::WriteHead() {
  if (head_written_) return;
  head_written_ = true;
  JsonWriter head;
  head.BeginObject();
  head.Key("schema").Number(kSchemaVersion);
  head.Key("command").Utf8(command_);
  head.EndObject();
  std::string text = head.Finished();
  // The object left open: its last member is followed by the lines.
  text.resize(text.rfind('\n', text.size() - 2));
  out_.Add(text + ",\n  \"lines\": [");
}

[[gnu::noinline]] void LineStream::AnyRow(std::string_view line) {
  if (line.empty()) {
    if (any_text_) ++blank_lines_;
    return;
  }
  for (; blank_lines_ > 0; --blank_lines_) Emit("");
  Emit(line);
  any_text_ = true;
}

void LineStream::Emit(std::string_view line) {
  if (!json_) {
    out_.Add(line);
    out_.Add('\n');
    return;
  }
  WriteHead();
  out_.Add(any_text_ ? ",\n    " : "\n    ");
  json_line_.clear();
  AppendJsonString(json_line_, line);
  out_.Add(json_line_);
}
