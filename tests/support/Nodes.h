#pragma once
// Files that are not regular, made in a test's own folder: a FIFO, and a character device with
// the numbers of the system's "full" device (a node of its own, never the machine's /dev entry).

#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <filesystem>
#include <string>

namespace dorvtest {

enum class NodeKind { kFifo, kDevice };

inline const char* NodeName(NodeKind kind) { return kind == NodeKind::kFifo ? "FIFO" : "device"; }

// Empty when made; else why not (a device node needs root), for the test to skip the case.
inline std::string MakeNode(const std::filesystem::path& path, NodeKind kind) {
  if (kind == NodeKind::kFifo) {
    return ::mkfifo(path.c_str(), 0666) == 0 ? std::string() : "mkfifo failed";
  }
  if (::geteuid() != 0) return "a device node needs root";
  return ::mknod(path.c_str(), S_IFCHR | 0666, makedev(1, 7)) == 0 ? std::string() : "mknod failed";
}

// Whether `path` is still the node it was made as (not replaced by a regular file).
inline bool IsNode(const std::filesystem::path& path, NodeKind kind) {
  std::error_code ec;
  const std::filesystem::file_status st = std::filesystem::symlink_status(path, ec);
  return kind == NodeKind::kFifo ? std::filesystem::is_fifo(st)
                                 : std::filesystem::is_character_file(st);
}

}  // namespace dorvtest
