// The command's answer on standard output and the flow's lines streamed into it.
#include "commands/answer_out.h"

#include <unistd.h>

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

void LineStream::Rows(std::string_view lines) {
  // Nearly every run of rows is lines of text after another, which go out as they stand. An
  // empty line among them does too: row by row, it would be held back only until the text
  // after it.
  if (!json_ && blank_lines_ == 0 && lines.size() >= 2 && lines.front() != '\n' &&
      lines[lines.size() - 2] != '\n') {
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
