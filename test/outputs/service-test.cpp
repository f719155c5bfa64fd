// Service objects: creation, the type's values and limits, and what happens without an
// instance.
#include "outputs-test.h"

using ServiceTest = OutputsTest;

// Follows one service from a failed lookup through its getters to its destruction, with the core's
// log as the witness for what has no return value. The later tests cover a service whose type
// failed to create an instance, and the link between services and outputs, which both sides hold
// and which must stay consistent when either is replaced, moved or released. Results are preset to
// values the calls would not give, so an output left unwritten shows up.
TEST_F(ServiceTest, CreationAndTheTypesValues)
{
	EXPECT_EQ(zub_service_create("no_such", "x", nullptr, nullptr), nullptr);
	EXPECT_TRUE(log.has(LOG_ERROR, "Service 'no_such' not found"));

	zub_service_t *service = zub_service_create("test_service", "s", nullptr, nullptr);
	ASSERT_NE(service, nullptr);
	EXPECT_TRUE(log.has(LOG_DEBUG, "service 's' (test_service) created"));
	EXPECT_STREQ(zub_service_get_type(service), "test_service");
	EXPECT_STREQ(zub_service_get_url(service), "rtmp://127.0.0.1/live");
	EXPECT_EQ(zub_service_get_key(service), nullptr) << "the type has no key callback";

	int video = -1, audio = -1;
	zub_service_get_max_bitrate(service, &video, &audio);
	EXPECT_EQ(video, 6000);
	EXPECT_EQ(audio, 160);
	video = audio = -1;
	zub_service_get_max_bitrate(nullptr, &video, &audio);
	EXPECT_EQ(video, 0) << "a null service still zeroes the outputs";
	EXPECT_EQ(audio, 0);

	int fps = -1;
	zub_service_get_max_fps(service, &fps);
	EXPECT_EQ(fps, 0);
	// A null result pointer is tolerated and only logged.
	zub_service_get_max_fps(service, nullptr);
	EXPECT_TRUE(log.has(LOG_DEBUG, "zub_service_get_max_fps: Null 'fps' parameter"));

	// The list starts as an invalid address and the count as 7, so both must be overwritten even
	// when there is nothing to list. The address is never followed.
	struct zub_service_resolution *list = reinterpret_cast<zub_service_resolution *>(1);
	size_t count = 7;
	zub_service_get_supported_resolutions(service, &list, &count);
	EXPECT_EQ(list, nullptr);
	EXPECT_EQ(count, 0u);

	zub_data_t *venc = zub_data_create();
	// Either settings object may be null. With only the video one given, the type's 6000 limit
	// lands in its bitrate.
	zub_service_apply_encoder_settings(service, nullptr, nullptr);
	zub_service_apply_encoder_settings(service, venc, nullptr);
	EXPECT_EQ(zub_data_get_int(venc, "bitrate"), 6000);
	zub_data_release(venc);

	/* Activation needs a bound output. */
	zub_service_activate(service);
	EXPECT_TRUE(log.has(LOG_WARNING,
				 "zub_service_activate: service 's' is not assigned to an output"));
	EXPECT_FALSE(service->active);

	// This drops the only reference, so the destroyed message also shows that no earlier call kept
	// one.
	zub_service_release(service);
	EXPECT_TRUE(log.has(LOG_DEBUG, "service 's' destroyed"));
}

// When the type's create returns null the core still hands out a service object, so each call must
// check for the missing instance itself. The same type with an instance gives a URL and a 6000
// bitrate, which is how a callback that ran anyway would be noticed.
TEST_F(ServiceTest, WithoutAnInstanceNoCallbackIsCalled)
{
	zub_data_t *settings = zub_data_create();
	zub_data_set_bool(settings, "fail_create", true);
	zub_service_t *service = zub_service_create("test_service", "s", settings, nullptr);
	zub_data_release(settings);
	ASSERT_NE(service, nullptr);
	EXPECT_TRUE(log.has(LOG_ERROR, "Failed to create service 's'!"));

	/* Each of these would hand the type a null instance. */
	EXPECT_EQ(zub_service_get_url(service), nullptr);
	int video = -1, audio = -1;
	zub_service_get_max_bitrate(service, &video, &audio);
	EXPECT_EQ(video, 0);
	zub_data_t *venc = zub_data_create();
	zub_service_apply_encoder_settings(service, venc, nullptr);
	// The settings must stay untouched, not merely hold a zero bitrate.
	EXPECT_FALSE(zub_data_has_user_value(venc, "bitrate"));
	zub_data_release(venc);

	zub_output_t *output = zub_output_create("test_service_video", "o", nullptr, nullptr);
	EXPECT_FALSE(zub_service_initialize(service, output));
	zub_output_release(output);
	zub_service_release(service);
}

TEST_F(ServiceTest, ReleasingAReplacedServiceKeepsTheNewBinding)
{
	zub_output_t *output = zub_output_create("test_service_video", "o", nullptr, nullptr);
	zub_service_t *old_service = zub_service_create("test_service", "old", nullptr, nullptr);
	zub_service_t *new_service = zub_service_create("test_service", "new", nullptr, nullptr);

	zub_output_set_service(output, old_service);
	zub_output_set_service(output, new_service);
	// The old service was already unbound by the replacement, so destroying it must not clear the
	// output's pointer, which now belongs to the new one.
	zub_service_release(old_service);
	EXPECT_EQ(zub_output_get_service(output), new_service);

	/* A service moved to another output leaves the first one unbound. */
	zub_output_t *other = zub_output_create("test_service_video", "other", nullptr, nullptr);
	// A service has one output at a time, so binding it here must also clear the first output's
	// pointer; otherwise two outputs would claim it.
	zub_output_set_service(other, new_service);
	EXPECT_EQ(zub_output_get_service(output), nullptr);
	EXPECT_EQ(zub_output_get_service(other), new_service);

	zub_output_release(other);
	// The back pointer is read directly, since a stale one would refer to a destroyed output when
	// the service is released next.
	EXPECT_EQ(new_service->output, nullptr) << "a destroyed output leaves its service";
	zub_service_release(new_service);
	zub_output_release(output);
}
