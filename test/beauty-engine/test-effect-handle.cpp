/* EffectHandle on both displays with frames in memory: start codes and texts, processing
 * against the CPU reference (first frame, size change, read-back latency), the node list,
 * missing libraries, failed make-current and the engine's end. */
#include "effect-reference.h"
#include "engine-fixture.h"
#include "log-capture.h"

#include <callback/signal.h>
#include <zub.h>

#include <EGL/eglext.h>

#include <cmath>
#include <functional>

namespace
{

using EngineTest = DisplayRowTest;

const std::string error_format_tail = " !\n";

// Rebuilds the whole logged line so it can be compared exactly, two spaces after the comma
// included: code -7 gives "EffectHandle error id = -7,  " followed by the text and the tail.
std::string sdk_error_line(int code, const std::string &what)
{
	return "EffectHandle error id = " + std::to_string(code) + ",  " + what + error_format_tail;
}

/* Feeds frames and knows what each call must deliver: on the default display the picture
 * processed by the previous call (the first call after the buffers were made delivers
 * its own), on the surfaceless display this call's. */
struct FrameChecker {
	// A reference, so the checker must not outlive the engine it feeds.
	EffectHandle &engine;
	bool latency;
	// Reference result of the last frame fed, kept because the default display delivers it one
	// call later.
	std::vector<uint8_t> previous;
	// True until the first frame after new buffers; that frame is expected to come back as itself
	// on both displays.
	bool fresh = true;

	/* Processes a new frame with the given effects; the largest channel difference
	 * from what must come out. */
	int feed(int width, int height, unsigned seed, const EffectReference &effects)
	{
		TestFrame f(width, height, seed);
		// Has to be computed before process(), which overwrites f.pixels in place.
		const std::vector<uint8_t> processed =
		    effect_reference(f.pixels, width, height, effects);
		const int r = engine.process(&f.frame);
		EXPECT_EQ(r, 0);
		// With latency, frames 1, 2 and 3 must deliver pictures 1, 1 and 2; without it they
		// deliver 1, 2 and 3.
		const std::vector<uint8_t> expected = latency && !fresh ? previous : processed;
		// Saved after the expected picture was picked; the other way round the latency case would
		// compare against this frame.
		previous = processed;
		fresh = false;
		return max_channel_diff(f.pixels, expected);
	}
	/* The next call makes new read-back buffers (start, size change). */
	void restart() { fresh = true; }
};

} // namespace

// Runs the rows in order on one engine, so each start meets the state the rows before it left.
// Moving the successful row up would make the rows after it answer 0.
TEST_P(EngineTest, InitializeHandleAnswersCodesAndKeepsAHandleAfterAFailure)
{
	EffectTree tree;
	LogCapture log;
	TestEngine engine;
	struct Case {
		const char *script;
		int width, height;
		std::string model;
		int code;
		const char *line;
	} cases[] = {
	    {nullptr, 64, 40, "", -1, nullptr},
	    {nullptr, 0, 40, tree.model, -1, nullptr},
	    {nullptr, 64, -1, tree.model, -1, nullptr},
	    {"create=-7", 64, 40, tree.model, -7,
	     "EffectHandle::initializeHandle:: create effect handle failed"},
	    {nullptr, 64, 40, tree.empty_model, BEF_RESULT_MODEL_MISSING,
	     "EffectHandle::initializeHandle:: init effect handle failed"},
	    {"init=-3", 64, 40, tree.model, -3,
	     "EffectHandle::initializeHandle:: init effect handle failed"},
	    {"set_mode=-9", 64, 40, tree.model, -9,
	     "EffectHandle::initializeHandle:: bef_effect_ai_composer_set_mode failed"},
	    {nullptr, 64, 40, tree.model, 0, nullptr},
	    /* Already started: 0 whatever the arguments. */
	    {nullptr, 0, 0, "", 0, nullptr},
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(std::string(c.script ? c.script : "no script") + " " + c.model);
		// A null script has to lift the failure set by an earlier row, or the row expecting 0
		// would still meet -9.
		tavi_effect_sdk_set_failures(c.script);
		// Cleared for each row, so the check for no error line cannot trip over the line of an
		// earlier row.
		log.clear();
		EXPECT_EQ(engine.InitializeHandle(c.width, c.height, c.model, tree.composer),
			  c.code);
		// Rows refused for their arguments answer -1 without an error line; rows where an SDK call
		// fails must log the code and the step.
		if (c.line)
			EXPECT_TRUE(log.has(LOG_ERROR, sdk_error_line(c.code, c.line)));
		else
			EXPECT_FALSE(log.has_prefix("EffectHandle error id"));
	}
	EXPECT_TRUE(engine.isInitialized());
	SdkState state;
	/* The handle of the first failed init served every later attempt. */
	EXPECT_EQ(state.integer("created"), 1);
	// An earlier row started with the empty model folder; the folder of the last start is the one
	// that must have stuck.
	EXPECT_EQ(state.text("model_dir"), tree.model);
	EXPECT_EQ(state.text("device_name"), "");
	EXPECT_EQ(state.integer("mode"), 1);
	EXPECT_EQ(state.integer("order"), 0);
	EXPECT_FALSE(json_boolean_value(json_object_get(state.root, "set_nodes_array")));
	EXPECT_EQ(state.integer("set_nodes_count"), 0);
}

