#include "platform/os/atomic_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <vector>

AtomicWriteFault gAtomicWriteFault = AtomicWriteFault::None;

namespace {
constexpr int kMaxLinkHops = 40; // the kernel's own limit before it answers ELOOP
constexpr mode_t kNewFileMode = 0600;
constexpr const char* kTemporaryMark = ".tmp-";
constexpr size_t kRandomPartLength = 6; // the XXXXXX that mkostemp replaces
constexpr long long kMaxPid = INT_MAX;

bool fail(std::string* reason, const char* step, int error)
{
    if (reason)
        *reason = std::string(step) + ": " + std::strerror(error);
    return false;
}

std::string folder_of(const std::string& path)
{
    size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string name_of(const std::string& path)
{
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The process that made a temporary file is gone; this process's own writes never leave one behind, so
// a file with its number is a leftover of an earlier process that had the same number.
bool writer_gone(long long pid)
{
    if (pid == getpid())
        return true;
    return kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH;
}

// The number of the writing process in a temporary file's name ("<name>.tmp-<pid>-XXXXXX"); -1 when the
// entry is no temporary file of that name.
long long temporary_owner(const char* entry, const std::string& prefix)
{
    if (std::strncmp(entry, prefix.c_str(), prefix.size()) != 0)
        return -1;
    const char* p = entry + prefix.size();
    const char* digits = p;
    long long pid = 0;
    while (*p >= '0' && *p <= '9') {
        pid = pid * 10 + (*p - '0');
        if (pid > kMaxPid)
            return -1;
        ++p;
    }
    if (p == digits || *p != '-' || std::strlen(p + 1) != kRandomPartLength)
        return -1;
    return pid;
}

// Removes the temporary files of `name` in `folder` whose writers were killed before they finished.
void remove_stale_temporaries(const std::string& folder, const std::string& name)
{
    DIR* dir = opendir(folder.c_str());
    if (!dir)
        return;
    const std::string prefix = name + kTemporaryMark;
    std::vector<std::string> stale;
    while (dirent* entry = readdir(dir)) {
        long long pid = temporary_owner(entry->d_name, prefix);
        if (pid > 0 && writer_gone(pid))
            stale.push_back(folder + "/" + entry->d_name);
    }
    closedir(dir);
    for (const std::string& path : stale)
        unlink(path.c_str());
}

bool write_all(int fd, const uint8_t* bytes, size_t size, int* error)
{
    const bool fault = gAtomicWriteFault == AtomicWriteFault::Write;
    const size_t limit = fault ? size / 2 : size;
    size_t done = 0;
    while (done < limit) {
        ssize_t wrote = write(fd, bytes + done, limit - done);
        if (wrote < 0 && errno == EINTR)
            continue;
        if (wrote <= 0) {
            *error = wrote < 0 ? errno : EIO;
            return false;
        }
        done += static_cast<size_t>(wrote);
    }
    if (fault) {
        *error = ENOSPC;
        return false;
    }
    return true;
}

bool sync_file(int fd, int* error)
{
    if (gAtomicWriteFault == AtomicWriteFault::Sync) {
        *error = EIO;
        return false;
    }
    if (fsync(fd) != 0) {
        *error = errno;
        return false;
    }
    return true;
}

bool rename_file(const std::string& from, const std::string& to, int* error)
{
    if (gAtomicWriteFault == AtomicWriteFault::Rename) {
        *error = EACCES;
        return false;
    }
    if (rename(from.c_str(), to.c_str()) != 0) {
        *error = errno;
        return false;
    }
    return true;
}

// Flushes the folder's entries, so that a rename in it is on the disc. The new file is in place
// whatever this answers, so a folder that cannot be flushed (some file systems refuse) is no failure.
void sync_folder(const std::string& folder)
{
    int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return;
    fsync(fd);
    close(fd);
}
} // namespace

bool PLAT_ResolveLinks(const std::string& path, std::string* resolved, std::string* reason)
{
    std::string current = path;
    for (int hop = 0; hop <= kMaxLinkHops; ++hop) {
        struct stat st;
        if (lstat(current.c_str(), &st) != 0) {
            if (errno != ENOENT)
                return fail(reason, "looking up the file", errno);
            *resolved = current; // a new file, or the missing target of a link
            return true;
        }
        if (!S_ISLNK(st.st_mode)) {
            *resolved = current;
            return true;
        }
        std::vector<char> linkBuffer(PATH_MAX + 1);
        ssize_t length = readlink(current.c_str(), linkBuffer.data(), linkBuffer.size());
        if (length < 0)
            return fail(reason, "reading the symbolic link", errno);
        if (static_cast<size_t>(length) >= linkBuffer.size())
            return fail(reason, "reading the symbolic link", ENAMETOOLONG);
        std::string linked(linkBuffer.data(), static_cast<size_t>(length));
        current = linked[0] == '/' ? linked : folder_of(current) + "/" + linked;
    }
    return fail(reason, "following the symbolic links", ELOOP);
}

bool PLAT_WriteFileAtomically(const std::string& path, const void* data, size_t size, std::string* reason)
{
    if (size > 0 && !data)
        return fail(reason, "writing the file", EINVAL);
    std::string target;
    if (!PLAT_ResolveLinks(path, &target, reason))
        return false;
    const std::string folder = folder_of(target);
    remove_stale_temporaries(folder, name_of(target));

    struct stat old;
    const mode_t mode = stat(target.c_str(), &old) == 0 ? (old.st_mode & 07777) : kNewFileMode;
    std::string temporary
        = folder + "/" + name_of(target) + kTemporaryMark + std::to_string(getpid()) + "-XXXXXX";
    int fd = mkostemp(temporary.data(), O_CLOEXEC);
    if (fd < 0)
        return fail(reason, "making the temporary file", errno);

    const char* step = nullptr;
    int error = 0;
    if (fchmod(fd, mode) != 0) {
        step = "setting the temporary file's permissions";
        error = errno;
    } else if (!write_all(fd, static_cast<const uint8_t*>(data), size, &error)) {
        step = "writing the temporary file";
    } else if (!sync_file(fd, &error)) {
        step = "flushing the temporary file to the disc";
    }
    if (close(fd) != 0 && !step) {
        step = "closing the temporary file";
        error = errno;
    }
    if (!step && !rename_file(temporary, target, &error))
        step = "putting the new file in place";
    if (step) {
        unlink(temporary.c_str());
        return fail(reason, step, error);
    }
    sync_folder(folder);
    return true;
}
