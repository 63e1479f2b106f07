// The Debian package, made as the README says (a release build and cpack -G DEB) in a folder of
// its own, unpacked with dpkg-deb -x into a temporary folder (never installed here): its fields,
// its files, and the unpacked program answering --version and installing the module in batch mode.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "support/batch_run.h"
#include "support/node_process.h"
#include "support/sample_tree.h"
#include "support/shell_script.h"
#include "support/temp_tree.h"

namespace fs = std::filesystem;

namespace {

const fs::path kSource = MIRECFG_SOURCE_DIR;

using testing_support::kListFile;
using testing_support::kProgramFile;
using testing_support::ReadHostFile;
using testing_support::ShellResult;

// Runs the commands with bash -e, without a maintainer named in the environment.
ShellResult RunShell(const std::string& commands, const std::string& folder) {
  return testing_support::RunBashScript(folder, "commands", commands,
                                        "env -u DEBEMAIL -u DEBFULLNAME ");
}

std::vector<std::string> SplitLines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

TEST(Package, BuiltUnpackedAndRun) {
  testing_support::TempTree work;
  const std::string build = work.Host("build");
  const ShellResult made =
      RunShell("cmake -S '" + kSource.string() + "' -B '" + build +
                   "' -G Ninja -DCMAKE_BUILD_TYPE=Release -DMIRECFG_TESTS=OFF\n"
                   "cmake --build '" +
                   build +
                   "'\n"
                   "cd '" +
                   build + "' && cpack -G DEB\n",
               work.root());
  ASSERT_EQ(made.status, 0) << made.output;

  const ShellResult arch = RunShell("dpkg --print-architecture", work.root());
  ASSERT_EQ(arch.status, 0) << arch.output;
  const std::string deb = build + "/mirecfg_2.24~beta_" + SplitLines(arch.output).at(0) + ".deb";
  ASSERT_TRUE(fs::is_regular_file(deb)) << made.output;

  const ShellResult fields =
      RunShell("dpkg-deb -f '" + deb + "' Package Version Maintainer Depends", work.root());
  ASSERT_EQ(fields.status, 0) << fields.output;
  const std::vector<std::string> field_lines = SplitLines(fields.output);
  ASSERT_EQ(field_lines.size(), 4u) << fields.output;
  EXPECT_EQ(field_lines[0], "Package: mirecfg");
  // The version of the program's own banner, " v2.24 Beta".
  EXPECT_EQ(field_lines[1], "Version: 2.24~beta");
  EXPECT_EQ(field_lines[2], "Maintainer: Mirefen team <mirefen@localhost>");
  // Found by dpkg-shlibdeps from the program's libraries.
  EXPECT_EQ(field_lines[3].rfind("Depends: libc6 (>= ", 0), 0u) << field_lines[3];
  EXPECT_NE(field_lines[3].find(", libncursesw6 (>= "), std::string::npos) << field_lines[3];

  // Every file and link, as Debian wants them: the bash completion where bash-completion loads
  // it, the manual page and the changelog compressed, the
  // copyright beside the README, and every page of doc/ under doc/ beside it, where the README's
  // links find them.
  const ShellResult contents =
      RunShell("dpkg-deb -c '" + deb + "' | awk '$1 !~ /^d/ { print $6, $7, $8 }'", work.root());
  ASSERT_EQ(contents.status, 0) << contents.output;
  std::vector<std::string> pages;
  for (const fs::directory_entry& entry : fs::directory_iterator(kSource / "doc"))
    if (entry.path().extension() == ".md") pages.push_back(entry.path().filename().string());
  ASSERT_FALSE(pages.empty());
  std::sort(pages.begin(), pages.end());
  std::vector<std::string> packaged = {
      "./usr/bin/MIRECFG.EXE  ", "./usr/share/bash-completion/completions/MIRECFG.EXE  ",
      "./usr/share/doc/mirecfg/README.md  ", "./usr/share/doc/mirecfg/changelog.gz  ",
      "./usr/share/doc/mirecfg/copyright  "};
  for (const std::string& page : pages)
    packaged.push_back("./usr/share/doc/mirecfg/doc/" + page + "  ");
  packaged.push_back("./usr/share/man/man1/MIRECFG.EXE.1.gz  ");
  packaged.push_back("./usr/share/man/man1/mirecfg.1.gz -> MIRECFG.EXE.1.gz");
  EXPECT_EQ(SplitLines(contents.output), packaged);

  const std::string unpacked = work.Host("unpacked");
  const ShellResult unpack = RunShell("dpkg-deb -x '" + deb + "' '" + unpacked + "'", work.root());
  ASSERT_EQ(unpack.status, 0) << unpack.output;
  const ShellResult page =
      RunShell("zcat '" + unpacked + "/usr/share/man/man1/MIRECFG.EXE.1.gz'", work.root());
  EXPECT_EQ(page.output, ReadHostFile(kSource / "doc/mirecfg.1"));
  EXPECT_EQ(ReadHostFile(unpacked + "/usr/share/doc/mirecfg/README.md"),
            ReadHostFile(kSource / "README.md"));
  EXPECT_EQ(ReadHostFile(unpacked + "/usr/share/doc/mirecfg/copyright"),
            ReadHostFile(kSource / "doc/copyright"));
  // The changelog names the version and the maintainer of the package.
  const ShellResult changelog = RunShell(
      "zcat '" + unpacked + "/usr/share/doc/mirecfg/changelog.gz' | sed -n '1p;5p'", work.root());
  ASSERT_EQ(SplitLines(changelog.output).size(), 2u) << changelog.output;
  EXPECT_EQ(SplitLines(changelog.output)[0], "mirecfg (2.24~beta) unstable; urgency=medium");
  EXPECT_EQ(SplitLines(changelog.output)[1].rfind(" -- Mirefen team <mirefen@localhost>  ", 0), 0u)
      << changelog.output;
  // man finds the page under both names.
  const ShellResult man =
      RunShell("man -M '" + unpacked + "/usr/share/man' -w mirecfg MIRECFG.EXE", work.root());
  EXPECT_EQ(man.output, unpacked + "/usr/share/man/man1/MIRECFG.EXE.1.gz\n" + unpacked +
                            "/usr/share/man/man1/MIRECFG.EXE.1.gz\n");

  const std::string program = unpacked + "/usr/bin/MIRECFG.EXE";
  testing_support::NodeProcess version({{program, "--version"}, "/", "", {}});
  EXPECT_EQ(version.Wait().status, 0);
  EXPECT_EQ(version.output(), "MIRECFG.EXE v2.24 Beta\n");

  // A scripted Install with the README's keys, by a link to the unpacked program.
  testing_support::TempTree tree;
  testing_support::MakeSampleTree(tree.root(), {"--config", "--exe", program});
  ASSERT_EQ(fs::read_symlink(tree.Host(kProgramFile)), program);
  tree.WriteFile(kListFile, ";LORD add-on list\r\n");
  const testing_support::BatchResult install =
      testing_support::RunInSampleTree(tree.root(), "\rinn\rq");
  EXPECT_EQ(install.status, 0) << install.errors << install.output;
  EXPECT_EQ(tree.ReadFile(kListFile),
            ";LORD add-on list\r\n" +
                testing_support::Lines(testing_support::kModuleEntryWithoutVersion));

  // The release program's memory under an address-space limit (which the sanitizers of the test
  // build cannot run under): Un-Install of a list holding a line of 200 MB within 160 MiB. The
  // line is copied through in pieces, byte for byte, and no lock or work file is left.
  std::string long_line = "C:\\LORD\\A.EXE ";
  long_line.resize(200'000'000, 'A');
  const std::string others = ";LORD add-on list\r\n" + long_line + "\r\n`2Alpha\r\n";
  tree.WriteFile(kListFile,
                 others + testing_support::Lines(testing_support::kModuleEntryWithoutVersion));
  testing_support::NodeProcess limited(testing_support::SampleTreeNode(
      tree.root(), {"/usr/bin/prlimit", "--as=" + std::to_string(160 << 20), "--"}));
  limited.Send("\rU\rQ");
  limited.CloseInput();
  EXPECT_EQ(limited.Wait().status, 0) << limited.output();
  EXPECT_TRUE(tree.ReadFile(kListFile) == others);
  for (const char* left : {"3RDPARTY.DAX", "MIREFEN.DEL", "MIREFEN.DEX"})
    EXPECT_FALSE(tree.Exists(testing_support::kLordDir + "/" + left)) << left;
}

}  // namespace
