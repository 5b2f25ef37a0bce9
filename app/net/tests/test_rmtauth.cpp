// The link's shared-secret check: the system's HMAC-SHA256 and PBKDF2
// against published vectors, the constant-time compare, the challenge and
// answer between the two ends, the client's key kept per salt, and the
// sealed registry values that must hold no secret in the clear.
#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "RMTunit.h"
#include "myregistry.h"
#include "rmtauth.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Reads two hex digits per byte, so "0b44" gives 0x0B, 0x44. An odd last digit is dropped, and
// std::stoi throws when a pair does not start with a hex digit.
Bytes Hex(const char* text) {
  Bytes out;
  for (const char* p = text; p[0] && p[1]; p += 2) out.push_back(uint8_t(std::stoi(std::string(p, 2), nullptr, 16)));
  return out;
}

// The bytes without the terminating zero, so "Hi There" is hashed as 8 bytes.
Bytes Text(const char* text) { return Bytes(text, text + strlen(text)); }

// Plain substring search over bytes. An empty haystack yields false for whatever is searched, so
// callers must first check that there is something to search.
bool Contains(const Bytes& haystack, const void* needle, size_t n) {
  auto* p = static_cast<const uint8_t*>(needle);
  return std::search(haystack.begin(), haystack.end(), p, p + n) != haystack.end();
}

TEST(RMTAuthCrypto, HmacSha256MatchesPublishedVectors) {
  struct Case {
    Bytes key, data;
    const char* mac;
  } cases[] = {
      {Bytes(20, 0x0b), Text("Hi There"), "b0344c61d8db38535ca8afceaf0bf12b881dc200c9833da726e9376c2e32cff7"},
      {Text("Jefe"), Text("what do ya want for nothing?"),
       "5bdcc146bf60754e6a042426089575c75a003f089d2739839dec58b964ec3843"},
      // A key longer than the hash's block is hashed first.
      {Bytes(131, 0xaa), Text("Test Using Larger Than Block-Size Key - Hash Key First"),
       "60e431591ee0b67f0d8a26aacbf5b77f8e0bc6213728c5140546040f0ee37f54"},
  };
  for (const Case& c : cases) {
    uint8_t mac[32];
    ASSERT_TRUE(RMTHmacSha256(c.key.data(), c.key.size(), c.data.data(), c.data.size(), mac));
    EXPECT_EQ(Bytes(mac, mac + 32), Hex(c.mac)) << c.mac;
  }
}

TEST(RMTAuthCrypto, Pbkdf2Sha256MatchesPublishedVectors) {
  struct Case {
    const char *password, *salt;
    uint64_t iterations;
    const char* key;
  } cases[] = {
      {"passwd", "salt", 1,
       "55ac046e56e3089fec1691c22544b605f94185216dde0465e68b9d57c20dacbc"
       "49ca9cccf179b645991664b39d77ef317c71b845b1e30bd509112041d3a19783"},
      {"Password", "NaCl", 80000,
       "4ddcd8f60b98be21830cee5ef22701f9641a4418d04c0414aeff08876b34ab56"
       "a1d425a1225833549adb841b51c9b3176a272bdebba1d078478f62b397f33c8d"},
  };
  for (const Case& c : cases) {
    // 64 bytes are two SHA-256 blocks of output, so the vectors also cover the step from the first
    // derived block to the second.
    uint8_t key[64];
    ASSERT_TRUE(RMTPbkdf2Sha256(c.password, strlen(c.password), c.salt, strlen(c.salt), c.iterations, key, 64));
    EXPECT_EQ(Bytes(key, key + 64), Hex(c.key)) << c.password;
  }
}

TEST(RMTAuthCrypto, ConstantTimeEqualSeesEveryByte) {
  uint8_t a[32], b[32];
  // The largest value is 31 * 7 = 217, so no product wraps and all 32 bytes differ from each
  // other.
  for (int i = 0; i < 32; ++i) a[i] = b[i] = uint8_t(i * 7);
  EXPECT_TRUE(RMTConstantTimeEqual(a, b, 32));
  // First, middle and last byte: a compare that stops early or skips an end would miss one of
  // them. The second XOR restores the byte, so each round differs in exactly one place.
  for (int at : {0, 15, 31}) {
    b[at] ^= 0x80;
    EXPECT_FALSE(RMTConstantTimeEqual(a, b, 32)) << at;
    b[at] ^= 0x80;
  }
  // Zero bytes compare as equal; a caller must not take that result as proof of a match.
  EXPECT_TRUE(RMTConstantTimeEqual(a, b, 0));
}