TEST_P(EngineTest, FramesMatchTheReferenceFromTheFirstOneAndAcrossASizeChange)
{
	EffectTree tree;
	LogCapture log;
	TestEngine engine;
	ASSERT_EQ(engine.InitializeHandle(64, 40, tree.model, tree.composer), 0);
	// Drops the calls made by the start, so the list checked below holds just those of the first
	// frame.
	tavi_effect_sdk_reset_record();
	// Read-back lags by one frame on the default display alone, hence the flag.
	FrameChecker check{engine, default_display()};

	EffectReference effects;
	EXPECT_LE(check.feed(64, 40, 1, effects), 1) << "no active node copies";
	/* The textures were made by a task of their own that ran first. */
	ASSERT_TRUE(log.has(LOG_INFO, "EffectHandle::InitTexture: 1"));
	// Read before the second frame is fed, so this is the work of one frame: the size first, then
	// the algorithm pass, then the drawing.
	EXPECT_EQ(SdkState().list("calls"),
		  (std::vector<std::string>{"bef_effect_ai_set_width_height",
					    "bef_effect_ai_algorithm_texture",
					    "bef_effect_ai_process_texture"}));
	EXPECT_LE(check.feed(64, 40, 2, effects), 1);

	const std::string beauty = tree.node("beauty_Android_live");
	// One change made twice: apply makes it on the engine, expect makes it on the CPU reference.
	// Effects add up from step to step, so the last step is checked with whiten, smooth, sharp and
	// both tints together.
	struct Step {
		const char *what;
		std::function<void()> apply;
		std::function<void()> expect;
	} steps[] = {
	    {"whiten", [&] { engine.UpdateComposerNode(beauty, "whiten", 0.5f); },
	     [&] { effects.whiten = 0.5f; }},
	    {"smooth", [&] { engine.UpdateComposerNode(beauty, "smooth", 0.6f); },
	     [&] { effects.smooth = 0.6f; }},
	    {"sharp", [&] { engine.UpdateComposerNode(beauty, "sharp", 0.7f); },
	     [&] { effects.sharp = 0.7f; }},
	    {"style",
	     [&] {
		     engine.UpdateComposerNode(tree.style, "Filter_ALL", 0.5f);
		     // This value leaves the expected picture alone: the tint added below uses the 0.5 of
		     // Filter_ALL.
		     engine.UpdateComposerNode(tree.style, "Makeup_ALL", 0.9f);
	     },
	     [&] {
		     effects.tints.push_back({{0.8f, 1.1f, 1.3f}, 0.5f});
	     }},
	    {"colour filter",
	     [&] {
		     engine.SetColorFilter(tree.lut);
		     engine.SetIntensity(BEF_INTENSITY_TYPE_GLOBAL_FILTER_V2, 0.8f);
	     },
	     [&] {
		     // Appended after the style's tint, so the reference now carries two tints with
		     // strengths of their own.
		     effects.tints.push_back({{1.2f, 0.95f, 0.7f}, 0.8f});
	     }},
	};
	// Seeds 1 and 2 are used up above; a new seed per frame keeps a picture delivered too early or
	// too late from passing as the right one.
	unsigned seed = 3;
	for (const Step &step : steps) {
		SCOPED_TRACE(step.what);
		step.apply();
		step.expect();
		// Two frames per step: on the default display the first still delivers the picture from
		// before the change, and the second is the first to show it.
		EXPECT_LE(check.feed(64, 40, seed++, effects), 1);
		EXPECT_LE(check.feed(64, 40, seed++, effects), 1);
	}

	/* A new size: new textures and buffers, and the first frame is this frame's. */
	engine.SetWidthHeight(96, 24);
	// Tells the checker about the new size; otherwise it would expect the last 64x40 picture on
	// the default display.
	check.restart();
	// Forgets the texture line of the first size, so the one found below belongs to the new size.
	log.clear();
	EXPECT_LE(check.feed(96, 24, seed++, effects), 1);
	EXPECT_TRUE(log.has(LOG_INFO, "EffectHandle::InitTexture: 1"));
	EXPECT_LE(check.feed(96, 24, seed++, effects), 1);
	EXPECT_LE(check.feed(96, 24, seed++, effects), 1);
	SdkState state;
	EXPECT_EQ(state.integer("width"), 96);
	EXPECT_EQ(state.integer("height"), 24);
}

