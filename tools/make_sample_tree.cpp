// make-sample-tree: makes a fresh BBS tree to try MIRECFG.EXE in.
//
//   make-sample-tree [--config] [--players N] [--exe PATH] DIR
//
// DIR becomes drive C: (MIRECFG_DRIVES=C=DIR) and holds
//   DOORS/LORD/LORD.EXE                  a placeholder for the game
//   DOORS/LORD/MIREFEN/MIREFEN.EXE       a placeholder for the module's game program
//   DOORS/LORD/MIREFEN/MIRECFG.EXE       a symbolic link to PATH, the built program
//   DOORS/LORD/MIREFEN/MirePlay.dat      a few players in the module's 115-byte records (N with
//                                        --players: the four sample players again and again)
//   DOORS/LORD/MIREFEN/MIREFEN.CFG       with --config only: a complete configuration
// The program is then started in DOORS/LORD/MIREFEN. An old tree at DIR is removed first (DIR
// itself stays); a directory that holds anything else is left alone.

#include <array>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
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

bool WriteBytes(const fs::path& path, std::string_view bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  out.close();
  if (!out) std::cerr << "make-sample-tree: cannot write " << path.string() << "\n";
  return static_cast<bool>(out);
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

  const fs::path lord = dir / "DOORS" / "LORD";
  const fs::path module = lord / "MIREFEN";
  fs::create_directories(module, error);
  if (error) {
    std::cerr << "make-sample-tree: cannot make " << module.string() << ": " << error.message()
              << "\n";
    return 1;
  }
  if (!WriteBytes(dir / kMarkerName, "")) return 1;
  if (!WriteBytes(lord / "LORD.EXE", "A placeholder for LORD.EXE in a sample tree.\r\n")) return 1;
  if (!WriteBytes(module / "MIREFEN.EXE", "A placeholder for MIREFEN.EXE in a sample tree.\r\n"))
    return 1;
  fs::create_symlink(program, module / "MIRECFG.EXE", error);
  if (error) {
    std::cerr << "make-sample-tree: cannot link " << program.string() << ": " << error.message()
              << "\n";
    return 1;
  }

  std::string players;
  for (std::size_t i = 0; i < player_count; ++i) {
    Player player = kPlayers[i % kPlayers.size()];
    // Later rounds of the sample players get a number, so every line of a report differs.
    if (i >= kPlayers.size()) player.name += " " + std::to_string(i / kPlayers.size() + 1);
    const auto record = PlayerRecord(player);
    players.append(reinterpret_cast<const char*>(record.data()), record.size());
  }
  if (!WriteBytes(module / "MirePlay.dat", players)) return 1;

  if (with_config) {
    const std::string config =
        "C:\\DOORS\\LORD\\\r\nMY BBS\r\nC:\\DOORS\\LORD\\MIREFEN\\\r\nNIGHTOWL\r\nTHE "
        "SYSOP\r\n3\r\n";
    if (!WriteBytes(module / "MIREFEN.CFG", config)) return 1;
  }
  return 0;
}
