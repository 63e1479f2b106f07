// The main menu and its quit sequence.
#pragma once

void MainMenu();
void DrawMainMenu();