TEST(RMTAuthCrypto, KeyIsPbkdf2OfTheUtf8PasswordOver100000Rounds) {
  // Code page 1252 under the tests' locale: 0xE4 is a-umlaut, two bytes in
  // UTF-8. A password typed in another code page keys the same bytes.
  ASSERT_EQ(GetACP(), 1252u);
  // The \xE4 escape ends at the "s", which is no hex digit, so the input is the four bytes P, E4,
  // s, s.
  TmyString utf8 = RMTAnsiToUtf8("P\xE4ss");
  ASSERT_EQ(std::string(utf8.GetText(), utf8.GetLength()), "P\xC3\xA4ss");
  uint8_t salt[kRMTSaltSize] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
  uint8_t key[kRMTKeySize], expected[kRMTKeySize];
  ASSERT_TRUE(RMTDeriveKey(utf8, salt, key));
  // The length 5 counts UTF-8 bytes (P, C3, A4, s, s), not the four characters typed. Changing the
  // round count or the encoding in RMTDeriveKey would make keys already stored stop matching.
  ASSERT_TRUE(RMTPbkdf2Sha256("P\xC3\xA4ss", 5, salt, sizeof salt, 100000, expected, sizeof expected));
  EXPECT_EQ(Bytes(key, key + 32), Bytes(expected, expected + 32));
}

class RMTAuthExchange : public ::testing::Test {
protected:
  void SetUp() override {
    // A fatal failure here keeps the test body from running, so the tests can rely on a secret
    // that is set.
    ASSERT_TRUE(RMTMakeServerSecret("s3cret w0rd", &secret));
    ASSERT_TRUE(secret.set);
  }
  // One challenge from the server and the client's answer to it.
  bool Exchange(TK418RMT_ClientKey& client, TK418RMT_HelloAuth* answer, uint8_t nonce[kRMTNonceSize]) {
    // The packet is only borrowed through the challenge pointer: the answer and the copy into last
    // must both be made before FreeRMTPacket. The nonce goes back to the caller, who needs it for
    // RMTCheckHelloAuth.
    TK418RMT_Packet* p = NewRMTPacket(RMT_PKT_AUTH_CHALLENGE, 3, sizeof(TK418RMT_AuthChallenge));
    auto* challenge = reinterpret_cast<TK418RMT_AuthChallenge*>(p);
    EXPECT_TRUE(RMTFillChallenge(challenge, secret, nonce));
    bool answered = client.Answer(*challenge, answer);
    last = *challenge;
    FreeRMTPacket(p);
    return answered;
  }
  TK418RMT_ServerSecret secret;
  TK418RMT_AuthChallenge last{};
};

TEST_F(RMTAuthExchange, ChallengeCarriesVersionFlagSaltAndAFreshNonce) {
  TK418RMT_ClientKey client;
  TK418RMT_HelloAuth answer;
  uint8_t first[kRMTNonceSize], second[kRMTNonceSize];
  // The client has no password here and the return value is ignored; only the challenge kept in
  // last matters.
  Exchange(client, &answer, first);
  EXPECT_EQ(last.version, 1u);
  EXPECT_EQ(last.flags, kRMTAuthPasswordRequired);
  EXPECT_EQ(memcmp(last.salt, secret.salt, kRMTSaltSize), 0);
  EXPECT_EQ(memcmp(last.nonce, first, kRMTNonceSize), 0);
  Exchange(client, &answer, second);
  // Both challenges come from the same secret, so the salt stays while the nonce must change. A
  // repeated nonce would let an old answer pass again.
  EXPECT_NE(memcmp(first, second, kRMTNonceSize), 0);

  // A default-constructed secret stands for a server without a password: no flag is raised and the
  // salt goes out as zeros.
  TK418RMT_ServerSecret none;
  TK418RMT_AuthChallenge open{};
  ASSERT_TRUE(RMTFillChallenge(&open, none, first));
  EXPECT_EQ(open.flags, 0u);
  EXPECT_EQ(Bytes(open.salt, open.salt + kRMTSaltSize), Bytes(kRMTSaltSize, 0));
}