TEST_P(EngineTest, FramesStayUnchangedBeforeStartAndAfterDestroy)
{
	EffectTree tree;
	TestEngine engine;
	TestFrame before(32, 16, 1);
	// A copy, since process() works on the pixels of the frame itself.
	const std::vector<uint8_t> original = before.pixels;
	EXPECT_EQ(engine.process(&before.frame), -1);
	EXPECT_EQ(before.pixels, original);

	const std::string beauty = tree.node("beauty_Android_live");
	ASSERT_EQ(engine.InitializeHandle(32, 16, tree.model, tree.composer), 0);
	engine.UpdateComposerNode(beauty, "whiten", 0.5f);
	TestFrame on(32, 16, 2);
	EXPECT_EQ(engine.process(&on.frame), 0);
	// TestFrame builds the same pixels again from the same size and seed, which gives the
	// untouched input to compare with.
	EXPECT_NE(on.pixels, TestFrame(32, 16, 2).pixels);

	engine.DestroyHandle();
	TestFrame after(32, 16, 3);
	EXPECT_EQ(engine.process(&after.frame), -1);
	EXPECT_EQ(after.pixels, TestFrame(32, 16, 3).pixels);
	EXPECT_FALSE(engine.isInitialized());
	EXPECT_EQ(SdkState().integer("live_handles"), 0);

	/* A new start begins with no active node, and its first frame is its own. */
	ASSERT_EQ(engine.InitializeHandle(32, 16, tree.model, tree.composer), 0);
	// A new checker rather than the old state: the second start must not deliver a picture left
	// from before the destroy.
	FrameChecker check{engine, default_display()};
	// The default reference has whiten at rest, so the 0.5 set before the destroy would show here
	// if it survived.
	EXPECT_LE(check.feed(32, 16, 4, EffectReference()), 1);
	EXPECT_LE(check.feed(32, 16, 5, EffectReference()), 1);
}

