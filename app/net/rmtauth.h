// The network link's shared-secret check, used by both ends: the server's
// challenge on type 40 (salt, fresh nonce), the client's answer in the
// hello's free field (HMAC-SHA256 of the nonce under the PBKDF2 key of the
// password), and the sealed registry values that hold the server's salt and
// key and the client's password. All cryptography is the system's (BCrypt,
// CryptProtectData); no secret is ever logged, traced or shown.
#pragma once

#include <cstddef>
#include <cstdint>

#include "mystring.h"
#include "rmtpackets.h"

class TmyRegistry;

constexpr uint8_t RMT_PKT_AUTH_CHALLENGE = RMT_PKT_UNUSED_40;
constexpr unsigned kRMTSaltSize = 16;
constexpr unsigned kRMTNonceSize = 32;
constexpr unsigned kRMTKeySize = 32;
constexpr unsigned kRMTTokenSize = 32;
constexpr unsigned kRMTKeyIterations = 100000;
constexpr uint32_t kRMTAuthVersion = 1;
constexpr uint32_t kRMTAuthPasswordRequired = 1;  // challenge flags bit 0

// Registry value names (REG_BINARY, sealed) below the settings key.
constexpr const char* kRMTServerKeyValue = "RMT_ServerKey";
constexpr const char* kRMTClientPasswordValue = "RemotePassword";

// Text-table ids of the check's texts.
enum : unsigned {
  kTextAuthenticationFailed = 595,  // "Authentication failed" (notice)
  kTextFailedAuthentication = 596,  // " failed authentication" (after the peer's address)
  kTextServerPasswordNotSet = 597,  // "Server password not set" (notice)
};

#pragma pack(push, 1)
// RMT_PKT_AUTH_CHALLENGE, receiver-wide channel byte, sent by the server at
// accept, one per link.
struct TK418RMT_AuthChallenge {
  TK418RMT_Header header;
  uint32_t version;  // kRMTAuthVersion
  uint32_t flags;    // bit 0: a password is required
  uint8_t salt[kRMTSaltSize];  // zeros without a password
  uint8_t nonce[kRMTNonceSize];
};
static_assert(sizeof(TK418RMT_AuthChallenge) == 68);
static_assert(offsetof(TK418RMT_AuthChallenge, salt) == 20);
static_assert(offsetof(TK418RMT_AuthChallenge, nonce) == 36);

// The answer, laid into the hello's 100-byte free field at +52: all zeros
// when the challenge asked for no password.
struct TK418RMT_HelloAuth {
  uint32_t present;  // 1 when a token follows
  uint8_t token[kRMTTokenSize];
  uint8_t unused[64];
};
static_assert(sizeof(TK418RMT_HelloAuth) == 100);
#pragma pack(pop)
static_assert(offsetof(TK418RMT_ClientHello, authentication) + offsetof(TK418RMT_HelloAuth, token) == 56);

// What the server keeps of its password.
struct TK418RMT_ServerSecret {
  bool set = false;
  uint8_t salt[kRMTSaltSize] = {};
  uint8_t key[kRMTKeySize] = {};
  ~TK418RMT_ServerSecret();
  void Clear();
};

// Primitives (false when the system refuses).
bool RMTRandomBytes(void* out, size_t bytes);
bool RMTHmacSha256(const void* key, size_t keyBytes, const void* data, size_t dataBytes, uint8_t out[32]);
bool RMTPbkdf2Sha256(const void* password, size_t passwordBytes, const void* salt, size_t saltBytes,
                     uint64_t iterations, uint8_t* out, size_t outBytes);
// Compares in time that depends only on the length.
bool RMTConstantTimeEqual(const void* a, const void* b, size_t bytes);
// Overwrites memory in a way the compiler keeps.
void RMTWipe(void* data, size_t bytes);

// The text in the ANSI code page as UTF-8 (the password's wire form).
TmyString RMTAnsiToUtf8(const TmyString& text);
// The link key: PBKDF2-HMAC-SHA256 of the UTF-8 password, 100000 rounds.
bool RMTDeriveKey(const TmyString& utf8Password, const uint8_t salt[kRMTSaltSize], uint8_t key[kRMTKeySize]);

// Server: a new salt and key for a password (ANSI text); an empty password
// leaves the secret unset.
bool RMTMakeServerSecret(const TmyString& password, TK418RMT_ServerSecret* secret);
// Server: fills a challenge packet (allocated with NewRMTPacket, 68 bytes)
// with a fresh nonce, which it also hands back for the hello's check.
bool RMTFillChallenge(TK418RMT_AuthChallenge* packet, const TK418RMT_ServerSecret& secret,
                      uint8_t nonce[kRMTNonceSize]);
// Server: whether the hello's free field answers the nonce. Without a
// password every answer passes (the server then takes loopback peers only).
bool RMTCheckHelloAuth(const TK418RMT_ServerSecret& secret, const uint8_t nonce[kRMTNonceSize],
                       const TK418RMT_HelloAuth& answer);
// Whether an IPv4 address (host byte order) is a loopback one, 127.0.0.0/8.
inline bool RMTIsLoopback(uint32_t address) { return (address >> 24) == 127; }

// Client: derives the key once per salt and answers challenges with it.
class TK418RMT_ClientKey {
public:
  ~TK418RMT_ClientKey() { Forget(); }
  // The password (ANSI text) to answer with; a different one forgets the key.
  void SetPassword(const TmyString& password);
  bool HasPassword() const { return password.GetLength() > 0; }
  // Fills the hello's free field for a received challenge: zeros when no
  // password is asked for; false when one is asked for and none is set or
  // the key cannot be derived (the field then stays zero).
  bool Answer(const TK418RMT_AuthChallenge& challenge, TK418RMT_HelloAuth* answer);
  void Forget();
  // How many times the key was derived (the costly step).
  unsigned GetDerivations() const { return derivations; }

private:
  TmyString password;  // UTF-8
  bool keyValid = false;
  uint8_t salt[kRMTSaltSize] = {};
  uint8_t key[kRMTKeySize] = {};
  unsigned derivations = 0;
};

// Sealed registry values of the open settings key (CryptProtectData for the
// current user, no prompt). Writing an empty secret deletes the value.
bool RMTWriteSealed(TmyRegistry& key, const char* name, const void* data, size_t bytes);
// The unsealed bytes into out (at most room); -1 when missing or unreadable.
int RMTReadSealed(TmyRegistry& key, const char* name, void* out, size_t room);

bool RMTStoreServerSecret(TmyRegistry& key, const TK418RMT_ServerSecret& secret);
bool RMTLoadServerSecret(TmyRegistry& key, TK418RMT_ServerSecret* secret);
bool RMTStoreClientPassword(TmyRegistry& key, const TmyString& password);
// The stored password (ANSI text), "" when none.
TmyString RMTLoadClientPassword(TmyRegistry& key);
