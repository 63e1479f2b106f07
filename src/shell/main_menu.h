// The main menu, its quit sequence and the version banner.
#pragma once

void MainMenu();
void DrawMainMenu();
void ShowVersionBanner();
