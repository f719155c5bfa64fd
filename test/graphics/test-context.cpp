/* Creation and binding results, the context across threads, device queries and the
 * context rule every operation follows. */
#include "unique-temp-dir.h"
#include "graphics-fixture.h"

#include "graphics/effect.h"

#include <atomic>
#include <cstdio>
#include <fstream>
#include <chrono>
#include <functional>
#include <thread>

/* --- creation and binding ------------------------------------------------------------- */

class CreateTest : public ::testing::Test
{
      protected:
	// The baseline is sampled after the fixture's members are built and before the test body runs,
	// so whatever the body takes from the core's allocator has to be returned by the time TearDown
	// compares.
	void SetUp() override { allocs_before = bnum_allocs(); }
	void TearDown() override
	{
		EXPECT_EQ(bnum_allocs(), allocs_before) << "a failed or finished object leaked";
	}
	LogCapture log;
	long allocs_before = 0;
	// A non-null address that is compared and never dereferenced. Starting from it, a test can
	// tell an out pointer left alone from one that gs_create set to null.
	graphics_t *const sentinel = reinterpret_cast<graphics_t *>(0x1);
};

TEST_F(CreateTest, UnloadableLibraryGivesMinusTwoAndLeavesOutPointer)
{
	graphics_t *graphics = sentinel;
	std::string module = backend_module("-does-not-exist");

	EXPECT_EQ(gs_create(&graphics, module.c_str(), 0), -2);
	EXPECT_EQ(graphics, sentinel);
	EXPECT_EQ(log.count(), 1u) << "only the loader's own line";
}

TEST_F(CreateTest, MissingRequiredFunctionsAreListedOneLineEach)
{
	struct Case {
		const char *variant;
		std::vector<const char *> missing;
	};
	const Case cases[] = {
	    {"-missing1", {"device_clear"}},
	    {"-missing3", {"device_clear", "device_present", "gs_texture_map"}},
	};

	for (const Case &c : cases) {
		SCOPED_TRACE(c.variant);
		// One capture serves both cases, so the first variant's line would otherwise be counted
		// against the second.
		log.clear();
		std::string module = backend_module(c.variant);
		graphics_t *graphics = sentinel;

		EXPECT_EQ(gs_create(&graphics, module.c_str(), 0), -1);
		EXPECT_EQ(graphics, sentinel);
		for (const char *name : c.missing)
			EXPECT_EQ(log.count(LOG_ERROR, "Could not load function '" +
							   std::string(name) + "' from module '" +
							   module + "'"),
				  1);
		// With the per-name checks above, this total pins the log exactly: "-missing3" must give
		// three lines, one for each name, and no summary or repeated message beside them.
		EXPECT_EQ(log.count(), c.missing.size());
	}
}

TEST_F(CreateTest, DeviceCreateFailureCodeIsPassedThrough)
{
	RecordingBackend backend("gfx-recording");
	std::string module = backend_module();

	// Other tests here see gs_create itself answer -1 and -2, so -3 is the value that shows the
	// backend's code coming through unchanged. The reset has to precede the scripting, because it
	// restores create_result to 0.
	for (int code : {-3, -1}) {
		backend.reset();
		backend.control()->create_result = code;
		graphics_t *graphics = sentinel;

		EXPECT_EQ(gs_create(&graphics, module.c_str(), 7), code);
		EXPECT_EQ(graphics, sentinel);
		std::vector<std::string> journal = backend.journal();
		EXPECT_NE(std::find(journal.begin(), journal.end(), "device_create(7)"),
			  journal.end());
		// A device that was never created must not be destroyed. Searching backwards from position
		// 0 can only match at the start of the text, so the rfind is a prefix test.
		EXPECT_EQ(std::count_if(journal.begin(), journal.end(),
					[](const std::string &l) {
						return l.rfind("device_destroy", 0) == 0;
					}),
			  0);
	}
}

