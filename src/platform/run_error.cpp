#include "platform/run_error.h"

#include <cstddef>
#include <new>
#include <string>

#include "platform/console.h"
#include "platform/dos.h"
#include "platform/front_end.h"

namespace platform {

void RunError(int error, std::string_view place) {
  // Text not yet in place is given up, so that no file is left with part of it.
  dos::AbandonOpenWriters();
  std::string report = "Runtime error " + std::to_string(error) + " at ";
  report.append(place);
  report.push_back('.');
  if (console::CursorColumn() != 1) console::EndLine();
  console::WriteText(report);
  console::EndLine();
  CurrentFrontEnd().ReportError(report);
  console::EndProgram(error);
}

namespace {

constexpr int kHeapOverflow = 203;
// Memory set aside at start and given back when an allocation fails, so that the report can be
// made and shown whatever is left.
constexpr std::size_t kReserveSize = 64 * 1024;
char* reserve = nullptr;

void OnFailedAllocation() {
  std::set_new_handler(nullptr);
  delete[] reserve;
  reserve = nullptr;
  RunError(kHeapOverflow, "heap");
}

}  // namespace

void ReportFailedAllocations() {
  if (reserve == nullptr) reserve = new char[kReserveSize];
  std::set_new_handler(OnFailedAllocation);
}

void CheckIo(int error, std::string_view routine, std::string_view dos_name) {
  if (error == 0) return;
  std::string place(routine);
  place.push_back(' ');
  place.append(dos_name);
  RunError(error, place);
}

}  // namespace platform
