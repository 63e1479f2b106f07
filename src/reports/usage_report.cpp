// Not built yet.
#include "reports/usage_report.h"

PlayerRecord DecodePlayerRecord(std::span<const std::uint8_t, kPlayerRecordSize>) { return {}; }
Text255 VisitorsLine(const PlayerRecord&) { return {}; }
Text255 VisitorsLine2(const PlayerRecord&) { return {}; }
void WriteUsageReports() {}
