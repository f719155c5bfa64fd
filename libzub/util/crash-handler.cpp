// Fatal-signal handling and the crash report's text.
#include "crash-handler-internal.h"
#include "bmem-internal.h"
#include "base.h"
#include "platform.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/syscall.h>
#include <unistd.h>
#include <unwind.h>

#include <atomic>
#include <utility>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

namespace {

constexpr int fatal_signals[] = {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT, SIGTRAP};
// Big enough for the unwinder, the loader's module walk and the report's formatting.
constexpr size_t alt_stack_size = 256 * 1024;
// A thread that crashes while another one reports waits this long for the report to end
// the process before handing its own signal back to the system.
constexpr int reporter_wait_ms = 10000;

std::atomic<bool> handler_installed{false};
std::atomic<pid_t> reporting_tid{0};
crash_record record;

pid_t current_tid()
{
	return pid_t(syscall(SYS_gettid));
}

// Reads one field of /proc/self/status ("TracerPid") as a number; 0 when missing.
long read_status_number(const char *field)
{
	char buf[4096];
	int fd = open("/proc/self/status", O_RDONLY | O_CLOEXEC);
	if (fd < 0)
		return 0;
	ssize_t n = read(fd, buf, sizeof(buf) - 1);
	close(fd);
	if (n <= 0)
		return 0;
	buf[n] = 0;
	const char *line = strstr(buf, field);
	if (!line)
		return 0;
	return strtol(line + strlen(field) + 1, nullptr, 10);
}

bool debugger_attached()
{
	return read_status_number("TracerPid") != 0;
}

void read_cpu_name(dstr *out)
{
	char buf[16384];
	dstr_copy(out, "<unable to query>");
	int fd = open("/proc/cpuinfo", O_RDONLY | O_CLOEXEC);
	if (fd < 0)
		return;
	ssize_t n = read(fd, buf, sizeof(buf) - 1);
	close(fd);
	if (n <= 0)
		return;
	buf[n] = 0;
	const char *line = strstr(buf, "model name");
	const char *colon = line ? strchr(line, ':') : nullptr;
	if (!colon)
		return;
	colon++;
	while (*colon == ' ' || *colon == '\t')
		colon++;
	size_t len = strcspn(colon, "\n");
	if (len > 1024)
		len = 1024;
	crash_dstr_clear(out);
	dstr_ncat(out, colon, len);
}

void crash_handler_write_report(crash_exception_info *exception)
{
	crash_record *rec = &record;
	rec->exception = exception;
	rec->context = exception->context->uc_mcontext;
	rec->fault_address = uint64_t(rec->context.gregs[REG_RIP]);
	rec->exception_code = crash_exception_code(exception->signo, exception->info->si_code);
	rec->crashed_tid = current_tid();
	rec->sys_time = time(nullptr);

	win_version_info ver = {};
	get_win_ver(&ver);
	const char *release = get_win_release_id();

	read_cpu_name(&rec->cpu_name);
	crash_list_modules(rec->fault_address, &rec->module_list, &rec->module_name);

	char date[80] = "";
	struct tm local;
	if (localtime_r(&rec->sys_time, &local))
		strftime(date, sizeof(date), "%Y-%m-%d, %X", &local);

	dstr_printf(&rec->report,
		    "Unhandled exception: %x\r\n"
		    "Date/Time: %s\r\n"
		    "Fault address: %llX (%s)\r\n"
		    "libzub version: 0.0.1.1 (%s-bit)\r\n"
		    "Windows version: %d.%d build %d (release: %s; revision: %d; %s-bit)\r\n"
		    "CPU: %s\r\n\r\n",
		    rec->exception_code, date, (unsigned long long)rec->fault_address,
		    rec->module_name.array ? rec->module_name.array : "", "64", ver.major,
		    ver.minor, ver.build, release ? release : "unavailable", ver.revis,
		    is_64_bit_windows() ? "64" : "32", rec->cpu_name.array);

	crash_write_thread_stacks(rec);

	dstr_cat(&rec->report, "\r\nLoaded modules:\r\n");
	dstr_cat(&rec->report, "Base Address                      Module\r\n");
	dstr_cat_dstr(&rec->report, &rec->module_list);
}

void sleep_ms(int ms)
{
	struct timespec ts = {ms / 1000, long(ms % 1000) * 1000000L};
	while (nanosleep(&ts, &ts) != 0 && errno == EINTR) {
	}
}

void crash_signal_handler(int signo, siginfo_t *info, void *context)
{
	crash_exception_info exception = {signo, info, static_cast<ucontext_t *>(context)};

	// The report ends the process.  A second thread that crashes meanwhile must not end
	// it first and lose the report, so it waits; a fault inside the report itself (same
	// thread) falls through at once.
	pid_t reporter = reporting_tid.load();
	if (reporter != 0 && reporter != current_tid() && !debugger_attached())
		sleep_ms(reporter_wait_ms);

	crash_unhandled_exception_filter(&exception);

	// Handed back to the system: the signal is raised again with the default action.  It
	// stays blocked until this handler returns and then ends the process with the
	// faulting context; merely returning would resume after a breakpoint trap.
	signal(signo, SIG_DFL);
	raise(signo);
}

} // namespace

crash_record *crash_current_record(void)
{
	return reporting_tid.load() != 0 ? &record : nullptr;
}

long crash_unhandled_exception_filter(crash_exception_info *exception)
{
	if (debugger_attached())
		return 0;

	pid_t expected = 0;
	if (!reporting_tid.compare_exchange_strong(expected, current_tid()))
		return 0;

	crash_handler_write_report(exception);
	bcrash("%s", record.report.array ? record.report.array : "");
}

void install_crash_exception_filter(void)
{
	if (handler_installed.exchange(true))
		return;

	stack_t ss = {};
	ss.ss_size = alt_stack_size;
	ss.ss_sp = mmap(nullptr, alt_stack_size, PROT_READ | PROT_WRITE,
			MAP_PRIVATE | MAP_ANONYMOUS | MAP_STACK, -1, 0);
	if (ss.ss_sp != MAP_FAILED)
		sigaltstack(&ss, nullptr);

	// Everything that loads, logs or allocates on first use happens now, outside the
	// signal handler: the unwinder library, the version query (cached, logs once), the
	// time zone, and the storage of the report's strings (a report that outgrows it still
	// grows normally).
	_Unwind_Backtrace([](_Unwind_Context *, void *) { return _URC_END_OF_STACK; }, nullptr);
	win_version_info ver;
	get_win_ver(&ver);
	get_win_release_id();
	tzset();
	// The reserve lives as long as the process and is not counted as live allocations,
	// so the program's leak count at exit stays meaningful.
	const std::pair<dstr *, size_t> reserves[] = {{&record.report, 128 * 1024},
						      {&record.module_list, 32 * 1024},
						      {&record.cpu_name, 1100},
						      {&record.module_name, 300}};
	for (const auto &reserve : reserves) {
		dstr *str = reserve.first;
		str->array = static_cast<char *>(bmalloc_reserve(reserve.second));
		str->capacity = reserve.second;
		crash_dstr_clear(str);
	}

	struct sigaction sa = {};
	sa.sa_sigaction = crash_signal_handler;
	sa.sa_flags = SA_SIGINFO | SA_ONSTACK;
	sigemptyset(&sa.sa_mask);
	for (int signo : fatal_signals)
		sigaction(signo, &sa, nullptr);
}
