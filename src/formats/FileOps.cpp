#include "formats/FileOps.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>

namespace dorv {

std::string ErrorText(int err) {
  char buf[256];
  // The GNU form: returns either buf or a constant text of its own, never a shared buffer.
  return strerror_r(err, buf, sizeof buf);
}

std::string JoinPath(std::string_view folder, std::string_view name) {
  std::string p(folder);
  p += kPathSeparator;
  p += name;
  return p;
}

bool IsRegularFile(const std::string& path) {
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
  contents.clear();
  char buf[65536];
  std::size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) contents.append(buf, n);
  const bool ok = !std::ferror(f);
  std::fclose(f);
  return ok;
}

std::string ReplaceFileSafely(const std::string& path, std::string_view bytes) {
  // A side file of its own (O_EXCL), so that no other file beside the target is ever overwritten.
  std::string temp;
  int fd = -1;
  for (int attempt = 0; fd < 0 && attempt < 100; ++attempt) {
    temp = path + ".new" + std::to_string(::getpid()) + "-" + std::to_string(attempt);
    fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0 && errno != EEXIST) break;
  }
  if (fd < 0) return "Cannot create " + temp + ": " + ErrorText(errno);
  std::size_t done = 0;
  int err = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      err = errno;
      break;
    }
    done += static_cast<std::size_t>(n);
  }
  if (err == 0 && ::fsync(fd) != 0) err = errno;
  if (::close(fd) != 0 && err == 0) err = errno;
  if (err != 0) {
    ::unlink(temp.c_str());
    return "Cannot write " + path + ": " + ErrorText(err);
  }
  std::error_code ec;
  std::filesystem::rename(temp, path, ec);
  if (ec) {
    ::unlink(temp.c_str());
    return "Cannot replace " + path + ": " + ec.message();
  }
  return {};
}

}  // namespace dorv
