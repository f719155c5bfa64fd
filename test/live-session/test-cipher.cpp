/* The saved account's cipher and the machine identity: vectors checked against openssl's
 * AES-128-CBC with a key that Python's hashlib derives the same way, the sizes of cipher
 * texts, the zero-byte cut, a foreign identity, over-long and broken inputs, the identity
 * from scripted processor words and adapters (and once from this machine), and the
 * network kind. */
#include "encrypt-decrypted.h"
#include "machine-identity.h"

#include "log-capture.h"
#include "peer-process.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace
{

/* Processor words of a made-up machine: vendor "GenuineTavi", feature flags 0x178bfbff. */
void FakeCpuid(uint32_t leaf, uint32_t regs[4])
{
	// CPUID returns its registers as EAX, EBX, ECX, EDX, but the vendor text reads EBX, EDX, ECX.
	// That is why the second piece goes to regs[3] and the third to regs[2]; together they read
	// "GenuineTavi!", twelve bytes without a terminator.
	if (leaf == 0) {
		regs[0] = 0x10;
		memcpy(&regs[1], "Genu", 4);
		memcpy(&regs[3], "ineT", 4);
		memcpy(&regs[2], "avi!", 4);
	} else {
		// Of this leaf only regs[3] enters the identity. The other words are filler that must not
		// turn up in FakeCpuBytes.
		regs[0] = 0x800f12;
		regs[1] = 0;
		regs[2] = 0x7ed8320b;
		regs[3] = 0x178bfbff;
	}
}

NetAdapter Adapter(const char *name, const char *description, std::vector<uint8_t> address,
		   int type = NET_ADAPTER_ETHERNET,
		   std::vector<std::pair<std::string, std::string>> ipv4 = {{"0.0.0.0", "0.0.0.0"}})
{
	NetAdapter a;
	a.name = name;
	a.description = description;
	a.address = std::move(address);
	a.type = type;
	a.ipv4 = std::move(ipv4);
	return a;
}

// Installs scripted facts for one scope. The destructor resets the source instead of restoring the
// earlier one, so two of these must not be nested: the end of the inner one would also drop the
// outer one's facts.
class MachineFacts
{
      public:
	explicit MachineFacts(std::vector<NetAdapter> adapters, bool query_ok = true)
	{
		SetMachineFactsSource(
		    {FakeCpuid, [adapters, query_ok](std::vector<NetAdapter> &out) {
			     // The list is filled even when the query reports failure, so those cases prove
			     // that the return value decides and not an empty list.
			     out = adapters;
			     return query_ok;
		     }});
	}
	~MachineFacts() { SetMachineFactsSource({}); }
};

std::string Base64(const std::vector<uint8_t> &bytes)
{
	return Base64EncodeOneLine(bytes.data(), bytes.size());
}

/* The 16 processor bytes of FakeCpuid. */
std::vector<uint8_t> FakeCpuBytes()
{
	// The feature word 0x178bfbff in little-endian order: ff fb 8b 17. With the twelve vendor
	// bytes that makes 16, or 24 characters of Base64.
	std::vector<uint8_t> b = {0xff, 0xfb, 0x8b, 0x17};
	for (char c : std::string("GenuineTavi!"))
		b.push_back((uint8_t)c);
	return b;
}

std::string Trim(std::string s)
{
	while (!s.empty() && (s.back() == '\n' || s.back() == '\r'))
		s.pop_back();
	return s;
}

/* The key as Python's hashlib derives it from the identity text: SHA-1 of the identity
 * bytes XORed into a block of 0x36 and one of 0x5C, each hashed, the first 16 bytes. */
std::string PythonKeyHex(const std::string &identity)
{
	// The identity arrives as Base64 and is decoded first, so the hash covers the raw bytes. A
	// SHA-1 digest has 20 bytes, so the XOR touches only the first 20 of the 64. The 16 key bytes
	// lie wholly within the first 20-byte digest, so the 0x5c half does not affect them.
	const char *script = "import base64,hashlib,sys\n"
			     "h=hashlib.sha1(base64.b64decode(sys.argv[1])).digest()\n"
			     "def pad(c):\n"
			     "    b=bytearray([c]*64)\n"
			     "    for i,x in enumerate(h): b[i]^=x\n"
			     "    return hashlib.sha1(bytes(b)).digest()\n"
			     "print((pad(0x36)+pad(0x5c))[:16].hex())\n";
	peer::Result r = peer::run({"python3", "-c", script, identity}, 20000);
	// A non-fatal check is needed here, because the fatal ASSERT macros cannot be used in a
	// function that returns a value.
	EXPECT_EQ(r.exit_status, 0);
	return Trim(r.output);
}

/* openssl's AES-128-CBC of plain with that key and a zero IV, in Base64 on one line. */
std::string OpensslCipher(const std::string &plain, const std::string &key_hex)
{
	peer::Options options;
	options.timeout_ms = 20000;
	// The plain text goes through stdin, so it may be empty or hold any byte. A pipe can take less
	// than offered, hence the loop; a failed write ends it, and the cipher texts then differ.
	options.feed_stdin = [plain](int fd) {
		size_t done = 0;
		while (done < plain.size()) {
			ssize_t n = write(fd, plain.data() + done, plain.size() - done);
			if (n <= 0)
				return;
			done += (size_t)n;
		}
	};
	// The 32 zero digits are the 16 bytes of the IV. With a fixed IV and no salt the same text and
	// key always give the same cipher, which is what makes a direct comparison possible.
	peer::Result r = peer::run({"openssl", "enc", "-aes-128-cbc", "-K", key_hex, "-iv",
				    std::string(32, '0'), "-nosalt", "-base64", "-A"},
				   options);
	EXPECT_EQ(r.exit_status, 0);
	return Trim(r.output);
}

} // namespace

