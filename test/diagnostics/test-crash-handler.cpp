// The crash handler: child processes that crash, their reports and dumps.
#include "diag-helpers.h"

#include "util/crash-handler-internal.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <spawn.h>
#include <sys/ptrace.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <regex>
#include <string>
#include <vector>

#include "thread-sanitizer.h"

// POSIX leaves the declaration of this variable to the program.
extern char **environ;

namespace {

// Finds the helper program beside the running test binary, so the tests work from any current
// directory.
std::string child_path()
{
	char buf[4096];
	// readlink does not terminate its result, so one byte is held back for the zero written next;
	// a failed call gives an empty string.
	ssize_t n = readlink("/proc/self/exe", buf, sizeof(buf) - 1);
	buf[n > 0 ? n : 0] = 0;
	std::string self = buf;
	return self.substr(0, self.rfind('/')) + "/crash-child";
}

// What one child left behind. dump_exists tells a missing dump from an empty one, which the dump
// string alone could not.
struct child_result {
	pid_t pid = -1;
	int status = 0;
	std::string report;
	std::string dump;
	bool dump_exists = false;
	mode_t dump_mode = 0;
};

// One source for the text placed in the child's environment and the text searched for in its dump,
// so the two cannot drift apart.
std::string env_marker()
{
	return "ENLMDNVUI-5h8w9l3v6i9q6377";
}

// Starts the child without waiting, so a caller can attach to it first. Returns -1 if it could not
// be started; otherwise the caller must reap the pid.
pid_t spawn_child(const std::string &mode, const TempDir &dir)
{
	std::string exe = child_path(), report = dir.path("report.txt"), dump = dir.path("crash.dmp");
	std::vector<char *> argv = {exe.data(), const_cast<char *>(mode.c_str()), report.data(),
				    dump.data(), nullptr};
	// The child's environment carries a secret that its dump must not.
	std::string secret = "TAVI_DIAG_TOKEN=" + env_marker();
	// The array holds pointers into the strings above, which therefore have to live until
	// posix_spawn returns. The list ends with a null pointer, as the call requires.
	std::vector<char *> envp;
	for (char **e = environ; *e; e++)
		envp.push_back(*e);
	envp.push_back(secret.data());
	envp.push_back(nullptr);

	pid_t pid = -1;
	if (posix_spawn(&pid, exe.c_str(), nullptr, nullptr, argv.data(), envp.data()) != 0)
		return -1;
	return pid;
}

// Call this only once the child has ended, so that both files are complete. A report that was
// never written reads as an empty string.
child_result collect(pid_t pid, int status, const TempDir &dir)
{
	child_result r;
	r.pid = pid;
	r.status = status;
	r.report = read_file(dir.path("report.txt"));
	struct stat st;
	r.dump_exists = stat(dir.path("crash.dmp").c_str(), &st) == 0;
	if (r.dump_exists) {
		r.dump = read_file(dir.path("crash.dmp"));
		r.dump_mode = st.st_mode & 0777;
	}
	return r;
}

child_result run_child(const std::string &mode, const TempDir &dir)
{
	pid_t pid = spawn_child(mode, dir);
	int status = 0;
	if (pid > 0)
		waitpid(pid, &status, 0);
	return collect(pid, status, dir);
}

// Upper case without leading zeros, the form the report uses for thread ids and the fault address:
// 255 gives "FF".
std::string hex(unsigned long v)
{
	char buf[32];
	snprintf(buf, sizeof(buf), "%lX", v);
	return buf;
}

// The report's lines (split at "\r\n").
std::vector<std::string> lines_of(const std::string &text)
{
	// The text after the last separator is kept even when empty, so "a\r\n" gives "a" and "".
	// Blank lines survive too, and the layout checks rely on them as section ends.
	std::vector<std::string> out;
	size_t pos = 0;
	for (;;) {
		size_t end = text.find("\r\n", pos);
		if (end == std::string::npos) {
			out.push_back(text.substr(pos));
			return out;
		}
		out.push_back(text.substr(pos, end - pos));
		pos = end + 2;
	}
}

const char stack_header[] = "Stack            EIP              Arg0             Arg1             "
			    "Arg2             Arg3             Address";

// Checks the layout every signal report shares and returns the crashed thread's frames.
std::vector<std::string> check_report_layout(const child_result &r, const std::string &code,
					     const std::string &thread_name, pid_t crashed_tid)
{
	std::vector<std::string> lines = lines_of(r.report);
	// A fatal assertion cannot be used in a function that returns a value, so the size is tested
	// again below to return before the fixed indexes are read.
	EXPECT_GE(lines.size(), 12u) << r.report;
	if (lines.size() < 12)
		return {};

	EXPECT_EQ(lines[0], "Unhandled exception: " + code);
	EXPECT_TRUE(std::regex_match(lines[1], std::regex(R"(Date/Time: \d{4}-\d\d-\d\d, \d\d:\d\d:\d\d)")))
		<< lines[1];
	// The module between the parentheses may be empty, as it is for a jump to address 0.
	EXPECT_TRUE(std::regex_match(lines[2], std::regex(R"(Fault address: [0-9A-F]+ \(.*\))")))
		<< lines[2];
	EXPECT_EQ(lines[3], "libzub version: 0.0.1.1 (64-bit)");
	EXPECT_TRUE(std::regex_match(
		lines[4], std::regex(R"(Windows version: -?\d+\.-?\d+ build -?\d+ \(release: [^;]+; revision: -?\d+; 64-bit\))")))
		<< lines[4];
	EXPECT_TRUE(std::regex_match(lines[5], std::regex("CPU: .+"))) << lines[5];
	// Two blank lines part the header from the first thread, which puts its heading at index 8 and
	// its frames from index 10.
	EXPECT_EQ(lines[6], "");
	EXPECT_EQ(lines[7], "");

	// The crashed thread comes first, with its name and the mark.
	EXPECT_EQ(lines[8], "Thread " + hex((unsigned long)crashed_tid) + ": " + thread_name +
				    " (Crashed)");
	EXPECT_EQ(lines[9], stack_header);

	std::vector<std::string> frames;
	// A frame has a 16-digit stack value, a space, the 16-digit instruction address, four
	// unavailable arguments and module!symbol. The instruction address thus starts at column 17,
	// where the segmentation fault test reads it.
	const std::regex frame_re(
		R"([0-9A-F]{16} [0-9A-F]{16}      unavailable      unavailable      unavailable      unavailable .+!.+)");
	for (size_t i = 10; i < lines.size() && !lines[i].empty(); i++) {
		EXPECT_TRUE(std::regex_match(lines[i], frame_re)) << lines[i];
		frames.push_back(lines[i]);
	}

	// The loaded modules close the report, the core library among them.
	size_t modules = r.report.find("\r\nLoaded modules:\r\nBase Address                      Module\r\n");
	EXPECT_NE(modules, std::string::npos);
	if (modules != std::string::npos) {
		auto module_lines = lines_of(r.report.substr(modules + 2));
		bool core = false;
		const std::regex module_re(R"([0-9A-F]{16}-[0-9A-F]{16} .+)");
		for (size_t i = 2; i < module_lines.size() && !module_lines[i].empty(); i++) {
			EXPECT_TRUE(std::regex_match(module_lines[i], module_re)) << module_lines[i];
			core |= module_lines[i].find("/libzub.so") != std::string::npos;
		}
		EXPECT_TRUE(core);
	}
	return frames;
}

// Every other thread follows by id and name, with its stack unavailable.
void expect_other_thread(const std::string &report, const std::string &name)
{
	// The line break must follow the name directly, so a thread marked "(Crashed)" does not match.
	// The name goes into the pattern unescaped and must not contain regex operators.
	std::regex re("\r\nThread [0-9A-F]+: " + name + "\r\n" + stack_header + "\r\nunavailable\r\n");
	EXPECT_TRUE(std::regex_search(report, re)) << "no section for " << name;
}

bool contains(const std::string &hay, const std::string &needle)
{
	return hay.find(needle) != std::string::npos;
}

// The same markers the child builds: the heap one must never reach a dump.
std::string heap_marker()
{
	// This has to equal the child's heap_secret byte for byte, or the search for it in the dump
	// would prove nothing. The first ten letters are replaced; the formula then gives index 10 as
	// 'A' + 70 % 26, which is 'S'.
	std::string s(32, ' ');
	for (int i = 0; i < 32; i++)
		s[i] = char('A' + (i * 7) % 26);
	s.replace(0, 10, "HEAPSECRET");
	return s;
}

std::string stack_marker()
{
	// 31 characters, because the child's 32nd byte is the terminator.
	std::string s(31, ' ');
	for (int i = 0; i < 31; i++)
		s[i] = char('a' + (i * 5) % 26);
	s.replace(0, 9, "STACKMARK");
	return s;
}

// Copies the bytes, so the offset need not be aligned. A read past the end gives zero instead of
// touching memory outside the string.
template<typename T> T read_at(const std::string &data, size_t off)
{
	T v{};
	if (off + sizeof(T) <= data.size())
		memcpy(&v, data.data() + off, sizeof(T));
	return v;
}

struct dump_record {
	uint32_t type;
	std::string payload;
};

// Reads a 16-byte header (magic, version at 8, record count at 12), then records that each have a
// 16-byte header with the type at 0 and the payload size at 8. A register record of 184 bytes
// therefore takes 200. A wrong magic returns no records, which fails the caller's count check.
std::vector<dump_record> parse_dump(const std::string &dump)
{
	std::vector<dump_record> out;
	if (dump.size() < 16 || dump.compare(0, 8, "TAVIDUMP") != 0)
		return out;
	EXPECT_EQ(read_at<uint32_t>(dump, 8), 1u);
	uint32_t count = read_at<uint32_t>(dump, 12);
	size_t off = 16;
	for (uint32_t i = 0; i < count && off + 16 <= dump.size(); i++) {
		uint32_t type = read_at<uint32_t>(dump, off);
		uint64_t size = read_at<uint64_t>(dump, off + 8);
		off += 16;
		// The loop condition ensured that the record header fits, so the subtraction cannot wrap;
		// adding a huge size to off could.
		if (size > dump.size() - off)
			break;
		out.push_back({type, dump.substr(off, size)});
		off += size;
	}
	EXPECT_EQ(off, dump.size()) << "records fill the file";
	return out;
}

} // namespace

