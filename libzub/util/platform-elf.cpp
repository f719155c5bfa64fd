// Telling plug-in modules from other files by their exported symbols, without loading them.
#include "platform.h"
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

bool exports_plugin_symbol(const elf_file &f)
{
	Elf64_Ehdr eh;
	if (!f.read(0, &eh, sizeof(eh)))
		return false;
	if (memcmp(eh.e_ident, ELFMAG, SELFMAG) != 0 || eh.e_ident[EI_CLASS] != ELFCLASS64 ||
	    eh.e_ident[EI_DATA] != ELFDATA2LSB || eh.e_type != ET_DYN)
		return false;
	if (eh.e_shoff == 0 || eh.e_shentsize < sizeof(Elf64_Shdr))
		return false;

	/* More than 0xff00 sections: the real count is in the first header. */
	uint64_t count = eh.e_shnum;
	if (count == 0) {
		Elf64_Shdr first;
		if (!f.section(eh, 0, &first))
			return false;
		count = first.sh_size;
	}
	if (eh.e_shoff > f.size || count > (f.size - eh.e_shoff) / eh.e_shentsize)
		return false;

	for (uint64_t i = 0; i < count; i++) {
		Elf64_Shdr symtab;
		if (!f.section(eh, i, &symtab))
			return false;
		if (symtab.sh_type != SHT_DYNSYM)
			continue;

		Elf64_Shdr strtab;
		if (symtab.sh_entsize < sizeof(Elf64_Sym) || symtab.sh_link >= count ||
		    !f.section(eh, symtab.sh_link, &strtab) || strtab.sh_type != SHT_STRTAB)
			return false;
		if (symtab.sh_offset > f.size || symtab.sh_size > f.size - symtab.sh_offset ||
		    strtab.sh_offset > f.size || strtab.sh_size > f.size - strtab.sh_offset)
			return false;

		std::vector<char> names(strtab.sh_size);
		if (!f.read(strtab.sh_offset, names.data(), names.size()))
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

} // namespace

bool os_is_zub_plugin(const char *path)
{
	char *file = os_module_file_name(path);
	if (!file)
		return false;
	int fd = open(file, O_RDONLY | O_CLOEXEC | O_NONBLOCK);
	bfree(file);
	if (fd < 0)
		return false;

	struct stat st;
	bool result = false;
	if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
		elf_file f = {fd, (uint64_t)st.st_size};
		result = exports_plugin_symbol(f);
	}
	close(fd);
	return result;
}
