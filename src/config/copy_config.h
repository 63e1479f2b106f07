// Taking the configuration of another LORD game that runs the module.
#pragma once

void CopyConfiguration();