TEST(CrashHandler, SegmentationFaultReportAndDump)
{
	TempDir dir;
	child_result r = run_child("segv", dir);
	// A normal exit with status 3 comes from the child's callback; death by the signal itself
	// would show as WIFSIGNALED.
	ASSERT_TRUE(WIFEXITED(r.status)) << "the crash callback ends the process";
	EXPECT_EQ(WEXITSTATUS(r.status), 3);

	// On Linux the main thread's id equals the process id, so the pid serves as the crashed
	// thread's id.
	auto frames = check_report_layout(r, "c0000005", "diag-main", r.pid);
	ASSERT_GE(frames.size(), 2u);
	EXPECT_TRUE(std::regex_search(frames[0], std::regex(R"( crash-child!crash_child_segv_here\+0x[0-9a-f]+$)")))
		<< frames[0];
	EXPECT_TRUE(std::regex_search(frames[1], std::regex(R"( crash-child!main\+0x[0-9a-f]+$)")))
		<< frames[1];
	expect_other_thread(r.report, "diag-helper");

	// The fault address is the first frame's instruction, inside the program.
	std::smatch m;
	ASSERT_TRUE(std::regex_search(r.report, m, std::regex(R"(Fault address: ([0-9A-F]+) \((.*)\)\r\n)")));
	// Compares the padding: a 12-digit fault address must have 4 zeros before it in the 16-digit
	// column. The digits themselves are checked against the dump's rip below.
	EXPECT_EQ(frames[0].substr(17, 16).find_first_not_of('0'),
		  16 - m[1].str().size()) << "same address, zero-padded";
	EXPECT_TRUE(contains(m[2].str(), "/crash-child")) << m[2];
	EXPECT_EQ(m[2].str(), [&] {
		std::string lower = m[2].str();
		for (char &c : lower)
			c = char(tolower((unsigned char)c));
		return lower;
	}()) << "fault module in lower case";

	// The dump: crash facts, registers, the stack with its marker, the memory map.
	ASSERT_TRUE(r.dump_exists);
	// Only the owner may read or write the dump, since it holds stack memory.
	EXPECT_EQ(r.dump_mode, 0600u);
	auto records = parse_dump(r.dump);
	ASSERT_EQ(records.size(), 4u);
	// The crash record holds the signal at 0, the exception code at 8, the process id at 12, the
	// instruction address at 16 and the accessed address at 24.
	ASSERT_EQ(records[0].type, 1u);
	EXPECT_EQ(read_at<uint32_t>(records[0].payload, 0), uint32_t(SIGSEGV));
	EXPECT_EQ(read_at<uint32_t>(records[0].payload, 8), 0xC0000005u);
	EXPECT_EQ(read_at<uint32_t>(records[0].payload, 12), uint32_t(r.pid));
	uint64_t rip = read_at<uint64_t>(records[0].payload, 16);
	EXPECT_EQ(hex(rip), m[1].str());
	EXPECT_EQ(read_at<uint64_t>(records[0].payload, 24), 0u) << "the null address was written";

	ASSERT_EQ(records[1].type, 2u);
	// 23 registers of 8 bytes each. Slots 16 and 15 match REG_RIP and REG_RSP in glibc's x86-64
	// order.
	ASSERT_EQ(records[1].payload.size(), 23u * 8);
	EXPECT_EQ(read_at<uint64_t>(records[1].payload, 16 * 8), rip);
	uint64_t rsp = read_at<uint64_t>(records[1].payload, 15 * 8);

	ASSERT_EQ(records[2].type, 3u);
	// The payload opens with the 8-byte address of its first stack byte, and the memory follows.
	// It begins 128 bytes below the stack pointer, so a payload longer than 8 + 128 also reaches
	// above it.
	uint64_t stack_start = read_at<uint64_t>(records[2].payload, 0);
	EXPECT_EQ(stack_start, rsp - 128);
	EXPECT_GT(records[2].payload.size(), 8u + 128);
	// The marker lives in main's frame, above the crashing function's, so finding it shows that
	// callers' frames are included.
	EXPECT_TRUE(contains(records[2].payload, stack_marker())) << "main's locals are in the stack";

	ASSERT_EQ(records[3].type, 4u);
	EXPECT_TRUE(contains(records[3].payload, "libzub.so"));
	EXPECT_TRUE(contains(records[3].payload, "[stack]"));

	// The child still has a pointer to this block when it crashes; the pointer may be in the dump,
	// but the bytes it leads to must not be.
	EXPECT_FALSE(contains(r.dump, heap_marker())) << "heap memory must never be dumped";
	EXPECT_FALSE(contains(r.dump, env_marker())) << "nor the environment";
}

