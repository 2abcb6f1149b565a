/*
 * Gathers what identifies a run: the build's version, the local time, a path in absolute form and
 * SHA-256 digests. Hashing a file, a memory block or a stream sets up an OpenSSL context, feeds it
 * bytes and finishes through HexDigest, so equal bytes give equal text whichever way they arrive.
 * Errors come back as an absent value, an empty string or the unchanged path, which callers have
 * to check for.
 */
#include "formats/Provenance.h"

#include <openssl/evp.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <memory>

#include "formats/FileOps.h"

namespace dorv {

const char* ProgramVersion() { return DORV_VERSION; }

std::string NowIso8601() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char text[40];
  std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S%z", &local);
  return text;
}

namespace {

std::optional<std::string> HexDigest(EVP_MD_CTX* ctx) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  if (EVP_DigestFinal_ex(ctx, digest, &length) != 1) return std::nullopt;
  static const char kHex[] = "0123456789abcdef";
  std::string hex;
  for (unsigned int k = 0; k < length; ++k) {
    // High half first: byte 0x3a gives 0x3a >> 4 = 3 and 0x3a & 15 = 10, hence "3a".
    hex += kHex[digest[k] >> 4];
    hex += kHex[digest[k] & 15];
  }
  return hex;
}

}  // namespace

std::optional<std::string> FileSha256(const std::string& path) {
  // Only a regular file: a FIFO would hold the caller until someone writes to it, a device
  // would never end.
  int fd = -1;
  if (OpenRegularFile(path, fd) != RegularRead::kRead) return std::nullopt;
  // Made only once the open has succeeded, so each return below closes the descriptor once.
  const std::unique_ptr<int, void (*)(int*)> closed(&fd, [](int* f) { ::close(*f); });
  const std::unique_ptr<EVP_MD_CTX, void (*)(EVP_MD_CTX*)> ctx(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
  if (!ctx || EVP_DigestInit_ex(ctx.get(), EVP_sha256(), nullptr) != 1) return std::nullopt;
  unsigned char buffer[1 << 16];
  for (;;) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    // A read error drops the work so far, since a digest of part of the file would look like a
    // valid one.
    if (n < 0) return std::nullopt;
    if (n == 0) break;
    if (EVP_DigestUpdate(ctx.get(), buffer, static_cast<std::size_t>(n)) != 1) return std::nullopt;
  }
  return HexDigest(ctx.get());
}

std::string Sha256(std::string_view bytes) {
  const std::unique_ptr<EVP_MD_CTX, void (*)(EVP_MD_CTX*)> ctx(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
  if (!ctx || EVP_DigestInit_ex(ctx.get(), EVP_sha256(), nullptr) != 1 ||
      EVP_DigestUpdate(ctx.get(), bytes.data(), bytes.size()) != 1)
    return {};
  return HexDigest(ctx.get()).value_or("");
}

Sha256Stream::Sha256Stream() : ctx_(EVP_MD_CTX_new()) {
  // After a failed allocation ok_ is false, so Add and Hex leave the null context alone.
  ok_ = ctx_ && EVP_DigestInit_ex(static_cast<EVP_MD_CTX*>(ctx_), EVP_sha256(), nullptr) == 1;
}

Sha256Stream::~Sha256Stream() { EVP_MD_CTX_free(static_cast<EVP_MD_CTX*>(ctx_)); }

void Sha256Stream::Add(std::string_view bytes) {
  if (ok_ && !bytes.empty()) {
    ok_ = EVP_DigestUpdate(static_cast<EVP_MD_CTX*>(ctx_), bytes.data(), bytes.size()) == 1;
  }
}

std::string Sha256Stream::Hex() {
  if (!ok_) return {};
  // The context is finished by this call: a later Add does nothing and a second Hex returns an
  // empty string.
  ok_ = false;
  return HexDigest(static_cast<EVP_MD_CTX*>(ctx_)).value_or("");
}

std::string AbsolutePath(const std::string& path) {
  std::error_code ec;
  const std::filesystem::path absolute = std::filesystem::absolute(path, ec);
  return ec ? path : absolute.lexically_normal().string();
}

}  // namespace dorv
