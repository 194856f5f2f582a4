// Running a program whose image is in memory in the running program's place, as the setup
// program's loader does: the same process, arguments and environment.
//
// Kept apart from the rest of the host layer, so that the loader, which must stay small, carries
// nothing else of it.
#pragma once

#include <string>
#include <string_view>

namespace tessaly::host::program_image {

// The running program's own host file, as the system tells it; empty when it cannot.
std::string RunningProgramFile();

// Names the running program's own file in the environment variable kSetupProgramVariable
// (platform/Path.h), for the program that runs in its place. Only the system can tell it: argument
// 0 may be a name found on the search path, which taken against the current folder could be
// another file. False when the system cannot tell it.
bool NameRunningProgram();

// Runs `image` in this process's place with the arguments `argv` and this process's environment.
// Returns only when it cannot, with errno telling why.
void RunInPlace(std::string_view image, char** argv);

}  // namespace tessaly::host::program_image