// Creation makes two vertex buffers, and each is made to fail in turn. With 1 there is no buffer
// to release yet; with 2 the first buffer already exists and has to be freed, which the live
// object count of 0 confirms.
TEST_F(CreateTest, DefaultBufferFailureGivesMinusOneAndReleasesEverything)
{
	RecordingBackend backend("gfx-recording");
	std::string module = backend_module();

	for (int failing : {1, 2}) {
		SCOPED_TRACE(failing);
		backend.reset();
		backend.control()->vertexbuffer_failures_at = failing;
		graphics_t *graphics = sentinel;

		EXPECT_EQ(gs_create(&graphics, module.c_str(), 0), -1);
		EXPECT_EQ(graphics, sentinel);
		EXPECT_EQ(backend.live_objects(), 0ul);
		std::vector<std::string> journal = backend.journal();
		ASSERT_FALSE(journal.empty());
		// The device has to go last, since the buffers released on the failure path belong to it.
		// The context entered during creation must be left as well, as the next check shows.
		EXPECT_EQ(journal.back().rfind("device_destroy(", 0), 0u);
		EXPECT_EQ(gs_get_context(), nullptr);
	}
}

TEST_F(CreateTest, CreationPreparesDefaultsWithoutEnablingBlending)
{
	RecordingBackend backend("gfx-recording");
	graphics_t *graphics = nullptr;

	ASSERT_EQ(gs_create(&graphics, backend_module().c_str(), 3), 0);
	std::string dev = P(graphics->device);
	std::vector<std::string> journal = backend.journal();
	// The exact count is what proves that blending is not enabled: each backend call appends one
	// line, so an enabling call would make an eighth. It also guards the indexing below.
	ASSERT_EQ(journal.size(), 7u);
	EXPECT_EQ(journal[0], "device_create(3)");
	EXPECT_EQ(journal[1], "device_enter_context(" + dev + ")");
	// Only the tail of each buffer line is compared, which keeps the check independent of the
	// arguments before it.
	EXPECT_NE(journal[2].find(", 512, 2)"), std::string::npos) << journal[2];
	EXPECT_NE(journal[3].find(", 4, 2)"), std::string::npos) << journal[3];
	EXPECT_EQ(journal[4], "device_blend_function_separate(" + dev + ", 4, 5, 1, 5)");
	EXPECT_EQ(journal[5], "device_blend_op(" + dev + ", 0)");
	EXPECT_EQ(journal[6], "device_leave_context(" + dev + ")");

	EXPECT_EQ(graphics->matrix_stack.num, 1u);
	EXPECT_EQ(gs_get_context(), nullptr);
	// The export table is walked as a plain array of pointers. This holds only while
	// graphics_exports consists of function pointers alone; a member of another kind would upset
	// both the count and the casts.
	for (size_t i = 0; i < sizeof(graphics_exports) / sizeof(void *); i++)
		EXPECT_NE(reinterpret_cast<void **>(&graphics->exports)[i], nullptr) << i;
	EXPECT_EQ(log.count(), 0u);
	gs_destroy(graphics);
}

