// The link's shared-secret check on the system's cryptography: BCrypt for
// random bytes, HMAC-SHA256 and PBKDF2, CryptProtectData for the sealed
// registry values (see rmtauth.h).
#include "rmtauth.h"

#include <windows.h>
#include <bcrypt.h>
#include <wincrypt.h>

#include <cstring>
#include <vector>

#include "myregistry.h"

namespace {

// Largest plain value RMTWriteSealed accepts. Sealing adds bytes, so RMTReadSealed reads into a
// buffer of twice this size, 8192 bytes.
constexpr unsigned kSealedRoom = 4096;
constexpr unsigned kPasswordRoom = 1024;

// An algorithm provider for the scope; null when the system has none.
class Provider {
public:
  Provider(const wchar_t* algorithm, ULONG flags) {
    // The handle is reset to null on failure, so Get reports the failure and the destructor closes
    // nothing. Copying is deleted because two owners would close one handle twice.
    if (BCryptOpenAlgorithmProvider(&handle, algorithm, nullptr, flags) != 0) handle = nullptr;
  }
  ~Provider() {
    if (handle) BCryptCloseAlgorithmProvider(handle, 0);
  }
  Provider(const Provider&) = delete;
  Provider& operator=(const Provider&) = delete;
  BCRYPT_ALG_HANDLE Get() const { return handle; }

private:
  BCRYPT_ALG_HANDLE handle = nullptr;
};

// The UTF-8 form of a password: BCrypt wants non-null pointers even for no
// bytes, so an empty text points at a zero byte.
const UCHAR* Bytes(const void* p, size_t n) {
  static const UCHAR kNone = 0;
  return n ? static_cast<const UCHAR*>(p) : &kNone;
}

}  // namespace

TK418RMT_ServerSecret::~TK418RMT_ServerSecret() { Clear(); }

void TK418RMT_ServerSecret::Clear() {
  set = false;
  RMTWipe(salt, sizeof salt);
  RMTWipe(key, sizeof key);
}

void RMTWipe(void* data, size_t bytes) {
  if (data && bytes) SecureZeroMemory(data, bytes);
}

// BCrypt takes a 32-bit length. A larger size_t is refused, since the cast would cut it:
// 0x100000001 bytes would become a request for 1.
bool RMTRandomBytes(void* out, size_t bytes) {
  if (bytes > 0xFFFFFFFFu) return false;
  return BCryptGenRandom(nullptr, static_cast<PUCHAR>(out), ULONG(bytes), BCRYPT_USE_SYSTEM_PREFERRED_RNG) == 0;
}

// The contents of out count only when this returns true. The hash is destroyed on success and
// failure alike, and before the provider it came from, which closes when the function returns.
bool RMTHmacSha256(const void* key, size_t keyBytes, const void* data, size_t dataBytes, uint8_t out[32]) {
  if (keyBytes > 0xFFFFFFFFu || dataBytes > 0xFFFFFFFFu) return false;
  Provider provider(BCRYPT_SHA256_ALGORITHM, BCRYPT_ALG_HANDLE_HMAC_FLAG);
  if (!provider.Get()) return false;
  BCRYPT_HASH_HANDLE hash = nullptr;
  if (BCryptCreateHash(provider.Get(), &hash, nullptr, 0, const_cast<PUCHAR>(Bytes(key, keyBytes)), ULONG(keyBytes),
                       0) != 0)
    return false;
  bool ok = BCryptHashData(hash, const_cast<PUCHAR>(Bytes(data, dataBytes)), ULONG(dataBytes), 0) == 0 &&
            BCryptFinishHash(hash, out, 32, 0) == 0;
  BCryptDestroyHash(hash);
  return ok;
}

bool RMTPbkdf2Sha256(const void* password, size_t passwordBytes, const void* salt, size_t saltBytes,
                     uint64_t iterations, uint8_t* out, size_t outBytes) {
  if (passwordBytes > 0xFFFFFFFFu || saltBytes > 0xFFFFFFFFu || outBytes > 0xFFFFFFFFu || iterations == 0)
    return false;
  Provider provider(BCRYPT_SHA256_ALGORITHM, BCRYPT_ALG_HANDLE_HMAC_FLAG);
  if (!provider.Get()) return false;
  return BCryptDeriveKeyPBKDF2(provider.Get(), const_cast<PUCHAR>(Bytes(password, passwordBytes)),
                               ULONG(passwordBytes), const_cast<PUCHAR>(Bytes(salt, saltBytes)), ULONG(saltBytes),
                               iterations, out, ULONG(outBytes), 0) == 0;
}

// Differences are gathered with OR and the loop has no early exit, so the position of a mismatch
// does not show in the time taken. 0x0F against 0x0D leaves 0x02 in diff, and no later byte can
// clear it. Zero bytes compare as equal.
bool RMTConstantTimeEqual(const void* a, const void* b, size_t bytes) {
  auto* x = static_cast<const volatile uint8_t*>(a);
  auto* y = static_cast<const volatile uint8_t*>(b);
  uint8_t diff = 0;
  for (size_t i = 0; i < bytes; ++i) diff = uint8_t(diff | (x[i] ^ y[i]));
  return diff == 0;
}

