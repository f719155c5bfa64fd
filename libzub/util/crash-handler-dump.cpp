// saveDump: the crash dump file.
//
// Format (all numbers little-endian):
//   file header, 16 bytes: magic "TAVIDUMP" (8 bytes), u32 format version (1),
//                          u32 number of records (4)
//   each record: u32 type, u32 reserved (0), u64 payload size, then the payload
//   type 1, crash:     u32 signal number, i32 signal code, u32 exception code (as in the
//                      report), u32 crashed thread id, u64 instruction address,
//                      u64 accessed address (the signal's fault address, 0 when none),
//                      i64 time of the crash (seconds since 1970-01-01 UTC)
//   type 2, registers: the crashed thread's 23 general registers as u64, in the order of
//                      <sys/ucontext.h> (REG_R8 ... REG_CR2; REG_RSP is index 15,
//                      REG_RIP index 16)
//   type 3, stack:     u64 address of the first byte, then the crashed thread's stack
//                      from 128 bytes below its stack pointer (the red zone) up to the top
//                      of its stack, at most 1 MiB; bytes that cannot be read are zeros.
//                      The main thread's stack ends where the program's first frame
//                      starts: the arguments and environment above it are left out.
//   type 4, memory map: the text of /proc/self/maps (address ranges, protections and file
//                      names, no memory contents)
// A record may be cut short when the disk fills up; readers stop at the end of the file.
//
// Only the stack of the crashed thread is copied; heap memory never is, so secrets kept
// in heap blocks (stream keys, session tokens) cannot end up in a dump that gets
// uploaded.
#include "crash-handler-internal.h"
#include "text-convert.h"

#include <fcntl.h>
#include <sys/syscall.h>
#include <sys/uio.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

// Set by the dynamic loader: the stack pointer at the program's entry.
extern "C" void *__libc_stack_end;

namespace {

constexpr uint32_t dump_version = 1;
constexpr uint64_t max_stack_bytes = 1024 * 1024;
constexpr uint64_t red_zone = 128;

enum record_type : uint32_t {
	record_crash = 1,
	record_registers = 2,
	record_stack = 3,
	record_memory_map = 4,
};

struct writer {
	int fd;

	void bytes(const void *data, size_t size)
	{
		const auto *p = static_cast<const uint8_t *>(data);
		while (size > 0) {
			ssize_t n = write(fd, p, size);
			if (n <= 0)
				return;
			p += n;
			size -= size_t(n);
		}
	}
	template<typename T> void value(T v) { bytes(&v, sizeof(v)); }

