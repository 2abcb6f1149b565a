/*
 * Gathers the program's POSIX file work: resolving links, reading files within a size bound, and
 * replacing a file whole. Failures come back as a bool, an enum value or a message. A replacement
 * runs in two steps: Write checks the target, clears leftovers of dead processes, fills a new side
 * file and records its name in side_; Commit checks the target again and renames the side file
 * over it. That recorded name is the state the steps share with the destructor, which deletes an
 * uncommitted side file. The ReplaceFileSafely overloads run both steps through one helper.
 */
#include "formats/FileOps.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <system_error>

namespace dorv {

std::string ErrorText(int err) {
  // The text may lie in this local buffer, so it has to be copied into the returned string before
  // the function ends.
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

// The last part is followed by hand because weakly_canonical resolves only what exists, and would
// leave a link to a file not yet created as it stands. It then clears the links from the folders.
std::string FollowLinks(const std::string& path) {
  namespace fs = std::filesystem;
  fs::path p(path);
  // The bound ends a ring of links, such as a to b to a, which would otherwise never finish.
  for (int hops = 0; hops < 40; ++hops) {
    std::error_code ec;
    if (!fs::is_symlink(fs::symlink_status(p, ec)) || ec) break;
    const fs::path to = fs::read_symlink(p, ec);
    if (ec) break;
    // A relative target counts from the folder of the link, not from the working directory:
    // /d/link pointing to sub/f becomes /d/sub/f.
    p = to.is_absolute() ? to : p.parent_path() / to;
  }
  std::error_code ec;
  const fs::path c = fs::weakly_canonical(p, ec);
  return ec ? p.lexically_normal().string() : c.string();
}

bool SameFileWritten(const std::string& a, const std::string& b) {
  const std::string fa = FollowLinks(a);
  const std::string fb = FollowLinks(b);
  if (fa == fb) return true;
  std::error_code ec;
  // Reached when the spellings differ: hard links are recognised by being one file on disk. An
  // error, as when neither file exists, counts as different.
  return std::filesystem::equivalent(fa, fb, ec) && !ec;
}

bool HasNul(const std::string& path) { return path.find('\0') != std::string::npos; }

bool IsRegularFile(const std::string& path) {
  std::error_code ec;
  return !path.empty() && !HasNul(path) && std::filesystem::is_regular_file(path, ec);
}

bool IsDirectory(const std::string& path) {
  std::error_code ec;
  return !path.empty() && !HasNul(path) && std::filesystem::is_directory(path, ec);
}

// When the file opens but the read fails or exceeds the bound, `contents` keeps the part read so
// far; when it cannot be opened, `contents` is left untouched.
bool ReadWholeFile(const std::string& path, std::string& contents, std::size_t maxBytes) {
  if (HasNul(path)) return false;
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return false;
  contents.clear();
  // Read at the size the file has now, so that a large file is not grown into by doubling.
  const std::size_t size = FileSize(path);
  if (size > 0 && size <= maxBytes) contents.reserve(size);
  char buf[65536];
  std::size_t n;
  bool ok = true;
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) {
    // Checked before appending, so `contents` never exceeds the bound: with maxBytes 100000, a
    // first piece of 65536 fits, and a second of the same size would make 131072 and ends the
    // read.
    if (contents.size() + n > maxBytes) {
      ok = false;
      break;
    }
    contents.append(buf, n);
  }
  ok = ok && !std::ferror(f);
  std::fclose(f);
  return ok;
}

RegularRead ReadRegularFile(const std::string& path, std::string& contents, std::size_t maxBytes) {
  contents.clear();
  if (HasNul(path)) return RegularRead::kCannotRead;
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  // ENXIO is what open gives for a socket, so it is told apart from a missing or forbidden file.
  if (fd < 0) return errno == ENXIO ? RegularRead::kNotRegular : RegularRead::kCannotRead;
  struct stat st {};
  RegularRead result = RegularRead::kRead;
  if (::fstat(fd, &st) != 0) {
    result = RegularRead::kCannotRead;
  } else if (S_ISDIR(st.st_mode)) {
    result = RegularRead::kFolder;
  } else if (!S_ISREG(st.st_mode)) {
    result = RegularRead::kNotRegular;
  } else if (static_cast<std::uintmax_t>(st.st_size) > maxBytes) {
    result = RegularRead::kTooLarge;
  } else {
    contents.reserve(static_cast<std::size_t>(st.st_size));
    char buf[65536];
    for (;;) {
      const ssize_t n = ::read(fd, buf, sizeof buf);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) {
        result = RegularRead::kCannotRead;
        break;
      }
      if (n == 0) break;
      // A file that grows while it is read ends at the bound like one that was larger.
      if (contents.size() + static_cast<std::size_t>(n) > maxBytes) {
        result = RegularRead::kTooLarge;
        break;
      }
      contents.append(buf, static_cast<std::size_t>(n));
    }
  }
  ::close(fd);
  // Swapping with an empty string also gives back the reserved memory, which clear() would keep.
  if (result != RegularRead::kRead) std::string().swap(contents);
  return result;
}

