// Installing the module into LORD, with the announcement in LORD's daily news.
#pragma once

#include <span>
#include <string_view>

void InstallIgm();
// Whether the last InstallIgm appended the module's entry to the list, and its news item.
bool InstallWroteEntry();
bool InstallWroteAnnouncement();
void CreateLogNowFile();
void AnnounceInstall();
// The six lines of the news item that announces the module, as AnnounceInstall appends them.
std::span<const std::string_view> AnnouncementLines();
