// A node under DOSBox, as the tests play it: Debian's dosbox, headless and silent, with a host
// folder mounted as C: and a DOS batch file of the test's own run from [autoexec], then `exit`.
// The peer's own folder is drive D:: it holds the batch file, the generated dosbox.conf, and the
// files by which DOS and the test hand turns to each other.
//
// Turns: DOS tells the test it is done with a step by making a file on D: (the host sees files
// DOS writes at once); the test lets DOS past a gate by removing a gate file that was there at
// mount (DOS sees a removal at once, where it would not see a new file).
#pragma once

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "support/node_process.h"

namespace testing_support {

// The host path of dosbox on PATH; "" when there is none.
std::string FindDosBox();

class DosBoxPeer {
 public:
  // Starts `dosbox` with `drive_c` mounted as C: and the batch lines run in order. Each gate
  // named exists as D:\NAME.GAT from the start.
  DosBoxPeer(const std::string& dosbox, const std::string& drive_c,
             const std::vector<std::string>& batch, const std::vector<std::string>& gates);
  ~DosBoxPeer();  // stops a DOSBox still running and removes the peer's folder
  DosBoxPeer(const DosBoxPeer&) = delete;
  DosBoxPeer& operator=(const DosBoxPeer&) = delete;

  // Waits until DOS has run the batch file's first line. "" then; otherwise why DOSBox did not
  // get so far, with what it printed.
  std::string WaitUntilStarted(std::chrono::milliseconds timeout = std::chrono::seconds(60));
  // Waits until DOS has made D:\NAME; false when the time ran out or DOSBox ended first.
  bool WaitForSignal(const std::string& name,
                     std::chrono::milliseconds timeout = std::chrono::seconds(60));
  // Lets DOS past its wait at the gate.
  void Open(const std::string& gate) const;
  // Waits for DOSBox to end by itself; after `limit` it is stopped by SIGTERM and, when that
  // has not ended it within a grace of 5 seconds, by SIGKILL (timed_out is then set).
  NodeEnd Wait(std::chrono::milliseconds limit = std::chrono::seconds(60));

  // A file of drive D:, whole; "" when it is not there.
  std::string ReadFile(const std::string& name) const;
  bool Exists(const std::string& name) const;
  // What DOSBox printed on its standard output and error.
  std::string Log() const;

 private:
  std::string folder_;  // drive D:
  std::unique_ptr<NodeProcess> process_;
};

// Batch lines that wait at a gate until the test opens it, looking once a timer tick.
std::vector<std::string> WaitAtGate(const std::string& gate);
// The batch line that tells the test a step is done.
std::string Signal(const std::string& name);

}  // namespace testing_support
