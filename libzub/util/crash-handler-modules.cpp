// Loaded modules and symbols for the crash report, from the dynamic loader and each
// module's own ELF symbol table.
#include "crash-handler-internal.h"

#include <dlfcn.h>
#include <elf.h>
#include <fcntl.h>
#include <link.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cstring>

namespace {

// Half-open range [base, end) from the lowest PT_LOAD segment to the highest, so gaps between
// segments count as inside the module. The name is the loader's own pointer, not a copy.
struct module_range {
	uint64_t base; /* lowest loaded address */
	uint64_t end;  /* one past the highest */
	uint64_t bias; /* load bias: symbol values are relative to it */
	const char *name;
};

// The main program appears with an empty name; its path comes from /proc.
const char *module_path(const char *name, char *buf, size_t size)
{
	// The result may point into buf, so the caller's buffer must outlive every use of it.
	if (name && *name)
		return name;
	// readlink writes no terminating zero; passing size - 1 keeps one byte free for it. A longer
	// path is cut.
	ssize_t n = readlink("/proc/self/exe", buf, size - 1);
	if (n <= 0)
		return "";
	buf[n] = 0;
	return buf;
}

module_range range_of(const dl_phdr_info *info)
{
	// The extreme start values let the first PT_LOAD segment set both bounds.
	module_range r = {UINT64_MAX, 0, uint64_t(info->dlpi_addr), info->dlpi_name};
	for (int i = 0; i < info->dlpi_phnum; i++) {
		const ElfW(Phdr) &ph = info->dlpi_phdr[i];
		if (ph.p_type != PT_LOAD)
			continue;
		uint64_t start = info->dlpi_addr + ph.p_vaddr;
		uint64_t end = start + ph.p_memsz;
		if (start < r.base)
			r.base = start;
		if (end > r.end)
			r.end = end;
	}
	// Without a PT_LOAD segment the range becomes 0 to 0, which find_module cannot match and
	// crash_list_modules skips.
	if (r.base == UINT64_MAX)
		r.base = r.end = 0;
	return r;
}

// func returns true to end the walk. It travels through the void pointer because the loader takes
// a plain C callback; pass a temporary lambda, as a named one would deduce a reference type and
// Func * would not compile.
template<typename Func> void for_each_module(Func &&func)
{
	dl_iterate_phdr(
		[](dl_phdr_info *info, size_t, void *data) -> int {
			return (*static_cast<Func *>(data))(range_of(info)) ? 1 : 0;
		},
		&func);
}

bool find_module(uint64_t addr, module_range *out)
{
	bool found = false;
	for_each_module([&](const module_range &r) {
		if (addr >= r.base && addr < r.end) {
			*out = r;
			found = true;
		}
		return found;
	});
	return found;
}

void append_lower(dstr *out, const char *text, size_t max_len)
{
	// The cast matters: tolower is undefined for negative char values, which bytes of UTF-8 paths
	// can be.
	for (size_t i = 0; text[i] && i < max_len; i++)
		dstr_cat_ch(out, char(tolower((unsigned char)text[i])));
}

// Cuts text that does not fit; size must be at least 1, or size - 1 wraps.
void copy_text(char *out, size_t size, const char *text, size_t len)
{
	if (len >= size)
		len = size - 1;
	memcpy(out, text, len);
	out[len] = 0;
}

/* --- the module file's own symbol table (.symtab), for functions the dynamic symbol
 *     table does not export --------------------------------------------------------- */

struct mapped_file {
	// Stays null when opening or mapping fails, which is how callers detect failure. The object
	// owns the mapping, so a copy would unmap it twice.
	const uint8_t *data = nullptr;
	size_t size = 0;

