// Un-Install: the list copied without the module's entries, the module's OUT files and
// MIREFEN.DAT removed.
#include "lord/uninstall.h"

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

#include "config/igm_config.h"
#include "console/coded_output.h"
#include "console/keys.h"
#include "console/text_utils.h"
#include "files/file_locks.h"
#include "lord/add_on_list.h"
#include "platform/dos/dos.h"
#include "platform/pc/console.h"
#include "platform/run_error.h"
#include "state/program_state.h"

namespace console = platform::console;
namespace dos = platform::dos;

namespace {

// A line written as it stands, in the current text colour, without colour codes.
void WritePlainLine(std::string_view text) {
  console::WriteText(text);
  console::EndLine();
}

// The copy's bytes, gathered into blocks that each go to the work file in one write: a long
// list is not two writes for every line.
class CopyBlocks {
 public:
  CopyBlocks(dos::TextWriter& work, const Text255& name) : work_(work), name_(name) {
    bytes_.reserve(kBlockSize);
  }
  void Add(std::string_view text) {
    if (bytes_.size() + text.size() > kBlockSize) Flush();
    bytes_.append(text);
  }
  void AddLine(std::string_view text) {
    if (bytes_.size() + text.size() + 2 > kBlockSize) Flush();
    bytes_.append(text);
    bytes_.append("\r\n", 2);
  }
  // Hands what is gathered to the work file.
  void Flush() {
    if (bytes_.empty()) return;
    platform::CheckIo(work_.Write(bytes_), "UninstallIgm", name_);
    bytes_.clear();
  }

 private:
  // More than a piece of a line ever holds (kListLineLength).
  static constexpr std::size_t kBlockSize = 64 << 10;
  dos::TextWriter& work_;
  const Text255& name_;
  std::string bytes_;
};

// Copies the list into the work file MIREFEN.DEL without the module's entries, then puts the copy
// in the list's place in one rename, so that the list is never missing. The work file is made
// beside the list (after a link, beside the file it names) and written through its descriptor
// only, so that no file another account renames over it is put in place. Lines pair up as every
// reader of the list pairs them: lines outside the pairs (comments, empty lines) are copied as they
// stand, also between the two lines of a dropped entry; lines are copied whole, however long.
// Another run may have taken the entry out since it was found: then nothing is put in place and
// the answer is false.
bool RewriteList() {
  const Text255 work_file = LordPath + "MIREFEN.DEL";

  LockFile(ThirdPartyFile);
  ListReader list(ThirdPartyFile, "UninstallIgm", ListReader::LongLines::kInPieces);
  LockFile(work_file);
  auto work = std::make_unique<dos::TextWriter>();
  platform::CheckIo(work->CreateThrough(ThirdPartyFile, "MIREFEN.DEL"), "UninstallIgm", work_file);

  CopyBlocks copy(*work, work_file);
  bool dropped = false;
  bool dropping_entry = false;
  list.VisitLines([&](const ListLine& line) {
    // A line is judged on its first piece and copied piece by piece, so that a line of any
    // length passes through in bounded memory.
    bool keep = true;
    switch (line.role) {
      case ListLineRole::kOutsideEntries:
        break;
      case ListLineRole::kProgramLine:
        dropping_entry = line.ended && IsIgmProgramLine(line.text);
        dropped = dropped || dropping_entry;
        keep = !dropping_entry;
        break;
      case ListLineRole::kNameLine:
        keep = !dropping_entry;
        dropping_entry = false;
        break;
    }
    if (!keep) return;
    if (line.ended) {
      copy.AddLine(line.text);
      return;
    }
    copy.Add(line.text);
    for (;;) {
      const ListPiece piece = list.ReadRest();
      if (piece.ended) {
        copy.AddLine(piece.text);
        return;
      }
      copy.Add(piece.text);
    }
  });
  copy.Flush();

  if (!dropped) {
    // The copy is given up before it is made: no work file is left and the list stays as it is.
    work.reset();
    UnlockFile(ThirdPartyFile);
    UnlockFile(work_file);
    return false;
  }
  // The list stays as it was when this fails; the copy is gone.
  platform::CheckIo(work->Close(), "UninstallIgm", work_file);
  UnlockFile(ThirdPartyFile);
  UnlockFile(work_file);
  return true;
}

bool entry_removed = false;

}  // namespace

bool UninstallRemovedEntry() {
  return entry_removed;
}