TEST(CrashHandler, SignalsMapToExceptionCodes)
{
	// The codes are text because the report prints them in lower-case hex without a prefix. A null
	// first_frame marks abort, whose top frames lie in the C library; there main only has to
	// appear somewhere in the report.
	struct {
		const char *mode;
		const char *code;
		const char *first_frame;
	} cases[] = {
		{"abort", "40000015", nullptr},
		{"fpe", "c0000094", " crash-child!crash_child_divide+0x"},
		{"trap", "80000003", " crash-child!crash_child_trap+0x"},
		{"ill", "c000001d", " crash-child!crash_child_illegal+0x"},
	};
	for (auto &c : cases) {
		SCOPED_TRACE(c.mode);
		// A new folder for each case keeps one child's report from being taken for the next one's.
		TempDir dir;
		child_result r = run_child(c.mode, dir);
		ASSERT_TRUE(WIFEXITED(r.status));
		EXPECT_EQ(WEXITSTATUS(r.status), 3);
		auto frames = check_report_layout(r, c.code, "diag-main", r.pid);
		ASSERT_FALSE(frames.empty());
		if (c.first_frame)
			EXPECT_TRUE(contains(frames[0], c.first_frame)) << frames[0];
		else
			EXPECT_TRUE(contains(r.report, " crash-child!main")) << "abort's caller";
		EXPECT_TRUE(r.dump_exists);
		expect_other_thread(r.report, "diag-helper");
	}
}

