// The keys the user answers with: the pause prompt and the yes/no key, with the cursor shapes
// that show what a prompt or an editor waits for.
#pragma once

void HideCursor();
void ShowCursor();   // underline
void BlockCursor();  // overwrite mode of the field editor
// Shows "<PAUSE>" at the cursor, waits for one key and blanks the prompt again.
void PausePrompt();
// Waits for Y, N or Enter (either case); true only for Y.
bool ReadYesNo();
