// Faders: the decibel conversions, the three curves in both directions, clamping, and a
// fader bound to a source's volume.
#include "audio-test.h"
#include "zub-fader.h"

#include <cmath>

// Checks the fader's conversions between deflection and dB against fixed tables, then its link to
// a live source. The FaderCurves tests use no fixture: for a table row they create an unbound
// fader, set one value, read back the other and destroy the fader. FaderTest attaches a fader to a
// source, after which a change on either side shows on the other until the fader is detached.
// Callbacks report the changes that come from the source, not those made through the fader itself.
static const float NEG_INF = -INFINITY;

TEST(FaderCurves, DeflectionToDb)
{
	struct Case {
		zub_fader_type type;
		float deflection;
		float db;
	};
	// At half deflection the cubic curve gives 20 x log10(0.5^3) = -18.06 dB, and the log curve 6
	// - 102 / 4.123 = -18.74 dB. Silence is minus infinity, not a large negative number.
	const Case cases[] = {
	    {ZUB_FADER_CUBIC, 1.0f, 0.0f},    {ZUB_FADER_CUBIC, 0.5f, -18.0618f},
	    {ZUB_FADER_CUBIC, 0.0f, NEG_INF}, {ZUB_FADER_IEC, 1.0f, 0.0f},
	    {ZUB_FADER_IEC, 0.75f, -9.0f},    {ZUB_FADER_IEC, 0.5f, -20.0f},
	    {ZUB_FADER_IEC, 0.3f, -30.0f},    {ZUB_FADER_IEC, 0.15f, -40.0f},
	    {ZUB_FADER_IEC, 0.075f, -50.0f},  {ZUB_FADER_IEC, 0.025f, -60.0f},
	    {ZUB_FADER_IEC, 0.005f, -132.0f}, {ZUB_FADER_IEC, 0.0005f, NEG_INF},
	    {ZUB_FADER_LOG, 1.0f, 0.0f},      {ZUB_FADER_LOG, 0.5f, 6.0f - 102.0f / sqrtf(17.0f)},
	    {ZUB_FADER_LOG, 0.0f, NEG_INF},
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(testing::Message() << c.type << " " << c.deflection);
		zub_fader_t *fader = zub_fader_create(c.type);
		zub_fader_set_deflection(fader, c.deflection);
		// Minus infinity less itself is NaN, which no tolerance can judge, so the silent rows need
		// exact equality.
		if (std::isinf(c.db))
			EXPECT_EQ(zub_fader_get_db(fader), c.db);
		else
			EXPECT_NEAR(zub_fader_get_db(fader), c.db, 1e-3);
		zub_fader_destroy(fader);
	}
}

TEST(FaderCurves, DbToDeflection)
{
	struct Case {
		zub_fader_type type;
		float db;
		float deflection;
	};
	// The low end of the IEC curve does not round-trip: deflection 0.005 reads as -132 dB above,
	// yet setting -120 dB here already gives 0, while -114 dB still gives 0.01.
	const Case cases[] = {
	    {ZUB_FADER_CUBIC, 0.0f, 1.0f},
	    {ZUB_FADER_CUBIC, -18.0618f, 0.5f},
	    {ZUB_FADER_CUBIC, NEG_INF, 0.0f},
	    {ZUB_FADER_IEC, -20.0f, 0.5f},
	    {ZUB_FADER_IEC, -60.0f, 0.025f},
	    {ZUB_FADER_IEC, -114.0f, 0.01f},
	    {ZUB_FADER_IEC, -120.0f, 0.0f},
	    {ZUB_FADER_LOG, -96.0f, 0.0f},
	    {ZUB_FADER_LOG, 6.0f - 102.0f / sqrtf(17.0f), 0.5f},
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(testing::Message() << c.type << " " << c.db);
		zub_fader_t *fader = zub_fader_create(c.type);
		zub_fader_set_db(fader, c.db);
		EXPECT_NEAR(zub_fader_get_deflection(fader), c.deflection, 1e-4);
		zub_fader_destroy(fader);
	}
}

