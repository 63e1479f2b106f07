// A command's answer on standard output: its bytes gathered into large writes, and the flow's
// lines streamed into it as the flow completes them, plain or as the "lines" member of a JSON
// answer.
#pragma once

#include <cstddef>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

#include "platform/front_ends/command_front_end.h"

// The version of the --json answers' form: raised when a member changes its meaning or goes.
inline constexpr int kSchemaVersion = 1;

// The answer on standard output, gathered into large writes: a flow may write millions of
// lines. Once a write has failed, no more is tried, and the answer is known not to be whole.
class AnswerOut {
 public:
  AnswerOut() : bytes_(new char[kGatherSize]) {}
  void Add(std::string_view text);
  // The text and a line end, when they fit in what is left of the gathering (false: nothing
  // added).
  bool AddLine(std::string_view text) {
    if (text.size() >= kGatherSize - used_) return false;
    char* const at = bytes_.get() + used_;
    std::memcpy(at, text.data(), text.size());
    at[text.size()] = '\n';
    used_ += text.size() + 1;
    return true;
  }
  void Add(char c) {
    if (used_ == kGatherSize) Flush();
    bytes_[used_++] = c;
  }
  void Flush();
  // True when every byte handed to standard output went out.
  bool whole() const { return !lost_; }

 private:
  static constexpr std::size_t kGatherSize = 64 * 1024;
  void Write(std::string_view text);

  std::unique_ptr<char[]> bytes_;
  std::size_t used_ = 0;
  bool lost_ = false;
};

// The flow's lines written as the flow completes them, without the blank lines before the first
// text and after the last: a run of blank lines is held back, as a count, until text follows it.
// With a JSON answer they are the "lines" member, written after the answer's head; the members
// that need the flow's outcome follow them.
class LineStream final : public platform::CommandFrontEnd::RowSink {
 public:
  explicit LineStream(AnswerOut& out) : out_(out) {}
  // The lines go into a JSON answer to the command of that name.
  void AnswerInJson(std::string_view command) {
    json_ = true;
    command_ = std::string(command);
  }
  void Row(std::string_view line) override;
  void Rows(std::string_view lines) override;
  void Flush() override { out_.Flush(); }
  // Ends the "lines" member (JSON), writing the answer's head first when no line came.
  void EndLines();

 private:
  void WriteHead();
  void AnyRow(std::string_view line);
  void Emit(std::string_view line);

  AnswerOut& out_;
  bool json_ = false;
  std::string command_;
  // A line as a JSON string, its storage used again from line to line.
  std::string json_line_;
  bool head_written_ = false;
  bool any_text_ = false;
  std::size_t blank_lines_ = 0;
};
