#pragma once
// A fresh temporary folder for one test, removed afterwards. With `enter`, it is also the working
// folder (the data root) while it lives, and the per-user folders point inside it.

#include <string>

class TempFolder {
public:
    explicit TempFolder(bool enter = false);
    ~TempFolder();
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    const std::string& path() const { return path_; }
    std::string file(const std::string& name) const { return path_ + "/" + name; }
    // Writes a file below the folder, making its parent folders.
    void write(const std::string& name, const std::string& bytes) const;
    std::string read(const std::string& name) const;
    bool exists(const std::string& name) const;

private:
    std::string path_;
    std::string previousWorkingFolder_;
    bool entered_;
};
