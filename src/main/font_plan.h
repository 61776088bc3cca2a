// The faces the game ships and how its text falls back on others.
#pragma once

#include <filesystem>

#include "kit/kit.h"

// The plan for the faces in `fontFolder` (DATA/font).
kit::FontPlan GameFontPlan(const std::filesystem::path& fontFolder);