TEST(SavedAccountCipher, MatchesOpensslWithTheHashlibKey)
{
	// The plain texts cover an ordinary account, no bytes at all, exactly one block, which gains a
	// whole block of padding, many blocks, and bytes above 0x7f that would show a signed char
	// mistake.
	struct {
		std::string plain;
		std::vector<uint8_t> identity;
	} cases[] = {
	    {"accessTok:123456:1", FakeCpuBytes()},
	    {"", FakeCpuBytes()},
	    {std::string(16, 'x'), {1, 2, 3}},
	    {"a:b:c:" + std::string(300, 'z'), FakeCpuBytes()},
	    {"\xe4\xb8\xad:\x01\xff:1", {0x52, 0x54, 0x00, 0x12, 0x34, 0x56}},
	};
	for (const auto &c : cases) {
		const std::string identity = Base64(c.identity);
		SCOPED_TRACE(identity + " / " + std::to_string(c.plain.size()));
		const std::string mine = EncryptString(c.plain, identity);
		EXPECT_EQ(mine, OpensslCipher(c.plain, PythonKeyHex(identity)));
		EXPECT_EQ(DecryptString(mine, identity), c.plain);
	}
}

TEST(SavedAccountCipher, SizesAndOneLine)
{
	const std::string identity = Base64(FakeCpuBytes());
	struct {
		size_t plain_bytes;
		// Padding adds 1 to 16 bytes up to a multiple of 16, and Base64 turns every started 3
		// bytes into 4 characters. So 15 bytes give 16 and 24 characters, 16 give 32 and 44, and
		// 300 give 304 and 408.
		size_t cipher_chars;
	} cases[] = {{20, 44}, {16, 44}, {15, 24}, {0, 24}, {300, 408}};
	for (const auto &c : cases) {
		const std::string cipher = EncryptString(std::string(c.plain_bytes, 'p'), identity);
		EXPECT_EQ(cipher.size(), c.cipher_chars) << c.plain_bytes;
	}
	/* 20 and 16 bytes both give 32 cipher bytes. */
	std::vector<uint8_t> raw(32, 7);
	EXPECT_EQ(Base64(raw).size(), 44u);

	// 440 bytes are padded to 448, which is 600 characters, long enough for an encoder that wraps
	// its lines to show it. This text is not decrypted again, as DecryptString refuses cipher
	// texts over 511 characters.
	const std::string long_cipher = EncryptString(std::string(440, 'q'), identity);
	EXPECT_GE(long_cipher.size(), 600u);
	EXPECT_EQ(long_cipher.find_first_of("\r\n"), std::string::npos);
}

