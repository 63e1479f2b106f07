#include "support/fat_image.h"

#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <vector>

#include "support/host_commands.h"

namespace fs = std::filesystem;

namespace testing_support {

namespace {

using Clock = std::chrono::steady_clock;

// Room for two copies of the program (a sanitizer build is large) and the trees.
constexpr std::uintmax_t kImageBytes = 96u << 20;

// The program that makes a FAT file system: mkfs.vfat, or mkfs.fat where only that name is.
std::string MakeFs() {
  const std::string vfat = FindProgram("mkfs.vfat");
  return vfat.empty() ? FindProgram("mkfs.fat") : vfat;
}

// True when /boot holds a kernel, which the appliance boots.
bool HasKernel() {
  std::error_code error;
  for (const auto& entry : fs::directory_iterator("/boot", error))
    if (entry.path().filename().string().starts_with("vmlinuz-") &&
        access(entry.path().c_str(), R_OK) == 0)
      return true;
  return false;
}

}  // namespace

const char* FatName(FatType type) {
  return type == FatType::kFat16 ? "FAT16" : "FAT32";
}

std::string WhyVfatCannotRun() {
  for (const char* program : {"guestmount", "mmd"})
    if (FindProgram(program).empty()) return std::string("there is no ") + program;
  if (MakeFs().empty()) return "there is no mkfs.vfat";
  if (!HasKernel()) return "there is no kernel in /boot for the appliance to boot";
  return WhyFuseCannotRun();
}

VfatMount::VfatMount() {
  unavailable_ = WhyVfatCannotRun();
  if (unavailable_.empty()) unavailable_ = MakeTempFolder("mirecfg-vfat", &folder_);
  if (!unavailable_.empty()) return;
  mount_point_ = folder_ + "/mnt";
  unavailable_ = Start();
  if (!unavailable_.empty()) Stop();
}

VfatMount::~VfatMount() {
  Stop();
  std::error_code ignored;
  if (!folder_.empty()) fs::remove_all(folder_, ignored);
}

std::string VfatMount::Folder(FatType type, const std::string& name) const {
  const std::string path = mount_point_ + "/" + FatName(type) + "/" + name;
  fs::create_directories(path);
  return path;
}

std::string VfatMount::Start() {
  fs::create_directories(mount_point_);
  std::vector<std::string> images;
  for (const FatType type : {FatType::kFat16, FatType::kFat32}) {
    const std::string image = folder_ + "/" + FatName(type) + ".img";
    {
      std::error_code error;
      std::ofstream{image};
      fs::resize_file(image, kImageBytes, error);
      if (error) return "cannot make " + image + ": " + error.message();
    }
    const CommandResult made =
        RunCommand({MakeFs(), "-F", type == FatType::kFat16 ? "16" : "32", "-n",
                    std::string("MIRE") + (type == FatType::kFat16 ? "16" : "32"), image},
                   folder_ + "/mkfs.log");
    if (made.status != 0) return "mkfs.vfat failed: " + made.output;
    images.push_back(image);
  }
  // The FAT32 file system is mounted on this folder of the FAT16 one; the FAT16 trees have a
  // folder beside it.
  for (const char* folder : {"::/FAT32", "::/FAT16"}) {
    const CommandResult made = RunCommand({FindProgram("mmd"), "-i", images[0], folder},
                                          folder_ + "/mmd.log", "", {"MTOOLS_SKIP_CHECK=1"});
    if (made.status != 0) return "mmd failed: " + made.output;
  }

  // libguestfs runs qemu itself, without libvirt; without KVM unless the environment says
  // otherwise (where KVM is offered but does not work, qemu would stop at once).
  std::vector<std::string> env = {"LIBGUESTFS_BACKEND=direct"};
  if (std::getenv("LIBGUESTFS_BACKEND_SETTINGS") == nullptr)
    env.push_back("LIBGUESTFS_BACKEND_SETTINGS=force_tcg");
  const auto start = Clock::now();
  // In the foreground, so that it is this test's own child and is stopped by its id.
  guestmount_ = std::make_unique<NodeProcess>(
      NodeStart{{FindProgram("guestmount"), "--no-fork", "--format=raw", "-a", images[0], "-a",
                 images[1], "-m", "/dev/sda:/", "-m", "/dev/sdb:/FAT32", mount_point_},
                folder_,
                "",
                env});
  // A busy machine without KVM may take minutes to boot the appliance.
  const bool mounted =
      PollUntil([&] { return IsMountPoint(mount_point_) || HasEnded(*guestmount_); },
                std::chrono::minutes(10), std::chrono::milliseconds(200));
  mount_seconds_ = std::chrono::duration<double>(Clock::now() - start).count();
  if (mounted && IsMountPoint(mount_point_)) return "";
  if (HasEnded(*guestmount_)) guestmount_->Wait();  // reads the rest of what it said
  return "guestmount could not mount the images: " + guestmount_->output() + guestmount_->errors();
}

void VfatMount::Stop() {
  if (mount_point_.empty()) return;
  UnmountFuse(mount_point_, folder_ + "/fusermount.log");
  // Unmounted, it writes the file systems back, shuts the appliance down and ends.
  if (guestmount_) EndProcess(*guestmount_, std::chrono::minutes(2), std::chrono::seconds(10));
  guestmount_.reset();
}

}  // namespace testing_support