TEST_F(CreateTest, BackendWithoutOptionalFunctionsGivesNeutralResultsSilently)
{
	RecordingBackend backend("gfx-recording-noopt");
	graphics_t *graphics = nullptr;

	ASSERT_EQ(gs_create(&graphics, backend_module("-noopt").c_str(), 0), 0);
	EXPECT_EQ(log.count(), 0u);
	EXPECT_EQ(graphics->exports.device_texture_create_nv12, nullptr);
	EXPECT_EQ(graphics->exports.gs_get_adapter_count, nullptr);
	EXPECT_NE(graphics->exports.device_clear, nullptr);

	// The calls below need an entered context. Without one each would log a line of its own and
	// the expectation of a silent log would fail.
	gs_enter_context(graphics);
	std::vector<std::pair<std::string, uint32_t>> adapters;
	gs_enum_adapters(
	    [](void *param, const char *name, uint32_t id) {
		    // The lambda captures nothing so that it converts to a plain function pointer; the
		    // vector therefore travels through the param argument.
		    static_cast<decltype(adapters) *>(param)->emplace_back(name, id);
		    return true;
	    },
	    &adapters);
	ASSERT_EQ(adapters.size(), 1u);
	EXPECT_EQ(adapters[0].first, "Default");
	EXPECT_EQ(adapters[0].second, 0u);

	gs_texture_t *tex = gs_texture_create(16, 16, GS_BGRA, 1, nullptr, 0);
	struct gs_monitor_info info;
	EXPECT_FALSE(gs_nv12_available());
	EXPECT_FALSE(gs_p010_available());
	EXPECT_EQ(gs_get_adapter_count(), 0u);
	EXPECT_FALSE(gs_texture_is_rect(tex));
	EXPECT_EQ(gs_texture_get_shared_handle(tex), GS_INVALID_HANDLE);
	EXPECT_EQ(gs_texture_acquire_sync(tex, 1, 10), -1);
	EXPECT_EQ(gs_texture_release_sync(tex, 1), -1);
	EXPECT_EQ(gs_texture_open_shared(5), nullptr);
	EXPECT_EQ(gs_texture_open_nt_shared(5), nullptr);
	EXPECT_EQ(gs_texture_wrap_obj(tex), nullptr);
	EXPECT_EQ(gs_texture_create_gdi(8, 8), nullptr);
	EXPECT_EQ(gs_texture_get_dc(tex), nullptr);
	gs_texture_release_dc(tex);
	EXPECT_EQ(gs_duplicator_create(0), nullptr);
	EXPECT_FALSE(gs_get_duplicator_monitor_info(0, &info));
	EXPECT_EQ(gs_duplicator_get_monitor_index(nullptr), 0);
	EXPECT_EQ(gs_stagesurface_create_nv12(16, 16), nullptr);
	EXPECT_EQ(gs_stagesurface_create_p010(16, 16), nullptr);
	struct gs_device_loss loss = {nullptr, nullptr, &info};
	gs_register_loss_callbacks(&loss);
	gs_unregister_loss_callbacks(&info);
	EXPECT_EQ(log.count(), 0u);

	// Creation succeeds although gs_nv12_available has just answered false: the result is two
	// separate textures, GS_R8 for y and GS_R8G8 for uv, and each needs its own destroy call.
	gs_texture_t *y = nullptr, *uv = nullptr;
	ASSERT_TRUE(gs_texture_create_nv12(&y, &uv, 1920, 1080, 0));
	EXPECT_EQ(gs_texture_get_color_format(y), GS_R8);
	EXPECT_EQ(gs_texture_get_color_format(uv), GS_R8G8);

	// The textures are released before the context is left, because gs_texture_destroy does
	// nothing but log outside one and the final live object count would not reach 0.
	gs_texture_destroy(y);
	gs_texture_destroy(uv);
	gs_texture_destroy(tex);
	gs_leave_context();
	gs_destroy(graphics);
	EXPECT_EQ(backend.live_objects(), 0ul);
}

/* --- entering and leaving ------------------------------------------------------------- */

class ContextTest : public ::testing::Test
{
      protected:
	// Two independent graphics objects come from the same library and share one journal. Clearing
	// it drops the lines of their creation, so the counts in the tests start from 0.
	void SetUp() override
	{
		ASSERT_EQ(gs_create(&a, backend_module().c_str(), 0), 0);
		ASSERT_EQ(gs_create(&b, backend_module().c_str(), 0), 0);
		backend.clear_journal();
	}
	void TearDown() override
	{
		// The order of destruction does not matter here, and a test that has destroyed an object
		// itself sets the pointer to null, which gs_destroy answers with a debug line only.
		gs_destroy(a);
		gs_destroy(b);
	}
	int count(const std::string &line) const
	{
		std::vector<std::string> j = backend.journal();
		return (int)std::count(j.begin(), j.end(), line);
	}

	// Being a member, it is built before SetUp and outlives TearDown, so the journal stays
	// reachable while both graphics objects are created and destroyed.
	RecordingBackend backend{"gfx-recording"};
	LogCapture log;
	graphics_t *a = nullptr;
	graphics_t *b = nullptr;
};

