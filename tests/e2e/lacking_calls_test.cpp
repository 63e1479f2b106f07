// File systems that lack calls: FAT (a card shared with a DOS PC), SMB without Unix extensions
// and many FUSE file systems have no rename flags, no hard links, no modes or owners, or cannot
// flush a folder, and answer those calls with EINVAL, EPERM, ENOSYS or EOPNOTSUPP. Every writing
// flow runs with such calls failed (strace injection, on the local disk) and must end as it does
// where every call works: the same screens, exit status 0, every file byte for byte the same, and
// no lock or work file left behind.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "support/batch_run.h"
#include "support/node_process.h"
#include "support/sample_tree.h"
#include "support/temp_tree.h"
#include "support/writing_flows.h"

namespace {

constexpr uid_t kGameAccount = 65534;

// A file system as the program meets it: calls that fail, each with its error.
struct Lacking {
  const char* name;
  std::vector<std::pair<std::string, std::string>> calls;  // "link,linkat" -> "EPERM"
};

const std::vector<Lacking> kFileSystems = {
    // sshfs: renameat2 with flags is refused, the hard link made by the server is there.
    {"no_rename_flags", {{"renameat2", "EINVAL"}}},
    // FAT's and SMB's answers to links, modes and owners.
    {"no_rename_flags_nor_links", {{"renameat2", "EINVAL"}, {"link,linkat", "EPERM"}}},
    {"no_modes_nor_owners",
     {{"fchmod,fchmodat,chmod", "EPERM"}, {"fchown,fchownat,chown,lchown", "EPERM"}}},
    {"no_folder_fsync", {{"fsync", "EINVAL"}}},
    {"fat",
     {{"renameat2", "EINVAL"},
      {"link,linkat", "EPERM"},
      {"fchmod,fchmodat,chmod", "EPERM"},
      {"fchown,fchownat,chown,lchown", "EPERM"}}},
    {"refused_with_ENOSYS",
     {{"renameat2", "ENOSYS"},
      {"link,linkat", "ENOSYS"},
      {"fchmod,fchmodat,chmod", "ENOSYS"},
      {"fchown,fchownat,chown,lchown", "ENOSYS"},
      {"fsync", "ENOSYS"}}},
    {"refused_with_EOPNOTSUPP",
     {{"renameat2", "EOPNOTSUPP"},
      {"link,linkat", "EOPNOTSUPP"},
      {"fchmod,fchmodat,chmod", "EOPNOTSUPP"},
      {"fchown,fchownat,chown,lchown", "EOPNOTSUPP"},
      {"fsync", "EOPNOTSUPP"}}},
};

std::string FindOnPath(const std::string& name) {
  std::istringstream dirs(std::getenv("PATH") ? std::getenv("PATH") : "/usr/bin:/bin");
  for (std::string dir; std::getline(dirs, dir, ':');)
    if (!dir.empty() && access((dir + "/" + name).c_str(), X_OK) == 0) return dir + "/" + name;
  return "";
}

struct Ended {
  int status = -1;
  std::string output;
  std::string errors;
};

// Runs the flow's keys in the tree's module folder, under `wrapper` (strace and its options)
// when given.
Ended RunFlow(const testing_support::WritingFlow& flow, const std::string& root,
              std::vector<std::string> wrapper) {
  // Leak checking needs ptrace, which strace holds.
  testing_support::NodeProcess program(
      testing_support::SampleTreeNode(root, std::move(wrapper), {"ASAN_OPTIONS=detect_leaks=0"}));
  program.Send(flow.keys);
  program.CloseInput();
  const testing_support::NodeEnd end = program.Wait();
  return {end.status, program.output(), program.errors()};
}

class LackingCalls : public ::testing::TestWithParam<Lacking> {};

TEST_P(LackingCalls, EveryWritingFlowEndsAsWhereEveryCallWorks) {
  const Lacking& lacking = GetParam();
  const std::string strace = FindOnPath("strace");
  ASSERT_NE(strace, "") << "strace is needed";
  std::string traced;
  std::vector<std::string> wrapper = {strace, "-qq"};
  for (const auto& [calls, error] : lacking.calls) {
    traced += (traced.empty() ? "" : ",") + calls;
    wrapper.insert(wrapper.end(), {"-e", "inject=" + calls + ":error=" + error});
  }
  // Each call failed somewhere in the flows, or the case would show nothing.
  std::map<std::string, int> injected;
  for (const testing_support::WritingFlow& flow : testing_support::WritingFlows()) {
    SCOPED_TRACE(flow.name);
    testing_support::TempTree tree;
    const std::string full = tree.Host("full");
    const std::string lacking_root = tree.Host("lacking");
    testing_support::MakeFlowTree(flow, full);
    testing_support::MakeFlowTree(flow, lacking_root);
    // Files and folders of another account (the game's, where the sysop runs the program as
    // root), so that a file written anew is given their owner.
    if (geteuid() == 0) {
      chmod(tree.root().c_str(), 0755);
      for (const std::string& root : {full, lacking_root})
        for (const auto& entry : std::filesystem::recursive_directory_iterator(root))
          if (entry.is_directory() ||
              (entry.is_regular_file() && entry.path().filename() != "MIRECFG.EXE"))
            chown(entry.path().c_str(), kGameAccount, kGameAccount);
    }
    const Ended clean = RunFlow(flow, full, {});
    ASSERT_EQ(clean.status, 0) << clean.errors;
    std::vector<std::string> traced_run = wrapper;
    traced_run.insert(traced_run.end(),
                      {"-e", "trace=" + traced, "-o", tree.Host("trace"), "-y", "-s", "0"});
    const Ended failed = RunFlow(flow, lacking_root, traced_run);
    EXPECT_EQ(failed.status, 0) << failed.errors;
    EXPECT_EQ(failed.errors, clean.errors);
    EXPECT_EQ(failed.output, clean.output);
    // The same files, byte for byte, and no other name: no lock and no work file.
    EXPECT_EQ(testing_support::TreeContents(lacking_root), testing_support::TreeContents(full));
    std::istringstream trace(testing_support::ReadHostFile(tree.Host("trace")));
    for (std::string line; std::getline(trace, line);)
      if (line.find("(INJECTED)") != std::string::npos) ++injected[line.substr(0, line.find('('))];
  }
  for (const auto& [calls, error] : lacking.calls) {
    int hits = 0;
    std::istringstream names(calls);
    for (std::string name; std::getline(names, name, ',');) hits += injected[name];
    // Only root can give a file another account's owner: elsewhere no owner is changed.
    if (calls.find("chown") != std::string::npos && geteuid() != 0) continue;
    EXPECT_GT(hits, 0) << calls << " never failed: the flows make no such call";
  }
}

INSTANTIATE_TEST_SUITE_P(FileSystems, LackingCalls, ::testing::ValuesIn(kFileSystems),
                         [](const ::testing::TestParamInfo<Lacking>& info) {
                           return std::string(info.param.name);
                         });

}  // namespace
