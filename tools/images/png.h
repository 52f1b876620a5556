#pragma once
// PNG pictures of our own, over zlib: written as 8-bit red, green, blue rows without filtering; read
// back when they are 8-bit grey, red-green-blue or red-green-blue-alpha (alpha dropped), not interlaced,
// with any of the five row filters. For golden pictures of tests and for looking at what was drawn.

#include <string>

#include "tools/images/picture.h"

namespace images {

// The picture's colours (its `pixels`) as a PNG file.
std::string WritePng(const Picture& picture);
// A true-colour picture of the file's colours; throws std::runtime_error on a file it cannot read.
Picture ReadPng(const std::string& bytes);

} // namespace images