// Converts by way of UTF-16, asking for the size first at both steps. In code page 1252 the byte
// E9 becomes one UTF-16 unit and then the two bytes C3 A9. A failed conversion gives "", the same
// as an empty text. The work buffers held the password, so they are wiped.
TmyString RMTAnsiToUtf8(const TmyString& text) {
  if (text.GetLength() == 0) return TmyString("");
  int wide = MultiByteToWideChar(CP_ACP, 0, text.GetText(), int(text.GetLength()), nullptr, 0);
  if (wide <= 0) return TmyString("");
  std::vector<wchar_t> units(static_cast<size_t>(wide));
  MultiByteToWideChar(CP_ACP, 0, text.GetText(), int(text.GetLength()), units.data(), wide);
  int bytes = WideCharToMultiByte(CP_UTF8, 0, units.data(), wide, nullptr, 0, nullptr, nullptr);
  TmyString out("");
  if (bytes > 0) {
    std::vector<char> utf8(static_cast<size_t>(bytes));
    WideCharToMultiByte(CP_UTF8, 0, units.data(), wide, utf8.data(), bytes, nullptr, nullptr);
    out = TmyString(utf8.data(), bytes);
    RMTWipe(utf8.data(), utf8.size());
  }
  RMTWipe(units.data(), units.size() * sizeof(wchar_t));
  return out;
}

// The password must already be UTF-8. RMTMakeServerSecret and TK418RMT_ClientKey::SetPassword both
// convert first, so two machines with different ANSI code pages still derive the same key.
bool RMTDeriveKey(const TmyString& utf8Password, const uint8_t salt[kRMTSaltSize], uint8_t key[kRMTKeySize]) {
  return RMTPbkdf2Sha256(utf8Password.GetText(), utf8Password.GetLength(), salt, kRMTSaltSize, kRMTKeyIterations, key,
                         kRMTKeySize);
}

// True with an unset secret is the normal result for an empty password. The flag is raised last,
// after salt and key are both in place, so a failure on the way leaves the secret unset.
bool RMTMakeServerSecret(const TmyString& password, TK418RMT_ServerSecret* secret) {
  secret->Clear();
  if (password.GetLength() == 0) return true;
  if (!RMTRandomBytes(secret->salt, kRMTSaltSize)) return false;
  if (!RMTDeriveKey(RMTAnsiToUtf8(password), secret->salt, secret->key)) {
    secret->Clear();
    return false;
  }
  secret->set = true;
  return true;
}

// The packet's header is left to the caller, who must also keep the nonce until the hello arrives,
// as RMTCheckHelloAuth recomputes the token from it.
bool RMTFillChallenge(TK418RMT_AuthChallenge* packet, const TK418RMT_ServerSecret& secret,
                      uint8_t nonce[kRMTNonceSize]) {
  if (!RMTRandomBytes(nonce, kRMTNonceSize)) return false;
  packet->version = kRMTAuthVersion;
  packet->flags = secret.set ? kRMTAuthPasswordRequired : 0;
  if (secret.set)
    memcpy(packet->salt, secret.salt, kRMTSaltSize);
  else
    memset(packet->salt, 0, kRMTSaltSize);
  memcpy(packet->nonce, nonce, kRMTNonceSize);
  return true;
}

bool RMTCheckHelloAuth(const TK418RMT_ServerSecret& secret, const uint8_t nonce[kRMTNonceSize],
                       const TK418RMT_HelloAuth& answer) {
  if (!secret.set) return true;
  uint8_t expected[kRMTTokenSize];
  bool computed = RMTHmacSha256(secret.key, kRMTKeySize, nonce, kRMTNonceSize, expected);
  // The token is compared whatever the flag says, so the time taken tells
  // nothing; both must hold.
  bool tokenOk = RMTConstantTimeEqual(expected, answer.token, kRMTTokenSize);
  RMTWipe(expected, sizeof expected);
  // If the HMAC failed, expected holds no meaningful bytes, so computed must be true as well
  // before a matching token counts.
  return computed && tokenOk && answer.present == 1;
}

void TK418RMT_ClientKey::SetPassword(const TmyString& ansiPassword) {
  TmyString utf8 = RMTAnsiToUtf8(ansiPassword);
  // The same password keeps its key: the derivation is the costly step.
  if (utf8 == password) return;
  Forget();
  password = utf8;
}

void TK418RMT_ClientKey::Forget() {
  keyValid = false;
  RMTWipe(salt, sizeof salt);
  RMTWipe(key, sizeof key);
}

