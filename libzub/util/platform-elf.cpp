// Reading library files without loading them: whether a file is a plug-in module (its
// exported symbols) and which libraries it needs (its dynamic section).
#include "platform.h"
#include "platform-elf-internal.h"
#include "bmem.h"

#include <elf.h>
#include <errno.h>
#include <fcntl.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <vector>

/* The file comes from a folder anyone may drop files into, so it is read with pread
 * (a file shrinking under a mapping would raise SIGBUS) and every offset, size and count is
 * checked against the file's size before it is used. */
namespace
{

const char plugin_symbol[] = "zub_module_load";

struct elf_file {
	int fd;
	uint64_t size;

	/* Reads exactly len bytes at off, which must lie inside the file. */
	bool read(uint64_t off, void *dst, uint64_t len) const
	{
		if (off > size || len > size - off)
			return false;
		char *out = static_cast<char *>(dst);
		while (len) {
			ssize_t n = pread(fd, out, len, (off_t)off);
			if (n < 0 && errno == EINTR)
				continue;
			if (n <= 0)
				return false;
			out += n;
			off += (uint64_t)n;
			len -= (uint64_t)n;
		}
		return true;
	}

	bool section(const Elf64_Ehdr &eh, uint64_t index, Elf64_Shdr *sh) const
	{
		return read(eh.e_shoff + index * eh.e_shentsize, sh, sizeof(*sh));
	}
};

/* Reads the file header of a 64-bit little-endian shared object and its section count. */
bool read_header(const elf_file &f, Elf64_Ehdr *eh, uint64_t *count)
{
	if (!f.read(0, eh, sizeof(*eh)))
		return false;
	if (memcmp(eh->e_ident, ELFMAG, SELFMAG) != 0 || eh->e_ident[EI_CLASS] != ELFCLASS64 ||
	    eh->e_ident[EI_DATA] != ELFDATA2LSB || eh->e_type != ET_DYN)
		return false;
	if (eh->e_shoff == 0 || eh->e_shentsize < sizeof(Elf64_Shdr))
		return false;

	/* More than 0xff00 sections: the real count is in the first header. */
	*count = eh->e_shnum;
	if (*count == 0) {
		Elf64_Shdr first;
		if (!f.section(*eh, 0, &first))
			return false;
		*count = first.sh_size;
	}
	return eh->e_shoff <= f.size && *count <= (f.size - eh->e_shoff) / eh->e_shentsize;
}

/* Reads the string table that a section links to, checked against the file. */
bool read_linked_strings(const elf_file &f, const Elf64_Ehdr &eh, uint64_t count,
			 const Elf64_Shdr &sh, std::vector<char> *names)
{
	Elf64_Shdr strtab;
	if (sh.sh_link >= count || !f.section(eh, sh.sh_link, &strtab) ||
	    strtab.sh_type != SHT_STRTAB)
		return false;
	if (strtab.sh_offset > f.size || strtab.sh_size > f.size - strtab.sh_offset)
		return false;
	names->resize(strtab.sh_size);
	return f.read(strtab.sh_offset, names->data(), names->size());
}

bool exports_plugin_symbol(const elf_file &f)
{
	Elf64_Ehdr eh;
	uint64_t count;
	if (!read_header(f, &eh, &count))
		return false;

	for (uint64_t i = 0; i < count; i++) {
		Elf64_Shdr symtab;
		if (!f.section(eh, i, &symtab))
			return false;
		if (symtab.sh_type != SHT_DYNSYM)
			continue;

		if (symtab.sh_entsize < sizeof(Elf64_Sym) || symtab.sh_offset > f.size ||
		    symtab.sh_size > f.size - symtab.sh_offset)
			return false;

		std::vector<char> names;
		if (!read_linked_strings(f, eh, count, symtab, &names))
			return false;

		uint64_t syms = symtab.sh_size / symtab.sh_entsize;
		std::vector<char> table(syms * symtab.sh_entsize);
		if (!f.read(symtab.sh_offset, table.data(), table.size()))
			return false;
		for (uint64_t s = 0; s < syms; s++) {
			Elf64_Sym sym;
			memcpy(&sym, &table[s * symtab.sh_entsize], sizeof(sym));
			/* Only a definition counts: a module that merely calls the function
			 * imports it as an undefined symbol. */
			unsigned bind = ELF64_ST_BIND(sym.st_info);
			unsigned vis = ELF64_ST_VISIBILITY(sym.st_other);
			if (sym.st_shndx == SHN_UNDEF || (bind != STB_GLOBAL && bind != STB_WEAK) ||
			    vis == STV_HIDDEN || vis == STV_INTERNAL)
				continue;
			if (sym.st_name >= names.size() ||
			    names.size() - sym.st_name < sizeof(plugin_symbol))
				continue;
			if (memcmp(&names[sym.st_name], plugin_symbol, sizeof(plugin_symbol)) == 0)
				return true;
		}
		return false;
	}
	return false;
}

bool needed_libraries(const elf_file &f, std::vector<std::string> *out)
{
	Elf64_Ehdr eh;
	uint64_t count;
	if (!read_header(f, &eh, &count))
		return false;

	for (uint64_t i = 0; i < count; i++) {
		Elf64_Shdr dynamic;
		if (!f.section(eh, i, &dynamic))
			return false;
		if (dynamic.sh_type != SHT_DYNAMIC)
			continue;
		if (dynamic.sh_offset > f.size || dynamic.sh_size > f.size - dynamic.sh_offset)
			return false;

		std::vector<char> names;
		if (!read_linked_strings(f, eh, count, dynamic, &names))
			return false;

		uint64_t entries = dynamic.sh_size / sizeof(Elf64_Dyn);
		std::vector<Elf64_Dyn> table(entries);
		if (!f.read(dynamic.sh_offset, table.data(), entries * sizeof(Elf64_Dyn)))
			return false;
		for (const Elf64_Dyn &entry : table) {
			if (entry.d_tag == DT_NULL)
				break;
			if (entry.d_tag != DT_NEEDED)
				continue;
			uint64_t off = entry.d_un.d_val;
			if (off >= names.size())
				return false;
			/* The name must end inside the table. */
			const char *start = &names[off];
			const void *end = memchr(start, 0, names.size() - off);
			if (!end)
				return false;
			out->emplace_back(start);
		}
		return true;
	}
	return true;
}

/* Every loadable segment must lie inside the file: the loader maps segments without
 * checking, and touching a page past the end of a cut file kills the process. */
bool segments_complete(const elf_file &f)
{
	Elf64_Ehdr eh;
	uint64_t count;
	if (!read_header(f, &eh, &count))
		return false;
	if (eh.e_phoff == 0 || eh.e_phentsize < sizeof(Elf64_Phdr) || eh.e_phoff > f.size ||
	    eh.e_phnum > (f.size - eh.e_phoff) / eh.e_phentsize)
		return false;

	for (uint64_t i = 0; i < eh.e_phnum; i++) {
		Elf64_Phdr ph;
		if (!f.read(eh.e_phoff + i * eh.e_phentsize, &ph, sizeof(ph)))
			return false;
		if (ph.p_type != PT_LOAD)
			continue;
		if (ph.p_offset > f.size || ph.p_filesz > f.size - ph.p_offset)
			return false;
	}
	return true;
}

/* Opens a file for the readers above; -1 unless it is a regular file. */
int open_regular(const char *file, uint64_t *size)
{
	int fd = open(file, O_RDONLY | O_CLOEXEC | O_NONBLOCK);
	if (fd < 0)
		return -1;
	struct stat st;
	if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
		close(fd);
		return -1;
	}
	*size = (uint64_t)st.st_size;
	return fd;
}

} // namespace

bool os_elf_needed_libraries(const char *path, std::vector<std::string> *names)
{
	if (!path || !names)
		return false;
	uint64_t size;
	int fd = open_regular(path, &size);
	if (fd < 0)
		return false;
	elf_file f = {fd, size};
	bool result = needed_libraries(f, names);
	close(fd);
	return result;
}

bool os_elf_segments_complete(const char *path)
{
	if (!path)
		return false;
	uint64_t size;
	int fd = open_regular(path, &size);
	if (fd < 0)
		return false;
	elf_file f = {fd, size};
	bool result = segments_complete(f);
	close(fd);
	return result;
}

bool os_is_zub_plugin(const char *path)
{
	char *file = os_module_file_name(path);
	if (!file)
		return false;
	uint64_t size;
	int fd = open_regular(file, &size);
	bfree(file);
	if (fd < 0)
		return false;

	elf_file f = {fd, size};
	bool result = exports_plugin_symbol(f);
	close(fd);
	return result;
}
