/* Files a scene names that cannot be played as they are: a FIFO as the local file is
 * refused without waiting; a FIFO given as a network input holds the engine in a read
 * nothing interrupts, yet destroying the source ends within the close's bound; a looping
 * local file that becomes unreadable is logged and plays again once it is back. */
#include "source-test.h"

#include "fifo-guard.h"
#include "unique-temp-dir.h"
#include "util/threading.h"

#include <chrono>
#include <filesystem>
#include <thread>

namespace fs = std::filesystem;

namespace
{

/* Retries after a short wait instead of the reconnect delay. */
int quick_wait(struct os_event_data *event, uint32_t)
{
	return os_event_timedwait(event, 50);
}

const char *prefix = "[Media Source 'media']: ";

} // namespace

/* The local file is a FIFO: the engine refuses it with one line and ends, and the
 * source's destruction does not wait for a writer. */
TEST_F(MediaSourceTest, FifoAsLocalFileIsRefusedWithoutWaiting)
{
	TestFifo fifo("local.fifo");
	ASSERT_FALSE(fifo.path.empty());
	zub_source_t *source = create("{\"local_file\":" + quoted(fifo.path) + "}");
	ASSERT_NE(source, nullptr);
	const std::string refused = "MP: '" + fifo.path + "' is not a regular file";
	EXPECT_TRUE(poll_until([&] { return log.has(LOG_WARNING, refused); }, 10,
			       [&] { zub_source_video_tick(source, 0.0f); }))
	    << log.dump();
	EXPECT_TRUE(returns_within(fifo, 5000, [&] { release(source); }));
	EXPECT_EQ(log.count(LOG_WARNING, refused), 1);
	EXPECT_TRUE(tap::frames(source).empty());
}

/* A FIFO given as a network input (devices and URLs are taken as they are) holds the
 * engine thread in open(), where no interrupt reaches it.  Destroying the source gives up
 * on the thread after the close's bound instead of hanging the quit; the thread, once
 * its read returns, ends by itself without calling into the destroyed source. */
TEST_F(MediaSourceTest, DestroyIsBoundedWhileTheEngineIsHeld)
{
	TestFifo fifo("input.fifo");
	ASSERT_FALSE(fifo.path.empty());
	zub_source_t *source =
	    create("{\"is_local_file\":false,\"input\":" + quoted(fifo.path) + "}");
	ASSERT_NE(source, nullptr);
	/* Let the engine reach its open() of the FIFO. */
	std::this_thread::sleep_for(std::chrono::milliseconds(300));

	const auto start = std::chrono::steady_clock::now();
	EXPECT_TRUE(
	    returns_within(fifo, FFMPEG_SOURCE_CLOSE_BOUND_MS + 8000, [&] { release(source); }));
	const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(
	    std::chrono::steady_clock::now() - start);
	EXPECT_GE(took.count(), FFMPEG_SOURCE_CLOSE_BOUND_MS - 100) << "the bound was waited";
	EXPECT_TRUE(log.has_prefix(LOG_WARNING, "MP: The engine of '" + fifo.path + "'"))
	    << log.dump();

	/* The held thread goes on once a writer comes and goes; it must touch nothing of the
	 * source (the tap would see a cleared picture from its stop) and free itself. */
	const size_t seen = tap::frames(source, true).size();
	for (int i = 0; i < 25; i++) {
		fifo.release_readers();
		std::this_thread::sleep_for(std::chrono::milliseconds(20));
	}
	std::this_thread::sleep_for(std::chrono::milliseconds(300));
	EXPECT_EQ(tap::frames(source, true).size(), seen);
}

/* A looping local file cut to nothing mid-show (as a copy over it begins) and then put back
 * as a new file: the loss is logged once, the source tries again on the reconnect
 * schedule, and it plays again once the file is back. */
TEST_F(MediaSourceTest, LoopingLocalFileThatComesBackPlaysAgain)
{
	/* Larger than the reader's buffer, so that the engine reads the file again on each
	 * pass. */
	const std::string clip =
	    fixture::make("source-looping-640.mp4",
			  {"-f", "lavfi", "-i", "testsrc2=size=640x360:rate=10:duration=1",
			   "-pix_fmt", "yuv420p", "-c:v", "libx264", "-g", "10", "-b:v", "2M"});
	ASSERT_FALSE(clip.empty());
	ASSERT_GT(fs::file_size(clip), 100000u);
	const std::string file = unique_temp_dir() + "looping.mp4";
	fs::copy_file(clip, file, fs::copy_options::overwrite_existing);
	set_reconnect_wait(quick_wait);

	zub_source_t *source = create("{\"local_file\":" + quoted(file) +
				      ",\"looping\":true,\"restart_on_activate\":false}");
	ASSERT_NE(source, nullptr);
	auto tick = [&] { zub_source_video_tick(source, 0.0f); };
	ASSERT_TRUE(poll_until([&] { return tap::frames(source).size() >= 10; }, 20, tick));

	fs::resize_file(file, 0);
	const std::string lost =
	    std::string(prefix) + "The media file cannot be read. Trying again every 10 s...";
	EXPECT_TRUE(poll_until([&] { return log.has(LOG_WARNING, lost); }, 20, tick)) << log.dump();
	/* Several attempts fail while the file is empty, and none logs again. */
	std::this_thread::sleep_for(std::chrono::milliseconds(500));
	for (int i = 0; i < 20; i++)
		tick();

	const std::string back = file + ".new";
	fs::copy_file(clip, back, fs::copy_options::overwrite_existing);
	fs::rename(back, file);
	tap::clear();
	EXPECT_TRUE(poll_until([&] { return tap::frames(source).size() >= 10; }, 20, tick))
	    << log.dump();
	EXPECT_TRUE(poll_until(
	    [&] {
		    return log.has(LOG_INFO,
				   std::string(prefix) + "The media file can be read again.");
	    },
	    10, tick));
	EXPECT_EQ(log.count(LOG_WARNING, lost), 1);
	release(source);
}
