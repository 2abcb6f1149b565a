#pragma once
// What a record of a run needs to say where it came from: the program's version, the time, and
// which bed file (by its content, not only its name).

#include <optional>
#include <string>
#include <string_view>

namespace dorv {

// The version the program was built as, e.g. "1.0".
const char* ProgramVersion();

// The present local time as ISO 8601 with its offset, e.g. "2026-12-25T05:04:18+0000".
std::string NowIso8601();

// The SHA-256 of a regular file's bytes as 64 lower-case hex digits; nothing when it cannot be
// read or is no regular file (a FIFO is not waited on).
std::optional<std::string> FileSha256(const std::string& path);
// The same of bytes in memory.
std::string Sha256(std::string_view bytes);

// The same of bytes given piece by piece, for what is too large to gather first.
class Sha256Stream {
 public:
  Sha256Stream();
  ~Sha256Stream();
  Sha256Stream(const Sha256Stream&) = delete;
  Sha256Stream& operator=(const Sha256Stream&) = delete;
  void Add(std::string_view bytes);
  // The digest of everything added; empty when hashing failed. Nothing may be added after.
  std::string Hex();

 private:
  void* ctx_;  // OpenSSL's EVP_MD_CTX
  bool ok_;
};

// The absolute form of a path (not resolving links); the path itself when it cannot be made.
std::string AbsolutePath(const std::string& path);

}  // namespace dorv
