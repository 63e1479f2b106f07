// make-sample-tree: makes a fresh BBS tree to try MIRECFG.EXE in.
//
//   make-sample-tree [--config] [--players N] [--exe PATH] DIR
//
// DIR becomes drive C: (MIRECFG_DRIVES=C=DIR) and holds
//   DOORS/LORD/LORD.EXE                  a placeholder for the game
//   DOORS/LORD/MIREFEN/MIREFEN.EXE       a placeholder for the module's game program
//   DOORS/LORD/MIREFEN/MIRECFG.EXE       a symbolic link to PATH, the built program; a copy of
//                                        it, with its mode where the file system keeps modes,
//                                        where links cannot be made (FAT, an SMB share)
//   DOORS/LORD/MIREFEN/MirePlay.dat      a few players in the module's 115-byte records (N with
//                                        --players: the four sample players again and again)
//   DOORS/LORD/MIREFEN/MIREFEN.CFG       with --config only: a complete configuration
// The program is then started in DOORS/LORD/MIREFEN. An old tree at DIR is removed first (DIR
// itself stays); a directory that holds anything else is left alone. When any part of the tree
// cannot be made, everything this run made is removed again and the reason is given.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Left in every tree so that a later run knows the directory may be removed.
constexpr const char* kMarkerName = ".mirecfg-sample-tree";
constexpr std::size_t kRecordSize = 115;

struct Player {
  std::string name;
  std::uint8_t visits_today;
  std::int32_t wisdom_points;
  std::int32_t gold_coins;
  std::int16_t gems;
  std::int16_t hit_points_gained;
  std::int16_t max_hit_points;
  std::int16_t strength_points;
  std::int16_t defense_points;
  std::int16_t charm_points;
  std::int16_t lays;
  std::int16_t kids_adopted;
  std::int16_t forest_fights;
  std::uint8_t sleeping_at_inn;
};

const std::vector<Player> kPlayers = {
    {"Bramblewick", 2, 950, 12000, 7, 35, 50, 12, 9, 3, 1, 0, 14, 0},
    {"`!Marsh `#Witch", 5, 4210, 880450, 31, 140, 175, 48, 40, 22, 6, 2, 57, 1},
    {"Old Tallow", 0, 0, 25, 0, 0, 20, 5, 3, 1, 0, 0, 0, 0},
    {"Fen Warden Ilse", 1, 1875, 64300, 12, 78, 96, 27, 21, 9, 3, 1, 33, 255},
};

void Put8(std::array<std::uint8_t, kRecordSize>& record, std::size_t offset, std::uint8_t v) {
  record[offset] = v;
}

void Put16(std::array<std::uint8_t, kRecordSize>& record, std::size_t offset, std::int16_t v) {
  const auto u = static_cast<std::uint16_t>(v);
  record[offset] = static_cast<std::uint8_t>(u & 0xff);
  record[offset + 1] = static_cast<std::uint8_t>(u >> 8);
}

void Put32(std::array<std::uint8_t, kRecordSize>& record, std::size_t offset, std::int32_t v) {
  const auto u = static_cast<std::uint32_t>(v);
  for (std::size_t i = 0; i < 4; ++i) record[offset + i] = static_cast<std::uint8_t>(u >> (8 * i));
}

// One player's record, field by field at the offsets the module uses, little-endian.
std::array<std::uint8_t, kRecordSize> PlayerRecord(const Player& p) {
  std::array<std::uint8_t, kRecordSize> record{};
  const std::size_t length = p.name.size() < 20 ? p.name.size() : 20;
  Put8(record, 53, static_cast<std::uint8_t>(length));
  for (std::size_t i = 0; i < length; ++i) record[54 + i] = static_cast<std::uint8_t>(p.name[i]);
  Put8(record, 74, p.visits_today);
  Put32(record, 76, p.wisdom_points);
  Put32(record, 80, p.gold_coins);
  Put16(record, 84, p.gems);
  Put16(record, 86, p.hit_points_gained);
  Put16(record, 88, p.max_hit_points);
  Put16(record, 90, p.strength_points);
  Put16(record, 92, p.defense_points);
  Put16(record, 94, p.charm_points);
  Put16(record, 96, p.lays);
  Put16(record, 98, p.kids_adopted);
  Put16(record, 100, p.forest_fights);
  Put8(record, 114, p.sleeping_at_inn);
  return record;
}