// Entries are counted per object: three entries reach the backend as a single enter call, the
// first two leaves only lower the count, and the third calls the backend and clears the thread's
// context.
TEST_F(ContextTest, NestedEntriesLeaveOnlyAtTheLast)
{
	std::string leave = "device_leave_context(" + P(a->device) + ")";
	for (int i = 0; i < 3; i++)
		gs_enter_context(a);
	EXPECT_EQ(count("device_enter_context(" + P(a->device) + ")"), 1);

	gs_leave_context();
	gs_leave_context();
	EXPECT_EQ(gs_get_context(), a);
	EXPECT_EQ(count(leave), 0);

	gs_leave_context();
	EXPECT_EQ(gs_get_context(), nullptr);
	EXPECT_EQ(count(leave), 1);
	// A successful trylock takes the lock, so it is unlocked at once; otherwise it would still be
	// held when TearDown destroys the object.
	EXPECT_EQ(pthread_mutex_trylock(&a->mutex), 0) << "the device lock stayed held";
	pthread_mutex_unlock(&a->mutex);
}

// Entering b drops both entries of a in one step, with a single backend leave. They are not
// restored later: one leave from b ends with no context at all.
TEST_F(ContextTest, EnteringAnotherObjectLeavesTheFirstCompletely)
{
	gs_enter_context(a);
	gs_enter_context(a);
	gs_enter_context(b);

	EXPECT_EQ(count("device_leave_context(" + P(a->device) + ")"), 1);
	EXPECT_EQ(gs_get_context(), b);
	gs_leave_context();
	EXPECT_EQ(gs_get_context(), nullptr);
}

TEST_F(ContextTest, LeavingWithoutContextOnlyLogs)
{
	gs_leave_context();
	EXPECT_EQ(log.count(LOG_DEBUG, "gs_leave_context: called while not in a graphics context"),
		  1);
	EXPECT_EQ(backend.count(), 0u);
}

TEST_F(ContextTest, SecondThreadWaitsUntilTheHolderLeaves)
{
	std::atomic<bool> entered{false};
	std::atomic<graphics_t *> seen{nullptr};

	// The context is entered before the thread starts, so the other thread is certain to find the
	// device taken.
	gs_enter_context(a);
	std::thread other([&] {
		EXPECT_EQ(gs_get_context(), nullptr) << "contexts are per thread";
		gs_enter_context(a);
		entered = true;
		seen = gs_get_context();
		gs_matrix_push();
		gs_leave_context();
	});

	// The pause gives the other thread time to reach gs_enter_context while this one still holds
	// the device.
	std::this_thread::sleep_for(std::chrono::milliseconds(50));
	EXPECT_FALSE(entered.load()) << "the device lock did not keep the other thread out";
	// This has to come before the join. The other thread is waiting for the device, so joining
	// first would block both threads for good.
	gs_leave_context();
	other.join();

	EXPECT_TRUE(entered.load());
	EXPECT_EQ(seen.load(), a);
	// The matrix stack belongs to the graphics object and not to the thread or the entry: it
	// starts at 1, the other thread's push makes it 2, and leaving the context does not undo that.
	EXPECT_EQ(a->matrix_stack.num, 2u);
	EXPECT_EQ(count("device_enter_context(" + P(a->device) + ")"), 2);
}

TEST_F(ContextTest, DestroyLeavesTheCallersContextsFirst)
{
	gs_enter_context(a);
	gs_enter_context(a);
	gs_destroy(a);
	// Keeps TearDown from destroying the same object a second time.
	a = nullptr;
	EXPECT_EQ(gs_get_context(), nullptr);

	gs_destroy(nullptr);
	EXPECT_EQ(log.count(LOG_DEBUG, "gs_destroy: Null 'graphics' parameter"), 1);
}

/* --- device queries and the context rule ---------------------------------------------- */