// The key is cached together with the salt it was derived from. The first challenge raises
// derivations to 1, a reconnect to a server with the same salt leaves it at 1, and a new salt
// makes it 2. The answer is zeroed first, so the early returns leave a blank field.
bool TK418RMT_ClientKey::Answer(const TK418RMT_AuthChallenge& challenge, TK418RMT_HelloAuth* answer) {
  memset(answer, 0, sizeof *answer);
  if (!(challenge.flags & kRMTAuthPasswordRequired)) return true;
  if (password.GetLength() == 0) return false;
  if (!keyValid || memcmp(salt, challenge.salt, kRMTSaltSize) != 0) {
    // The key is marked invalid before the salt changes, so a new salt is not paired with the old
    // key as valid.
    keyValid = false;
    memcpy(salt, challenge.salt, kRMTSaltSize);
    ++derivations;
    if (!RMTDeriveKey(password, salt, key)) {
      Forget();
      return false;
    }
    keyValid = true;
  }
  if (!RMTHmacSha256(key, kRMTKeySize, challenge.nonce, kRMTNonceSize, answer->token)) {
    memset(answer, 0, sizeof *answer);
    return false;
  }
  answer->present = 1;
  return true;
}

bool RMTWriteSealed(TmyRegistry& key, const char* name, const void* data, size_t bytes) {
  if (bytes == 0) {
    key.DeleteValue(name);
    // Success means the value is absent afterwards, so deleting one that did not exist also
    // succeeds.
    return !key.ValueExists(name);
  }
  if (bytes > kSealedRoom) return false;
  DATA_BLOB in{DWORD(bytes), static_cast<BYTE*>(const_cast<void*>(data))};
  DATA_BLOB out{0, nullptr};
  if (!CryptProtectData(&in, nullptr, nullptr, nullptr, nullptr, CRYPTPROTECT_UI_FORBIDDEN, &out)) return false;
  bool ok = key.WriteBinary(name, out.pbData, out.cbData, REG_BINARY) != 0;
  // CryptProtectData allocates the output blob and the caller has to release it with LocalFree,
  // whether or not the registry write worked.
  LocalFree(out.pbData);
  return ok;
}

// A result of -1 covers a missing value, a wrong registry type, data that cannot be unsealed and a
// secret larger than room. An oversized secret is refused whole, not cut short. The system's plain
// copy is wiped before it is freed.
int RMTReadSealed(TmyRegistry& key, const char* name, void* outData, size_t room) {
  std::vector<uint8_t> sealed(kSealedRoom * 2);
  unsigned type = 0;
  int got = key.ReadBinary(name, sealed.data(), unsigned(sealed.size()), &type);
  if (got <= 0 || type != REG_BINARY) return -1;
  DATA_BLOB in{DWORD(got), sealed.data()};
  DATA_BLOB out{0, nullptr};
  if (!CryptUnprotectData(&in, nullptr, nullptr, nullptr, nullptr, CRYPTPROTECT_UI_FORBIDDEN, &out)) return -1;
  int result = -1;
  if (out.cbData <= room) {
    memcpy(outData, out.pbData, out.cbData);
    result = int(out.cbData);
  }
  RMTWipe(out.pbData, out.cbData);
  LocalFree(out.pbData);
  return result;
}

// Salt and key are sealed as one 48-byte value, salt at 0 to 15 and key at 16 to 47, so the two
// cannot be stored out of step. An unset secret deletes the value.
bool RMTStoreServerSecret(TmyRegistry& key, const TK418RMT_ServerSecret& secret) {
  if (!secret.set) return RMTWriteSealed(key, kRMTServerKeyValue, nullptr, 0);
  uint8_t both[kRMTSaltSize + kRMTKeySize];
  memcpy(both, secret.salt, kRMTSaltSize);
  memcpy(both + kRMTSaltSize, secret.key, kRMTKeySize);
  bool ok = RMTWriteSealed(key, kRMTServerKeyValue, both, sizeof both);
  RMTWipe(both, sizeof both);
  return ok;
}

bool RMTLoadServerSecret(TmyRegistry& key, TK418RMT_ServerSecret* secret) {
  secret->Clear();
  uint8_t both[kRMTSaltSize + kRMTKeySize];
  int got = RMTReadSealed(key, kRMTServerKeyValue, both, sizeof both);
  // Any length other than the exact 48 bytes leaves the secret unset, and the caller gets the same
  // false as for a missing value.
  if (got == int(sizeof both)) {
    memcpy(secret->salt, both, kRMTSaltSize);
    memcpy(secret->key, both + kRMTSaltSize, kRMTKeySize);
    secret->set = true;
  }
  RMTWipe(both, sizeof both);
  return secret->set;
}

bool RMTStoreClientPassword(TmyRegistry& key, const TmyString& password) {
  return RMTWriteSealed(key, kRMTClientPasswordValue, password.GetText(), password.GetLength());
}

TmyString RMTLoadClientPassword(TmyRegistry& key) {
  std::vector<char> text(kPasswordRoom);
  int got = RMTReadSealed(key, kRMTClientPasswordValue, text.data(), text.size());
  TmyString out("");
  if (got > 0) out = TmyString(text.data(), got);
  RMTWipe(text.data(), text.size());
  return out;
}