TEST_P(EngineTest, NodeListFollowsUpdatesAndRemovals)
{
	EffectTree tree;
	LogCapture log;
	TestEngine engine;
	ASSERT_EQ(engine.InitializeHandle(32, 16, tree.model, tree.composer), 0);
	const std::string beauty = tree.node("beauty_Android_live"),
			  reshape = tree.node("reshape_live"), lip = tree.node("lip/fuguhong"),
			  blush = tree.node("blush/weixun"), pupil = tree.node("pupil/kekezong"),
			  shadow = tree.node("eyeshadow/dadizong"),
			  brow = tree.node("eyebrow/BK01"), facial = tree.node("facial/xiurong01");

	// A path joins the list at its first update; the second key on the same path adds a value, not
	// a second entry.
	engine.UpdateComposerNode(beauty, "whiten", 0.25f);
	engine.UpdateComposerNode(beauty, "smooth", 0.5f);
	engine.UpdateComposerNode(lip, "Internal_Makeup_Lips", 0.6f);
	engine.UpdateComposerNode(reshape, "", 0.0f);  /* activates only */
	engine.UpdateComposerNode("", "whiten", 1.0f); /* does nothing */
	// The key is the same for these five paths: joining the list depends on the path alone.
	for (const std::string &path : {blush, pupil, shadow, brow, facial})
		engine.UpdateComposerNode(path, "Internal_Makeup_Blusher", 0.3f);
	// Updates are queued as tasks, so the state may be read only once the queue has drained.
	engine.WaitIdle();
	{
		SdkState state;
		// The order is that of each path's first update, with the empty path absent.
		EXPECT_EQ(state.list("nodes"),
			  (std::vector<std::string>{beauty, lip, reshape, blush, pupil, shadow,
						    brow, facial}));
		EXPECT_FLOAT_EQ(state.node_value(beauty, "whiten"), 0.25f);
		EXPECT_FLOAT_EQ(state.node_value(beauty, "smooth"), 0.5f);
		// No value was ever sent for this node, which reads back as NaN.
		EXPECT_TRUE(std::isnan(state.node_value(reshape, "")));
	}
	// The value is logged with six decimals, so 0.25 appears as 0.250000.
	EXPECT_TRUE(log.has(LOG_INFO, "bef_effect_ai_composer_update_node ret 0, " + beauty +
					  ", whiten, 0.250000"));
	EXPECT_FALSE(log.has_prefix("bef_effect_ai_composer_update_node ret 0, , "));
	// Shows that the empty key of the reshape node was not handed to the SDK, which would have
	// refused it.
	EXPECT_FALSE(log.has_prefix("bef_effect_ai_composer_update_node ret " +
				    std::to_string(BEF_RESULT_INVALID_ARGUMENT)));

	engine.RemoveAllMakeup();
	engine.WaitIdle();
	// Five of the eight nodes go: lip, pupil, eyeshadow, eyebrow and facial. The rest keep their
	// order.
	EXPECT_EQ(SdkState().list("nodes"), (std::vector<std::string>{beauty, reshape, blush}));

	// Removing a path that is not in the list must leave the others alone.
	engine.RemoveComposerNode(tree.node("not/active"));
	engine.RemoveComposerNode(reshape);
	engine.WaitIdle();
	EXPECT_EQ(SdkState().list("nodes"), (std::vector<std::string>{beauty, blush}));
	/* Values stay with a node while it stays active. */
	EXPECT_FLOAT_EQ(SdkState().node_value(beauty, "smooth"), 0.5f);

	engine.RemoveComposerNode(beauty);
	engine.RemoveComposerNode(blush);
	engine.SetSticker(tree.node("sticker/cat"));
	engine.SetColorFilter(tree.lut);
	engine.SetIntensity(BEF_INTENSITY_TYPE_GLOBAL_FILTER_V2, 0.4f);
	engine.WaitIdle();
	SdkState state;
	// Sticker and colour filter are kept apart from the node list: it ends empty although both are
	// set.
	EXPECT_TRUE(state.list("nodes").empty());
	EXPECT_FALSE(json_boolean_value(json_object_get(state.root, "set_nodes_array")));
	EXPECT_EQ(state.integer("set_nodes_count"), 0);
	EXPECT_EQ(state.text("sticker"), tree.node("sticker/cat"));
	EXPECT_EQ(state.text("color_filter"), tree.lut);
	EXPECT_FLOAT_EQ(state.number("filter_intensity"), 0.4f);
}

