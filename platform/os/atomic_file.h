#pragma once
// Whole-file writes that leave either the old file or the new one, never a part of either: the bytes
// go to a temporary file in the target's own folder ("<name>.tmp-<pid>-XXXXXX"), which is flushed to
// the disc and renamed over the target; then the folder itself is flushed, so the rename survives a
// power loss. A symbolic link is written through: its target gets the new bytes and the link stays a
// link. The existing file's permission bits are kept; a new file is readable by its owner only (0600).
// Temporary files of the same target that a killed earlier write left behind (their process is gone)
// are removed first. On failure the old file is untouched and no temporary file is left.

#include <cstddef>
#include <cstdint>
#include <string>

// Writes `size` bytes as the whole new content of `path`, whose folder must exist. False on failure,
// with the failed step and the system's text of the error in `reason` ("writing the temporary file: No
// space left on device").
bool PLAT_WriteFileAtomically(const std::string& path, const void* data, size_t size, std::string* reason);

// The file a path names once its symbolic links are followed (the path itself when it is none); the
// file need not exist. False with a reason for a link loop or an unreadable link.
bool PLAT_ResolveLinks(const std::string& path, std::string* resolved, std::string* reason);

// For tests only (the game never sets it): makes every write fail at one step until it is set back to
// None. A write fault fails after half of the bytes went out, a sync fault at the temporary file's
// flush, a rename fault at the rename over the target.
enum class AtomicWriteFault : uint8_t { None, Write, Sync, Rename };
extern AtomicWriteFault gAtomicWriteFault;
