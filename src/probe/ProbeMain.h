#pragma once

namespace probe {

// quorvex-probe: the monitor's parallel schedule over an inventory file, without windows, with its
// HTTP endpoints. Returns the program's exit status.
int runProbe(int argc, char **argv);

} // namespace probe
