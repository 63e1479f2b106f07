// The game's folders on FAT as DOS machines share them: a FAT16 and a FAT32 image made by
// mkfs.vfat, read and written by the kernel's own vfat driver inside a libguestfs appliance, and
// mounted here with guestmount: the FAT16 file system at the mount point, the FAT32 one on its
// folder FAT32. A mount takes about 40 seconds (the appliance boots a kernel, without KVM unless
// the environment asks for it), so a test program makes one and runs every case on it.
//
// Where guestmount, mkfs.vfat, mtools or FUSE is missing, or the appliance does not start, the
// mount says why instead; tests skip with that reason, or fail with MIRECFG_REQUIRE_FAT set (CI
// sets it).
#pragma once

#include <memory>
#include <string>

#include "support/node_process.h"

namespace testing_support {

enum class FatType { kFat16, kFat32 };

// "FAT16" or "FAT32".
const char* FatName(FatType type);

class VfatMount {
 public:
  // Makes both images in a folder of its own and mounts them there.
  VfatMount();
  // Unmounts, stops the appliance and removes the images.
  ~VfatMount();
  VfatMount(const VfatMount&) = delete;
  VfatMount& operator=(const VfatMount&) = delete;

  // "" when both file systems are mounted; otherwise why not.
  const std::string& unavailable() const { return unavailable_; }
  // The host path of a folder on the file system of that type, made if it is not there.
  std::string Folder(FatType type, const std::string& name) const;
  // How long the mount took to come up.
  double mount_seconds() const { return mount_seconds_; }

 private:
  std::string Start();
  void Stop();

  std::string unavailable_;
  std::string folder_;  // the images, the mount point and the logs
  std::string mount_point_;
  std::unique_ptr<NodeProcess> guestmount_;
  double mount_seconds_ = 0;
};

// Why the tests on FAT cannot run here ("" when they can).
std::string WhyVfatCannotRun();

}  // namespace testing_support
