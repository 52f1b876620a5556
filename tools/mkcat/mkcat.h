#pragma once
// Writes catalogues: an index file "NN.cat" listing (name, length) per member and the data file "NN.dat"
// with the members' bytes back to back, both scrambled by the rules the file layer reads.

#include <string>
#include <vector>

namespace mkcat {

struct Member {
    std::string name; // as callers open it, '/' between folders ("V/00001.BOD"); case does not matter
    std::string bytes; // the member's contents
};

// Empty when the name can stand in an index line, else the reason it cannot.
std::string check_member_name(const std::string& name);
// The data file of an index: its third-last character becomes 'd' when the fourth-last is '.'
// ("01.cat" gives "01.dat"). Empty when the name has no such suffix.
std::string data_file_name(const std::string& indexPath);
// The index text before scrambling: a title line, then "NAME LENGTH" per member, CR LF after each.
std::string index_text(const std::vector<Member>& members);
// Writes the index and its data file. Empty on success, else the reason nothing usable was written.
std::string write_catalogue(const std::string& indexPath, const std::vector<Member>& members);
// Every regular file below a folder as a member named by its relative path, in name order.
std::string members_from_tree(const std::string& folder, std::vector<Member>* members);
// Reads a file whole; false when it cannot be read.
bool read_file(const std::string& path, std::string* bytes);

} // namespace mkcat
