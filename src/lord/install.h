// Installing the module into LORD, with the announcement in LORD's daily news.
#pragma once

void InstallIgm();
void CreateLogNowFile();
void AnnounceInstall();