// What this run made, in the order it made it, so that a failure can take all of it back: a half
// tree is never left behind.
class MadeNames {
 public:
  void Add(const fs::path& path) { made_.push_back(path); }
  // Removes what was made, the last first, so that every folder is empty when its turn comes.
  void RemoveAll() {
    std::error_code ignored;
    for (auto it = made_.rbegin(); it != made_.rend(); ++it) fs::remove(*it, ignored);
    made_.clear();
  }

 private:
  std::vector<fs::path> made_;
};

std::string Why(int error) {
  return std::error_code(error, std::generic_category()).message();
}

// Makes a folder and the ones missing on its way; "" or why not.
std::string MakeFolders(const fs::path& folder, MadeNames& made) {
  std::vector<fs::path> missing;
  std::error_code error;
  for (fs::path at = folder; !at.empty() && !fs::exists(fs::symlink_status(at, error));
       at = at.parent_path()) {
    missing.push_back(at);
    if (at == at.parent_path()) break;
  }
  for (auto it = missing.rbegin(); it != missing.rend(); ++it) {
    if (mkdir(it->c_str(), 0777) != 0) return "cannot make " + it->string() + ": " + Why(errno);
    made.Add(*it);
  }
  return "";
}

// Writes all of `bytes` to `fd`; false with errno set when it cannot.
bool WriteAll(int fd, const char* bytes, std::size_t size) {
  while (size > 0) {
    const ssize_t written = write(fd, bytes, size);
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return false;
    bytes += written;
    size -= static_cast<std::size_t>(written);
  }
  return true;
}

// Makes a new file at `path` with `mode` and the bytes; "" or why not. A write error that only
// the close reports (a network file system's) counts too.
std::string WriteNewFile(const fs::path& path, std::string_view bytes, mode_t mode,
                         MadeNames& made) {
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
  if (fd < 0) return "cannot make " + path.string() + ": " + Why(errno);
  made.Add(path);
  const bool written = WriteAll(fd, bytes.data(), bytes.size());
  const int write_error = errno;
  if (close(fd) != 0 && written) return "cannot write " + path.string() + ": " + Why(errno);
  if (!written) return "cannot write " + path.string() + ": " + Why(write_error);
  return "";
}

// Copies the program to `path`, with its mode where the file system keeps modes (FAT and SMB
// give every file the mode they give, and say so by refusing the change); "" or why not.
std::string CopyProgram(const fs::path& program, const fs::path& path, MadeNames& made) {
  const int in = open(program.c_str(), O_RDONLY | O_CLOEXEC);
  struct stat info;
  if (in < 0 || fstat(in, &info) != 0) {
    const std::string why = "cannot read " + program.string() + ": " + Why(errno);
    if (in >= 0) close(in);
    return why;
  }
  const int out = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, info.st_mode & 0777);
  if (out < 0) {
    const std::string why = "cannot make " + path.string() + ": " + Why(errno);
    close(in);
    return why;
  }
  made.Add(path);
  std::string why;
  std::vector<char> buffer(1 << 20);
  for (;;) {
    const ssize_t got = read(in, buffer.data(), buffer.size());
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) why = "cannot read " + program.string() + ": " + Why(errno);
    if (got <= 0) break;
    if (!WriteAll(out, buffer.data(), static_cast<std::size_t>(got))) {
      why = "cannot write " + path.string() + ": " + Why(errno);
      break;
    }
  }
  close(in);
  // The mode as the program has it, less nothing of the umask; kept where it can be.
  if (why.empty()) (void)fchmod(out, info.st_mode & 07777);
  if (close(out) != 0 && why.empty()) why = "cannot write " + path.string() + ": " + Why(errno);
  return why;
}

// Puts the program at `path`: a symbolic link to it, or, on a file system that has no links or
// refuses them (FAT, an SMB share), a copy; "" or why neither could be made.
std::string PlaceProgram(const fs::path& program, const fs::path& path, MadeNames& made) {
  if (symlink(program.c_str(), path.c_str()) == 0) {
    made.Add(path);
    return "";
  }
  const std::string link_failure = Why(errno);
  const std::string why = CopyProgram(program, path, made);
  if (why.empty()) return "";
  return "cannot link " + program.string() + " (" + link_failure + ") nor copy it: " + why;
}

int Usage() {
  std::cerr << "usage: make-sample-tree [--config] [--players N] [--exe PATH] DIR\n";
  return 2;
}

// The program built beside this tool: the build folder's MIRECFG.EXE.
fs::path DefaultProgram() {
  std::error_code error;
  fs::path self = fs::read_symlink("/proc/self/exe", error);
  if (error) return {};
  return self.parent_path().parent_path() / "MIRECFG.EXE";
}

