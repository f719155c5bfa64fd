// Loading libraries, the module-name mapping and the plug-in check on real and damaged files.
#include "temp-dir.h"

#include "util/base.h"
#include "util/bmem.h"
#include "util/platform.h"

#include <dlfcn.h>
#include <elf.h>
#include <string.h>

#include <random>
#include <string>
#include <vector>

namespace
{

const std::string modules = TEST_MODULE_DIR;

// Copies a returned string and frees it. A null turns into "<null>", so an unexpected null fails
// the comparison instead of ending the test program.
std::string take(char *text)
{
	std::string out(text ? text : "<null>");
	bfree(text);
	return out;
}

// Filled by capture_handler as "<level> <text>". Tests clear it between steps so that its size
// counts the lines of one step.
std::vector<std::string> log_lines;

// Formats the message at once, because the va_list is valid only during the call. Text beyond 2047
// characters is cut.
void capture_handler(int lvl, const char *msg, va_list args, void *)
{
	char buf[2048];
	vsnprintf(buf, sizeof(buf), msg, args);
	log_lines.push_back(std::to_string(lvl) + " " + buf);
}

/* Routes blog into log_lines for one scope. */
struct log_capture {
	// The handler is global to the process, so the previous one and its parameter are kept here
	// and put back by the destructor, also when an ASSERT leaves the test early.
	log_handler_t old_handler = nullptr;
	void *old_param = nullptr;
	log_capture()
	{
		log_lines.clear();
		base_get_log_handler(&old_handler, &old_param);
		base_set_log_handler(capture_handler, nullptr);
	}
	~log_capture() { base_set_log_handler(old_handler, old_param); }
};

TEST(ModuleNames, MapTheDesignsNamesToLinuxOnes)
{
	// A final ".dll" becomes ".so", backslashes become slashes, and a name without an extension
	// gets ".so". The match is case-sensitive, so module.DLL gains ".so" at the end. Names such as
	// libGL.so.1 and module.dll.bak pass through unchanged.
	const struct {
		const char *in;
		const char *out;
	} cases[] = {
	    {"gfx-opengl.dll", "gfx-opengl.so"},
	    {"../../zub-plugins/64bit/text", "../../zub-plugins/64bit/text.so"},
	    {"..\\plugins\\image-source.dll", "../plugins/image-source.so"},
	    {"libGL.so.1", "libGL.so.1"},
	    {"module.so", "module.so"},
	    {"module.dll.bak", "module.dll.bak"},
	    {"module.DLL", "module.DLL.so"},
	};
	for (const auto &c : cases)
		EXPECT_EQ(take(os_module_file_name(c.in)), c.out) << c.in;
	EXPECT_EQ(os_module_file_name(nullptr), nullptr);
}

TEST(Modules, LoadByPathWithoutExtensionAndCallAFunction)
{
	void *mod = os_dlopen((modules + "/test-plugin-load").c_str());
	ASSERT_NE(mod, nullptr);
	auto value = (int (*)(void))os_dlsym(mod, "tavi_test_value");
	ASSERT_NE(value, nullptr);
	EXPECT_EQ(value(), 42);
	EXPECT_EQ(os_dlsym(mod, "no_such_function"), nullptr);
	EXPECT_EQ(os_dlsym(mod, nullptr), nullptr);
	// os_dlclose returns non-zero for success, the reverse of dlclose. A null handle gives 0.
	EXPECT_NE(os_dlclose(mod), 0);

	/* The design's own file name works too. */
	mod = os_dlopen((modules + "/test-plugin-none.dll").c_str());
	ASSERT_NE(mod, nullptr);
	EXPECT_NE(os_dlclose(mod), 0);
}

TEST(Modules, DependencyBesideTheModuleIsFound)
{
	void *mod = os_dlopen((modules + "/test-module-dep.dll").c_str());
	ASSERT_NE(mod, nullptr);
	auto value = (int (*)(void))os_dlsym(mod, "tavi_test_value");
	ASSERT_NE(value, nullptr);
	EXPECT_EQ(value(), 10);
	os_dlclose(mod);
}

/* user.so needs libdep.so, which needs libdeeper.so, all in one folder and none linked
 * with a run path: the library's folder is where its dependencies are looked for. */
TEST(Modules, DependenciesBesideALibraryWithoutARunPath)
{
	const std::string dir = TEST_USER_DIR;
	void *mod = os_dlopen((dir + "/user").c_str());
	ASSERT_NE(mod, nullptr);
	auto value = (int (*)(void))os_dlsym(mod, "tavi_test_value");
	ASSERT_NE(value, nullptr);
	EXPECT_EQ(value(), 24);
	/* The dependencies stay as long as the library needs them, and no longer. */
	void *dep = dlopen("libdep.so", RTLD_NOW | RTLD_NOLOAD);
	// RTLD_NOLOAD gives a handle only when the library is already in memory, so this looks without
	// loading anything.
	EXPECT_NE(dep, nullptr);
	// The probe's handle counts as a reference. If it were kept, libdep.so and with it
	// libdeeper.so would stay loaded and the last check would fail.
	if (dep)
		dlclose(dep);
	EXPECT_NE(os_dlclose(mod), 0);
	// libdeeper.so is the far end of the chain, so its absence shows that closing user.so released
	// the dependencies as well.
	EXPECT_EQ(dlopen("libdeeper.so", RTLD_NOW | RTLD_NOLOAD), nullptr);
}

TEST(Modules, BareNameUsesTheSystemSearchOrder)
{
	// Without a slash the name is left to the dynamic loader's own search, which finds the C
	// library's libm.
	void *mod = os_dlopen("libm.so.6");
	ASSERT_NE(mod, nullptr);
	EXPECT_NE(os_dlsym(mod, "cos"), nullptr);
	os_dlclose(mod);
}

TEST(Modules, FailuresAndTheirLogLines)
{
	log_capture cap;
	EXPECT_EQ(os_dlopen(nullptr), nullptr);
	EXPECT_TRUE(log_lines.empty());

	std::string missing = modules + "/no-such-module";
	EXPECT_EQ(os_dlopen(missing.c_str()), nullptr);
	ASSERT_EQ(log_lines.size(), 1u);
	// The line starts with the level and quotes the path as the caller passed it, without the
	// ".so" that loading adds.
	const std::string prefix = "300 LoadLibrary failed for '" + missing + "': ";
	EXPECT_EQ(log_lines[0].compare(0, prefix.size(), prefix), 0) << log_lines[0];
	EXPECT_NE(log_lines[0].find("No such file"), std::string::npos) << log_lines[0];
	EXPECT_EQ(log_lines[0].substr(log_lines[0].size() - 4), " (2)") << log_lines[0];

	/* A file that is there but no library. */
	log_lines.clear();
	// mkstemps replaces the six X in place, so this must be a writable array, and the 3 keeps the
	// ".so" suffix. With that suffix the name mapping leaves the path alone.
	char tmpl[] = "/tmp/tavi-notlib-XXXXXX.so";
	int fd = mkstemps(tmpl, 3);
	ASSERT_GE(fd, 0);
	// The text has 37 characters; the 38th byte written is the literal's terminating zero.
	ASSERT_EQ(write(fd, "not a library at all, just some text\n", 38), 38);
	close(fd);
	EXPECT_EQ(os_dlopen(tmpl), nullptr);
	unlink(tmpl);
	ASSERT_EQ(log_lines.size(), 1u);
	// The number in brackets tells the failures apart: 8 for a file that is no library, 2 for the
	// missing one above.
	EXPECT_EQ(log_lines[0].substr(log_lines[0].size() - 4), " (8)") << log_lines[0];

	/* A symbol missing in what the module needs fails quietly. */
	log_lines.clear();
	EXPECT_EQ(os_dlopen((modules + "/test-plugin-import").c_str()), nullptr);
	// The streamed log_lines[0] is evaluated only if the check fails, and then there is an element
	// to show.
	EXPECT_TRUE(log_lines.empty()) << log_lines[0];

	EXPECT_EQ(os_dlclose(nullptr), 0);
	EXPECT_EQ(os_dlsym(nullptr, "x"), nullptr);
}

using PluginCheck = TempDir;

TEST_F(PluginCheck, TellsPluginsFromOtherFiles)
{
	// The text holds the name zub_module_load, so a check that merely searched the bytes would
	// take it for a plug-in.
	write(path("notes.txt"), "zub_module_load is mentioned here, but this is text\n");
	write(path("empty.so"), "");
	os_mkdir(path("folder.so").c_str());

	const struct {
		std::string path;
		bool plugin;
	} cases[] = {
	    {modules + "/test-plugin-load.so", true},
	    {modules + "/test-plugin-load", true}, /* name mapped as for loading */
	    {modules + "/test-plugin-load.dll", true},
	    {modules + "/test-plugin-none.so", false},
	    {modules + "/test-plugin-import.so", false},
	    {modules + "/test-module-dep.so", false},
	    {path("notes.txt"), false},
	    {path("empty.so"), false},
	    {path("folder.so"), false},
	    {path("missing.so"), false},
	};
	for (const auto &c : cases)
		EXPECT_EQ(os_is_zub_plugin(c.path.c_str()), c.plugin) << c.path;
	EXPECT_FALSE(os_is_zub_plugin(nullptr));
}

TEST_F(PluginCheck, TruncatedCopiesAreNeverPlugins)
{
	std::string good = read(modules + "/test-plugin-load.so");
	// Also guarantees that the header copy below stays inside the data.
	ASSERT_GT(good.size(), 1000u);
	/* Every length short of the section table loses the symbol lookup. */
	Elf64_Ehdr eh;
	memcpy(&eh, good.data(), sizeof(eh));
	ASSERT_LT(eh.e_shoff, good.size());
	std::string p = path("cut.so");
	// Lengths up to 128 are tried one by one, which covers every cut within the 64-byte ELF
	// header. After that steps of 97 keep the number of files small.
	for (size_t len = 0; len < good.size(); len += (len < 128 ? 1 : 97)) {
		write(p, good.substr(0, len));
		bool expected = false;
		EXPECT_EQ(os_is_zub_plugin(p.c_str()), expected) << len;
	}
	// The counter-check: the whole file under the same path is accepted, so the refusals above
	// came from the cutting.
	write(p, good);
	EXPECT_TRUE(os_is_zub_plugin(p.c_str()));
}

/* Overwrites the header and section-table fields that steer the reader with hostile
 * values: the check must answer (either way) and never crash or read outside the file. */
TEST_F(PluginCheck, HostileHeaderValuesDoNotCrash)
{
	std::string good = read(modules + "/test-plugin-load.so");
	Elf64_Ehdr eh;
	memcpy(&eh, good.data(), sizeof(eh));
	std::string p = path("hostile.so");

	// Edge values: zero, one, all bits set at several widths, and the file's size and the byte
	// before it. The largest ones make an offset plus a size wrap around in 64 bits.
	const uint64_t values[] = {0,
				   1,
				   0x7f,
				   0xffff,
				   0xffffffffull,
				   0x7fffffffffffffffull,
				   0xffffffffffffffffull,
				   good.size(),
				   good.size() - 1};
	// Takes the data by value, so each patch starts from the undamaged file. It copies the low
	// width bytes of v on a little-endian machine: 0xffffffff with width 2 writes 0xffff. A field
	// beyond the end leaves the data unchanged.
	auto patch = [&](std::string data, size_t off, size_t width, uint64_t v) {
		if (off + width <= data.size())
			memcpy(&data[off], &v, width);
		return data;
	};

	/* Header fields. */
	const struct {
		size_t off, width;
	} header_fields[] = {
	    {offsetof(Elf64_Ehdr, e_shoff), 8},
	    {offsetof(Elf64_Ehdr, e_shentsize), 2},
	    {offsetof(Elf64_Ehdr, e_shnum), 2},
	};
	for (const auto &f : header_fields)
		for (uint64_t v : values) {
			write(p, patch(good, f.off, f.width, v));
			os_is_zub_plugin(p.c_str());
		}

	/* Fields of every section header. */
	for (uint64_t i = 0; i < eh.e_shnum; i++) {
		// Uses the header read from the good file, so the positions stay right whatever was
		// written to p before.
		size_t base = eh.e_shoff + i * eh.e_shentsize;
		const struct {
			size_t off, width;
		} fields[] = {
		    {offsetof(Elf64_Shdr, sh_type), 4},    {offsetof(Elf64_Shdr, sh_offset), 8},
		    {offsetof(Elf64_Shdr, sh_size), 8},    {offsetof(Elf64_Shdr, sh_link), 4},
		    {offsetof(Elf64_Shdr, sh_entsize), 8},
		};
		for (const auto &f : fields)
			for (uint64_t v : values) {
				write(p, patch(good, base + f.off, f.width, v));
				os_is_zub_plugin(p.c_str());
			}
	}

	/* Random byte damage anywhere. */
	std::mt19937 rng(1234);
	for (int round = 0; round < 300; round++) {
		std::string bad = good;
		for (int k = 0; k < 8; k++)
			bad[rng() % bad.size()] = (char)rng();
		write(p, bad);
		os_is_zub_plugin(p.c_str());
	}
	// The results above are ignored on purpose; reaching this line is the pass.
	SUCCEED();
}

} // namespace