/* The report is once per process: the first case to run it owns it. */
static bool load_error_case_ran = false;

/* Two engines in turn fail to load; every start answers -2 and the report came once. */
static void expect_load_failure_reported_once()
{
	// The skip returns from this helper alone; the calling test carries on after the call, so an
	// environment change made there is still undone.
	if (load_error_case_ran)
		GTEST_SKIP() << "the load failure was already reported in this process";
	// Raised before the first assertion, so a run that fails half way still counts as having used
	// up the report.
	load_error_case_ran = true;
	LogCapture log;
	ASSERT_TRUE(zub_startup("en-US", nullptr, nullptr));
	// Static because the callback is a plain function pointer and its lambda can capture nothing.
	static int emitted = 0;
	signal_handler_connect(
	    zub_get_signal_handler(), "beauty_effect_init_error",
	    [](void *, calldata_t *) { emitted++; }, nullptr);
	EffectTree tree;
	// Two engines with three attempts each make six failed starts, yet one signal and one log line
	// are expected. The second engine shows that the limit is not kept per engine.
	for (int engines = 0; engines < 2; engines++) {
		TestEngine engine;
		for (int attempt = 0; attempt < 3; attempt++)
			EXPECT_EQ(engine.InitializeHandle(32, 16, tree.model, tree.composer), -2);
		TestFrame f(32, 16, 1);
		// A frame after the failed starts is refused as if no start had been tried.
		EXPECT_EQ(engine.process(&f.frame), -1);
		EXPECT_FALSE(engine.isEglReady());
	}
	EXPECT_EQ(emitted, 1);
	EXPECT_EQ(log.count(LOG_ERROR, "EffectHandle LoadEglDll Error, Beauty effect Not Used"), 1);
	zub_shutdown();
}

TEST_P(EngineTest, MissingEglIsReportedOncePerProcess)
{
	// A library loaded by an earlier test stays loaded, so its absence can no longer be staged.
	if (egl_api().eglGetDisplay)
		GTEST_SKIP() << "EGL is already loaded in this process";
	setenv("TAVI_EFFECT_EGL", "libEGL-missing.so.1", 1);
	expect_load_failure_reported_once();
	// Later tests in this process need the real library name again.
	unsetenv("TAVI_EFFECT_EGL");
}

TEST_P(EngineTest, SdkRefusingTheLookUpsIsReportedLikeAMissingLibrary)
{
	tavi_effect_sdk_set_failures("glesv2=-6");
	expect_load_failure_reported_once();
	EXPECT_EQ(SdkState().last_code("bef_effect_ai_load_glesv2_library_with_func"), -6);
}

