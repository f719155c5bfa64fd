// The thread sections of the crash report: the crashed thread with its frames, then every
// other thread of the process by id and name.
#include "crash-handler-internal.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/syscall.h>
#include <unistd.h>
#include <unwind.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

constexpr size_t max_frames = 128;

struct frame {
	uint64_t pc;
	uint64_t stack; /* the frame's stack pointer */
	bool return_address; /* pc follows a call (every frame but the faulting one) */
};

struct unwind_state {
	uint64_t cfa[max_frames];
	uint64_t pc[max_frames];
	size_t count;
};

_Unwind_Reason_Code collect_frame(_Unwind_Context *ctx, void *data)
{
	auto *state = static_cast<unwind_state *>(data);
	if (state->count >= max_frames)
		return _URC_END_OF_STACK;
	state->pc[state->count] = _Unwind_GetIP(ctx);
	state->cfa[state->count] = _Unwind_GetCFA(ctx);
	state->count++;
	return _URC_NO_REASON;
}

// The unwinder starts in this handler, passes the kernel's signal frame and continues in
// the faulting code; the frames before the faulting instruction are the handler's own.
// Each frame's stack pointer is the canonical frame address of the frame it called.
size_t crashed_thread_frames(const crash_record *rec, frame *out)
{
	const uint64_t rip = rec->fault_address;
	const uint64_t rsp = uint64_t(rec->context.gregs[REG_RSP]);

	out[0] = {rip, rsp, false};
	size_t n = 1;

	static unwind_state state;
	state.count = 0;
	_Unwind_Backtrace(collect_frame, &state);

	size_t first = state.count;
	for (size_t i = 0; i < state.count; i++) {
		if (state.pc[i] == rip) {
			first = i;
			break;
		}
	}
	for (size_t i = first + 1; i < state.count && n < max_frames; i++) {
		if (state.pc[i] == 0)
			break;
		out[n++] = {state.pc[i], state.cfa[i - 1], true};
	}
	return n;
}

void write_frame(dstr *report, const frame &f)
{
	char module[256];
	char symbol[260];
	// Linux passes arguments in registers that the callee reuses, so a frame's first
	// four arguments cannot be recovered afterwards.
	static const char args[] = "     unavailable      unavailable      unavailable      unavailable";
	uint64_t displacement = 0;

	// A return address may lie just past its function (after a call that never
	// returns), so the call instruction before it is what gets looked up.
	uint64_t lookup = f.return_address && f.pc > 0 ? f.pc - 1 : f.pc;
	crash_module_file_name(lookup, module, sizeof(module));
	if (crash_find_symbol(lookup, symbol, sizeof(symbol), &displacement)) {
		displacement += f.pc - lookup;
		dstr_catf(report, "%016llX %016llX %s %s!%s+0x%llx\r\n", (unsigned long long)f.stack,
			  (unsigned long long)f.pc, args, module, symbol,
			  (unsigned long long)displacement);
	} else {
		dstr_catf(report, "%016llX %016llX %s %s!0x%llx\r\n", (unsigned long long)f.stack,
			  (unsigned long long)f.pc, args, module, (unsigned long long)f.pc);
	}
}

// The thread's name from /proc, without the line break; empty when it cannot be read.
void read_thread_name(pid_t tid, char *name, size_t size)
{
	char path[64];
	snprintf(path, sizeof(path), "/proc/self/task/%d/comm", int(tid));
	name[0] = 0;
	int fd = open(path, O_RDONLY | O_CLOEXEC);
	if (fd < 0)
		return;
	ssize_t n = read(fd, name, size - 1);
	close(fd);
	if (n <= 0)
		return;
	name[n] = 0;
	char *nl = strchr(name, '\n');
	if (nl)
		*nl = 0;
}

void write_thread_header(dstr *report, pid_t tid, bool crashed)
{
	char name[64];
	char shown[72] = "";
	read_thread_name(tid, name, sizeof(name));
	if (*name)
		snprintf(shown, sizeof(shown), " %s", name);

	dstr_catf(report,
		  "\r\nThread %lX:%s%s\r\n"
		  "Stack            EIP              Arg0             Arg1             "
		  "Arg2             Arg3             Address\r\n",
		  (unsigned long)tid, shown, crashed ? " (Crashed)" : "");
}

// Thread ids in the order the system lists them; raw directory reads, as opendir
// allocates.
template<typename Func> void for_each_thread(Func &&func)
{
	int fd = open("/proc/self/task", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
	if (fd < 0)
		return;
	alignas(8) char buf[4096];
	for (;;) {
		long n = syscall(SYS_getdents64, fd, buf, sizeof(buf));
		if (n <= 0)
			break;
		for (long off = 0; off < n;) {
			auto *d = reinterpret_cast<struct dirent64 *>(buf + off);
			off += d->d_reclen;
			char *end;
			long tid = strtol(d->d_name, &end, 10);
			if (*end == 0 && tid > 0)
				func(pid_t(tid));
		}
	}
	close(fd);
}

} // namespace

void crash_write_thread_stacks(crash_record *rec)
{
	static frame frames[max_frames];

	write_thread_header(&rec->report, rec->crashed_tid, true);
	size_t n = crashed_thread_frames(rec, frames);
	for (size_t i = 0; i < n; i++)
		write_frame(&rec->report, frames[i]);

	for_each_thread([&](pid_t tid) {
		if (tid == rec->crashed_tid)
			return;
		write_thread_header(&rec->report, tid, false);
		dstr_cat(&rec->report, "unavailable\r\n");
	});
}