// Empties dir of an old tree, keeping the directory itself (it may be the caller's current
// directory). Refuses a directory that holds anything but an earlier tree.
bool ClearOldTree(const fs::path& dir) {
  std::error_code error;
  const fs::file_status status = fs::symlink_status(dir, error);
  if (!fs::exists(status)) return true;
  if (!fs::is_directory(status)) {
    std::cerr << "make-sample-tree: " << dir.string() << " is not a directory\n";
    return false;
  }
  if (!fs::is_empty(dir, error) && !fs::exists(dir / kMarkerName, error)) {
    std::cerr << "make-sample-tree: " << dir.string()
              << " is not empty and holds no sample tree; it is left alone\n";
    return false;
  }
  for (const fs::directory_entry& entry : fs::directory_iterator(dir, error)) {
    fs::remove_all(entry.path(), error);
    if (error) {
      std::cerr << "make-sample-tree: cannot remove " << entry.path().string() << ": "
                << error.message() << "\n";
      return false;
    }
  }
  return !error;
}

// Makes the tree in `dir` (empty or missing); "" or why not, with what it made in `made`.
std::string MakeTree(const fs::path& dir, const fs::path& program, bool with_config,
                     std::size_t player_count, MadeNames& made) {
  const fs::path lord = dir / "DOORS" / "LORD";
  const fs::path module = lord / "MIREFEN";
  std::string why = MakeFolders(module, made);
  if (why.empty()) why = WriteNewFile(dir / kMarkerName, "", 0666, made);
  if (why.empty())
    why = WriteNewFile(lord / "LORD.EXE", "A placeholder for LORD.EXE in a sample tree.\r\n", 0666,
                       made);
  if (why.empty())
    why = WriteNewFile(module / "MIREFEN.EXE",
                       "A placeholder for MIREFEN.EXE in a sample tree.\r\n", 0666, made);
  if (why.empty()) why = PlaceProgram(program, module / "MIRECFG.EXE", made);
  if (!why.empty()) return why;

  std::string players;
  for (std::size_t i = 0; i < player_count; ++i) {
    Player player = kPlayers[i % kPlayers.size()];
    // Later rounds of the sample players get a number, so every line of a report differs.
    if (i >= kPlayers.size()) player.name += " " + std::to_string(i / kPlayers.size() + 1);
    const auto record = PlayerRecord(player);
    players.append(reinterpret_cast<const char*>(record.data()), record.size());
  }
  why = WriteNewFile(module / "MirePlay.dat", players, 0666, made);
  if (why.empty() && with_config) {
    const std::string config =
        "C:\\DOORS\\LORD\\\r\nMY BBS\r\nC:\\DOORS\\LORD\\MIREFEN\\\r\nNIGHTOWL\r\nTHE "
        "SYSOP\r\n3\r\n";
    why = WriteNewFile(module / "MIREFEN.CFG", config, 0666, made);
  }
  return why;
}

}  // namespace

int main(int argc, char** argv) {
  bool with_config = false;
  std::size_t player_count = kPlayers.size();
  fs::path program;
  fs::path dir;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg == "--config") {
      with_config = true;
    } else if (arg == "--players") {
      if (++i >= argc) return Usage();
      char* end = nullptr;
      const unsigned long n = std::strtoul(argv[i], &end, 10);
      if (*argv[i] == '\0' || *end != '\0' || n > 100000) return Usage();
      player_count = n;
    } else if (arg == "--exe") {
      if (++i >= argc) return Usage();
      program = argv[i];
    } else if (!arg.empty() && arg[0] == '-') {
      return Usage();
    } else if (dir.empty()) {
      dir = arg;
    } else {
      return Usage();
    }
  }
  if (dir.empty()) return Usage();
  if (program.empty()) program = DefaultProgram();

  std::error_code error;
  dir = fs::absolute(dir, error);
  program = fs::absolute(program, error);
  if (!fs::is_regular_file(program, error)) {
    std::cerr << "make-sample-tree: no program at " << program.string() << " to link to\n";
    return 1;
  }
  if (!ClearOldTree(dir)) return 1;

  MadeNames made;
  const std::string why = MakeTree(dir, program, with_config, player_count, made);
  if (!why.empty()) {
    made.RemoveAll();
    std::cerr << "make-sample-tree: " << why << "; what was made of the tree is removed\n";
    return 1;
  }
  return 0;
}
