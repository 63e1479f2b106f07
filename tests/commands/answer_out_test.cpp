// A command's answer is the same bytes, plain or JSON, whether the flow's rows reach it a run at
// a time or one by one: the blank lines held back and dropped alike, and a numbered listing
// written a batch at a time gives the answer that its lines written one by one give.
#include "commands/answer_out.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "console/coded_output.h"
#include "console/keys.h"
#include "console/listing_lines.h"
#include "platform/front_end.h"
#include "platform/front_ends/command_front_end.h"
#include "platform/pc/console.h"
#include "platform/pc/screen.h"

namespace {

namespace console = platform::console;

// What the steps write on standard output, taken from a file put in its place meanwhile.
std::string StandardOutputOf(const std::function<void()>& steps) {
  std::fflush(stdout);
  std::FILE* const file = std::tmpfile();
  EXPECT_NE(file, nullptr);
  if (file == nullptr) return "";
  const int saved = dup(STDOUT_FILENO);
  dup2(fileno(file), STDOUT_FILENO);
  steps();
  dup2(saved, STDOUT_FILENO);
  close(saved);
  std::string bytes;
  std::rewind(file);
  char block[4096];
  for (std::size_t got; (got = std::fread(block, 1, sizeof block, file)) > 0;)
    bytes.append(block, got);
  std::fclose(file);
  return bytes;
}

// The lines of a run of rows, each followed by a line end.
std::vector<std::string> LinesOf(std::string_view rows) {
  std::vector<std::string> lines;
  platform::ForEachRowText(rows, [&](std::string_view line) { lines.emplace_back(line); });
  return lines;
}

// A run of rows handed to the stream at once, as the text of each followed by a line end; or a
// row alone.
struct Rows {
  std::string texts;
  bool at_once = true;
};
Rows One(std::string line) {
  return {std::move(line), false};
}

// The answer of the rows given to a line stream, each run at once or row by row.
std::string AnswerOf(bool json, const std::vector<Rows>& steps, bool at_once) {
  return StandardOutputOf([&] {
    AnswerOut out;
    LineStream stream(out);
    if (json) stream.AnswerInJson("install");
    for (const Rows& rows : steps) {
      if (!rows.at_once) {
        stream.Row(rows.texts);
      } else if (at_once) {
        stream.Rows(rows.texts);
      } else {
        for (const std::string& line : LinesOf(rows.texts)) stream.Row(line);
      }
    }
    stream.EndLines();
    out.Flush();
  });
}

TEST(AnswerOut, RowsAtOnceMakeTheAnswerThatRowByRowMakes) {
  // Runs larger than the answer's gathering, and many that fill it unevenly.
  std::string large;
  for (int n = 0; n < 5000; ++n) large += "  (" + std::to_string(n) + ") Game number\n";
  std::vector<Rows> many;
  for (int n = 0; n < 300; ++n)
    many.push_back({std::string(static_cast<std::size_t>(n), 'x') + "\n" + "a b\n"});
  struct Case {
    std::string name;
    std::vector<Rows> steps;
    // The plain answer, where the case gives it.
    std::string plain;
  };
  const std::vector<Case> cases = {
      {"a run after a line", {One("a"), {"b\nc\n"}}, "a\nb\nc\n"},
      {"a run first", {{"b\nc\n"}, One("d")}, "b\nc\nd\n"},
      {"blank lines held back before a run",
       {One("a"), One(""), One(""), {"b\nc\n"}},
       "a\n\n\nb\nc\n"},
      {"blank lines before the first text", {One(""), {"\n\nb\n"}, One("c")}, "b\nc\n"},
      {"an empty line in a run", {One("a"), {"b\n\nc\n"}}, "a\nb\n\nc\n"},
      {"an empty line first in a run", {One("a"), {"\nb\n"}}, "a\n\nb\n"},
      {"empty lines last in a run, then text", {{"a\n\n\n"}, One("b")}, "a\n\n\nb\n"},
      {"empty lines last of all", {{"a\n\n"}, {"\n"}}, "a\n"},
      {"runs one after another", {{"a\n"}, {"b\n"}, {""}, {"c\nd\n"}}, "a\nb\nc\nd\n"},
      {"blanks and glyphs kept",
       {{"  x  y\n\xe2\x98\xba \"q\" \\\n"}},
       "  x  y\n\xe2\x98\xba \"q\" \\\n"},
      {"a run larger than the gathering", {One("first"), {large}, One("last")}, ""},
      {"runs that fill the gathering unevenly", many, ""},
      {"no rows", {}, ""},
  };
  for (const Case& c : cases) {
    for (bool json : {false, true}) {
      SCOPED_TRACE(c.name + (json ? ", JSON" : ", plain"));
      const std::string at_once = AnswerOf(json, c.steps, true);
      EXPECT_EQ(at_once, AnswerOf(json, c.steps, false));
      if (!json && !c.plain.empty()) {
        EXPECT_EQ(at_once, c.plain);
      }
    }
  }
  EXPECT_EQ(AnswerOf(true, {One("a"), {"\n\"b\"\n\n"}, One("")}, true),
            "{\n  \"schema\": 1,\n  \"command\": \"install\",\n  \"lines\": [\n    \"a\",\n    "
            "\"\",\n    \"\\\"b\\\"\"\n  ]");
}

// A row sink that keeps each call it is given, and hands it on to a line stream.
class KeptRows final : public platform::CommandFrontEnd::RowSink {
 public:
  explicit KeptRows(LineStream& stream) : stream_(stream) {}
  void Row(std::string_view line) override {
    lines.emplace_back(line);
    stream_.Row(line);
  }
  void Rows(std::string_view lines_at_once) override {
    for (std::string& line : LinesOf(lines_at_once)) lines.push_back(std::move(line));
    ++runs;
    if (LinesOf(lines_at_once).size() > 1) ++runs_of_several;
    stream_.Rows(lines_at_once);
  }
  std::vector<std::string> lines;
  int runs = 0;
  int runs_of_several = 0;

