/*
 * Turns what Resolve finds out about a DOS name into plain facts; both look-ups share one body and
 * differ only in how the name's last component is taken.
 */
#include "platform/dos/dos_facts.h"

#include <sys/stat.h>

#include "platform/dos/dos.h"
#include "platform/dos/dos_internal.h"

namespace platform::dos {

namespace {

FileFacts LookUp(std::string_view dos_name, internal::Last last) {
  FileFacts facts;
  const internal::Resolved target = internal::Resolve(dos_name, last);
  if (target.error == kPathNotFound) return facts;  // a folder on the way is missing: nothing there
  // Here `exists` stays false although something may be there, so callers must test `error` before
  // taking the name for missing.
  if (target.error != kOk) {
    facts.error = target.error;
    return facts;
  }
  if (!target.exists) return facts;
  facts.exists = true;
  facts.regular = S_ISREG(target.info.st_mode);
  facts.size = static_cast<std::uint64_t>(target.info.st_size);
  facts.modified = static_cast<std::int64_t>(target.info.st_mtime);
  return facts;
}

}  // namespace

FileFacts LookUpFile(std::string_view dos_name) {
  return LookUp(dos_name, internal::Last::kFollow);
}

// A dangling link gives `exists` true but `regular` false.
FileFacts LookUpLock(std::string_view dos_name) {
  return LookUp(dos_name, internal::Last::kNameOnly);
}

}  // namespace platform::dos
