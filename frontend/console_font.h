// Console fonts read from files, gzip-compressed or plain (the native front end's; the web page
// is given its font's bytes).
#pragma once

#include <string>

#include "frontend/screen/psf_font.h"

namespace frontend {

// The font in the file at `path`, compressed with gzip or not.
FontResult LoadPsfFont(const std::string& path);

// Debian's 8x16 VGA console font, which draws code page 437 as the VGA's ROM does. The error
// names the package that provides it.
inline constexpr const char* kConsoleFontPath = "/usr/share/consolefonts/default8x16.psf.gz";
inline constexpr const char* kConsoleFontPackage = "console-data";
FontResult LoadConsoleFont();

}  // namespace frontend