TEST_F(GraphicsTest, DeviceQueriesForwardToTheBackend)
{
	EXPECT_EQ(gs_get_device_type(), GS_DEVICE_OPENGL);
	EXPECT_STREQ(gs_get_device_name(), "Recording");
	EXPECT_EQ(gs_get_device_obj(), graphics->device);
	EXPECT_EQ(gs_get_adapter_count(), 2u);
	EXPECT_EQ(gs_get_effect(), nullptr);
	EXPECT_EQ(gs_get_context(), graphics);
	EXPECT_EQ(os_request_high_performance("x"), nullptr);
	os_end_high_performance(nullptr);
	EXPECT_EQ(gs_get_input(), nullptr);
}

TEST_F(GraphicsTest, AdapterEnumerationUsesTheBackendOrFallsBackToDefault)
{
	using list = std::vector<std::pair<std::string, uint32_t>>;
	auto collect = [](void *param, const char *name, uint32_t id) {
		static_cast<list *>(param)->emplace_back(name, id);
		return true;
	};

	// By default the backend declines to enumerate, and the core then reports a single adapter
	// named "Default" with id 0. Once the control flag is set, the backend's own two adapters
	// arrive instead, without the default entry.
	list declined;
	gs_enum_adapters(collect, &declined);
	EXPECT_EQ(declined, (list{{"Default", 0}}));

	backend.control()->enum_adapters = true;
	list listed;
	gs_enum_adapters(collect, &listed);
	EXPECT_EQ(listed, (list{{"Recording Adapter 0", 0}, {"Recording Adapter 1", 1}}));

	gs_enum_adapters(nullptr, nullptr);
	EXPECT_EQ(log.count(LOG_DEBUG, "gs_enum_adapters: Null 'callback' parameter"), 1);
}

TEST(GraphicsOutsideContext, EveryOperationLogsItsNameAndFails)
{
	LogCapture log;
	struct gs_rect rect;
	uint32_t cx, cy;
	struct Case {
		const char *name;
		// Returns true when the operation gave its failure value. Operations without a result
		// simply return true and are judged by the log check alone.
		std::function<bool()> fails;
	};
	const Case cases[] = {
	    {"gs_get_device_type", [] { return gs_get_device_type() == -1; }},
	    {"gs_get_device_name", [] { return gs_get_device_name() == nullptr; }},
	    {"gs_get_adapter_count", [] { return gs_get_adapter_count() == 0; }},
	    {"gs_get_cull_mode", [] { return gs_get_cull_mode() == GS_NEITHER; }},
	    {"gs_get_width", [] { return gs_get_width() == 0; }},
	    {"gs_get_color_space", [] { return gs_get_color_space() == GS_CS_SRGB; }},
	    {"gs_set_linear_srgb", [] { return gs_set_linear_srgb(true) == false; }},
	    {"gs_get_linear_srgb", [] { return gs_get_linear_srgb() == false; }},
	    {"gs_framebuffer_srgb_enabled", [] { return !gs_framebuffer_srgb_enabled(); }},
	    {"gs_get_render_target", [] { return gs_get_render_target() == nullptr; }},
	    {"gs_texture_create",
	     [] { return gs_texture_create(1920, 1080, GS_BGRA, 0, nullptr, 0) == nullptr; }},
	    {"gs_render_save", [] { return gs_render_save() == nullptr; }},
	    {"gs_texture_get_shared_handle",
	     [] { return gs_texture_get_shared_handle(nullptr) == GS_INVALID_HANDLE; }},
	    {"gs_texture_acquire_sync",
	     [] { return gs_texture_acquire_sync(nullptr, 0, 0) == -1; }},
	    {"gs_texture_create_nv12",
	     [] {
		     // The pointers stay unset and the width is odd, which does not suit a format with
		     // halved chroma. Since only the context line may be logged, the context check has to
		     // come before any look at the arguments. The null arguments in other cases serve the
		     // same end.
		     gs_texture_t *y, *uv;
		     return !gs_texture_create_nv12(&y, &uv, 1921, 1080, 0);
	     }},
	    {"gs_get_viewport",
	     [&] {
		     gs_get_viewport(&rect);
		     return true;
	     }},
	    {"gs_get_size",
	     [&] {
		     gs_get_size(&cx, &cy);
		     return true;
	     }},
	    {"gs_matrix_push",
	     [] {
		     gs_matrix_push();
		     return true;
	     }},
	    {"gs_matrix_pop",
	     [] {
		     gs_matrix_pop();
		     return true;
	     }},
	    {"gs_draw_sprite",
	     [] {
		     gs_draw_sprite(nullptr, 0, 0, 0);
		     return true;
	     }},
	    {"gs_texture_destroy",
	     [] {
		     gs_texture_destroy(nullptr);
		     return true;
	     }},
	    {"gs_swapchain_create", [] { return gs_swapchain_create(nullptr) == nullptr; }},
	    {"gs_get_effect", [] { return gs_get_effect() == nullptr; }},
	};

	// The context is per thread, so an earlier test on this thread that forgot to leave would
	// spoil every case below.
	ASSERT_EQ(gs_get_context(), nullptr);
	for (const Case &c : cases) {
		SCOPED_TRACE(c.name);
		log.clear();
		EXPECT_TRUE(c.fails());
		EXPECT_EQ(log.count(LOG_DEBUG, std::string(c.name) +
						   ": called while not in a graphics context"),
			  1);
		EXPECT_EQ(log.count(), 1u) << "nothing but the context line";
	}
}

