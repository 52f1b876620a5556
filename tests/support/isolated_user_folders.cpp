// Every test process gets per-user folders of its own, so no test reads or writes the real ones. They
// are made only when something is written there, and go when the process that named them ends
// (death-test children leave their parent's alone).

#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <string>

namespace {
struct IsolatedUserFolders {
    pid_t owner = getpid();
    std::string root = "/tmp/corvane-user-" + std::to_string(owner);

    IsolatedUserFolders()
    {
        setenv("XDG_CONFIG_HOME", (root + "/config").c_str(), 1);
        setenv("XDG_DATA_HOME", (root + "/data").c_str(), 1);
    }
    ~IsolatedUserFolders()
    {
        std::error_code ignored;
        if (getpid() == owner)
            std::filesystem::remove_all(root, ignored);
    }
};
const IsolatedUserFolders isolated;
} // namespace
