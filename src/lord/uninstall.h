// Taking the module out of LORD: the list without its entry, its OUT files and MIREFEN.DAT gone.
#pragma once

void UninstallIgm();
void RemoveOutFiles();
