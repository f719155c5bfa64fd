/* The slideshow: without its transition module, and through the test transition its
 * list building (folders, memory cap), timing, end of show, manual mode, media controls,
 * activation behaviours, sizes, hotkeys, audio and missing files. */
#include "picture-test.h"
#include "test-transition.h"

#include "slideshow.h"
#include "zub-hotkey.h"
#include "zub-missing-files.h"
#include "zub-source-media.h"
#include "zub-source-object.h"

#include <fstream>

namespace
{

// Runs the slideshow against a test transition that writes down the calls made to it, so many
// checks compare texts such as start:b.png:700, naming the call, the picture and the duration, in
// place of pixels. A test calls create, moves time with tick and then reads calls, state or the
// slideshow's own record. The show is held in one member that create replaces and TearDown
// releases before the core stops. SlideshowAlone uses the plain fixture instead, where no
// transition is registered.
class Slideshow : public PictureTest
{
      protected:
	void SetUp() override
	{
		PictureTest::SetUp();
		// A fatal failure in the base SetUp ends only that function, so it is checked here before
		// anything is registered with a core that may not be running.
		if (HasFatalFailure())
			return;
		register_test_transitions();
	}
	void TearDown() override
	{
		zub_source_release(show);
		PictureTest::TearDown();
	}

	/* Small pictures a.png, b.png, ... of 4 x 4. */
	std::vector<std::string> pictures(size_t count)
	{
		// ffmpeg runs once and the rest are copies. Names count up from a, so a count above 26
		// would leave the letters.
		const std::string first = make_png("a.png", 4, 4);
		std::vector<std::string> files = {first};
		for (size_t i = 1; i < count; i++) {
			files.push_back(path(std::string(1, (char)('a' + i)) + ".png"));
			fs::copy_file(first, files.back());
		}
		return files;
	}

	/* Creates the slideshow with the given settings and files and applies them. */
	void create(const char *json, const std::vector<std::string> &files, bool is_public = false)
	{
		Settings settings(json);
		set_files(settings, files);
		// Lets a test call create twice; the earlier show is released before its pointer is
		// overwritten.
		zub_source_release(show);
		show = is_public ? zub_source_create("slideshow", "show", settings, nullptr)
				 : zub_source_create_private("slideshow", "show", settings);
		ASSERT_NE(show, nullptr);
		// Zero seconds pass, so the whole first slide time still lies ahead when the test begins.
		tick(0.0f);
	}

	static void set_files(zub_data_t *settings, const std::vector<std::string> &files)
	{
		zub_data_array_t *array = zub_data_array_create();
		for (const std::string &f : files) {
			zub_data_t *item = zub_data_create();
			zub_data_set_string(item, "value", f.c_str());
			zub_data_array_push_back(array, item);
			// The array keeps its own reference to the item, as the settings do to the array
			// below, so the local ones are given back.
			zub_data_release(item);
		}
		zub_data_set_array(settings, "files", array);
		zub_data_array_release(array);
	}

	void tick(float seconds) { tick_source(show, seconds); }

	struct slideshow *record() const
	{
		return static_cast<struct slideshow *>(zub_obj_get_data(show));
	}
	// Looked up anew on each call, because each created show has a transition of its own.
	TestTransition *transition() const { return test_transition(record()->transition); }
	std::vector<std::string> calls() const { return transition()->calls; }
	std::string last_call() const { return calls().empty() ? "" : calls().back(); }
	int32_t state() const { return zub_source_media_get_state(show); }

