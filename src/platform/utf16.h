// UTF-8 text and Windows' UTF-16, both ways (complaints_windows.cpp).
#pragma once

#include <string>

namespace platform::os {

std::string Utf8(const std::wstring& wide);
std::wstring Wide(const std::string& text);

}  // namespace platform::os
