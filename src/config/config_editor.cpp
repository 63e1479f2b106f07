// Not built yet.
#include "config/config_editor.h"

void DrawEditorScreen() {}
void EditConfiguration() {}