TEST(SavedAccountCipher, ZeroByteCutsThePlainText)
{
	const std::string identity = Base64(FakeCpuBytes());
	// The length is given because the constructor would otherwise stop at the zero byte itself and
	// the cipher would never see it: 6 characters, the zero and 2 more make 9.
	const std::string plain("tok:42\0:1", 9);
	EXPECT_EQ(DecryptString(EncryptString(plain, identity), identity), "tok:42");
}

TEST(SavedAccountCipher, FailuresGiveTheEmptyTextWithTheirLogLines)
{
	// The same processor bytes with one adapter address appended, so the second identity differs
	// from the first only by a network card.
	std::vector<uint8_t> other = FakeCpuBytes();
	const std::string identity = Base64(other);
	for (uint8_t b : {0x52, 0x54, 0x00, 0x11, 0x22, 0x33})
		other.push_back(b);
	const std::string other_identity = Base64(other);
	const std::string cipher = EncryptString("token:123456:1", identity);
	const char *decrypt_failed = "[Encryption Decrypted] EncryptDecrypted 解密失败, 错误号: ";
	const char *hash_failed = "[Encryption Decrypted] EncryptDecrypted HASH摘要失败, 错误号: ";
	const char *encrypt_hash_failed =
	    "[Encryption Decrypted] EncryptDecrypted 对密钥做hash运算失败, 错误号: ";

	// The over-long rows use 512 letters 'A', which is well-formed Base64, so it is the length
	// that fails them and not the decoding.
	struct {
		const char *what;
		std::string cipher, identity;
		const char *line; /* the line's beginning; null: either no line or decrypt */
	} cases[] = {
	    {"another identity", cipher, other_identity, nullptr},
	    {"identity not Base64", cipher, "%%%not-base64%%%", hash_failed},
	    {"empty identity", cipher, "", hash_failed},
	    {"identity over 511", cipher, std::string(512, 'A'), hash_failed},
	    {"cipher not Base64", "#not base64#", identity, decrypt_failed},
	    {"cipher over 511", std::string(512, 'A'), identity, decrypt_failed},
	    {"cipher not whole blocks", Base64({1, 2, 3}), identity, decrypt_failed},
	};
	for (const auto &c : cases) {
		SCOPED_TRACE(c.what);
		// A fresh capture for each case, made before the call, keeps one case's log line from
		// satisfying the next.
		LogCapture log;
		const std::string plain = DecryptString(c.cipher, c.identity);
		if (c.line) {
			EXPECT_EQ(plain, "");
			EXPECT_TRUE(log.has_prefix(c.line));
		} else {
			/* A wrong key nearly always fails the padding check; when it does not, the
			 * text is not the one saved. */
			EXPECT_NE(plain, "token:123456:1");
			if (plain.empty()) {
				EXPECT_TRUE(log.has_prefix(decrypt_failed));
			}
		}
	}

	LogCapture log;
	// EncryptString has a lower limit for the identity than DecryptString: 256 characters fail
	// here though they are valid Base64. The 252 used below is the largest multiple of 4 within
	// 255.
	EXPECT_EQ(EncryptString("x", std::string(256, 'A')), "");
	EXPECT_EQ(EncryptString("x", "***"), "");
	EXPECT_EQ(log.count(), 2u);
	EXPECT_TRUE(log.has_prefix(encrypt_hash_failed));
	EXPECT_EQ(EncryptString("x", std::string(252, 'A')).size(), 24u); /* 255 still taken */
}

/* The wrong-key failure quotes mbedTLS's padding error with the blank of "% 08x". */
TEST(SavedAccountCipher, WrongKeyLineQuotesThePaddingError)
{
	const std::string identity = Base64(FakeCpuBytes());
	int failures = 0;
	// A wrong key can by chance leave valid padding, roughly once in 256 tries, so up to eight
	// identities are tried. The loop ends at the first failure, which is why the count must be
	// exactly 1.
	for (int i = 0; i < 8 && !failures; i++) {
		std::vector<uint8_t> other = FakeCpuBytes();
		other.push_back((uint8_t)i);
		LogCapture log;
		if (DecryptString(EncryptString("t:1:1", identity), Base64(other)).empty()) {
			failures++;
			// mbedTLS reports invalid padding as -0x6200, which printed as an unsigned 32-bit
			// number is ffff9e00.
			EXPECT_TRUE(log.has(LOG_ERROR, "[Encryption Decrypted] EncryptDecrypted "
						       "解密失败, 错误号: ffff9e00"));
		}
	}
	EXPECT_EQ(failures, 1);
}

