/* Shared pieces of the interleaving tests: a probe output type that records what reaches
 * it (packets, starts, stop times) and can be told to fail its start, a clock the tests
 * drive, and a fixture with a probe output over the null test encoders. */
#pragma once

#include "outputs-test.h"

#include <condition_variable>

/* Registers "probe_av" (video, audio, encoded, multi-track) and "probe_video" (video,
 * encoded). */
void register_probe_outputs();

/* The probe instance; reached through the output's instance data. */
struct ProbeState {
	zub_output_t *output = nullptr;
	std::mutex mutex;
	std::vector<struct encoder_packet> packets; /* shared copies */
	std::vector<uint64_t> stop_times;
	int starts = 0;
	/* The start fails and reports a disconnect, as a connection that cannot be made. */
	std::atomic<bool> fail_start{false};

	~ProbeState();
	std::vector<struct encoder_packet> snapshot();
	size_t count();
};

inline ProbeState *probe_of(zub_output_t *output)
{
	return static_cast<ProbeState *>(zub_obj_get_data(output));
}

/* The clock of delays and reconnect waits, driven by the test.  Waits are recorded and,
 * unless held, time out at once; held waits end when released or when the event is
 * signalled. */
class FakeClock
{
      public:
	FakeClock();
	~FakeClock();
	void set(uint64_t ns) { now_.store(ns); }
	void hold_waits(bool hold);
	std::vector<uint32_t> waits();
	/* How many different threads have waited. */
	size_t waiting_threads();
	/* Waits (at most 10 s) until n waits have begun. */
	bool wait_for_waits(size_t n);

      private:
	static uint64_t now_ns();
	static int wait_ms(os_event_t *event, uint32_t ms);
	static FakeClock *current_;
	std::atomic<uint64_t> now_{0};
	std::mutex mutex_;
	std::vector<uint32_t> waits_;
	std::vector<std::thread::id> waiters_;
	bool hold_ = false;
};

constexpr uint64_t kSec = 1000000000ULL;

/* Makes a packet record over caller-owned bytes (the receivers copy them). */
struct encoder_packet make_packet(zub_encoder_t *encoder, enum zub_encoder_type type, int64_t dts,
				  int64_t clock_us, uint32_t tb_num, uint32_t tb_den,
				  bool keyframe = false, uint32_t priority = 0);

class InterleaveTest : public OutputsTest
{
      protected:
	void SetUp() override;
	void TearDown() override;

	/* An output of the probe type with the video encoder and `tracks` audio encoders
	 * (null test encoders, not running), taking packets as if its data flowed. */
	zub_output_t *fed_output(const char *id, size_t tracks);

	zub_encoder_t *venc_ = nullptr;
	zub_encoder_t *audio_enc_[MAX_AUDIO_MIXES] = {};
	std::vector<zub_output_t *> outputs_;
};