TEST_F(RMTAuthExchange, OnlyTheRightPasswordAnswersTheNonceItWasAskedWith) {
  struct Case {
    const char* password;
    // The two results differ for a wrong password: the client cannot tell and still answers, and
    // only the server's check turns it down. With an empty password the client gives no answer at
    // all.
    bool answered, accepted;
  } cases[] = {{"s3cret w0rd", true, true}, {"s3cret w0rD", true, false}, {"", false, false}};
  for (const Case& c : cases) {
    TK418RMT_ClientKey client;
    client.SetPassword(c.password);
    TK418RMT_HelloAuth answer;
    uint8_t nonce[kRMTNonceSize];
    EXPECT_EQ(Exchange(client, &answer, nonce), c.answered) << c.password;
    EXPECT_EQ(RMTCheckHelloAuth(secret, nonce, answer), c.accepted) << c.password;
    // The altered copies below prove something only if the unaltered answer was accepted.
    if (!c.accepted) continue;
    // The same answer to another nonce, a flipped bit and a missing flag fail.
    uint8_t other[kRMTNonceSize];
    memcpy(other, nonce, sizeof other);
    other[31] ^= 1;
    EXPECT_FALSE(RMTCheckHelloAuth(secret, other, answer));
    TK418RMT_HelloAuth bad = answer;
    bad.token[0] ^= 0x40;
    EXPECT_FALSE(RMTCheckHelloAuth(secret, nonce, bad));
    // Starts again from the good answer, so the cleared flag is the only difference and the token
    // is still right.
    bad = answer;
    bad.present = 0;
    EXPECT_FALSE(RMTCheckHelloAuth(secret, nonce, bad));
  }
}

TEST_F(RMTAuthExchange, WithoutAServerPasswordTheAnswerIsZerosAndPasses) {
  TK418RMT_ServerSecret none;
  TK418RMT_AuthChallenge open{};
  uint8_t nonce[kRMTNonceSize];
  ASSERT_TRUE(RMTFillChallenge(&open, none, nonce));
  TK418RMT_ClientKey client;
  client.SetPassword("anything");
  TK418RMT_HelloAuth answer;
  // Filled with a non-zero pattern first, so the zeros expected below must have been written by
  // Answer and are not left over.
  memset(&answer, 0xCC, sizeof answer);
  EXPECT_TRUE(client.Answer(open, &answer));
  EXPECT_EQ(Bytes(reinterpret_cast<uint8_t*>(&answer), reinterpret_cast<uint8_t*>(&answer) + 100), Bytes(100, 0));
  // Although a password is set, no key is derived when the challenge does not ask for one.
  EXPECT_EQ(client.GetDerivations(), 0u);
  EXPECT_TRUE(RMTCheckHelloAuth(none, nonce, answer));
  // The argument has the first octet in its top byte, and the whole 127 range counts. 0x80000001
  // below lies just past that range.
  EXPECT_TRUE(RMTIsLoopback(0x7F000001) && RMTIsLoopback(0x7FFFFFFE));
  EXPECT_FALSE(RMTIsLoopback(0xC0A80001) || RMTIsLoopback(0x80000001));
}

TEST_F(RMTAuthExchange, ClientDerivesItsKeyOncePerSalt) {
  TK418RMT_ClientKey client;
  client.SetPassword("s3cret w0rd");
  TK418RMT_HelloAuth answer;
  uint8_t nonce[kRMTNonceSize];
  // Three exchanges bring three nonces but one salt, so the slow derivation runs once and only the
  // HMAC is repeated.
  for (int i = 0; i < 3; ++i) {
    ASSERT_TRUE(Exchange(client, &answer, nonce));
    EXPECT_TRUE(RMTCheckHelloAuth(secret, nonce, answer));
  }
  EXPECT_EQ(client.GetDerivations(), 1u);
  // Setting the same password again keeps the key; a new server password
  // brings a new salt, and another client password a new key.
  client.SetPassword("s3cret w0rd");
  ASSERT_TRUE(Exchange(client, &answer, nonce));
  EXPECT_EQ(client.GetDerivations(), 1u);
  // The same password again, yet the secret gets a new salt, so the cached key no longer fits and
  // the count goes from 1 to 2.
  ASSERT_TRUE(RMTMakeServerSecret("s3cret w0rd", &secret));
  ASSERT_TRUE(Exchange(client, &answer, nonce));
  EXPECT_TRUE(RMTCheckHelloAuth(secret, nonce, answer));
  EXPECT_EQ(client.GetDerivations(), 2u);
  client.SetPassword("other");
  // The salt is unchanged here, so the third derivation comes from the new password alone. The
  // client still answers, and the server rejects it.
  ASSERT_TRUE(Exchange(client, &answer, nonce));
  EXPECT_FALSE(RMTCheckHelloAuth(secret, nonce, answer));
  EXPECT_EQ(client.GetDerivations(), 3u);
}

