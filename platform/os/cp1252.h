#pragma once
// Text inside the game is single-byte Windows-1252; the platform speaks UTF-8.

#include <string>

std::string PLAT_Cp1252ToUtf8(const std::string& text);
// Characters without a Windows-1252 form become '?'.
std::string PLAT_Utf8ToCp1252(const std::string& text);