TEST_P(EngineTest, FailedMakeCurrentEndsTheTask)
{
	EffectTree tree;
	LogCapture log;
	TestEngine engine;
	ASSERT_EQ(engine.InitializeHandle(32, 16, tree.model, tree.composer), 0);
	engine.UpdateComposerNode(tree.node("beauty_Android_live"), "whiten", 0.5f);
	// Kept across the failure below, so it still remembers frame 1 when frame 3 is fed.
	FrameChecker check{engine, default_display()};
	EXPECT_LE(check.feed(32, 16, 1, {0, 0, 0.5f, {}}), 1);

	/* The size call clears the textures, so the next frame needs InitTexture too. */
	log.clear();
	// Reset before the size call, so that call is the one entry expected in the record.
	tavi_effect_sdk_reset_record();
	engine.SetWidthHeight(32, 16);
	gl_context_test_hooks().failMakeCurrent = true;
	TestFrame f(32, 16, 2);
	testing::internal::CaptureStdout();
	EXPECT_EQ(engine.process(&f.frame), -1);
	const std::string printed = testing::internal::GetCapturedStdout();
	// Two tasks try to take the context, one making the textures and one processing the frame, and
	// each prints its own line.
	EXPECT_EQ(printed, "MakeCurrent failed\nMakeCurrent failed\n");
	EXPECT_EQ(f.pixels, TestFrame(32, 16, 2).pixels);
	EXPECT_FALSE(log.has_prefix("EffectHandle::InitTexture"));
	// Neither the algorithm nor the drawing call may appear: a task without a context stops before
	// reaching the SDK.
	EXPECT_EQ(SdkState().list("calls"),
		  std::vector<std::string>{"bef_effect_ai_set_width_height"});

	/* The buffers of this size stay: on the default display the picture delivered is
	 * the one read before the failure. */
	gl_context_test_hooks().failMakeCurrent = false;
	// Frame 2 bypassed the checker and was never read back, so the default display delivers
	// picture 1 here and the surfaceless one picture 3.
	EXPECT_LE(check.feed(32, 16, 3, {0, 0, 0.5f, {}}), 1);
	EXPECT_TRUE(log.has(LOG_INFO, "EffectHandle::InitTexture: 1"));
}

TEST_P(EngineTest, EndRunsTheQueuedTasksThenDestroysAndReleases)
{
	EffectTree tree;
	// On the heap, so the test decides when the destructor runs and can look at the record
	// afterwards.
	auto engine = std::make_unique<TestEngine>();
	ASSERT_EQ(engine->InitializeHandle(32, 16, tree.model, tree.composer), 0);
	TestFrame f(32, 16, 1);
	ASSERT_EQ(engine->process(&f.frame), 0);
	tavi_effect_sdk_reset_record();
	// No WaitIdle after these two calls: the destructor itself has to finish what is still queued.
	engine->UpdateComposerNode(tree.node("beauty_Android_live"), "whiten", 0.5f);
	engine->SetSticker(tree.node("sticker/cat"));
	engine.reset();

	SdkState state;
	// The node update accounts for the first two calls and the sticker for the third; the destroy
	// must come last, as the others need a live handle.
	EXPECT_EQ(state.list("calls"),
		  (std::vector<std::string>{"bef_effect_ai_composer_set_nodes",
					    "bef_effect_ai_composer_update_node",
					    "bef_effect_ai_set_effect", "bef_effect_ai_destroy"}));
	EXPECT_EQ(state.last_code("bef_effect_ai_destroy"), 0);
	EXPECT_EQ(state.integer("live_handles"), 0);

	/* The context is gone; a default display opened for it is terminated with it. */
	auto get_display =
	    reinterpret_cast<PFNEGLGETPLATFORMDISPLAYPROC>(egl_lookup("eglGetPlatformDisplay"));
	auto query = reinterpret_cast<PFNEGLQUERYSTRINGPROC>(egl_lookup("eglQueryString"));
	if (default_display()) {
		auto default_dpy =
		    reinterpret_cast<PFNEGLGETDISPLAYPROC>(egl_lookup("eglGetDisplay"));
		// eglQueryString answers null for a display that is not initialized, which shows that it
		// was terminated.
		EXPECT_EQ(query(default_dpy(EGL_DEFAULT_DISPLAY), EGL_VENDOR), nullptr);
	} else {
		EXPECT_NE(
		    query(get_display(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr),
			  EGL_VENDOR),
		    nullptr);
	}
}

// Runs each test of the suite twice, once per display, with the display's name in the test name.
INSTANTIATE_TEST_SUITE_P(Displays, EngineTest,
			 testing::Values(DisplayRow::Xvfb, DisplayRow::Surfaceless), row_name);