	zub_source_t *show = nullptr;
};

using SlideshowAlone = PictureTest;

TEST_F(SlideshowAlone, WithoutTransitionModuleShowsNothingAndDoesNotAdvance)
{
	const std::string png = make_png("a.png", 8, 6);
	// With so short a slide time, the five ticks of one second below would change slides many
	// times over if the show could advance.
	Settings settings("{\"slide_time\": 50, \"transition_speed\": 0}");
	zub_data_array_t *array = zub_data_array_create();
	zub_data_t *item = zub_data_create();
	zub_data_set_string(item, "value", png.c_str());
	zub_data_array_push_back(array, item);
	zub_data_release(item);
	zub_data_set_array(settings, "files", array);
	zub_data_array_release(array);

	zub_source_t *show = zub_source_create_private("slideshow", "show", settings);
	ASSERT_NE(show, nullptr);
	for (int i = 0; i < 5; i++)
		tick_source(show, 1.0f);
	EXPECT_EQ(zub_source_get_width(show), 0u);
	EXPECT_EQ(zub_source_get_height(show), 0u);
	EXPECT_EQ(zub_source_media_get_state(show), SLIDE_MEDIA_NONE);

	size_t children = 0;
	zub_source_enum_active_sources(
	    show, [](zub_source_t *, zub_source_t *, void *p) { ++*(size_t *)p; }, &children);
	EXPECT_EQ(children, 0u);

	// The controls must cope with a show that has no transition. The audio call passes no output
	// at all, so it has to return false before writing.
	zub_source_media_next(show);
	zub_source_media_restart(show);
	zub_source_media_stop(show);
	zub_source_media_play_pause(show, false);
	uint64_t ts = 0;
	EXPECT_FALSE(show->info.audio_render(zub_obj_get_data(show), &ts, nullptr, 1, 2, 48000));
	zub_source_release(show);
}

TEST_F(Slideshow, FolderListsOnlyPictureExtensionsWhileListedFilesAreTakenAsTheyAre)
{
	const std::string png = make_png("one.png", 4, 4);
	// A folder whose name ends like a picture, which the listing must leave out.
	fs::create_directories(dir / "folder" / "nested.png");
	const char *names[] = {"1.png", "2.PNG", "3.jpg", "4.JPEG", "5.jpeg",    "6.bmp",
			       "7.tga", "8.gif", "9.Png", "10.png", "skip.webp", "skip.txt"};
	for (const char *name : names)
		fs::copy_file(png, dir / "folder" / name);
	const std::string listed = path("listed.webp");
	fs::copy_file(png, listed);

	create("{}", {path("folder"), listed});
	// Ten pictures from the folder, whatever the case of their extensions, plus the listed file.
	// That one is taken in spite of its .webp ending because it was named directly.
	EXPECT_EQ(record()->files.size(), 11u);
	for (const auto &f : record()->files)
		EXPECT_EQ(f.path.find("skip"), std::string::npos) << f.path;
	// A folder's pictures take its place in the list, so the file named after it stays last.
	EXPECT_EQ(record()->files.back().path, listed);
}

TEST_F(Slideshow, SlideTimeAddsTheTransitionExceptForCut)
{
	const auto files = pictures(2);
	// Times are in milliseconds. Fade raises 20 to a minimum of 100 and adds the speed: 100 + 700
	// = 800. Cut raises it to 50 and adds nothing. Swipe gives 1000 + 500 = 1500, and an unknown
	// name counts as fade: 150 + 0 = 150.
	const struct {
		const char *json;
		float seconds;
	} cases[] = {
	    {"{\"transition\":\"fade\",\"slide_time\":20,\"transition_speed\":700}", 0.8f},
	    {"{\"transition\":\"cut\",\"slide_time\":20,\"transition_speed\":700}", 0.05f},
	    {"{\"transition\":\"Swipe\",\"slide_time\":1000,\"transition_speed\":500}", 1.5f},
	    {"{\"transition\":\"unknown\",\"slide_time\":150,\"transition_speed\":0}", 0.15f},
	};
	for (const auto &c : cases) {
		SCOPED_TRACE(c.json);
		create(c.json, files);
		ASSERT_EQ(calls(), (std::vector<std::string>{"start:a.png:" +
							     std::to_string(record()->tr_speed)}));
		// The two ticks end 10 ms before and 10 ms after the expected moment, so a change at the
		// wrong time fails on one side or the other.
		tick(c.seconds - 0.01f);
		EXPECT_EQ(calls().size(), 1u);
		tick(0.02f);
		EXPECT_EQ(last_call(), "start:b.png:" + std::to_string(record()->tr_speed));
		zub_source_release(show);
		show = nullptr;
	}
}

TEST_F(Slideshow, ChosenTransitionIdFollowsTheSetting)
{
	const auto files = pictures(1);
	// Names match in upper or lower case, and one that is not known selects fade.
	const struct {
		const char *name;
		const char *id;
	} cases[] = {{"cut", "cut_transition"},
		     {"SWIPE", "swipe_transition"},
		     {"slide", "slide_transition"},
		     {"fade", "fade_transition"},
		     {"other", "fade_transition"}};
	for (const auto &c : cases) {
		create(("{\"transition\":\"" + std::string(c.name) + "\"}").c_str(), files);
		EXPECT_STREQ(zub_source_get_id(record()->transition), c.id) << c.name;
		zub_source_release(show);
		show = nullptr;
	}
}

TEST_F(Slideshow, WithoutLoopTheLastSlideFadesOutWhenHideIsSet)
{
	const auto files = pictures(3);
	for (bool hide : {true, false}) {
		SCOPED_TRACE(hide);
		create(hide ? "{\"loop\":false,\"hide\":true,\"slide_time\":100,"
			      "\"transition_speed\":0}"
			    : "{\"loop\":false,\"slide_time\":100,\"transition_speed\":0}",
		       files);
		// The ticks reach b.png, c.png and then the end. With hide set the end switches to no
		// picture and the show has ended; without it the last picture is started again and the
		// state stays playing.
		for (int i = 0; i < 3; i++)
			tick(0.11f);
		EXPECT_EQ(calls(), (std::vector<std::string>{
				       "start:a.png:0", "start:b.png:0", "start:c.png:0",
				       hide ? "start:null:0" : "start:c.png:0"}));
		EXPECT_EQ(state(), hide ? SLIDE_MEDIA_ENDED : SLIDE_MEDIA_PLAYING);
		zub_source_release(show);
		show = nullptr;
	}
}

TEST_F(Slideshow, LoopWrapsToTheFirstSlide)
{
	create("{\"slide_time\":100,\"transition_speed\":0}", pictures(2));
	tick(0.11f);
	tick(0.11f);
	EXPECT_EQ(calls(),
		  (std::vector<std::string>{"start:a.png:0", "start:b.png:0", "start:a.png:0"}));
}

TEST_F(Slideshow, RandomOrderNeverRepeatsTheShownSlide)
{
	const auto files = pictures(2);
	// A single picture can only follow itself, while two must alternate strictly, since the shown
	// one may not be drawn again.
	for (size_t count : {1, 2}) {
		SCOPED_TRACE(count);
		create("{\"randomize\":true,\"slide_time\":100,\"transition_speed\":0}",
		       std::vector<std::string>(files.begin(), files.begin() + count));
		for (int i = 0; i < 6; i++) {
			const std::string before = last_call();
			tick(0.11f);
			if (count == 1)
				EXPECT_EQ(last_call(), before);
			else
				EXPECT_NE(last_call(), before);
		}
		// One start at creation and one for each of the six ticks, which also shows that a lone
		// picture is started again each time.
		EXPECT_EQ(calls().size(), 7u);
		zub_source_release(show);
		show = nullptr;
	}
}

TEST_F(Slideshow, ManualModeMovesOnlyByNextAndPreviousAfterTheSwitchEnds)
{
	create("{\"slide_mode\":\"MODE_MANUAL\",\"slide_time\":100}", pictures(3));
	EXPECT_EQ(state(), SLIDE_MEDIA_PAUSED);
	tick(5.0f);
	EXPECT_EQ(calls().size(), 1u);

	// The test transition reports this as its progress. Below 1.0 a switch is still under way and
	// next is ignored, not kept for later.
	transition()->time = 0.5f;
	zub_source_media_next(show);
	EXPECT_EQ(calls().size(), 1u) << "a switch is still running";

	transition()->time = 1.0f;
	// Both directions wrap: next goes from c.png to a.png, and previous goes from a.png back to
	// c.png. The 700 in each call is the default speed, as the settings give none.
	const struct {
		bool next;
		const char *shown;
	} steps[] = {
	    {true, "b.png"}, {true, "c.png"}, {true, "a.png"}, {false, "c.png"}, {false, "b.png"}};
	for (const auto &s : steps) {
		if (s.next)
			zub_source_media_next(show);
		else
			zub_source_media_previous(show);
		EXPECT_EQ(last_call(), std::string("start:") + s.shown + ":700");
	}
}

TEST_F(Slideshow, PlayWhilePausedLeavesManualMode)
{
	create("{\"slide_mode\":\"mode_manual\",\"slide_time\":100,\"transition_speed\":0}",
	       pictures(2));
	// False asks for play, which also clears the manual flag, so the timer takes over from here.
	zub_source_media_play_pause(show, false);
	EXPECT_EQ(state(), SLIDE_MEDIA_PLAYING);
	EXPECT_FALSE(record()->manual);
	tick(0.11f);
	EXPECT_EQ(last_call(), "start:b.png:0");

	zub_source_media_play_pause(show, true);
	EXPECT_EQ(state(), SLIDE_MEDIA_PAUSED);
	// Ten slide times pass, yet the paused show keeps its picture.
	tick(1.0f);
	EXPECT_EQ(last_call(), "start:b.png:0");
}

TEST_F(Slideshow, PlayAfterStopShowsTheFirstSlideAndAdvances)
{
	const auto files = pictures(3);
	for (bool pause : {false, true}) {
		SCOPED_TRACE(pause);
		create("{\"slide_time\":100,\"transition_speed\":0}", files);
		// Moves on to b.png first, so that starting at a.png after the stop can be told from
		// resuming where the show was.
		tick(0.11f);
		zub_source_media_stop(show);
		EXPECT_EQ(last_call(), "start:null:0");
		EXPECT_EQ(state(), SLIDE_MEDIA_STOPPED);
		tick(1.0f);
		EXPECT_EQ(last_call(), "start:null:0") << "stopped shows do not advance";

		zub_source_media_play_pause(show, pause);
		EXPECT_EQ(last_call(), "start:a.png:0");
		EXPECT_EQ(state(), pause ? SLIDE_MEDIA_PAUSED : SLIDE_MEDIA_PLAYING);
		EXPECT_FALSE(record()->manual);
		tick(0.11f);
		EXPECT_EQ(last_call(), "start:b.png:0");
		zub_source_release(show);
		show = nullptr;
	}
}

TEST_F(Slideshow, RestartGoesBackToTheFirstSlide)
{
	create("{\"slide_time\":100,\"transition_speed\":0}", pictures(3));
	tick(0.11f);
	zub_source_media_stop(show);
	zub_source_media_restart(show);
	EXPECT_EQ(last_call(), "start:a.png:0");
	EXPECT_EQ(state(), SLIDE_MEDIA_PLAYING);
	// The slide time starts again with the restart, so one period leads to the second picture.
	tick(0.11f);
	EXPECT_EQ(last_call(), "start:b.png:0");
}

TEST_F(Slideshow, EmptyListFadesOutWhatIsStillShown)
{
	create("{\"slide_time\":100,\"transition_speed\":0}", pictures(2));
	// The pictures go away while a.png is on screen. The next tick fades it to nothing once, and
	// later ticks must not repeat that fade.
	zub_source_update(show, Settings("{\"files\":[]}"));
	tick(0.0f);
	EXPECT_EQ(last_call(), "start:null:0");
	EXPECT_EQ(state(), SLIDE_MEDIA_ENDED);
	tick(1.0f);
	EXPECT_EQ(calls().size(), 2u) << "nothing more to fade";
}

TEST_F(Slideshow, StopRestartBehaviourCutsToTheFirstSlideOnActivation)
{
	create("{\"playback_behavior\":\"stop_restart\",\"slide_time\":100,"
	       "\"transition_speed\":0}",
	       pictures(3));
	tick(0.11f);
	// Activation takes effect in the tick that follows. The recorded call is set, not start, so
	// the first picture appears at once without a transition, and its full slide time begins
	// there.
	zub_source_activate(show, 0);
	tick(0.0f);
	EXPECT_EQ(last_call(), "set:a.png");
	tick(0.11f);
	EXPECT_EQ(last_call(), "start:b.png:0");
	zub_source_deactivate(show, 0);
}

TEST_F(Slideshow, PauseUnpauseBehaviourHoldsWhileDeactivated)
{
	create("{\"playback_behavior\":\"pause_unpause\",\"slide_time\":100,"
	       "\"transition_speed\":0}",
	       pictures(3));
	zub_source_activate(show, 0);
	tick(0.0f);
	zub_source_deactivate(show, 0);
	// This tick lets the deactivation take effect before the long one. The second that follows is
	// ten slide times, none of which may count.
	tick(0.0f);
	tick(1.0f);
	EXPECT_EQ(calls().size(), 1u);
	zub_source_activate(show, 0);
	tick(0.0f);
	tick(0.11f);
	EXPECT_EQ(last_call(), "start:b.png:0");
	zub_source_deactivate(show, 0);
}

TEST_F(Slideshow, SizeFollowsPicturesOrTheCustomSize)
{
	const std::vector<std::string> files = {make_png("big.png", 1920, 1080, "gray"),
						make_png("small.png", 640, 480, "gray")};
	// The largest picture, 1920 x 1080, is the base, and a ratio only enlarges it. 4:3 is
	// narrower, so the height grows to 1920 * 3 / 4 = 1440; 21:9 is wider, so the width grows to
	// 1080 * 21 / 9 = 2520. A size such as 640x360 is taken as it is, and zero, negative or
	// unreadable values act like Automatic.
	const struct {
		const char *custom;
		uint32_t cx, cy;
	} cases[] = {
	    {"Automatic", 1920, 1080}, {"4:3", 1920, 1440},   {"16:9", 1920, 1080},
	    {"1:1", 1920, 1920},       {"21:9", 2520, 1080},  {"640x360", 640, 360},
	    {"0:0", 1920, 1080},       {"-5x10", 1920, 1080}, {"junk", 1920, 1080},
	};
	for (const auto &c : cases) {
		SCOPED_TRACE(c.custom);
		create(("{\"use_custom_size\":\"" + std::string(c.custom) + "\"}").c_str(), files);
		EXPECT_EQ(zub_source_get_width(show), c.cx);
		EXPECT_EQ(zub_source_get_height(show), c.cy);
		// The transition must have the same size as the show, and scales by aspect so that the
		// smaller picture keeps its shape.
		EXPECT_EQ(transition()->cx, c.cx);
		EXPECT_EQ(transition()->cy, c.cy);
		EXPECT_EQ(transition()->alignment, 0u);
		EXPECT_EQ(transition()->scale_type, ZUB_TRANSITION_SCALE_ASPECT);
		zub_source_release(show);
		show = nullptr;
	}
}

TEST_F(Slideshow, StopsLoadingPicturesAtFourHundredMebibytes)
{
	/* 8192 x 8192 decodes to 256 MiB: the second copy crosses the cap and stays, what
	 * follows is not loaded. */
	const std::string big = make_png("big.png", 8192, 8192, "black");
	const std::string small = make_png("small.png", 4, 4);
	fs::create_directories(dir / "more");
	fs::copy_file(small, dir / "more" / "x.png");
	create("{}", {big, big, small, path("more")});
	ASSERT_EQ(record()->files.size(), 2u);
	EXPECT_EQ(record()->mem_usage, 2ull * 8192 * 8192 * 4);

	// The cap is tested before each load. The small picture, one big one and the folder's picture
	// stay near 256 MiB, so the second big one is still loaded as the fourth entry; only the last
	// small one is left out.
	create("{}", {small, big, path("more"), big, small});
	EXPECT_EQ(record()->files.size(), 4u);
}

// The enumeration passes one data pointer, so this carries the source to look for together with
// what was found. The hotkeys keep the order in which they are met, and the test later presses
// them by that index.
struct HotkeyFinder {
	zub_source_t *owner;
	std::vector<std::pair<std::string, zub_hotkey_id>> found;
	std::vector<std::string> descriptions;
};

TEST_F(Slideshow, HotkeysActOnPressWhileShown)
{
	create("{\"slide_time\":100,\"transition_speed\":0}", pictures(3), true);
	HotkeyFinder finder{show, {}, {}};
	zub_enum_hotkeys(
	    [](void *data, zub_hotkey_id id, zub_hotkey_t *key) {
		    auto *f = static_cast<HotkeyFinder *>(data);
		    zub_source_t *owner = zub_weak_source_get_source(
			reinterpret_cast<zub_weak_source_t *>(zub_hotkey_get_registerer(key)));
		    if (owner == f->owner) {
			    f->found.emplace_back(zub_hotkey_get_name(key), id);
			    f->descriptions.push_back(zub_hotkey_get_description(key));
		    }
		    // The lookup took a reference, which is given back whether or not the owner matched.
		    zub_source_release(owner);
		    return true;
	    },
	    &finder);
	ASSERT_EQ(finder.found.size(), 5u);
	const char *names[] = {"SlideShow.PlayPause", "SlideShow.Restart", "SlideShow.Stop",
			       "SlideShow.NextSlide", "SlideShow.PreviousSlide"};
	const char *texts[] = {"Play/Pause", "Restart", "Stop", "Next Slide", "Previous Slide"};
	for (size_t i = 0; i < 5; i++) {
		EXPECT_EQ(finder.found[i].first, names[i]);
		EXPECT_EQ(finder.descriptions[i], texts[i]);
	}
	auto press = [&](size_t i, bool pressed) {
		zub_hotkey_trigger_routed_callback(finder.found[i].second, pressed);
	};
	// Each press below goes through the routed trigger, so rerouting is switched on before the
	// first one.
	zub_hotkey_enable_callback_rerouting(true);

	press(0, true);
	EXPECT_EQ(state(), SLIDE_MEDIA_PLAYING) << "not shown";

	// From here on the presses count; the one before left the state alone because the show was not
	// visible.
	zub_source_inc_showing(show);
	press(0, false);
	EXPECT_EQ(state(), SLIDE_MEDIA_PLAYING) << "a release";
	press(3, true);
	press(4, true);
	EXPECT_EQ(calls().size(), 1u) << "next and previous act in manual mode only";
	press(0, true);
	EXPECT_EQ(state(), SLIDE_MEDIA_PAUSED);
	press(0, true);
	EXPECT_EQ(state(), SLIDE_MEDIA_PLAYING);

	// The current picture stays a.png through this change, so next leads to b.png and previous
	// back again.
	zub_source_update(show, Settings("{\"slide_mode\":\"mode_manual\"}"));
	tick(0.0f);
	press(3, true);
	EXPECT_EQ(last_call(), "start:b.png:0");
	press(4, true);
	EXPECT_EQ(last_call(), "start:a.png:0");
	press(2, true);
	EXPECT_EQ(state(), SLIDE_MEDIA_STOPPED);
	press(1, true);
	EXPECT_EQ(state(), SLIDE_MEDIA_PLAYING);
	zub_source_dec_showing(show);
}

TEST_F(Slideshow, AudioComesFromTheTransitionForTheAskedMixes)
{
	create("{}", pictures(1));
	uint64_t ts = 0;
	std::vector<float> in(AUDIO_OUTPUT_FRAMES * MAX_AUDIO_MIXES * 2, 0.0f);
	// The value -1 marks samples that were not written, since no input plane holds it.
	std::vector<float> out(in.size(), -1.0f);
	struct zub_source_audio_mix mix = {};
	TestTransition *t = transition();
	for (size_t m = 0; m < MAX_AUDIO_MIXES; m++)
		for (size_t ch = 0; ch < 2; ch++) {
			float *plane = &in[(m * 2 + ch) * AUDIO_OUTPUT_FRAMES];
			// Each plane has a value of its own, such as 21 for mix 2, channel 1, so planes that
			// were swapped would show.
			std::fill(plane, plane + AUDIO_OUTPUT_FRAMES, (float)(m * 10 + ch));
			t->planes[m][ch] = plane;
			mix.output[m].data[ch] = &out[(m * 2 + ch) * AUDIO_OUTPUT_FRAMES];
		}
	auto render = [&] {
		// 0x5 has bits 0 and 2 set, so only mixes 0 and 2 are asked for and the others must keep
		// their -1.
		return show->info.audio_render(zub_obj_get_data(show), &ts, &mix, 0x5, 2, 48000);
	};

	// Audio that is pending fails even with a valid time, and a time of 0 fails even when nothing
	// is pending. Only the third call meets both conditions.
	t->audio_pending = true;
	t->audio_ts = 1000;
	EXPECT_FALSE(render());
	t->audio_pending = false;
	t->audio_ts = 0;
	EXPECT_FALSE(render());

	t->audio_ts = 123456;
	ASSERT_TRUE(render());
	EXPECT_EQ(ts, 123456u);
	for (size_t m = 0; m < MAX_AUDIO_MIXES; m++)
		for (size_t ch = 0; ch < 2; ch++) {
			const float want = (0x5 & (1 << m)) ? (float)(m * 10 + ch) : -1.0f;
			const float *plane = mix.output[m].data[ch];
			// The first and last samples together show that the whole plane was filled.
			EXPECT_EQ(plane[0], want) << m << "/" << ch;
			EXPECT_EQ(plane[AUDIO_OUTPUT_FRAMES - 1], want) << m << "/" << ch;
		}
}

TEST_F(Slideshow, ReportsAndReplacesMissingFilesOneByOne)
{
	const auto files = pictures(1);
	const std::string gone1 = path("gone1.png"), gone2 = path("gone2.png");
	create("{}", {files[0], gone1, gone2, gone2});
	EXPECT_EQ(record()->files.size(), 4u) << "pictures that fail to load stay listed";

	zub_missing_files_t *missing = zub_source_get_missing_files(show);
	ASSERT_EQ(zub_missing_files_count(missing), 3u);
	EXPECT_EQ(std::string(zub_missing_file_get_path(zub_missing_files_get_file(missing, 0))),
		  gone1);
	// Entry 1 is the first of the two gone2.png entries. Only that one may change, although both
	// name the same path, so replacing goes by entry and not by name.
	zub_missing_file_issue_callback(zub_missing_files_get_file(missing, 1), files[0].c_str());
	zub_missing_files_destroy(missing);

	zub_data_t *settings = zub_source_get_settings(show);
	zub_data_array_t *array = zub_data_get_array(settings, "files");
	std::vector<std::string> values;
	for (size_t i = 0; i < zub_data_array_count(array); i++) {
		zub_data_t *item = zub_data_array_item(array, i);
		// The text is copied into a string of its own before the item that holds it is released.
		values.push_back(zub_data_get_string(item, "value"));
		zub_data_release(item);
	}
	zub_data_array_release(array);
	zub_data_release(settings);
	EXPECT_EQ(values, (std::vector<std::string>{files[0], gone1, files[0], gone2}));
}

TEST_F(Slideshow, DrawsTheShownPictureThroughItsTransition)
{
	// Video starts before the show is created, so the tick inside create already runs on the
	// graphics thread.
	ASSERT_TRUE(start_video(16, 16));
	create("{}", {make_png("red.png", 16, 16, "red")});
	EXPECT_EQ(zub_source_get_width(show), 16u);
	Picture picture = render(show, 16, 16);
	ASSERT_EQ(picture.cx, 16u);
	const uint8_t *p = picture.at(8, 8);
	EXPECT_NEAR(p[0], 255, 3);
	EXPECT_NEAR(p[1], 0, 3);
	EXPECT_NEAR(p[2], 0, 3);
}

} // namespace
