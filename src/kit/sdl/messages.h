// What the player is told when the game cannot start (messages.cpp); a
// problem it plays on with is ShowProblem's, in kit.h.
#pragma once

#include <string>

namespace kitsdl {

// Tells the player why the game cannot start; the run then ends with 1.
void Fail(const std::string& what);

}  // namespace kitsdl