/* Effects loaded from files stay cached until the graphics object goes; its destruction
 * frees them (and their shaders) with the device entered. */
TEST_F(GraphicsTest, DestroyFreesCachedEffects)
{
	std::string path = unique_temp_dir() + "/gfx-test-cached.effect";
	{
		// The inner block ends the stream's life, so the text is flushed and the file closed
		// before the effect loader reads it.
		std::ofstream out(path);
		out << "uniform float4x4 ViewProj;\n"
		       "struct VertInOut { float4 pos : POSITION; };\n"
		       "VertInOut VSDefault(VertInOut v) { VertInOut o; "
		       "o.pos = mul(float4(v.pos.xyz, 1.0), ViewProj); return o; }\n"
		       "float4 PSDraw(VertInOut v) : TARGET { return float4(1.0, 1.0, 1.0, 1.0); "
		       "}\n"
		       "technique Draw { pass { vertex_shader = VSDefault(v); "
		       "pixel_shader = PSDraw(v); } }\n";
	}
	gs_effect_t *first = gs_effect_create_from_file(path.c_str(), nullptr);
	gs_effect_t *second = gs_effect_create_from_file((path + "").c_str(), nullptr);
	ASSERT_NE(first, nullptr);
	EXPECT_EQ(first, second);
	gs_effect_destroy(first); /* cached: stays alive */
	EXPECT_EQ(graphics->first_effect, first);
	// One technique with one pass needs one vertex and one pixel shader. A second request that
	// parsed the file again would bring the sum to 4.
	size_t shaders =
	    calls("device_vertexshader_create").size() + calls("device_pixelshader_create").size();
	EXPECT_EQ(shaders, 2u);
	backend.clear_journal();

	gs_destroy(graphics);
	graphics = nullptr;
	std::vector<std::string> journal = backend.journal();
	// The shortest valid sequence has five lines: the caller's leave, the destroyer's own enter,
	// two shader destructions and the device's destruction. Stopping here on a shorter journal
	// protects the indexing that follows.
	ASSERT_GE(journal.size(), 5u);
	EXPECT_EQ(journal[0].rfind("device_leave_context(", 0), 0u) << "the caller's entry";
	// gs_destroy first gives up the caller's entry and then enters on its own account, so the
	// shaders are freed with the device entered however deeply the caller was nested.
	EXPECT_EQ(journal[1].rfind("device_enter_context(", 0), 0u);
	EXPECT_EQ(journal[2].rfind("gs_shader_destroy(", 0), 0u);
	EXPECT_EQ(calls("gs_shader_destroy").size(), 2u);
	EXPECT_EQ(journal.back().rfind("device_destroy(", 0), 0u);
	std::remove(path.c_str());
}
