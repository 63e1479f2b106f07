/*
 * Runs the program in batch mode on a newly made sample tree, once with no MIREFEN.CFG and once
 * with one. Each test feeds a string of keys, then compares the exit status, the error text, the
 * whole list of screens and the names left in the module folder with fixed values. The expected
 * screens are raw strings, so their blanks and line breaks count, and a line break straight after
 * the opening parenthesis is an empty first line.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/batch_run.h"
#include "support/sample_tree.h"
#include "support/temp_tree.h"

namespace {

using testing_support::BatchResult;
using testing_support::kConfigFile;
using testing_support::kModuleDir;
using testing_support::RunInSampleTree;

// The screens the program prints in batch mode, each as its 25 lines with trailing blanks cut.
const std::vector<std::string> kFirstRunThenC = {
    R"screen(

  **  Welcome to the Mirefen IGM Config Program.**

      WARNING:  ERROR READING MIREFEN.CFG FILE **

  This could be because MIREFEN.CFG was not found in the
  current directory, or because you have not yet created one.

  (If you are setting up Mirefen IGM )
  for the first time, use the "A" menu option!)
√
  Here are your choices:

  (A) Create a NEW MIREFEN.CFG file with defaults )
       (auto-detects the IGM/LORD directory paths)
  (B) Copy MIREFEN.CFG from another LORD game running MRFN.
  (C) Return to DOS, and forget the whole thing.






)screen",
    R"screen(  **  Welcome to the Mirefen IGM Config Program.**

      WARNING:  ERROR READING MIREFEN.CFG FILE **

  This could be because MIREFEN.CFG was not found in the
  current directory, or because you have not yet created one.

  (If you are setting up Mirefen IGM )
  for the first time, use the "A" menu option!)

  Here are your choices:
√
  (A) Create a NEW MIREFEN.CFG file with defaults )
       (auto-detects the IGM/LORD directory paths)
  (B) Copy MIREFEN.CFG from another LORD game running MRFN.
  (C) Return to DOS, and forget the whole thing.

     MIRECFG v2.24 Beta for Mirefen LORD IGM:

     v2.24 Beta compile date:  January 17, 2005.

     Mirefen and its set-up program MIRECFG are by the Mirefen team.
     Copyright the Mirefen team; all rights reserved.

)screen",
};

const std::vector<std::string> kConfiguredThenQ = {
    R"screen(
     MIRECFG v2.24 Beta for Mirefen LORD IGM:

     v2.24 Beta compile date:  January 17, 2005.

    Reading current data from Mirefen.CFG file now ...

    Using file:  C:\DOORS\LORD\MIREFEN\MIREFEN.CFG

    Finished reading configuration data.  Your current info is:

    Lord Path is:    C:\DOORS\LORD\
    Board Name is:   MY BBS
    IGM Dir. Path:   C:\DOORS\LORD\MIREFEN\
    Sysop Handle:    NIGHTOWL
    Sysop Name is:   THE SYSOP
    Max Visits/Day:  3

  ---------------------------------------------------------------
  NOTE: If *ANY* value shown above is missing, or incorrect, you
  should immediately fix the errors in the Configuration Editor.

    Running Main IGM Setup Menu next.

    <PAUSE>)screen",
    R"screen(

     -=-=-=-= [ Mirefen Config v2.24 Beta ]-=-=-=-

       √  (C)- Configure Mirefen  <-- Do this first
          (I)- Install Mirefen
          (U)- Un-Install Mirefen
          (R)- Create/Update IGM Usage Reports disk file.
          (Q)- Quit MIRECFG.EXE IGM Config program.


         -=-=-[ Mirefen, a LORD in-game module, by the Mirefen team ]-=-=-


         -=-=-[ MIRECFG, its set-up program, by the Mirefen team ]-=-=-

         -=-=-[ Mirefen and MIRECFG are copyright the Mirefen team ]-=-=-
         -=-=-[ All rights reserved by the Mirefen team ]-=-=-






)screen",
    R"screen(

     -=-=-=-= [ Mirefen Config v2.24 Beta ]-=-=-=-

          (C)- Configure Mirefen  <-- Do this first
          (I)- Install Mirefen
          (U)- Un-Install Mirefen
          (R)- Create/Update IGM Usage Reports disk file.
       √  (Q)- Quit MIRECFG.EXE IGM Config program.

        Thanks for using Mirefen!
         -=-=-[ Mirefen, a LORD in-game module, by the Mirefen team ]-=-=-

     MIRECFG v2.24 Beta for Mirefen LORD IGM:
         -=-=-[ MIRECFG, its set-up program, by the Mirefen team ]-=-=-
     v2.24 Beta compile date:  January 17, 2005.
         -=-=-[ Mirefen and MIRECFG are copyright the Mirefen team ]-=-=-
     Mirefen and its set-up program MIRECFG are by the Mirefen team.
     Copyright the Mirefen team; all rights reserved.





)screen",
};

TEST(StartUpBatch, FirstRunThenC) {
  testing_support::TempTree tree;
  testing_support::MakeSampleTree(tree.Host("bbs"));
  // One key gives two screens: the one waiting for it and the one left at the end.
  const BatchResult result = RunInSampleTree(tree.Host("bbs"), "C");
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.errors, "");
  EXPECT_EQ(result.screens, kFirstRunThenC);
  // The list must match in order as well as content, so a MIREFEN.CFG or any other new file here
  // fails the test.
  EXPECT_EQ(tree.Names("bbs/" + kModuleDir),
            (std::vector<std::string>{"MIRECFG.EXE", "MIREFEN.EXE", "MirePlay.dat"}));
}

// Looking at the summary and quitting from the menu must leave the configuration as it was.
TEST(StartUpBatch, ConfiguredThenQ) {
  testing_support::TempTree tree;
  testing_support::MakeSampleTree(tree.Host("bbs"), {"--config"});
  // The carriage return answers <PAUSE>; only then does Q reach the menu.
  const BatchResult result = RunInSampleTree(tree.Host("bbs"), "\rQ");
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.errors, "");
  EXPECT_EQ(result.screens, kConfiguredThenQ);
  // Compares the contents too, since the list of names below would not show a rewritten file. The
  // tree sits under bbs, hence the prefix.
  EXPECT_EQ(tree.ReadFile("bbs/" + kConfigFile), testing_support::ConfigFile());
  EXPECT_EQ(
      tree.Names("bbs/" + kModuleDir),
      (std::vector<std::string>{"MIRECFG.EXE", "MIREFEN.CFG", "MIREFEN.EXE", "MirePlay.dat"}));
}

}  // namespace
