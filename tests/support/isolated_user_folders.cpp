// Every test process gets per-user folders of its own, so no test reads or writes the real ones.

#include <stdlib.h>
#include <unistd.h>

#include <string>

namespace {
struct IsolatedUserFolders {
    IsolatedUserFolders()
    {
        static std::string root = "/tmp/corvane-user-XXXXXX";
        if (!mkdtemp(root.data()))
            return;
        setenv("XDG_CONFIG_HOME", (root + "/config").c_str(), 1);
        setenv("XDG_DATA_HOME", (root + "/data").c_str(), 1);
    }
};
const IsolatedUserFolders isolated;
} // namespace
