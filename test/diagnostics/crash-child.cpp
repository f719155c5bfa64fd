// A program that crashes on purpose, for the crash handler tests.
//
//   crash-child <mode> <report path> <dump path>
//
// It installs the crash handler and a crash callback that writes the report (or bcrash's
// message) to the report path, asks for a dump, and ends the process with status 3.
// Before crashing it names its main thread "diag-main", starts a helper thread named
// "diag-helper", keeps a marker on its stack and a secret marker in a heap block.
#include "util/base.h"
#include "util/bmem.h"
#include "util/crash-handler.h"
#include "util/text-convert.h"
#include "util/threading.h"

#include <fcntl.h>
#include <pthread.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

const char *report_path;
wchar_t *dump_path;

// Runs inside the signal handler, so it keeps to calls that do not allocate.
void on_crash(const char *format, va_list args, void *)
{
	static char text[256 * 1024];
	int len = vsnprintf(text, sizeof(text), format, args);
	int fd = open(report_path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
	if (fd >= 0 && len > 0) {
		if (write(fd, text, size_t(len) < sizeof(text) ? size_t(len) : sizeof(text) - 1) < 0)
			_exit(4);
		close(fd);
	}
	saveDump(dump_path);
	_exit(3);
}

void *helper_thread(void *ready)
{
	os_set_thread_name("diag-helper");
	static_cast<std::atomic<bool> *>(ready)->store(true);
	for (;;)
		pause();
	return nullptr;
}

void start_helper()
{
	static std::atomic<bool> ready{false};
	pthread_t t;
	pthread_create(&t, nullptr, helper_thread, &ready);
	while (!ready.load())
		usleep(1000);
}

// The markers are built one character at a time so that neither text exists anywhere
// else (no string constant, no copy on the stack for the heap one).
char *heap_secret()
{
	char *p = static_cast<char *>(malloc(64));
	for (int i = 0; i < 32; i++)
		p[i] = char('A' + (i * 7) % 26);
	memcpy(p, "HEAPSECRET", 10);
	p[32] = 0;
	return p;
}

bool wait_for_tracer()
{
	for (int i = 0; i < 500; i++) {
		char buf[4096];
		FILE *f = fopen("/proc/self/status", "r");
		if (!f)
			return false;
		size_t n = fread(buf, 1, sizeof(buf) - 1, f);
		fclose(f);
		buf[n] = 0;
		const char *t = strstr(buf, "TracerPid:");
		if (t && atoi(t + 10) != 0)
			return true;
		usleep(10000);
	}
	return false;
}

} // namespace

extern "C" __attribute__((noinline)) void crash_child_segv_here(void)
{
	volatile int *volatile p = nullptr;
	*p = 1;
}

extern "C" __attribute__((noinline)) int crash_child_divide(volatile int a, volatile int b)
{
	return a / b;
}

extern "C" __attribute__((noinline)) void crash_child_trap(void)
{
	asm volatile("int3");
	asm volatile("" ::: "memory");
}

extern "C" __attribute__((noinline)) void crash_child_illegal(void)
{
	__builtin_trap();
}

// Recurses until the stack runs out; the report must then come from the alternate stack.
static volatile int recursion_limit = 1 << 30;

extern "C" __attribute__((noinline)) int crash_child_recurse(int depth)
{
	volatile char frame[512];
	frame[0] = char(depth);
	if (depth >= recursion_limit)
		return 0;
	return crash_child_recurse(depth + 1) + frame[0];
}

extern "C" __attribute__((noinline)) void crash_child_worker_crash(void)
{
	crash_child_segv_here();
	// Keeps the call above a real call (not a jump), so this frame stays on the stack.
	asm volatile("" ::: "memory");
}

static void *worker_thread(void *)
{
	os_set_thread_name("diag-worker");
	crash_child_worker_crash();
	return nullptr;
}

int main(int argc, char **argv)
{
	if (argc < 4)
		return 64;
	const std::string mode = argv[1];
	report_path = argv[2];
	os_utf8_to_wcs_ptr(argv[3], 0, &dump_path);

	install_crash_exception_filter();
	install_crash_exception_filter();
	base_set_crash_handler(on_crash, nullptr);

	os_set_thread_name("diag-main");
	start_helper();
	char *secret = heap_secret();

	volatile char stack_marker[32];
	for (int i = 0; i < 31; i++)
		stack_marker[i] = char('a' + (i * 5) % 26);
	memcpy((char *)stack_marker, "STACKMARK", 9);
	stack_marker[31] = 0;
	asm volatile("" : : "r"(stack_marker), "r"(secret) : "memory");

	if (mode == "segv") {
		crash_child_segv_here();
	} else if (mode == "abort") {
		abort();
	} else if (mode == "fpe") {
		return crash_child_divide(1, 0);
	} else if (mode == "overflow") {
		return crash_child_recurse(0);
	} else if (mode == "trap") {
		crash_child_trap();
	} else if (mode == "ill") {
		crash_child_illegal();
	} else if (mode == "bcrash") {
		bcrash("fatal error %d in %s", 42, "child");
	} else if (mode == "null-call") {
		void (*volatile fn)(void) = nullptr;
		fn();
	} else if (mode == "thread") {
		pthread_t t;
		pthread_create(&t, nullptr, worker_thread, nullptr);
		pthread_join(t, nullptr);
	} else if (mode == "dump-outside") {
		saveDump(dump_path);
		saveDump(nullptr);
		free(secret);
		bfree(dump_path);
		return 0;
	} else if (mode == "traced-segv") {
		if (!wait_for_tracer())
			return 65;
		crash_child_segv_here();
	}
	return 66;
}