// A settings key of the test's own below the current user's tree.
class RMTAuthSealed : public ::testing::Test {
protected:
  void SetUp() override {
    // The process id keeps test runs going on at the same time out of each other's values.
    path = "Software\\HalvexTests\\rmtauth" + std::to_string(GetCurrentProcessId());
    ASSERT_TRUE(key.OpenKey(path.c_str(), 1, KEY_ALL_ACCESS));
  }
  void TearDown() override {
    // Closed before the delete, as Windows removes a key only once its last handle is closed. The
    // delete goes through a second object because the path is relative to the current user's root.
    key.Close();
    TmyRegistry root(HKEY_CURRENT_USER, KEY_ALL_ACCESS);
    root.DeleteKey(path.c_str());
  }
  Bytes Raw(const char* name) {
    Bytes raw(8192);
    // Zero is not REG_BINARY, so a read that finds no value and leaves the type alone fails the
    // check below.
    unsigned type = 0;
    int got = key.ReadBinary(name, raw.data(), unsigned(raw.size()), &type);
    EXPECT_EQ(type, unsigned(REG_BINARY)) << name;
    // A failed read becomes an empty vector, which the caller has to reject.
    raw.resize(got > 0 ? size_t(got) : 0);
    return raw;
  }
  std::string path;
  TmyRegistry key{HKEY_CURRENT_USER, KEY_ALL_ACCESS};
};

TEST_F(RMTAuthSealed, ValuesRoundTripAndHoldNoSecretInTheClear) {
  const char* password = "Secret-Pass-42";
  ASSERT_TRUE(RMTStoreClientPassword(key, password));
  TK418RMT_ServerSecret secret, loaded;
  ASSERT_TRUE(RMTMakeServerSecret(password, &secret));
  ASSERT_TRUE(RMTStoreServerSecret(key, secret));

  Bytes client = Raw("RemotePassword"), server = Raw("RMT_ServerKey");
  // Without these two checks the searches below would pass on a value that was never stored.
  ASSERT_FALSE(client.empty());
  ASSERT_FALSE(server.empty());
  TmyString utf8 = RMTAnsiToUtf8(password);
  // Both values are searched for every secret, so the client's value must not show the server's
  // key or salt either.
  for (const Bytes* raw : {&client, &server}) {
    // Six bytes are "Secret", the start of the password.
    EXPECT_FALSE(Contains(*raw, password, 6));  // not even a part of it
    EXPECT_FALSE(Contains(*raw, utf8.GetText(), utf8.GetLength()));
    // Eight bytes are enough to show a leak, while turning up by chance in sealed data is
    // practically ruled out.
    EXPECT_FALSE(Contains(*raw, secret.key, 8));
    EXPECT_FALSE(Contains(*raw, secret.salt, 8));
  }

  EXPECT_STREQ(RMTLoadClientPassword(key).GetText(), password);
  ASSERT_TRUE(RMTLoadServerSecret(key, &loaded));
  EXPECT_EQ(memcmp(loaded.salt, secret.salt, kRMTSaltSize), 0);
  EXPECT_EQ(memcmp(loaded.key, secret.key, kRMTKeySize), 0);

  // Clearing deletes; a damaged value reads as none.
  ASSERT_TRUE(RMTStoreClientPassword(key, ""));
  EXPECT_FALSE(key.ValueExists("RemotePassword"));
  EXPECT_STREQ(RMTLoadClientPassword(key).GetText(), "");
  // XOR with a non-zero mask is sure to change the byte, and the middle of the value is hit rather
  // than an end.
  server[server.size() / 2] ^= 0x55;
  ASSERT_TRUE(key.WriteBinary("RMT_ServerKey", server.data(), unsigned(server.size()), REG_BINARY));
  EXPECT_FALSE(RMTLoadServerSecret(key, &loaded));
  // The earlier load succeeded into this same object, so this shows that a failed load also clears
  // the flag and leaves no old secret in use.
  EXPECT_FALSE(loaded.set);
  // A value stored as a string instead of binary data must read as no secret too.
  ASSERT_TRUE(key.WriteString("RMT_ServerKey", "plain text"));
  EXPECT_FALSE(RMTLoadServerSecret(key, &loaded));
}

}  // namespace