 private:
  LineStream& stream_;
};

// What a listing leaves with the commands' front end: the answer, the rows its sink was given
// and the runs among them, and the screen at the end.
struct Outcome {
  std::string answer;
  std::vector<std::string> lines;
  int runs = 0;
  int runs_of_several = 0;
  platform::Screen screen;
};

// Runs the steps with the commands' front end, its rows streamed into an answer.
Outcome RunWithCommandFrontEnd(bool json, const std::function<void()>& steps) {
  Outcome run;
  run.answer = StandardOutputOf([&] {
    AnswerOut out;
    LineStream stream(out);
    if (json) stream.AnswerInJson("install");
    KeptRows kept(stream);
    platform::CommandFrontEnd front_end;
    front_end.SetRowSink(&kept);
    console::Reset();
    platform::SetFrontEnd(&front_end);
    steps();
    run.screen = console::CurrentScreen();
    platform::SetFrontEnd(nullptr);
    stream.EndLines();
    out.Flush();
    run.lines = kept.lines;
    run.runs = kept.runs;
    run.runs_of_several = kept.runs_of_several;
  });
  return run;
}

TEST(AnswerOut, AListingWrittenABatchAtATimeGivesTheAnswerOfItsLinesOneByOne) {
  const auto numbered = [](int first, int count, const std::function<std::string(int)>& name) {
    std::vector<Listed> lines;
    for (int n = first; n < first + count; ++n)
      lines.push_back({static_cast<std::int16_t>(n), name(n)});
    return lines;
  };
  const auto game = [](int n) { return "`2Game number " + std::to_string(n); };
  // Names of every kind, among plain ones so that runs of held lines go on.
  const std::vector<std::string> odd_names = {
      "",
      "   ",
      "trailing blanks   ",
      "`2 `4  ",
      "``2x",
      "`2Game `%with `!codes",
      "~4on blue~0",
      "`",
      "x`",
      "\xdb\xb0\xb1 block \x01",
      "`2caf\x82 \xe9t\xe9  ",
      "\xff",
      std::string(62, 'n'),
      std::string(63, 'n'),
      std::string(64, 'n'),
      std::string(70, 'n'),
      std::string(79, 'w'),
      std::string(200, 'w'),
      "ring\a",
  };
  std::vector<Listed> odd;
  for (int n = 0; n < 700; ++n)
    odd.push_back(
        {static_cast<std::int16_t>(n * 37 - 9000),
         n % 5 == 0 ? odd_names[static_cast<std::size_t>(n / 5) % odd_names.size()] : game(n)});
  struct Case {
    std::string name;
    std::vector<Listed> lines;
    std::uint8_t mode = 1;
    std::string before = "  `#(`%";
    std::string after = "`#)`2 ";
  };
  const std::vector<Case> cases = {
      {"past two batches", numbered(1, 600, game)},
      {"numbers across the 16-bit wrap", numbered(32500, 600, game)},
      {"numbers below 0", numbered(-1200, 1300, [](int) { return "`#x"; })},
      {"names of every kind", odd},
      {"without tilde codes", odd, 0},
      {"glyphs beyond ASCII in the pieces", odd, 1, "\xdb(", ")~1 "},
      {"blanks at the ends of the pieces", odd, 1, " ", "   "},
      {"no pieces", odd, 1, "", ""},
  };
  // The screen used while lines are held and others taken after them.
  const std::map<std::size_t, std::function<void()>> between = {
      {40, [] { console::CurrentScreen(); }},
      {100, [] { WriteCoded("`4between"); }},
      {200,
       [] {
         WriteCodedAtJoined(1, 0, 0, {"  `#(`%", "7", "`#)`2 ", "`3alone"});
       }},
      {300, [] { WriteBlankLine(); }},
      {301, [] { WriteBlankLine(); }},
      {450, [] { console::MoveCursor(1, 3); }},
      {520, [] { console::CursorRow(); }},
  };
  for (const Case& c : cases) {
    for (bool json : {false, true}) {
      for (bool pause : {false, true}) {
        SCOPED_TRACE(c.name + (json ? ", JSON" : ", plain") + (pause ? ", after a pause" : ""));
        const auto steps = [&](bool batched) {
          return [&, batched] {
            WriteCodedLn("`%Examining 3RDPARTY.DAT file ...");
            if (pause) PausePrompt();
            WriteListing(batched, c.mode, c.before, c.after, c.lines, between);
            WriteCodedLn("`4after");
          };
        };
        const Outcome batched = RunWithCommandFrontEnd(json, steps(true));
        const Outcome one_by_one = RunWithCommandFrontEnd(json, steps(false));
        EXPECT_EQ(batched.answer, one_by_one.answer);
        EXPECT_EQ(batched.lines, one_by_one.lines);
        for (int row = 1; row <= platform::kScreenRows; ++row)
          for (int column = 1; column <= platform::kScreenColumns; ++column)
            ASSERT_EQ(batched.screen.CellAt(column, row), one_by_one.screen.CellAt(column, row))
                << column << ", " << row;
        // The rows went a run at a time.
        EXPECT_GT(batched.runs_of_several, 2);
        EXPECT_EQ(one_by_one.runs_of_several, 0);
      }
    }
  }
}

}  // namespace