TEST(CrashHandler, CrashInNamedWorkerThreadListsItFirst)
{
	TempDir dir;
	child_result r = run_child("thread", dir);
	ASSERT_TRUE(WIFEXITED(r.status));
	EXPECT_EQ(WEXITSTATUS(r.status), 3);

	std::smatch m;
	// The test cannot know the worker's thread id beforehand, so it is read from the report, then
	// handed to the layout check, which requires that same thread to be the first section.
	ASSERT_TRUE(std::regex_search(r.report, m, std::regex("\r\nThread ([0-9A-F]+): diag-worker \\(Crashed\\)\r\n")));
	pid_t tid = pid_t(std::stoul(m[1].str(), nullptr, 16));
	EXPECT_NE(tid, r.pid);
	auto frames = check_report_layout(r, "c0000005", "diag-worker", tid);
	ASSERT_GE(frames.size(), 2u);
	EXPECT_TRUE(contains(frames[0], " crash-child!crash_child_segv_here+0x")) << frames[0];
	EXPECT_TRUE(contains(frames[1], " crash-child!crash_child_worker_crash+0x")) << frames[1];
	expect_other_thread(r.report, "diag-main");
	expect_other_thread(r.report, "diag-helper");
	EXPECT_EQ(r.report.find("(Crashed)"), r.report.rfind("(Crashed)")) << "only one crashed thread";
}

