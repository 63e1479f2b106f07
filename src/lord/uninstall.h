// Taking the module out of LORD: the list without its entry, its OUT files and MIREFEN.DAT gone.
#pragma once

void UninstallIgm();
// Whether the last UninstallIgm took the module's entry out of the list: false when the list
// held none when it was rewritten under its lock.
bool UninstallRemovedEntry();
void RemoveOutFiles();
