#include "support/dosbox_peer.h"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "support/temp_tree.h"

namespace fs = std::filesystem;

namespace testing_support {

namespace {

using Clock = std::chrono::steady_clock;

// TICK.COM: waits for the next timer tick with the CPU halted, so that a poll loop in the batch
// file idles the emulator instead of keeping a host core busy.
//   mov ah,0 / int 1Ah / mov bx,dx         the tick count's low word
//   wait: sti / hlt / mov ah,0 / int 1Ah   halt until an interrupt, read the count again
//   cmp dx,bx / je wait / ret              until it has moved on; ret ends a .COM program
constexpr unsigned char kTickProgram[] = {0xB4, 0x00, 0xCD, 0x1A, 0x89, 0xD3, 0xFB, 0xF4, 0xB4,
                                          0x00, 0xCD, 0x1A, 0x39, 0xDA, 0x74, 0xF6, 0xC3};

constexpr char kStarted[] = "STARTED";

// Sound, music and joystick off, no keyboard layout to load, and a fixed speed of the emulated
// CPU, so that its timer keeps step with the host's clock on a busy machine.
constexpr char kSettings[] = R"([sdl]
output=surface
[dosbox]
machine=svga_s3
memsize=16
[cpu]
core=normal
cputype=auto
cycles=fixed 3000
[mixer]
nosound=true
[sblaster]
sbtype=none
[gus]
gus=false
[speaker]
pcspeaker=false
tandy=off
disney=false
[midi]
mpu401=none
mididevice=none
[joystick]
joysticktype=none
[dos]
keyboardlayout=none
)";

void WriteBytes(const fs::path& path, std::string_view bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out.flush()) throw std::runtime_error("cannot write " + path.string());
}

// Lines joined with CR LF, as DOS reads a batch file.
std::string DosLines(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += line + "\r\n";
  return text;
}

}  // namespace

std::string FindDosBox() {
  const char* path = std::getenv("PATH");
  std::stringstream entries(path ? path : "");
  for (std::string dir; std::getline(entries, dir, ':');) {
    if (dir.empty()) continue;
    const std::string candidate = dir + "/dosbox";
    if (access(candidate.c_str(), X_OK) == 0 && !fs::is_directory(candidate)) return candidate;
  }
  return "";
}

std::vector<std::string> WaitAtGate(const std::string& gate) {
  return {":" + gate, "D:\\TICK.COM", "IF EXIST D:\\" + gate + ".GAT GOTO " + gate};
}

std::string Signal(const std::string& name) {
  return "ECHO x> D:\\" + name + ".SIG";
}

DosBoxPeer::DosBoxPeer(const std::string& dosbox, const std::string& drive_c,
                       const std::vector<std::string>& batch,
                       const std::vector<std::string>& gates) {
  std::string pattern = (fs::temp_directory_path() / "mirecfg-dosbox-XXXXXX").string();
  if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  folder_ = pattern;
  WriteBytes(folder_ + "/TICK.COM",
             std::string_view(reinterpret_cast<const char*>(kTickProgram), sizeof kTickProgram));
  for (const std::string& gate : gates) WriteBytes(folder_ + "/" + gate + ".GAT", "");
  std::vector<std::string> lines = {"@ECHO OFF", Signal(kStarted)};
  lines.insert(lines.end(), batch.begin(), batch.end());
  WriteBytes(folder_ + "/PEER.BAT", DosLines(lines));
  WriteBytes(folder_ + "/dosbox.conf", std::string(kSettings) + "[autoexec]\nmount c \"" + drive_c +
                                           "\"\nmount d \"" + folder_ +
                                           "\"\nd:\ncall D:\\PEER.BAT\nexit\n");
  // No window and no sound device; HOME is the peer's folder, so no user's DOSBox settings are
  // read and none are left behind.
  process_ = std::make_unique<NodeProcess>(
      NodeStart{{dosbox, "-conf", folder_ + "/dosbox.conf"},
                folder_,
                "",
                {"SDL_VIDEODRIVER=dummy", "SDL_AUDIODRIVER=dummy", "HOME=" + folder_}});
}

DosBoxPeer::~DosBoxPeer() {
  Wait(std::chrono::milliseconds(0));
  std::error_code ignored;
  fs::remove_all(folder_, ignored);
}

std::string DosBoxPeer::WaitUntilStarted(std::chrono::milliseconds timeout) {
  if (WaitForSignal(kStarted, timeout)) return "";
  const NodeEnd end = Wait(std::chrono::milliseconds(0));
  return "DOSBox did not run the batch file (exit status " + std::to_string(end.status) +
         "): " + Log();
}

bool DosBoxPeer::WaitForSignal(const std::string& name, std::chrono::milliseconds timeout) {
  const auto deadline = Clock::now() + timeout;
  const std::string file = name + ".SIG";
  for (;;) {
    if (Exists(file)) return true;
    if (Clock::now() >= deadline || process_->OutputEnded(std::chrono::milliseconds(20)))
      return Exists(file);
  }
}

void DosBoxPeer::Open(const std::string& gate) const {
  fs::remove(folder_ + "/" + gate + ".GAT");
}

NodeEnd DosBoxPeer::Wait(std::chrono::milliseconds limit) {
  return process_->Wait(limit, std::chrono::seconds(5));
}

std::string DosBoxPeer::ReadFile(const std::string& name) const {
  return ReadHostFile(folder_ + "/" + name);
}

bool DosBoxPeer::Exists(const std::string& name) const {
  return fs::exists(folder_ + "/" + name);
}

std::string DosBoxPeer::Log() const {
  return process_->output() + process_->errors();
}

}  // namespace testing_support