TEST(FaderCurves, SetDbClampsToTheCurvesRange)
{
	struct Case {
		zub_fader_type type;
		float db;
		bool accepted;
		float stored;
	};
	// A false return means the value was out of range, not that nothing was stored: +3 dB is
	// stored as 0 dB, and -100 dB on the log curve as minus infinity. The log limit of -96 dB is
	// itself accepted, and the cubic curve keeps -200 dB as it is.
	const Case cases[] = {
	    {ZUB_FADER_CUBIC, 3.0f, false, 0.0f},  {ZUB_FADER_IEC, 3.0f, false, 0.0f},
	    {ZUB_FADER_LOG, 3.0f, false, 0.0f},    {ZUB_FADER_LOG, -100.0f, false, NEG_INF},
	    {ZUB_FADER_LOG, -96.0f, true, -96.0f}, {ZUB_FADER_CUBIC, -200.0f, true, -200.0f},
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(testing::Message() << c.type << " " << c.db);
		zub_fader_t *fader = zub_fader_create(c.type);
		EXPECT_EQ(zub_fader_set_db(fader, c.db), c.accepted);
		EXPECT_EQ(zub_fader_get_db(fader), c.stored);
		zub_fader_destroy(fader);
	}
}

TEST(FaderCurves, ConversionsAndNeutralResults)
{
	EXPECT_EQ(zub_db_to_mul(NEG_INF), 0.0f);
	// NaN must end as silence; passed on as a multiplier it would turn every sample it touches
	// into NaN.
	EXPECT_EQ(zub_db_to_mul(NAN), 0.0f);
	EXPECT_NEAR(zub_db_to_mul(-6.0206f), 0.5f, 1e-5);
	EXPECT_EQ(zub_mul_to_db(0.0f), NEG_INF);
	EXPECT_NEAR(zub_mul_to_db(0.1f), -20.0f, 1e-5);

	EXPECT_EQ(zub_fader_create((zub_fader_type)3), nullptr);
	EXPECT_FALSE(zub_fader_set_db(nullptr, 0.0f));
	// The null results are not conversions of one another: 0 dB would be a multiplier of 1, but
	// the multiplier below is 0.
	EXPECT_EQ(zub_fader_get_db(nullptr), 0.0f);
	EXPECT_EQ(zub_fader_get_mul(nullptr), 0.0f);
	EXPECT_EQ(zub_fader_get_deflection(nullptr), 0.0f);
	EXPECT_FALSE(zub_fader_attach_source(nullptr, nullptr));
	zub_fader_destroy(nullptr);
}

class FaderTest : public AudioTest
{
};

TEST_F(FaderTest, FollowsTheSourceVolumeButNotItsOwnChanges)
{
	struct Seen {
		int calls = 0;
		float db = 0.0f;
	} seen;
	// Captures nothing and finds its counters through param, so the same function and param pair
	// can name the registration again on removal.
	auto callback = [](void *param, float db) {
		Seen *s = static_cast<Seen *>(param);
		s->calls++;
		s->db = db;
	};

	zub_source_t *source = make_source("faded");
	zub_source_set_volume(source, 0.5f);
	zub_fader_t *fader = zub_fader_create(ZUB_FADER_CUBIC);
	zub_fader_add_callback(fader, callback, &seen);
	zub_fader_add_callback(fader, callback, &seen); /* the same pair once */
	ASSERT_TRUE(zub_fader_attach_source(fader, source));
	EXPECT_NEAR(zub_fader_get_db(fader), -6.0206f, 1e-4);

	// The fader passes 10^(-20/20) = 0.1 on to the source. The count of 0 shows that neither this
	// change nor the attach before it called back.
	zub_fader_set_db(fader, -20.0f);
	EXPECT_NEAR(zub_source_get_volume(source), 0.1f, 1e-6);
	EXPECT_EQ(seen.calls, 0);

	// One call, although the pair was added twice.
	zub_source_set_volume(source, 1.0f);
	EXPECT_EQ(seen.calls, 1);
	EXPECT_EQ(seen.db, 0.0f);
	EXPECT_EQ(zub_fader_get_db(fader), 0.0f);

	zub_fader_remove_callback(fader, callback, &seen);
	zub_source_set_volume(source, 0.5f);
	EXPECT_EQ(seen.calls, 1);

	zub_fader_detach_source(fader);
	// Once detached, the fader's 0 dB no longer reaches the source, which keeps the 0.5 set
	// before.
	zub_fader_set_db(fader, 0.0f);
	EXPECT_FLOAT_EQ(zub_source_get_volume(source), 0.5f);
	zub_fader_destroy(fader);
}

TEST_F(FaderTest, NullFaderCallbackOperationsAreReported)
{
	// Has to exist before the calls whose messages it is to catch.
	LogCapture log;
	zub_fader_add_callback(nullptr, nullptr, nullptr);
	zub_volmeter_remove_callback(nullptr, nullptr, nullptr);
	EXPECT_TRUE(log.has(LOG_DEBUG, "zub_fader_add_callback: Null 'fader' parameter"));
	EXPECT_TRUE(log.has(LOG_DEBUG, "zub_volmeter_remove_callback: Null 'volmeter' parameter"));
}
