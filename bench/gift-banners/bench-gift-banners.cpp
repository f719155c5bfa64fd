/* bench-gift-banners [entries] [python]: a made-up gift stream (default 100 000 entries,
 * five every 50 ms of nominal time) queued as onNewGiftTray queues them (under a lock,
 * weight first, at most 50) with a dispatch pass after every arrival step over three rows
 * driven as snapshots with the banners' nominal timing (slide-in 1000 ms, count 300 ms,
 * hold 7000 or 3000 ms, fade 1000 ms), beside a Python model of the same rules, stream and
 * timing (gift-banners-model.py) in the same run.  Both print the number and a digest of
 * the assignments (row, entry, combo), which must agree; then entries per second and the
 * ratio. */
#include "gift-tray-dispatch.h"
#include "peer-process.h"

#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

using namespace GiftBanners;

namespace
{

constexpr uint32_t kStepMs = 50;
constexpr size_t kPerStep = 5;

/* The same stream as the model's: an LCG picks sender, product and weight. */
std::vector<std::shared_ptr<GiftTray>> Stream(size_t count)
{
	uint64_t state = 12345;
	std::map<std::pair<std::string, std::string>, int> counts;
	std::vector<std::shared_ptr<GiftTray>> out;
	for (size_t i = 0; i < count; ++i) {
		state = state * 6364136223846793005ull + 1442695040888963407ull;
		const uint64_t r = state >> 33;
		auto t = std::make_shared<GiftTray>();
		t->time = int64_t(i / 3);
		t->taviid = "s" + std::to_string(r % 40);
		t->productId = r % 50 == 7 ? std::string() : "P" + std::to_string((r >> 8) % 5);
		t->weight = int((r >> 16) % 200) - 5;
		t->buyTime = ++counts[{t->taviid, t->productId}];
		t->buyCount = int(i); /* the entry's number, for the digest */
		out.push_back(t);
	}
	return out;
}

/* A row's nominal animation times, advanced like the row's animations would run. */
struct RowTimes {
	uint32_t slideEnd = 0, countStart = 0, holdStart = 0, hold = 0;

	void Advance(RowSnapshot &row, uint32_t now) const
	{
		if (!row.busy)
			return;
		if (now >= holdStart + hold + 1000) {
			row.busy = false;
			row.rowClass = kNone;
			row.shown.reset();
			row.animationState = 5;
		} else if (now >= holdStart + hold) {
			row.animationState = kFadingOut;
		} else if (now < slideEnd) {
			row.animationState = 0;
		} else if (now < countStart + 300) {
			row.animationState = 2;
		} else {
			row.animationState = kCountShown;
		}
	}
	void Start(RowSnapshot &row, uint32_t now, bool continuation)
	{
		if (continuation) {
			countStart = holdStart = now;
			row.animationState = 2;
			return;
		}
		hold = row.rowClass == kLarge ? 7000 : 3000;
		holdStart = now;
		slideEnd = countStart = now + 1000;
		row.animationState = 0;
	}
};

struct Result {
	size_t assignments = 0;
	uint64_t digest = 0xcbf29ce484222325ull;
	double seconds = 0;
};

void Mix(uint64_t &digest, uint32_t value)
{
	for (int i = 0; i < 4; ++i) {
		digest ^= (value >> (8 * i)) & 0xff;
		digest *= 0x100000001b3ull;
	}
}

Result Run(const std::vector<std::shared_ptr<GiftTray>> &stream)
{
	Result result;
	const auto start = std::chrono::steady_clock::now();
	Queue queue;
	std::mutex mutex;
	std::array<RowSnapshot, 3> rows;
	std::array<RowTimes, 3> times;
	uint32_t now = 0;
	for (size_t k = 0; k < stream.size() || !queue.empty(); k += kPerStep, now += kStepMs) {
		for (size_t i = k; i < k + kPerStep && i < stream.size(); ++i) {
			std::lock_guard<std::mutex> lock(mutex);
			InsertGiftTray(queue, stream[i]);
		}
		std::lock_guard<std::mutex> lock(mutex);
		for (int row = 0; row < 3; ++row)
			times[row].Advance(rows[row], now);
		if (queue.empty())
			continue;
		for (const Assignment &a : DispatchPass(queue, rows, now)) {
			times[a.row].Start(rows[a.row], now, a.continuation);
			Mix(result.digest, uint32_t(a.row));
			Mix(result.digest, uint32_t(a.tray->buyCount));
			Mix(result.digest, a.continuation ? 1 : 0);
			++result.assignments;
		}
	}
	result.seconds =
	    std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
	return result;
}

} // namespace

int main(int argc, char **argv)
{
	const size_t count = argc > 1 ? size_t(std::strtoul(argv[1], nullptr, 10)) : 100000;
	const std::string python = argc > 2 ? argv[2] : "python3";
	const auto stream = Stream(count);

	Result best;
	for (int round = 0; round < 3; ++round) {
		const Result r = Run(stream);
		if (round == 0 || r.seconds < best.seconds)
			best = r;
	}

	const peer::Result py =
	    peer::run({python, GIFT_BANNERS_MODEL, std::to_string(count)}, 600000);
	size_t pyAssignments = 0;
	unsigned long long pyDigest = 0;
	double pySeconds = 0;
	if (!py.ok() || std::sscanf(py.output.c_str(), "%zu %llx %lf", &pyAssignments, &pyDigest,
				    &pySeconds) != 3) {
		std::fprintf(stderr, "the Python model failed: %s\n", py.output.c_str());
		return 1;
	}

	std::printf("entries %zu, arrival steps %zu, assignments %zu\n", count,
		    (count + kPerStep - 1) / kPerStep, best.assignments);
	std::printf("C++ queue and passes: %.3f s, %.0f entries/s (best of 3)\n", best.seconds,
		    count / best.seconds);
	std::printf("Python model:         %.3f s, %.0f entries/s, assignments %zu\n", pySeconds,
		    count / pySeconds, pyAssignments);
	const bool same = pyAssignments == best.assignments && pyDigest == best.digest;
	std::printf("same assignments: %s (digest %016llx)\n", same ? "yes" : "NO",
		    (unsigned long long)best.digest);
	std::printf("ratio (C++ entries/s over Python's): %.1f\n", pySeconds / best.seconds);
	return same ? 0 : 2;
}
