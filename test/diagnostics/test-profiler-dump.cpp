// Profiler dumps: CSV and gzip-compressed CSV, read back with zlib.
#include "diag-helpers.h"
#include "profiler-test-util.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdio>
#include <string>

namespace {

// Times sections under a fake clock, writes a snapshot of them to a temporary folder and compares
// the whole file text with an expected string. Plain CSV is read as it stands and the gzip variant
// goes through zlib, so one expected string can serve both writers. Rows carry the addresses of
// snapshot entries, so the expected text is built from the live snapshot, which is freed last.
const char header[] = "id,parent_id,name_id,parent_name_id,name,time_between_calls,"
		      "time_delta_\xC2\xB5s,count\n";

// Null goes through %p as well, because the C library decides how it is printed and a root's row
// shows it for the absent parent.
std::string ptr(const void *p)
{
	char buf[32];
	snprintf(buf, sizeof(buf), "%p", p);
	return buf;
}

// zlib also passes uncompressed files through unchanged, so a match here does not prove
// compression.
std::string gunzip_file(const std::string &path)
{
	gzFile gz = gzopen(path.c_str(), "rb");
	if (!gz)
		return "<cannot open>";
	std::string out;
	char buf[4096];
	int n;
	while ((n = gzread(gz, buf, sizeof(buf))) > 0)
		out.append(buf, size_t(n));
	gzclose(gz);
	return out;
}

class ProfilerDump : public ::testing::Test {
protected:
	void SetUp() override
	{
		// Exact durations need the library to read the fake clock; a fatal failure here makes
		// GoogleTest skip the test body.
		ASSERT_TRUE(fake_clock::reaches_library());
		profiler_start();
		fake_clock::enable(9000000000ULL);
	}
	void TearDown() override { fake_clock::disable(); }
	TempDir dir;
};

} // namespace

TEST_F(ProfilerDump, RootWithOneChildGivesHeaderAndTwoRows)
{
	static const char root[] = "dump root", child[] = "dump child";
	profile_start(root);
	profile_start(child);
	fake_clock::advance_us(250);
	profile_end(child);
	// The root's time includes its child: 250 + 750 = 1000 µs.
	fake_clock::advance_us(750);
	profile_end(root);

	profiler_snapshot_t *snap = snapshot_of({root});
	profiler_snapshot_entry_t *r = find_root(snap, root);
	ASSERT_NE(r, nullptr);
	profiler_snapshot_entry_t *c = children_of(r).at(0);

	const std::string csv = dir.path("profile.csv"), gz = dir.path("profile.csv.gz");
	ASSERT_TRUE(profiler_snapshot_dump_csv(snap, csv.c_str()));
	ASSERT_TRUE(profiler_snapshot_dump_csv_gz(snap, gz.c_str()));

	std::string expected = header;
	expected += ptr(r) + "," + ptr(nullptr) + "," + ptr(root) + "," + ptr(nullptr) +
		    ",dump root,0,1000,1\n";
	expected += ptr(c) + "," + ptr(r) + "," + ptr(child) + "," + ptr(root) +
		    ",dump child,0,250,1\n";
	EXPECT_EQ(read_file(csv), expected);
	EXPECT_EQ(gunzip_file(gz), expected);

	// Really compressed: a gzip member, not plain text.
	std::string raw = read_file(gz);
	ASSERT_GE(raw.size(), 2u);
	EXPECT_EQ((unsigned char)raw[0], 0x1f);
	EXPECT_EQ((unsigned char)raw[1], 0x8b);
	profile_snapshot_free(snap);
}

TEST_F(ProfilerDump, RowsForEveryTimeAndTimeBetweenCallsLargestFirst)
{
	static const char root[] = "dump frames";
	profile_register_root(root, 20000000);
	// Each call plus its pause fills 20000 µs, for example 3000 + 17000, so three calls give two
	// equal gaps between starts. The durations merge into 5000 once and 3000 twice.
	for (uint64_t us : {3000, 5000, 3000}) {
		profile_start(root);
		fake_clock::advance_us(us);
		profile_end(root);
		fake_clock::advance_us(20000 - us);
	}
	profiler_snapshot_t *snap = snapshot_of({root});
	profiler_snapshot_entry_t *r = find_root(snap, root);
	ASSERT_NE(r, nullptr);

	const std::string gz = dir.path("frames.csv.gz");
	ASSERT_TRUE(profiler_snapshot_dump_csv_gz(snap, gz.c_str()));
	std::string ids = ptr(r) + "," + ptr(nullptr) + "," + ptr(root) + "," + ptr(nullptr);
	std::string expected = header;
	expected += ids + ",dump frames,0,5000,1\n";
	expected += ids + ",dump frames,0,3000,2\n";
	expected += ids + ",dump frames,20000,20000,2\n";
	EXPECT_EQ(gunzip_file(gz), expected);
	profile_snapshot_free(snap);
}

TEST_F(ProfilerDump, EmptySnapshotHasOnlyTheHeader)
{
	profiler_snapshot_t *snap = snapshot_of({});
	const std::string csv = dir.path("empty.csv");
	ASSERT_TRUE(profiler_snapshot_dump_csv(snap, csv.c_str()));
	EXPECT_EQ(read_file(csv), header);
	profile_snapshot_free(snap);
}

TEST_F(ProfilerDump, UnopenablePathGivesFalse)
{
	profiler_snapshot_t *snap = snapshot_of({});
	for (const std::string &path : {dir.path("missing/folder/x.csv"), dir.dir}) {
		EXPECT_FALSE(profiler_snapshot_dump_csv(snap, path.c_str())) << path;
		EXPECT_FALSE(profiler_snapshot_dump_csv_gz(snap, path.c_str())) << path;
	}
	// A null path must give the same result as a path that cannot be opened, in both writers.
	EXPECT_FALSE(profiler_snapshot_dump_csv(snap, nullptr));
	EXPECT_FALSE(profiler_snapshot_dump_csv_gz(snap, nullptr));
	profile_snapshot_free(snap);
}
