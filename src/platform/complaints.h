// The game's complaints on standard error, and the standard streams kept
// fit to carry them.
#pragma once

#include <functional>
#include <string>

namespace platform {

// Writes one line on the standard error stream (a log, where there is none).
void Complain(const std::string& line);

// Runs `body` with what it writes on standard error held back, and returns
// that (its first kilobyte), for the caller to tell after its own words: a
// library's own lines would otherwise come before the game's message. Where
// nothing can be held back, it is written as it comes and "" is returned.
std::string HoldStandardError(const std::function<void()>& body);

// Opens /dev/null on standard input, output or error when one of them is
// closed (some launchers start programs so): otherwise the next file or
// connection the program opens gets its number, and a complaint would be
// written into it.
void KeepStandardStreamsOpen();

}  // namespace platform
