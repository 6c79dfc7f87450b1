#pragma once
// The program's entry into the application library.

namespace qn_app {

// Starts the program with its command line; returns the process exit status.
int run(int argc, char** argv);

} // namespace qn_app
