/* Shared fixture of the graphics-interface tests. */
#include "graphics-fixture.h"

#include <dlfcn.h>

// Gives the graphics tests a fresh graphics object over the recording backend. RecordingBackend
// opens the library itself and looks up its rec_ functions, through which the tests read the
// journal and set the control record. SetUp creates and enters the graphics object, then drops the
// journal of that creation; TearDown destroys it and compares live objects and allocations.
std::string backend_module(const char *suffix)
{
	return std::string(REC_BACKEND_DIR) + "/gfx-recording" + suffix + ".dll";
}

std::string P(const void *ptr)
{
	char buf[32];
	snprintf(buf, sizeof(buf), "%p", ptr);
	return buf;
}

template <typename T> static T sym(void *handle, const char *name)
{
	return reinterpret_cast<T>(dlsym(handle, name));
}

RecordingBackend::RecordingBackend(const char *variant)
{
	std::string path = std::string(REC_BACKEND_DIR) + "/" + variant + ".so";
	handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
	if (!handle)
		ADD_FAILURE() << "cannot open " << path << ": " << dlerror();
	else {
		control = sym<rec_control_func>(handle, "rec_get_control");
		reset = sym<rec_reset_func>(handle, "rec_reset");
		count = sym<rec_count_func>(handle, "rec_count");
		line = sym<rec_line_func>(handle, "rec_line");
		live_objects = sym<rec_live_objects_func>(handle, "rec_live_objects");
		reset();
	}
}

RecordingBackend::~RecordingBackend()
{
	if (handle)
		dlclose(handle);
}

std::vector<std::string> RecordingBackend::journal() const
{
	std::vector<std::string> lines;
	size_t n = count();
	for (size_t i = 0; i < n; i++)
		lines.emplace_back(line(i));
	return lines;
}

void RecordingBackend::clear_journal() const
{
	// rec_reset also puts the control record back to its defaults, so what the test had set is
	// saved and restored around it.
	rec_control saved = *control();
	reset();
	*control() = saved;
}

void GraphicsTest::SetUp()
{
	ASSERT_NE(backend.handle, nullptr);
	// Counted before gs_create, so that what the graphics object allocates must be freed again by
	// TearDown.
	allocs_before = bnum_allocs();
	ASSERT_EQ(gs_create(&graphics, backend_module().c_str(), 0), 0);
	gs_enter_context(graphics);
	backend.clear_journal();
	log.clear();
}

void GraphicsTest::TearDown()
{
	if (graphics)
		gs_destroy(graphics);
	EXPECT_EQ(backend.live_objects(), 0ul) << "backend objects left alive";
	EXPECT_EQ(bnum_allocs(), allocs_before) << "blocks leaked";
}

std::vector<std::string> GraphicsTest::calls(const std::string &prefix) const
{
	std::vector<std::string> out;
	// A prefix such as "device_draw(" with its bracket keeps longer function names out.
	for (const std::string &l : backend.journal())
		if (l.compare(0, prefix.size(), prefix) == 0)
			out.push_back(l);
	return out;
}
