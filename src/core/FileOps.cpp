/*
 * File helpers that report failure by their return value: a false, or a message that is empty on
 * success. Replacement goes through a temporary file beside the target, so the target keeps its
 * old content until the final rename.
 */
#include "core/FileOps.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>

namespace dorv {

std::string JoinPath(std::string_view folder, std::string_view name) {
  std::string p(folder);
  p += kPathSeparator;
  p += name;
  return p;
}

bool IsRegularFile(const std::string& path) {
  // With an error code passed in, a path that cannot be examined counts as no regular file instead
  // of throwing.
  std::error_code ec;
  return !path.empty() && std::filesystem::is_regular_file(path, ec);
}

bool IsDirectory(const std::string& path) {
  std::error_code ec;
  return !path.empty() && std::filesystem::is_directory(path, ec);
}

bool ReadWholeFile(const std::string& path, std::string& contents) {
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return false;
  // Cleared only once the file is open; after a read error contents holds the part read so far.
  contents.clear();
  char buf[65536];
  std::size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) contents.append(buf, n);
  const bool ok = !std::ferror(f);
  std::fclose(f);
  return ok;
}

std::string ReplaceFileSafely(const std::string& path, std::string_view bytes) {
  const std::string temp = path + ".new";
  std::FILE* f = std::fopen(temp.c_str(), "wb");
  if (!f) return "Cannot create " + temp + ": " + std::strerror(errno);
  const bool written = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  // Saved at once, because the flush and the close may overwrite errno.
  const int writeErr = errno;
  const bool flushed = std::fflush(f) == 0;
  // The close runs even after a failed write, to release the stream, and its result counts because
  // buffered bytes can still fail here.
  const bool closed = std::fclose(f) == 0;
  if (!written || !flushed || !closed) {
    std::remove(temp.c_str());
    return "Cannot write " + path + ": " + std::strerror(written ? errno : writeErr);
  }
  std::error_code ec;
  std::filesystem::rename(temp, path, ec);
  if (ec) {
    std::remove(temp.c_str());
    return "Cannot replace " + path + ": " + ec.message();
  }
  return {};
}

}  // namespace dorv