RegularRead OpenRegularFile(const std::string& path, int& fd) {
  fd = -1;
  if (HasNul(path)) return RegularRead::kCannotRead;
  fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return errno == ENXIO ? RegularRead::kNotRegular : RegularRead::kCannotRead;
  struct stat st {};
  RegularRead result = RegularRead::kRead;
  // The last branch is reached only by a regular file, and takes O_NONBLOCK off again: the flag
  // was needed only so that open could not wait on a FIFO.
  if (::fstat(fd, &st) != 0) result = RegularRead::kCannotRead;
  else if (S_ISDIR(st.st_mode)) result = RegularRead::kFolder;
  else if (!S_ISREG(st.st_mode)) result = RegularRead::kNotRegular;
  else if (const int flags = ::fcntl(fd, F_GETFL);
           flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
    result = RegularRead::kCannotRead;
  }
  if (result != RegularRead::kRead) {
    ::close(fd);
    fd = -1;
  }
  return result;
}

std::size_t FileSize(const std::string& path) {
  if (HasNul(path)) return 0;
  std::error_code ec;
  const auto size = std::filesystem::file_size(path, ec);
  return ec ? 0 : static_cast<std::size_t>(size);
}

// With process 4711, infix ".new" and attempt 0, out.csv gives out.csv.new4711-0.
// RemoveStaleSideFiles parses this form, so the two must change together.
std::string SideFileName(const std::string& path, const char* infix, int attempt) {
  return path + infix + std::to_string(::getpid()) + "-" + std::to_string(attempt);
}

void RemoveStaleSideFiles(const std::string& path, const char* infix) {
  namespace fs = std::filesystem;
  const fs::path target(path);
  const std::string prefix = target.filename().string() + infix;
  fs::path folder = target.parent_path();
  // A bare file name has an empty parent path, which cannot be listed.
  if (folder.empty()) folder = ".";
  std::error_code ec;
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    if (name.size() <= prefix.size() || name.compare(0, prefix.size(), prefix) != 0) continue;
    // <prefix><pid>-<attempt>, left by a process that no longer exists.
    const std::string rest = name.substr(prefix.size());
    const std::size_t dash = rest.find('-');
    // These three tests let through only digits, one dash, digits: 4711-0 passes, while -0, 4711,
    // 4711- and 47-1-2 are left alone as somebody else's files.
    if (dash == 0 || dash == std::string::npos || dash + 1 == rest.size()) continue;
    if (rest.find_first_not_of("0123456789-") != std::string::npos) continue;
    if (rest.find('-', dash + 1) != std::string::npos) continue;
    const long pid = std::strtol(rest.substr(0, dash).c_str(), nullptr, 10);
    // To kill, zero or a negative number means a group of processes. This process's own side files
    // are skipped because another Replacement may still be using them.
    if (pid <= 0 || pid == ::getpid()) continue;
    // Signal 0 sends nothing and only asks whether the process exists. A refusal for lack of
    // permission means it does, so only ESRCH allows removal.
    if (::kill(static_cast<pid_t>(pid), 0) == 0 || errno != ESRCH) continue;
    // Kept apart from `ec`, which the loop tests: a file that cannot be removed must not end the
    // scan.
    std::error_code rm;
    fs::remove(it->path(), rm);
  }
}

std::string NotReplaceable(const std::string& path) {
  // The system would be given the name up to the NUL: another file than the one named.
  if (HasNul(path)) {
    std::string shown;
    for (char c : path) shown += c == '\0' ? std::string("\\0") : std::string(1, c);
    return "Cannot create " + shown + ": the name holds a NUL byte";
  }
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0 || S_ISREG(st.st_mode)) return {};
  if (S_ISDIR(st.st_mode)) return "Cannot replace " + path + ": it is a folder";
  return "Cannot replace " + path + ": it is not a regular file (a device, a FIFO or a socket)";
}