TEST(CrashHandler, StackOverflowReportsFromAlternateStack)
{
#if defined(UNDER_THREAD_SANITIZER)
	GTEST_SKIP() << "the race detector's signal handling needs the stack the overflow used up";
#endif
	TempDir dir;
	child_result r = run_child("overflow", dir);
	// Without room for a handler the kernel would end the process with SIGSEGV, so a normal exit
	// shows that the handler ran on another stack.
	ASSERT_TRUE(WIFEXITED(r.status)) << "signalled: " << WTERMSIG(r.status);
	EXPECT_EQ(WEXITSTATUS(r.status), 3);
	auto frames = check_report_layout(r, "c0000005", "diag-main", r.pid);
	ASSERT_GE(frames.size(), 2u);
	EXPECT_TRUE(contains(frames[0], " crash-child!crash_child_recurse+0x")) << frames[0];
	EXPECT_TRUE(contains(frames[1], " crash-child!crash_child_recurse+0x")) << frames[1];
	EXPECT_TRUE(r.dump_exists);
}

TEST(CrashHandler, FaultOutsideEveryModule)
{
	TempDir dir;
	child_result r = run_child("null-call", dir);
	ASSERT_TRUE(WIFEXITED(r.status));
	EXPECT_EQ(WEXITSTATUS(r.status), 3);
	auto frames = check_report_layout(r, "c0000005", "diag-main", r.pid);
	// A call through a null pointer leaves the instruction address at 0, which no module contains:
	// the module name is empty here and "<unknown>" in the frame.
	EXPECT_TRUE(contains(r.report, "\r\nFault address: 0 ()\r\n"));
	ASSERT_FALSE(frames.empty());
	EXPECT_TRUE(std::regex_search(frames[0], std::regex("^[0-9A-F]{16} 0{16} .* <unknown>!0x0$")))
		<< frames[0];
}

TEST(CrashHandler, BcrashMessageReachesCallbackWithoutDump)
{
	TempDir dir;
	child_result r = run_child("bcrash", dir);
	ASSERT_TRUE(WIFEXITED(r.status));
	EXPECT_EQ(WEXITSTATUS(r.status), 3);
	// The callback receives just the formatted message, with none of the signal report's header or
	// thread sections.
	EXPECT_EQ(r.report, "fatal error 42 in child");
	EXPECT_FALSE(r.dump_exists) << "no crash report in progress, so saveDump writes nothing";
}

