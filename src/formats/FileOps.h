#pragma once
// The few file-system operations the program needs, in one place.

#include <functional>
#include <string>
#include <string_view>
#include <utility>

namespace dorv {

// A file's failure as data, beside its message (which says the same in words): for callers that
// hand it on as values, as Python's OSError does.
struct FileFault {
  std::string path;  // the file, by the name its writer was given; empty: no one file
  int error = 0;     // the errno of the call that failed; 0 where none did (a name refused)
};

// The platform's separator between a folder and a file name.
inline constexpr char kPathSeparator = '/';

// Folder, separator, name: the separator is always inserted, also after a root folder.
std::string JoinPath(std::string_view folder, std::string_view name);

// The system's text for an error number; safe to call from several threads at once.
std::string ErrorText(int err);

// The path with every symbolic link of its last part followed, also one that points to a file not
// yet created, and its folder free of links: the file that writing to the path would change.
std::string FollowLinks(const std::string& path);
// Whether writing to the two paths would change one file: the same followed path, or two names
// (hard links) of one existing file.
bool SameFileWritten(const std::string& a, const std::string& b);

// Whether the name holds a NUL byte: the system would be given only the part before it, another
// file than the one named. Every operation here refuses such a name (no such file, nothing
// written).
bool HasNul(const std::string& path);

bool IsRegularFile(const std::string& path);
bool IsDirectory(const std::string& path);

// Whole contents of a file; false when it cannot be opened or read, or holds more than maxBytes.
bool ReadWholeFile(const std::string& path, std::string& contents,
                   std::size_t maxBytes = static_cast<std::size_t>(-1));

// How reading a file that must be a regular one ended.
enum class RegularRead {
  kRead,        // the whole file is in `contents`
  kCannotRead,  // no such file, no permission, or an error while reading
  kFolder,      // a folder
  kNotRegular,  // a device, a FIFO or a socket: it might never end, or never begin
  kTooLarge,    // more than maxBytes, now or while it was read
};
// Whole contents of a regular file of at most maxBytes, anything else refused unread: the kind is
// judged on the file opened (a FIFO is opened without waiting for a writer), so that a name
// swapped for another kind of file in between is not read either.
RegularRead ReadRegularFile(const std::string& path, std::string& contents, std::size_t maxBytes);

// The same file opened for reading a piece at a time (blocking, close-on-exec): kRead with `fd`
// set, else why not (never kTooLarge).
RegularRead OpenRegularFile(const std::string& path, int& fd);

// Size in bytes of a regular file; 0 when it cannot be told.
std::size_t FileSize(const std::string& path);

// Side files are named <path><infix><pid>-<attempt>.
inline constexpr const char* kReplaceInfix = ".new";
std::string SideFileName(const std::string& path, const char* infix, int attempt);
// Removes the side files of `path` that a process which no longer runs left behind (killed while
// it saved).
void RemoveStaleSideFiles(const std::string& path, const char* infix);

// Why `path` may not be replaced by a file written beside it: a folder, or a device, a FIFO or a
// socket (followed through links), which renaming over would remove from its folder rather than
// write to, or a name with a NUL byte. Empty when it is a regular file or not there.
std::string NotReplaceable(const std::string& path);

// Whether the new file reaches the disk before the rename puts it in place, so that a crash never
// leaves an empty file where the old one was. Only a file that holds nothing a crash could lose
// goes without: one that rows are then appended to unsynced, read back as empty when it is.
enum class FileSync { kBeforeRename, kNone };

// A file replaced whole: its new bytes written beside it, then renamed over it by Commit, so
// that a failure leaves the old file as it was. A file that is not regular is refused before
// anything is written, and again just before the rename. The side file goes with the object
// unless committed, so that several files can be written first and put in place together.
class Replacement {
 public:
  explicit Replacement(std::string path, FileSync sync = FileSync::kBeforeRename)
      : path_(std::move(path)), sync_(sync) {}
  ~Replacement();
  Replacement(const Replacement&) = delete;
  Replacement& operator=(const Replacement&) = delete;

  // Writes the side file: `next` returns the next piece, an empty one at the end, or sets
  // `fault` (the returned message) to give up. Empty on success, else a message.
  std::string Write(const std::function<std::string_view(std::string& fault)>& next);
  // Renames the side file over the path. Empty on success, else a message.
  std::string Commit();
  // The side file, once written and until committed.
  const std::string& Side() const { return side_; }
  // The errno of the call that made Write or Commit fail; 0 where none did (a name refused).
  int Error() const { return error_; }

 private:
  std::string path_, side_;
  FileSync sync_;
  int error_ = 0;
};

// Replaces the file whole, as a Replacement. Returns an empty string on success, else a message.
std::string ReplaceFileSafely(const std::string& path, std::string_view bytes,
                              FileSync sync = FileSync::kBeforeRename);
// The same, the bytes given a piece at a time: `next` returns the next piece, an empty one at the
// end, so that a large file is never held whole.
std::string ReplaceFileSafely(const std::string& path,
                              const std::function<std::string_view()>& next,
                              FileSync sync = FileSync::kBeforeRename);
// The same as the first, a failure also told in `fault`: the path and the errno.
std::string ReplaceFileSafely(const std::string& path, std::string_view bytes, FileFault& fault,
                              FileSync sync = FileSync::kBeforeRename);

}  // namespace dorv