	void record_header(uint32_t type, uint64_t size)
	{
		value<uint32_t>(type);
		value<uint32_t>(0);
		value<uint64_t>(size);
	}
};

// The mapping [low, high) that holds addr, read from the map without stdio (which
// allocates).
bool mapping_of(uint64_t addr, uint64_t *low, uint64_t *high)
{
	static char buf[8192];
	int fd = open("/proc/self/maps", O_RDONLY | O_CLOEXEC);
	if (fd < 0)
		return false;

	bool found = false;
	size_t have = 0;
	while (!found) {
		ssize_t n = read(fd, buf + have, sizeof(buf) - 1 - have);
		if (n <= 0)
			break;
		have += size_t(n);
		buf[have] = 0;

		char *line = buf;
		char *nl;
		while (!found && (nl = strchr(line, '\n')) != nullptr) {
			*nl = 0;
			char *dash;
			uint64_t start = strtoull(line, &dash, 16);
			uint64_t end = *dash == '-' ? strtoull(dash + 1, nullptr, 16) : 0;
			if (addr >= start && addr < end) {
				*low = start;
				*high = end;
				found = true;
			}
			line = nl + 1;
		}
		have = strlen(line);
		memmove(buf, line, have);
		if (have == sizeof(buf) - 1)
			break;
	}
	close(fd);
	return found;
}

// The calling (crashed) thread's stack range [low, high), never reaching past the
// thread's own stack: the main thread's stack ends where the program's first frame starts
// (the arguments, environment and auxiliary vector lie above); every other thread's
// stack block ends with its thread descriptor, at the thread pointer.
bool thread_stack_range(uint64_t sp, uint64_t *low, uint64_t *high)
{
	if (!mapping_of(sp, low, high))
		return false;

	uint64_t top;
	if (getpid() == pid_t(syscall(SYS_gettid)))
		top = uint64_t(__libc_stack_end);
	else
		asm("mov %%fs:0, %0" : "=r"(top));

	if (top <= sp || top > *high)
		return false;
	*high = top;
	return true;
}

// Memory is read through the kernel, so a page that cannot be read gives zeros instead
// of a second fault.
void copy_memory(writer &w, uint64_t addr, uint64_t size)
{
	static uint8_t buf[16384];
	while (size > 0) {
		size_t chunk = size < sizeof(buf) ? size_t(size) : sizeof(buf);
		iovec local = {buf, chunk};
		iovec remote = {reinterpret_cast<void *>(addr), chunk};
		if (process_vm_readv(getpid(), &local, 1, &remote, 1, 0) != ssize_t(chunk))
			memset(buf, 0, chunk);
		w.bytes(buf, chunk);
		addr += chunk;
		size -= chunk;
	}
}

void write_crash(writer &w, const crash_record *rec)
{
	const siginfo_t *info = rec->exception->info;
	w.record_header(record_crash, 4 * 4 + 3 * 8);
	w.value<uint32_t>(uint32_t(rec->exception->signo));
	w.value<int32_t>(info->si_code);
	w.value<uint32_t>(rec->exception_code);
	w.value<uint32_t>(uint32_t(rec->crashed_tid));
	w.value<uint64_t>(rec->fault_address);
	w.value<uint64_t>(uint64_t(info->si_addr));
	w.value<int64_t>(int64_t(rec->sys_time));
}

void write_registers(writer &w, const crash_record *rec)
{
	w.record_header(record_registers, NGREG * 8);
	for (int i = 0; i < NGREG; i++)
		w.value<uint64_t>(uint64_t(rec->context.gregs[i]));
}

void write_stack(writer &w, const crash_record *rec)
{
	uint64_t low = 0, high = 0;
	uint64_t sp = uint64_t(rec->context.gregs[REG_RSP]);
	uint64_t start = sp > red_zone ? sp - red_zone : 0;

	// The bounds come from the calling thread, so only the crashed thread itself can
	// copy its stack.
	bool own_thread = pid_t(syscall(SYS_gettid)) == rec->crashed_tid;
	if (!own_thread || !thread_stack_range(sp, &low, &high)) {
		w.record_header(record_stack, 8);
		w.value<uint64_t>(0);
		return;
	}
	if (start < low)
		start = low;
	uint64_t size = high - start;
	if (size > max_stack_bytes)
		size = max_stack_bytes;

	w.record_header(record_stack, 8 + size);
	w.value<uint64_t>(start);
	copy_memory(w, start, size);
}

// The size is only known afterwards, so it is patched into the record header.
void write_memory_map(writer &w)
{
	off_t header = lseek(w.fd, 0, SEEK_CUR);
	w.record_header(record_memory_map, 0);

	uint64_t total = 0;
	int maps = open("/proc/self/maps", O_RDONLY | O_CLOEXEC);
	if (maps >= 0) {
		char buf[4096];
		ssize_t n;
		while ((n = read(maps, buf, sizeof(buf))) > 0) {
			w.bytes(buf, size_t(n));
			total += uint64_t(n);
		}
		close(maps);
	}
	if (header >= 0)
		if (pwrite(w.fd, &total, sizeof(total), header + 8) < 0)
			return;
}

void crash_write_minidump(const char *path, const crash_record *rec)
{
	// Private to the user: the stack bytes may hold anything the thread was working on.
	int fd = open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
	if (fd < 0)
		return;

	writer w = {fd};
	w.bytes("TAVIDUMP", 8);
	w.value<uint32_t>(dump_version);
	w.value<uint32_t>(4);
	write_crash(w, rec);
	write_registers(w, rec);
	write_stack(w, rec);
	write_memory_map(w);
	close(fd);
}

} // namespace

void saveDump(const wchar_t *path)
{
	crash_record *rec = crash_current_record();
	if (!path || !rec || !rec->exception)
		return;

	static char utf8[4 * 4096];
	if (os_wcs_to_utf8(path, 0, utf8, sizeof(utf8)) > 0)
		crash_write_minidump(utf8, rec);
}
