// The module's player database MirePlay.dat and the usage reports in MF-Usage.txt.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "console/text.h"

inline constexpr std::size_t kPlayerRecordSize = 115;

// A record's fields, with its name held as `Name`: a text of its own in a PlayerRecord; the
// report passes look at the name where it lies in the bytes they read.
template <typename Name>
struct PlayerFields {
  Name PlayerName;  // at most 20 characters
  std::uint8_t VisitsToday = 0;
  std::int32_t WisdomPoints = 0;
  std::int32_t GoldCoins = 0;
  std::int16_t Gems = 0;
  std::int16_t HitPointsGained = 0;
  std::int16_t MaxHitPoints = 0;
  std::int16_t StrengthPoints = 0;
  std::int16_t DefensePoints = 0;
  std::int16_t CharmPoints = 0;
  std::int16_t Lays = 0;
  std::int16_t KidsAdopted = 0;
  std::int16_t ForestFights = 0;
  std::uint8_t SleepingAtInn = 0;
};

using PlayerRecord = PlayerFields<Text255>;

// Reads a record field by field from its bytes (little-endian, two's complement).
PlayerRecord DecodePlayerRecord(std::span<const std::uint8_t, kPlayerRecordSize> bytes);
// The record's data lines of the two reports.
Text255 VisitorsLine(const PlayerRecord& record);
Text255 VisitorsLine2(const PlayerRecord& record);
void WriteUsageReports();
