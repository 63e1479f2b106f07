// The checks every test of a shared file system makes, wherever the game's folders are mounted
// from: each writing flow ends through the mount byte for byte as on the local disk with nothing
// of the run left behind, and the lock files hold both ways between a node on the folder's own
// side and the program through the mount. The checks report through GoogleTest.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "support/node_process.h"
#include "support/writing_flows.h"

namespace testing_support {

// One tree of the game seen from both sides of a mount.
struct MountedTree {
  std::string server;  // host path on the machine that holds the files: peers run and look here
  std::string client;  // the same tree through the mount: the program runs here
};

// Names below `root` that no run may leave behind: lock files (no other name in these trees
// ends in X), work files (".mirecfg-new." in their names) and FUSE's names for files removed
// while open (".fuse_hidden...").
std::vector<std::string> LeftBehind(const std::string& root);

// Makes the flow's tree at `root` as MakeFlowTree does, keeping the program already at `root`
// (a copy costs seconds on a slow mount): everything else is removed, and the flow's files come
// from a tree made at `scratch` on the local disk.
void RemakeFlowTree(const WritingFlow& flow, const std::string& scratch, const std::string& root);

// The flow made at `local` and through the mount (both trees already made) is run in each: the
// same exit status and screens, the server's files byte for byte those of the local disk, and
// nothing left behind. The run through the mount is timed into `seconds`.
void ExpectFlowAsOnLocalDisk(const WritingFlow& flow, const std::string& local,
                             const MountedTree& tree, double* seconds = nullptr);

// The program on the client's side, started in the tree's module folder and past its start-up
// summary, at the main menu; null (and a failure) when it does not get there.
std::unique_ptr<NodeProcess> ProgramAtMenu(const std::string& client_root);

// The tree the lock checks start from: a configuration and 60 players, for several report pages.
extern const WritingFlow kLocksTree;

// Install through the mount meets a lock on the list made by a peer on the server's side: one held
// for a moment in LORD's spelling and in other letters is waited for and taken as soon as it is
// gone, one left by a killed peer is broken after about 3 seconds. Where `reads_are_fresh`, the
// program's list, read after the peer let go, shows the entry the peer added. Each wait is kept as
// the test's property `label` + "waited_ms_" + the lock's case.
void ExpectServersLocksWaitedFor(const MountedTree& tree, bool reads_are_fresh,
                                 const std::string& label = "");

// The program, through the mount, holds the report's lock at each page's pause: it is seen on the
// server's side, a peer there waits until the program lets go and then adds its line to the whole
// report, the report the program writes from the same tree at `local` on the local disk.
void ExpectProgramsLockWaitedForOnServer(const MountedTree& tree, const std::string& local);

}  // namespace testing_support
