// Missing-file records and lists: references across lists, the replace callback, the
// stored source name, and look-ups and destruction that must not reach freed memory.
#include "sources-test.h"
#include "zub-missing-files-internal.h"

namespace
{

// Keeps the arguments of the latest callback and the number of calls, so a test can also prove
// that no call was made.
struct Replaced {
	void *type_data = nullptr;
	std::string path;
	void *param = nullptr;
	int calls = 0;
};

// The param must point to a Replaced. Records created below with a null param must therefore never
// have their callback issued.
void replace(void *type_data, const char *new_path, void *param)
{
	Replaced *r = static_cast<Replaced *>(param);
	r->type_data = type_data;
	r->path = new_path;
	r->param = param;
	r->calls++;
}

// Global because report_one receives only the type's data and has no other way to reach the test's
// recorder.
Replaced reported;

// Stands in for a type's missing-files slot. The list takes over the new record, so nothing is
// released here, and whoever asked for the list destroys it.
zub_missing_files_t *report_one(void *data)
{
	TestData *d = static_cast<TestData *>(data);
	zub_missing_files_t *files = zub_missing_files_create();
	zub_missing_files_add_file(files, zub_missing_file_create("/gone/a.png", replace,
								  ZUB_MISSING_FILE_SOURCE,
								  d->source, &reported));
	return files;
}

} // namespace

// Callers always get a list they can count and must destroy, even for a source without the slot,
// without data, or for null.
TEST_F(SourcesTest, SourcesWithoutTheSlotReportAnEmptyList)
{
	zub_source_t *plain = zub_source_create(T_VIDEO, "v", nullptr, nullptr);
	zub_source_t *nodata = zub_source_create(T_NODATA, "n", nullptr, nullptr);
	// The cast gives all three elements the same type, which the braced list needs for its type to
	// be deduced.
	for (zub_source_t *s : {plain, nodata, (zub_source_t *)nullptr}) {
		zub_missing_files_t *files = zub_source_get_missing_files(s);
		ASSERT_NE(files, nullptr);
		EXPECT_EQ(zub_missing_files_count(files), 0u);
		zub_missing_files_destroy(files);
	}
	zub_source_release(nodata);
	zub_source_release(plain);
}

TEST_F(SourcesTest, RecordsKeepTheNameAndReachTheSourceThroughTheCallback)
{
	zub_source_t *source = zub_source_create(T_VIDEO, "slides", nullptr, nullptr);
	source->info.missing_files = report_one;
	zub_missing_files_t *files = zub_source_get_missing_files(source);
	ASSERT_EQ(zub_missing_files_count(files), 1u);

	zub_missing_file_t *file = zub_missing_files_get_file(files, 0);
	// Renamed after the record was made: the record must keep the name from its creation, not look
	// it up again.
	zub_source_set_name(source, "renamed");
	EXPECT_STREQ(zub_missing_file_get_path(file), "/gone/a.png");
	EXPECT_STREQ(zub_missing_file_get_source_name(file), "slides");

	// The recorder is global, so it is reset to keep an earlier call from counting here.
	reported = Replaced();
	zub_missing_file_issue_callback(file, "/found/a.png");
	EXPECT_EQ(reported.calls, 1);
	// The record was made with the source, but the callback must receive the source's type data.
	EXPECT_EQ(reported.type_data, source->context.data);
	EXPECT_EQ(reported.path, "/found/a.png");

	/* Records of other owners are never called back. */
	Replaced other;
	zub_missing_file_t *script =
	    zub_missing_file_create("/x", replace, ZUB_MISSING_FILE_SCRIPT, nullptr, &other);
	EXPECT_EQ(zub_missing_file_get_source_name(script), nullptr);
	zub_missing_file_issue_callback(script, "/y");
	EXPECT_EQ(other.calls, 0);
	// No list took this record, so the test drops the reference itself.
	zub_missing_file_release(script);

	zub_missing_files_destroy(files);
	zub_source_release(source);
}

// Appending adds references to the same records instead of copying them, so the record outlives
// the list it was first added to.
TEST_F(SourcesTest, RecordsSharedByTwoListsLiveUntilTheSecondGoes)
{
	zub_missing_files_t *first = zub_missing_files_create();
	zub_missing_files_t *merged = zub_missing_files_create();
	zub_missing_files_add_file(
	    first,
	    zub_missing_file_create("/a", replace, ZUB_MISSING_FILE_SCRIPT, nullptr, nullptr));
	zub_missing_files_append(merged, first);
	zub_missing_files_append(merged, first);
	ASSERT_EQ(zub_missing_files_count(merged), 2u);
	// Here the list being read is also the one that grows. The number of entries has to be fixed
	// before growing, so 2 becomes 4 and the append ends.
	zub_missing_files_append(merged, merged);
	ASSERT_EQ(zub_missing_files_count(merged), 4u);

	// Five list entries refer to the one record; four are left after this, so its path can still
	// be read.
	zub_missing_files_destroy(first);
	zub_missing_file_t *file = zub_missing_files_get_file(merged, 1);
	EXPECT_STREQ(zub_missing_file_get_path(file), "/a");
	zub_missing_files_destroy(merged);
}

TEST_F(SourcesTest, LookUpsPastTheEndAreRefused)
{
	zub_missing_files_t *files = zub_missing_files_create();
	zub_missing_files_add_file(
	    files,
	    zub_missing_file_create("/a", replace, ZUB_MISSING_FILE_SCRIPT, nullptr, nullptr));
	// Index 1 equals the count and is the first invalid one. (size_t)-1 is the largest value,
	// which would wrap to 0 in a check that adds 1 to the index.
	for (size_t index : {(size_t)1, (size_t)2, (size_t)-1})
		EXPECT_EQ(zub_missing_files_get_file(files, index), nullptr) << index;
	EXPECT_TRUE(log.has(
	    LOG_WARNING, "zub_missing_files_get_file: index 1 is past the 1 missing files"));
	EXPECT_NE(zub_missing_files_get_file(files, 0), nullptr);
	zub_missing_files_destroy(files);
}

TEST_F(SourcesTest, DestroyingARecordStillInAListOnlyDropsAReference)
{
	zub_missing_files_t *first = zub_missing_files_create();
	zub_missing_files_t *second = zub_missing_files_create();
	zub_missing_file_t *file =
	    zub_missing_file_create("/a", replace, ZUB_MISSING_FILE_SCRIPT, nullptr, nullptr);
	zub_missing_files_add_file(first, file);
	zub_missing_files_append(second, first);
	// One reference for each list that holds the record.
	ASSERT_EQ(file->refs, 2);

	/* The owner of the first list destroys the record itself and then only frees the
	 * list's array; the second list must still read the record and free it once. */
	zub_missing_file_destroy(file);
	// Reading the record after its destroy call is valid only because the second list still holds
	// a reference.
	EXPECT_EQ(file->refs, 1);
	// Frees the array without touching its records. Destroying the list the usual way would drop
	// the reference that the second list depends on.
	da_free(first->files);
	bfree(first);
	EXPECT_STREQ(zub_missing_file_get_path(zub_missing_files_get_file(second, 0)), "/a");
	zub_missing_files_destroy(second);
}