TEST(MachineIdentity, FromProcessorWordsAndPciAdapters)
{
	const std::vector<uint8_t> a1 = {0x52, 0x54, 0x00, 0x00, 0x00, 0x01};
	const std::vector<uint8_t> a2 = {0x52, 0x54, 0x00, 0x00, 0x00, 0x02};
	const std::vector<uint8_t> a3 = {0x02, 0x42, 0xac, 0x11, 0x00, 0x03};
	// Builds the expected identity: the processor bytes, then the given addresses in the given
	// order. With no parts it is the processor bytes alone.
	auto with = [](std::vector<std::vector<uint8_t>> parts) {
		std::vector<uint8_t> all = FakeCpuBytes();
		for (auto &p : parts)
			all.insert(all.end(), p.begin(), p.end());
		return Base64(all);
	};
	// Adapters count when their description contains "PCI" in capitals, and they are added in list
	// order without sorting, so a2 comes before a1 when it is listed first. A failed query still
	// leaves the processor part.
	struct {
		const char *what;
		std::vector<NetAdapter> adapters;
		bool query_ok;
		std::string identity;
	} cases[] = {
	    {"no adapter", {}, true, with({})},
	    {"query failed", {Adapter("eth0", "PCI bus device 0000:00:03.0", a1)}, false, with({})},
	    {"non-PCI only",
	     {Adapter("docker0", "virtual device", a3), Adapter("usb0", "usb bus device", a2)},
	     true,
	     with({})},
	    {"two PCI in list order, one between",
	     {Adapter("eth1", "PCI bus device 0000:00:04.0", a2),
	      Adapter("docker0", "virtual device", a3),
	      Adapter("eth0", "PCI bus device 0000:00:03.0", a1)},
	     true,
	     with({a2, a1})},
	    {"lower-case pci adds nothing", {Adapter("x", "pci device", a1)}, true, with({})},
	    {"PCI anywhere in the text", {Adapter("x", "Realtek PCIe GbE", a1)}, true, with({a1})},
	};
	for (const auto &c : cases) {
		SCOPED_TRACE(c.what);
		MachineFacts facts(c.adapters, c.query_ok);
		EXPECT_EQ(GetMacAddress(), c.identity);
	}
	MachineFacts none({});
	EXPECT_EQ(GetMacAddress().size(), 24u);
}

TEST(MachineIdentity, StopsBeforeTheBufferFills)
{
	/* 16 processor bytes + 680 six-byte adapters = 4096: the adapter that would reach
	 * 4096 and every one after it are left out. */
	std::vector<NetAdapter> adapters;
	// The cast wraps after 255, but neighbouring adapters still differ, so a skipped or repeated
	// one would change the result.
	for (int i = 0; i < 700; i++)
		adapters.push_back(Adapter("eth", "PCI", std::vector<uint8_t>(6, (uint8_t)i)));
	MachineFacts facts(adapters);
	std::vector<uint8_t> want = FakeCpuBytes();
	// 679 adapters bring the length to 16 + 679 * 6 = 4090. One more would make exactly 4096,
	// which already counts as full.
	for (int i = 0; i < 679; i++)
		want.insert(want.end(), 6, (uint8_t)i);
	EXPECT_EQ(GetMacAddress(), Base64(want));
}

