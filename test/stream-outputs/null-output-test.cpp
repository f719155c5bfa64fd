// The null output: runs encoders, drops packets, and ends data capture on a stop thread
// that the next start or the destruction always waits for.
#include "stream-outputs-test.h"

TEST(NullOutput, StopsAndStartsAgainAtOnce)
{
	RecordSession session;
	start_session(session);
	ASSERT_TRUE(session.open_media(small_config()));
	zub_output_t *output = session.create_output("null_output", "null test", nullptr);

	for (int run = 0; run < 3; run++) {
		SCOPED_TRACE(run);
		ASSERT_TRUE(zub_output_start(output)) << zub_output_get_last_error(output);
		ASSERT_TRUE(session.push_frames(5));
		EXPECT_TRUE(zub_encoder_active(session.video_encoder()));
		/* The start right after the end waits for the stop thread it still knows. */
		ASSERT_TRUE(session.stop_and_wait(5000));
		EXPECT_EQ(session.stop_code(), ZUB_OUTPUT_SUCCESS);
	}
	EXPECT_FALSE(zub_encoder_active(session.video_encoder()));
}

TEST(NullOutput, DestroyRightAfterStopWaitsForTheStopThread)
{
	RecordSession session;
	start_session(session);
	ASSERT_TRUE(session.open_media(small_config()));
	zub_output_t *output = session.create_output("null_output", "null test", nullptr);
	ASSERT_TRUE(zub_output_start(output));
	ASSERT_TRUE(session.push_frames(3));
	zub_output_stop(output);
	session.release_output();
	EXPECT_FALSE(zub_encoder_active(session.video_encoder()));
}