	explicit mapped_file(const char *path)
	{
		int fd = open(path, O_RDONLY | O_CLOEXEC);
		if (fd < 0)
			return;
		struct stat st;
		if (fstat(fd, &st) == 0 && st.st_size > 0) {
			void *p = mmap(nullptr, size_t(st.st_size), PROT_READ, MAP_PRIVATE, fd, 0);
			if (p != MAP_FAILED) {
				data = static_cast<const uint8_t *>(p);
				size = size_t(st.st_size);
			}
		}
		// The mapping remains valid after the descriptor is closed.
		close(fd);
	}
	~mapped_file()
	{
		if (data)
			munmap(const_cast<uint8_t *>(data), size);
	}
	bool holds(uint64_t offset, uint64_t len) const
	{
		// Subtracting instead of adding avoids overflow with huge values from the file. With size
		// 100, offset 90 allows len 10 but not 11.
		return offset <= size && len <= size - offset;
	}
};

// Every offset and size read from the file is checked against the file's length.
bool find_in_symtab(const char *path, uint64_t rel_addr, char *name, size_t name_size,
		    uint64_t *displacement)
{
	mapped_file f(path);
	if (!f.data || !f.holds(0, sizeof(ElfW(Ehdr))))
		return false;

	const auto *eh = reinterpret_cast<const ElfW(Ehdr) *>(f.data);
	if (memcmp(eh->e_ident, ELFMAG, SELFMAG) != 0 || eh->e_ident[EI_CLASS] != ELFCLASS64 ||
	    eh->e_shentsize != sizeof(ElfW(Shdr)) ||
	    !f.holds(eh->e_shoff, uint64_t(eh->e_shnum) * sizeof(ElfW(Shdr))))
		return false;

	const auto *sh = reinterpret_cast<const ElfW(Shdr) *>(f.data + eh->e_shoff);
	for (unsigned i = 0; i < eh->e_shnum; i++) {
		// sh_link is the index of the string table that holds this table's names, so it is checked
		// before it indexes sh.
		if (sh[i].sh_type != SHT_SYMTAB || sh[i].sh_entsize != sizeof(ElfW(Sym)) ||
		    sh[i].sh_link >= eh->e_shnum || !f.holds(sh[i].sh_offset, sh[i].sh_size))
			continue;
		const ElfW(Shdr) &strtab = sh[sh[i].sh_link];
		if (!f.holds(strtab.sh_offset, strtab.sh_size))
			continue;

		const auto *syms = reinterpret_cast<const ElfW(Sym) *>(f.data + sh[i].sh_offset);
		size_t count = sh[i].sh_size / sizeof(ElfW(Sym));
		for (size_t s = 0; s < count; s++) {
			const ElfW(Sym) &sym = syms[s];
			if (ELF64_ST_TYPE(sym.st_info) != STT_FUNC || sym.st_shndx == SHN_UNDEF)
				continue;
			// A symbol of size 0 covers no address and is passed over.
			if (rel_addr < sym.st_value || rel_addr >= sym.st_value + sym.st_size)
				continue;
			if (sym.st_name >= strtab.sh_size)
				continue;
			const char *text = reinterpret_cast<const char *>(f.data + strtab.sh_offset +
									  sym.st_name);
			// Stops a name that lacks its terminating zero at the end of the string table.
			size_t max_len = strtab.sh_size - sym.st_name;
			copy_text(name, name_size, text, strnlen(text, max_len));
			*displacement = rel_addr - sym.st_value;
			return true;
		}
	}
	return false;
}

} // namespace

void crash_list_modules(uint64_t fault_address, dstr *list, dstr *fault_module)
{
	char exe[1024];
	for_each_module([&](const module_range &r) {
		if (r.end == 0)
			return false;
		const char *path = module_path(r.name, exe, sizeof(exe));
		dstr_catf(list, "%016llX-%016llX %.260s\r\n", (unsigned long long)r.base,
			  (unsigned long long)r.end, path);
		if (fault_address >= r.base && fault_address < r.end) {
			// Cleared first so that a second matching module replaces the path instead of
			// extending it.
			crash_dstr_clear(fault_module);
			append_lower(fault_module, path, 260);
		}
		return false;
	});
}

void crash_module_file_name(uint64_t addr, char *out, size_t size)
{
	module_range r;
	char exe[1024];
	const char *name = "";
	if (find_module(addr, &r)) {
		const char *path = module_path(r.name, exe, sizeof(exe));
		const char *slash = strrchr(path, '/');
		name = slash ? slash + 1 : path;
	}
	// Reached both when no module holds addr and when the program's path cannot be read.
	if (!*name)
		name = "<unknown>";

	size_t i = 0;
	for (; name[i] && i + 1 < size; i++)
		out[i] = char(tolower((unsigned char)name[i]));
	out[i] = 0;
}

bool crash_find_symbol(uint64_t addr, char *name, size_t size, uint64_t *displacement)
{
	// 256 name bytes plus the terminating zero.
	if (size > 257)
		size = 257;

	Dl_info info;
	// dladdr can succeed without a symbol name, for instance for a static function; the search
	// then moves on to .symtab.
	if (dladdr(reinterpret_cast<void *>(addr), &info) && info.dli_sname && info.dli_saddr) {
		copy_text(name, size, info.dli_sname, strlen(info.dli_sname));
		*displacement = addr - uint64_t(info.dli_saddr);
		return true;
	}

	module_range r;
	char exe[1024];
	// find_module must run first, as it fills r. With bias 0x555555554000, address 0x555555555139
	// is looked up as 0x1139.
	return find_module(addr, &r) &&
	       find_in_symtab(module_path(r.name, exe, sizeof(exe)), addr - r.bias, name, size,
			      displacement);
}
