#pragma once
// Writes packed data files: the data as one gzip member (as "gzip -n -9" makes it), then scrambled by
// the rule the packed-file reader undoes.

#include <string>

namespace mkpack {

// Optional header fields; gzip -n writes none of them.
struct HeaderFields {
    std::string name;
    std::string comment;
    std::string extra;
};

// The gzip member of the data, not yet scrambled. False when zlib fails or a field is too long.
bool gzip_member(const std::string& data, std::string* member, const HeaderFields& fields = {});
// Scrambles (or unscrambles) a whole packed file in place.
void scramble(std::string* bytes);
// The packed file of the data. False when the data is empty (its packed form would not load) or
// zlib fails.
bool pack(const std::string& data, std::string* packed, const HeaderFields& fields = {});
// Packs one file into another. Empty on success, else the reason.
std::string pack_file(const std::string& inputPath, const std::string& outputPath);

} // namespace mkpack