void UninstallIgm() {
  console::ClearScreen();
  entry_removed = false;

  if (!IsConfigured) {
    WriteCodedLn("`%  Must configure `#Mirefen `%IGM before Un-Installing!");
    WriteBlankLine();
    PausePrompt();
    return;
  }

  ThirdPartyFile = LordPath + "3RDPARTY.DAT";
  if (!FileExists(ThirdPartyFile)) {
    WritePlainLine(ThirdPartyFile + " could not be found in");
    WritePlainLine("  your LORD directory. ");
    WriteBlankLine();
    CreateThirdPartyFile();
    PausePrompt();
  }

  if (!FindIgmEntry() || !RewriteList()) {
    console::SetTextColour(15);
    WriteBlankLine();
    WritePlainLine("  Mirefen IGM is not Installed!");
    WriteBlankLine();
    WritePlainLine("  NOTE: If you have more than one installation directory for the ");
    WritePlainLine("  IGM, you will have to run Un-Install from EACH directory.  IGM ");
    WritePlainLine("  Setup is only checking the CURRENT directory for the IGM files.");
    WriteBlankLine();
    PausePrompt();
    IsInstalled = 0;
    return;
  }

  entry_removed = true;
  console::SetTextColour(15);
  WriteBlankLine();
  RemoveOutFiles();

  if (FileExists(IgmPath + "Mirefen.dat")) {
    WriteCodedLn("  `0Detected `!Mirefen.dat. `0File is no longer in use.");
    WriteCodedLn("  `0  Deleting `6" + IgmPath + "Mirefen.dat `0file now.");
    WriteBlankLine();
    const Text255 data_file = IgmPath + "MIREFEN.DAT";
    LockFile(data_file);
    platform::CheckIo(dos::Erase(data_file), "UninstallIgm", data_file);
    UnlockFile(data_file);
    WriteCodedLn("    `0File deletion of `!Mirefen.dat `0is completed.");
    WriteBlankLine();
  }

  WriteCodedLn("  `!Mirefen `%IGM has been un-Installed!");
  WriteBlankLine();
  WriteCodedLn("  `!To finish uninstall process, please delete the following files:");
  WriteBlankLine();
  WriteCodedLn("  `$MireTime.dat, MirePlay.dat, MireTalk.txt, `!and `$MF-Usage.txt");
  WriteBlankLine();
  WriteCodedLn("  `!Any other IGM data/program files can also be deleted now.");
  WriteBlankLine();

  IsInstalled = 0;
  PausePrompt();
}

void RemoveOutFiles() {
  WriteCodedLn("`0  Searching for any `!OUT.? `0files needing to be removed `%...");
  WriteCodedLn("    `%Please be patient while search is being done!");
  WriteBlankLine();
  WriteCodedLn("    `0Scanning `@LORD `0Directory:  `$" + LordPath);
  WriteCodedLn("    `0Searching for `%OUT `0files created by `!" + IgmTitle);
  WriteBlankLine();

  QuotedTitle = UpperCaseOf(QuotedTitle).view();

  // The 151 names are looked for in the one folder, nearly all of them missing: the folder is
  // listed once for them all, however many other files it holds.
  const dos::LookupBurst burst;
  for (int n = 0; n <= 150; ++n) {
    const Text255 name = LordPath + "OUT." + NumberText(n);
    if (!FileExists(name)) continue;
    WriteBlankLine();
    WriteCodedLn("    `#Located OUT file:  `$" + name);

    LockFile(name);
    dos::TextReader out;
    platform::CheckIo(out.Open(name), "RemoveOutFiles", name);
    const Text255 first_line = out.ReadLine(255);
    platform::CheckIo(out.error(), "RemoveOutFiles", name);
    platform::CheckIo(out.Close(), "RemoveOutFiles", name);
    UnlockFile(name);

    WriteBlankLine();
    WriteCodedLn("    `0Checking string data:  `%" + first_line);
    const Text255 text = UpperCaseOf(StripCodes(first_line));
    if (text.view().find(QuotedTitle.view()) != std::string_view::npos ||
        text.view().find(UpperTitle.view()) != std::string_view::npos) {
      WriteCodedLn("    `0Data string located in `%" + name + " `0file. ");
      platform::CheckIo(dos::Erase(name), "RemoveOutFiles", name);
      WriteBlankLine();
      WriteCodedLn("      `@Search result:  `0Deleted `%OUT." + NumberText(n) +
                   " `0IGM data file. `%");
      WriteBlankLine();
    }
    console::Wait(1500);
  }

  WriteCodedLn("    `%Completed search for `$" + IgmTitle + "`%'s `!OUT `%data files.");
  WriteBlankLine();
}