Replacement::~Replacement() {
  if (!side_.empty()) ::unlink(side_.c_str());
}

std::string Replacement::Write(const std::function<std::string_view(std::string& fault)>& next) {
  if (!side_.empty()) ::unlink(side_.c_str());
  side_.clear();
  error_ = 0;
  if (std::string refused = NotReplaceable(path_); !refused.empty()) return refused;
  RemoveStaleSideFiles(path_, kReplaceInfix);
  // A side file of its own (O_EXCL), so that no other file beside the target is ever overwritten.
  std::string temp;
  int fd = -1;
  for (int attempt = 0; fd < 0 && attempt < 100; ++attempt) {
    temp = SideFileName(path_, kReplaceInfix, attempt);
    fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    // Only a name already taken is worth another attempt; other errors would meet the next name
    // too.
    if (fd < 0 && errno != EEXIST) break;
  }
  if (fd < 0) {
    error_ = errno;
    return "Cannot create " + temp + ": " + ErrorText(error_);
  }
  // The new file keeps the permissions of the one it replaces (a private file stays private).
  struct stat old {};
  if (::stat(path_.c_str(), &old) == 0 && S_ISREG(old.st_mode)) {
    (void)::fchmod(fd, old.st_mode & 07777);
  }
  int err = 0;
  std::string fault;
  for (std::string_view bytes = next(fault); err == 0 && fault.empty() && !bytes.empty();
       bytes = next(fault)) {
    std::size_t done = 0;
    // write may take less than it is given: if 4096 of 65536 bytes go out, the next call starts at
    // offset 4096.
    while (done < bytes.size()) {
      const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
      if (n < 0) {
        if (errno == EINTR) continue;
        err = errno;
        break;
      }
      done += static_cast<std::size_t>(n);
    }
  }
  if (err == 0 && fault.empty() && sync_ == FileSync::kBeforeRename && ::fsync(fd) != 0) {
    err = errno;
  }
  // close can report a write error of its own, but an earlier error is kept as the cause.
  if (::close(fd) != 0 && err == 0) err = errno;
  if (err != 0 || !fault.empty()) {
    error_ = err;
    ::unlink(temp.c_str());
    return fault.empty() ? "Cannot write " + path_ + ": " + ErrorText(err) : fault;
  }
  // Set only once the file is complete, so Commit can never put a partial one in place.
  side_ = temp;
  return {};
}

std::string Replacement::Commit() {
  error_ = 0;
  if (side_.empty()) return "Cannot replace " + path_ + ": nothing was written";
  // The name may have been given a device or a FIFO since the side file was begun.
  std::string fault = NotReplaceable(path_);
  if (fault.empty()) {
    std::error_code ec;
    // The side file lies in the target's own folder, so the rename swaps the name in one step
    // without copying.
    std::filesystem::rename(side_, path_, ec);
    if (!ec) {
      side_.clear();
      return {};
    }
    fault = "Cannot replace " + path_ + ": " + ec.message();
    // Only in these categories is the value an errno.
    if (ec.category() == std::generic_category() || ec.category() == std::system_category())
      error_ = ec.value();
  }
  ::unlink(side_.c_str());
  side_.clear();
  return fault;
}

namespace {

std::string Replace(const std::string& path, const std::function<std::string_view()>& next,
                    FileSync sync, FileFault* fault) {
  Replacement file(path, sync);
  std::string why = file.Write([&](std::string&) { return next(); });
  if (why.empty()) why = file.Commit();
  // `fault` is written on failure only; on success the caller's value stays as it was.
  if (!why.empty() && fault) *fault = {path, file.Error()};
  return why;
}

// The bytes as one piece, then the end.
std::function<std::string_view()> Once(std::string_view bytes) {
  // The view is captured, not the bytes, so they must outlive the writing. Empty input ends at
  // once and yields an empty file.
  return [bytes, given = false]() mutable {
    const std::string_view piece = given ? std::string_view() : bytes;
    given = true;
    return piece;
  };
}

}  // namespace

std::string ReplaceFileSafely(const std::string& path, std::string_view bytes, FileSync sync) {
  return Replace(path, Once(bytes), sync, nullptr);
}

std::string ReplaceFileSafely(const std::string& path,
                              const std::function<std::string_view()>& next, FileSync sync) {
  return Replace(path, next, sync, nullptr);
}

std::string ReplaceFileSafely(const std::string& path, std::string_view bytes, FileFault& fault,
                              FileSync sync) {
  return Replace(path, Once(bytes), sync, &fault);
}

}  // namespace dorv
