// The one-screen configuration editor, ending with Quit & Save.
#pragma once

void DrawEditorScreen();
void EditConfiguration();
