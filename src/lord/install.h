// Installing the module into LORD, with the announcement in LORD's daily news.
#pragma once

#include <span>
#include <string_view>

void InstallIgm();
void CreateLogNowFile();
void AnnounceInstall();
// The six lines of the news item that announces the module, as AnnounceInstall appends them.
std::span<const std::string_view> AnnouncementLines();