TEST(MachineIdentity, RealMachineGivesAStableDecodableText)
{
	// An empty source means the real machine, so from here on the results depend on the host and
	// only their form and consistency can be checked.
	SetMachineFactsSource({});
	const std::string identity = GetMacAddress();
	EXPECT_EQ(identity, GetMacAddress());
	EXPECT_GE(identity.size(), 24u);
	EXPECT_EQ(identity.size() % 4, 0u);
	const std::string cipher = EncryptString("tok:777:1", identity);
	EXPECT_EQ(DecryptString(cipher, identity), "tok:777:1");

	/* The processor part is what CPUID says here. */
	uint32_t vendor[4];
	ReadCpuid(0, vendor);
	uint32_t features[4];
	ReadCpuid(1, features);
	uint8_t cpu[16];
	// AppendCpuIdentity writes at len and moves it on, so it has to start at 0 here.
	size_t len = 0;
	EXPECT_TRUE(AppendCpuIdentity(cpu, len));
	EXPECT_EQ(len, 16u);
	EXPECT_EQ(memcmp(cpu, &features[3], 4), 0);
	EXPECT_EQ(memcmp(cpu + 4, &vendor[1], 4), 0);
	EXPECT_EQ(memcmp(cpu + 8, &vendor[3], 4), 0);
	EXPECT_EQ(memcmp(cpu + 12, &vendor[2], 4), 0);
	// Only 15 bytes, or 20 characters, are compared. The 16th processor byte shares its group of
	// three with the first adapter bytes, so the characters after that vary with the adapters.
	EXPECT_EQ(identity.substr(0, 20),
		  Base64(std::vector<uint8_t>(cpu, cpu + 16)).substr(0, 20));

	std::vector<NetAdapter> adapters;
	ASSERT_TRUE(ListNetAdapters(adapters));
	for (const NetAdapter &a : adapters) {
		EXPECT_NE(a.name, "lo");
		EXPECT_FALSE(a.ipv4.empty());
	}
	const std::string kind = GetNetworkType();
	EXPECT_TRUE(kind == "" || kind == "Ethernet" || kind == "Wifi" || kind == "Other") << kind;
}

TEST(NetworkType, Table)
{
	const std::vector<uint8_t> mac = {2, 0, 0, 0, 0, 1};
	auto ip = [](const char *a) {
		return std::vector<std::pair<std::string, std::string>>{{a, "255.255.255.0"}};
	};
	struct {
		const char *what;
		std::vector<NetAdapter> adapters;
		bool query_ok;
		const char *kind;
	} cases[] = {
	    {"no adapter", {}, true, ""},
	    {"query failed",
	     {Adapter("e", "PCI", mac, NET_ADAPTER_ETHERNET, ip("10.0.0.2"))},
	     false,
	     ""},
	    {"Ethernet wins over an earlier Wi-Fi",
	     {Adapter("w", "PCI", mac, NET_ADAPTER_WIFI, ip("192.168.1.5")),
	      Adapter("e", "PCI", mac, NET_ADAPTER_ETHERNET, ip("10.0.0.2"))},
	     true,
	     "Ethernet"},
	    {"Wi-Fi over other",
	     {Adapter("t", "virtual device", mac, NET_ADAPTER_OTHER, ip("10.8.0.1")),
	      Adapter("w", "PCI", mac, NET_ADAPTER_WIFI, ip("192.168.1.5"))},
	     true,
	     "Wifi"},
	    {"0.0.0.0 counts for nothing",
	     {Adapter("e", "PCI", mac, NET_ADAPTER_ETHERNET, ip("0.0.0.0")),
	      Adapter("t", "virtual device", mac, NET_ADAPTER_OTHER, ip("10.8.0.1"))},
	     true,
	     "Other"},
	    {"only unaddressed adapters",
	     {Adapter("e", "PCI", mac, NET_ADAPTER_ETHERNET),
	      Adapter("w", "PCI", mac, NET_ADAPTER_WIFI)},
	     true,
	     ""},
	};
	for (const auto &c : cases) {
		SCOPED_TRACE(c.what);
		MachineFacts facts(c.adapters, c.query_ok);
		EXPECT_EQ(GetNetworkType(), c.kind);
	}

	// Created after the loop, whose own facts are gone by then, so nothing resets this source
	// before the call.
	MachineFacts facts({Adapter("eth0", "PCI bus device 0000:00:03.0", mac,
				    NET_ADAPTER_ETHERNET, ip("10.0.0.2"))});
	LogCapture log;
	GetNetworkType();
	// The line prints the adapter type as a number, 6 for NET_ADAPTER_ETHERNET, so changing that
	// constant's value changes the log as well.
	EXPECT_TRUE(log.has(LOG_DEBUG, "网卡类型：6, description：PCI bus device 0000:00:03.0, "
				       "name: eth0"));
	EXPECT_TRUE(log.has(LOG_DEBUG, "IpAddress: 10.0.0.2, IpMask:255.255.255.0, "
				       "GatewayList:0.0.0.0"));
}