TEST(CrashHandler, SaveDumpOutsideCrashCreatesNoFile)
{
	TempDir dir;
	child_result r = run_child("dump-outside", dir);
	ASSERT_TRUE(WIFEXITED(r.status));
	EXPECT_EQ(WEXITSTATUS(r.status), 0);
	EXPECT_FALSE(r.dump_exists);
	EXPECT_FALSE(file_exists(dir.path("report.txt")));

	// In this process too: no crash, no file; null path ignored.
	std::wstring path = L"/tmp/tavi-diag-never-written.dmp";
	saveDump(path.c_str());
	saveDump(nullptr);
	EXPECT_FALSE(file_exists("/tmp/tavi-diag-never-written.dmp"));
	// Nothing is checked afterwards; the call only has to return.
	reset_win32_symbol_paths();
}

TEST(CrashHandler, DebuggerAttachedHandsSignalBackWithoutReport)
{
	TempDir dir;
	// The child polls its TracerPid up to 500 times, 10 ms apart, before it crashes, which leaves
	// about five seconds to attach.
	pid_t pid = spawn_child("traced-segv", dir);
	ASSERT_GT(pid, 0);
	// PTRACE_SEIZE attaches without stopping the child. If it is refused, the child is killed and
	// reaped before the test is skipped, so no process is left over.
	if (ptrace(PTRACE_SEIZE, pid, nullptr, nullptr) != 0) {
		kill(pid, SIGKILL);
		waitpid(pid, nullptr, 0);
		GTEST_SKIP() << "tracing is not permitted here: " << strerror(errno);
	}

	// Act as a debugger that passes every signal on.
	int status = 0;
	for (;;) {
		if (waitpid(pid, &status, 0) != pid)
			break;
		if (WIFEXITED(status) || WIFSIGNALED(status))
			break;
		// The stopping signal is passed back on resume; a 0 there would swallow it, and the child
		// would not see its own SIGSEGV.
		int sig = WIFSTOPPED(status) ? WSTOPSIG(status) : 0;
		ptrace(PTRACE_CONT, pid, nullptr, (void *)(intptr_t)sig);
	}
	child_result r = collect(pid, status, dir);
	ASSERT_TRUE(WIFSIGNALED(r.status)) << "the system's own handling ends the process";
	EXPECT_EQ(WTERMSIG(r.status), SIGSEGV);
	EXPECT_FALSE(file_exists(dir.path("report.txt")));
	EXPECT_FALSE(r.dump_exists);
}

// Calls the mapping directly, without a child, and so covers signal codes that the crash modes
// above do not raise. SIGFPE with FPE_INTDIV gives 0xC0000094, the code the "fpe" child reports.
TEST(CrashHandlerCodes, SignalTable)
{
	struct {
		int signo, code;
		uint32_t expected;
	} cases[] = {
		{SIGSEGV, SEGV_MAPERR, 0xC0000005}, {SIGSEGV, SEGV_ACCERR, 0xC0000005},
		{SIGBUS, BUS_ADRALN, 0x80000002},   {SIGBUS, BUS_ADRERR, 0xC0000006},
		{SIGILL, ILL_ILLOPC, 0xC000001D},   {SIGILL, ILL_PRVOPC, 0xC0000096},
		{SIGFPE, FPE_INTDIV, 0xC0000094},   {SIGFPE, FPE_INTOVF, 0xC0000095},
		{SIGFPE, FPE_FLTDIV, 0xC000008E},   {SIGFPE, FPE_FLTOVF, 0xC0000091},
		{SIGFPE, FPE_FLTUND, 0xC0000093},   {SIGFPE, FPE_FLTRES, 0xC000008F},
		{SIGFPE, FPE_FLTINV, 0xC0000090},   {SIGFPE, FPE_FLTSUB, 0xC000008C},
		{SIGABRT, SI_TKILL, 0x40000015},    {SIGTRAP, SI_KERNEL, 0x80000003},
	};
	for (auto &c : cases)
		EXPECT_EQ(crash_exception_code(c.signo, c.code), c.expected)
			<< "signal " << c.signo << " code " << c.code;
}
