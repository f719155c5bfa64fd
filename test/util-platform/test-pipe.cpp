// Process pipes against a real child program.
#include <gtest/gtest.h>

#include "util/pipe.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>

#include <set>
#include <string>
#include <thread>
#include <vector>

namespace
{

const std::string helper = TEST_PIPE_HELPER;

// Quoted because the command line is split at blanks, and the helper's path may contain some.
std::string quoted_helper()
{
	return "\"" + helper + "\"";
}

// Reads one of the child's streams, standard error if err is set, until a read returns 0. The
// length is passed to append, so zero bytes in the data are kept.
std::string read_all(os_process_pipe_t *pp, bool err)
{
	std::string out;
	uint8_t buf[1023];
	for (;;) {
		size_t n = err ? os_process_pipe_read_err(pp, buf, sizeof(buf))
			       : os_process_pipe_read(pp, buf, sizeof(buf));
		if (!n)
			break;
		out.append((const char *)buf, n);
	}
	return out;
}

// Lists this process's open descriptors by number. The one opendir uses is in the list too; two
// calls still compare equal when nothing leaked, because it gets the lowest free number each time.
std::set<std::string> open_fds()
{
	std::set<std::string> fds;
	DIR *d = opendir("/proc/self/fd");
	struct dirent *ent;
	while ((ent = readdir(d)) != nullptr)
		if (ent->d_name[0] != '.')
			fds.insert(ent->d_name);
	closedir(d);
	return fds;
}

TEST(ProcessPipe, WriteOneMebibyteReadReportAndExitCode)
{
	// One mebibyte is far more than a Linux pipe holds by default, so the write can finish only
	// while the child keeps reading.
	const size_t size = 1 << 20;
	// The child is asked to count size bytes and to exit with 3, the value os_process_pipe_destroy
	// must return below.
	std::string cmd = quoted_helper() + " count " + std::to_string(size) + " 3";
	os_process_pipe_t *pp = os_process_pipe_create(cmd.c_str(), "wb");
	ASSERT_NE(pp, nullptr);

	std::vector<uint8_t> data(size);
	unsigned long long sum = 0;
	for (size_t i = 0; i < size; i++) {
		// Mixing in i >> 8 makes one block of 256 bytes differ from the next. For i = 300 this is
		// 2100 ^ 1 = 2101, stored as 53.
		data[i] = (uint8_t)((i * 7) ^ (i >> 8));
		sum += data[i];
	}
	/* The report is read on another thread while this one writes, as the muxer does. */
	std::string report;
	std::thread reader([&] { report = read_all(pp, true); });
	size_t written = 0;
	while (written < size)
		written += os_process_pipe_write(pp, data.data() + written,
						 std::min<size_t>(65536, size - written));
	EXPECT_EQ(written, size);
	// Must come before report is compared, since the other thread fills it.
	reader.join();

	EXPECT_EQ(report, "received " + std::to_string(size) + " " + std::to_string(sum));
	uint8_t b;
	EXPECT_EQ(os_process_pipe_read(pp, &b, 1), 0u); /* "w" pipes do not read */
	EXPECT_EQ(os_process_pipe_destroy(pp), 3);
}

TEST(ProcessPipe, ReadModeGetsTheChildsOutput)
{
	const size_t size = 300000;
	std::string cmd = quoted_helper() + " produce " + std::to_string(size) + " 0";
	os_process_pipe_t *pp = os_process_pipe_create(cmd.c_str(), "r");
	ASSERT_NE(pp, nullptr);
	uint8_t b = 1;
	EXPECT_EQ(os_process_pipe_write(pp, &b, 1), 0u); /* "r" pipes do not write */

	std::string out = read_all(pp, false);
	ASSERT_EQ(out.size(), size);
	// Samples every 997th byte of the child's i % 251 pattern; at i = 997 the value is 244.
	// Because 251 is prime and no divisor of a usual block size, a lost or repeated block shifts
	// the pattern.
	for (size_t i = 0; i < size; i += 997)
		ASSERT_EQ((uint8_t)out[i], (uint8_t)(i % 251)) << i;
	EXPECT_EQ(read_all(pp, true), "done");
	EXPECT_EQ(os_process_pipe_destroy(pp), 0);
}

TEST(ProcessPipe, ModesAndBadArguments)
{
	const struct {
		const char *mode;
		bool ok;
	} cases[] = {{"r", true},  {"rb", true}, {"w", true}, {"wb", true},
		     {"a", false}, {"", false},  {"R", false}};
	for (const auto &c : cases) {
		std::string cmd = quoted_helper() + " args";
		os_process_pipe_t *pp = os_process_pipe_create(cmd.c_str(), c.mode);
		EXPECT_EQ(pp != nullptr, c.ok) << c.mode;
		// Runs for the refused modes as well, so it is also called with null.
		os_process_pipe_destroy(pp);
	}
	EXPECT_EQ(os_process_pipe_create(nullptr, "r"), nullptr);
	EXPECT_EQ(os_process_pipe_create("true", nullptr), nullptr);
	EXPECT_EQ(os_process_pipe_create("", "r"), nullptr);
	EXPECT_EQ(os_process_pipe_create("   ", "r"), nullptr);
	EXPECT_EQ(os_process_pipe_destroy(nullptr), 0);
	EXPECT_EQ(os_process_pipe_read(nullptr, nullptr, 1), 0u);
	EXPECT_EQ(os_process_pipe_read_err(nullptr, nullptr, 1), 0u);
	EXPECT_EQ(os_process_pipe_write(nullptr, nullptr, 1), 0u);
}

TEST(ProcessPipe, MissingProgramGivesNullAndLeavesNoDescriptor)
{
	// One name contains a slash and the other has to be searched for. In both cases the
	// descriptors opened for the pipe must be closed again, which comparing the lists proves.
	std::set<std::string> before = open_fds();
	EXPECT_EQ(os_process_pipe_create("/no/such/program arg", "w"), nullptr);
	EXPECT_EQ(os_process_pipe_create("tavi-no-such-program-in-path", "r"), nullptr);
	EXPECT_EQ(open_fds(), before);
}

TEST(ProcessPipe, CommandLineIsSplitByTheQuotingRuleWithoutAShell)
{
	// Backslashes are special only in front of a quote: C:\path\file.mp4 stays as it is, while
	// \\\"x becomes \"x, as the first pair gives one backslash and the third escapes the quote.
	// Quotes inside a word join it, "" gives an empty argument, and an open quote runs to the end.
	const struct {
		std::string args;
		std::vector<std::string> expected;
	} cases[] = {
	    {"a b  c", {"a", "b", "c"}},
	    {"\"with space\" \t tab", {"with space", "tab"}},
	    {"\"\" x", {"", "x"}},
	    {"ab\"c d\"e", {"abc de"}},
	    {"C:\\path\\file.mp4", {"C:\\path\\file.mp4"}},
	    {"\"dir\\\\\" next", {"dir\\", "next"}},
	    {"say\\\"hi\\\"", {"say\"hi\""}},
	    {"\\\\\\\"x", {"\\\"x"}},
	    {"$(touch /tmp/tavi-pipe-pwned) `id` ; | & > out *",
	     {"$(touch", "/tmp/tavi-pipe-pwned)", "`id`", ";", "|", "&", ">", "out", "*"}},
	    {"\"unterminated quote", {"unterminated quote"}},
	};
	for (const auto &c : cases) {
		std::string cmd = quoted_helper() + " args " + c.args;
		os_process_pipe_t *pp = os_process_pipe_create(cmd.c_str(), "r");
		ASSERT_NE(pp, nullptr) << c.args;
		std::string out = read_all(pp, false);
		EXPECT_EQ(os_process_pipe_destroy(pp), 0);
		std::string expected;
		// The helper prints one argument per line, so an empty argument shows up as an empty line.
		for (const auto &a : c.expected)
			expected += a + "\n";
		EXPECT_EQ(out, expected) << c.args;
	}
	// A shell would have run the touch in the row above and created this file.
	EXPECT_NE(access("/tmp/tavi-pipe-pwned", F_OK), 0);
}

/* Our descriptors that a child would inherit (no close-on-exec). */
std::set<std::string> inheritable_fds()
{
	std::set<std::string> out;
	for (const std::string &fd : open_fds()) {
		// The descriptor open_fds used for its own listing is closed by now, so fcntl returns -1
		// for it and the check below leaves it out.
		int flags = fcntl(atoi(fd.c_str()), F_GETFD);
		if (flags >= 0 && !(flags & FD_CLOEXEC))
			out.insert(fd);
	}
	return out;
}

TEST(ProcessPipe, ChildGetsItsStandardStreamsAndNoPipeOfOurs)
{
	std::string cmd = quoted_helper() + " fds";
	os_process_pipe_t *pp = os_process_pipe_create(cmd.c_str(), "r");
	ASSERT_NE(pp, nullptr);
	std::set<std::string> expected = inheritable_fds();
	// The child has its own three standard streams whatever state ours are in, so they are added
	// in any case.
	expected.insert({"0", "1", "2"});
	std::string out = read_all(pp, false);
	os_process_pipe_destroy(pp);

	std::set<std::string> fds;
	size_t pos = 0, nl;
	while ((nl = out.find('\n', pos)) != std::string::npos) {
		fds.insert(out.substr(pos, nl - pos));
		pos = nl + 1;
	}
	EXPECT_EQ(fds, expected) << out;
}

TEST(ProcessPipe, WritingToAChildThatQuitFailsWithoutSigpipe)
{
	// The child takes 10 bytes and exits with 5. The pipe cannot hold the remaining mebibyte, so
	// the write must come back short instead of the signal ending the test.
	std::string cmd = quoted_helper() + " count 10 5";
	os_process_pipe_t *pp = os_process_pipe_create(cmd.c_str(), "w");
	ASSERT_NE(pp, nullptr);
	std::vector<uint8_t> data(1 << 20, 1);
	size_t written = os_process_pipe_write(pp, data.data(), data.size());
	EXPECT_LT(written, data.size());
	// Ten bytes of value 1 sum to 10. The report can still be read after the child has gone.
	EXPECT_EQ(read_all(pp, true), "received 10 10");
	EXPECT_EQ(os_process_pipe_destroy(pp), 5);
}

TEST(ProcessPipe, DestroyWaitIsBounded)
{
	std::string cmd = quoted_helper() + " hang";
	os_process_pipe_t *pp = os_process_pipe_create(cmd.c_str(), "w");
	ASSERT_NE(pp, nullptr);
	char ready[5] = {0};
	// Waits for the child's five bytes so that it is up and running before the signals are sent; a
	// SIGTERM arriving earlier could end it and change the result.
	ASSERT_EQ(os_process_pipe_read_err(pp, (uint8_t *)ready, 5), 5u);
	/* It ignores SIGTERM, so it takes the SIGKILL after the grace second. */
	EXPECT_EQ(os_process_pipe_destroy_timeout(pp, 100), 128 + SIGKILL);
}

} // namespace
