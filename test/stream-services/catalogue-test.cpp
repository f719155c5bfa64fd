// The catalogue reader: format checks, finding services, resolutions and bitrate caps.
#include "catalogue.h"
#include "log-capture.h"

#include <gtest/gtest.h>

#include <string>

namespace
{

// Checks the catalogue functions directly on small JSON texts, with no service instance involved.
// JsonPtr owns one reference, taken from either a parser result or a text, and drops it at the end
// of the test, also when an assertion leaves early. Parsing is driven by a table that pairs each
// text with its log line, while lookups, resolutions and caps run over hand-made entries that mix
// valid and malformed members.
struct JsonPtr {
	json_t *json;
	explicit JsonPtr(json_t *j) : json(j) {}
	explicit JsonPtr(const char *text) : json(json_loads(text, 0, nullptr)) {}
	~JsonPtr() { json_decref(json); }
	operator json_t *() const { return json; }
};

struct ParseCase {
	const char *name;
	const char *text;
	bool accepted;
	// With level 0 the test demands an empty log, so an accepted text must not log at all.
	int level; // level of the expected log line, 0 for none
	const char *line;
};

// GoogleTest picks this up by argument type and shows the row's name instead of the bytes of the
// struct.
void PrintTo(const ParseCase &c, std::ostream *os)
{
	*os << c.name;
}

class CatalogueParse : public ::testing::TestWithParam<ParseCase>
{
};

TEST_P(CatalogueParse, AcceptsOnlyVersionThreeWithAServicesMember)
{
	const ParseCase &c = GetParam();
	LogCapture log;
	JsonPtr services(catalogue_parse(c.text));
	EXPECT_EQ(services.json != nullptr, c.accepted);
	if (c.level)
		EXPECT_TRUE(log.has(c.level, c.line)) << c.line;
	else
		EXPECT_EQ(log.count(), 0u);
}

const ParseCase parse_cases[] = {
    {"plain", R"({"format_version": 3, "services": []})", true, 0, ""},
    {"services_of_any_type", R"({"format_version": 3, "services": 7})", true, 0, ""},
    {"version_two", R"({"format_version": 2, "services": []})", false, LOG_DEBUG,
     "rtmp-common: [open_json_file] Wrong format version (2), expected 3"},
    {"version_as_real", R"({"format_version": 3.0, "services": []})", false, LOG_DEBUG,
     "rtmp-common: [open_json_file] Wrong format version (0), expected 3"},
    {"version_missing", R"({"services": []})", false, LOG_DEBUG,
     "rtmp-common: [open_json_file] Wrong format version (0), expected 3"},
    {"no_services", R"({"format_version": 3})", false, LOG_WARNING,
     "rtmp-common: [open_json_file] No services list"},
    {"duplicate_key_nested", R"({"format_version": 3, "services": [{"name": "a", "name": "b"}]})",
     false, LOG_WARNING,
     "rtmp-common: [open_json_file] Error reading JSON file (1): duplicate object key near "
     "'\"name\"'"},
    {"truncated", "{\"format_version\": 3,\n \"services\": [", false, LOG_WARNING,
     "rtmp-common: [open_json_file] Error reading JSON file (2): ']' expected near end of "
     "file"},
};

// The row names become part of the test names, so they must be unique and use only letters, digits
// and underscores.
INSTANTIATE_TEST_SUITE_P(Table, CatalogueParse, ::testing::ValuesIn(parse_cases),
			 [](const auto &info) { return std::string(info.param.name); });

const char *const services_text = R"([
	{"name": "One", "alt_names": ["Uno", 5]},
	{"alt_names": ["Nameless"]},
	{"name": "Two", "alt_names": ["One", "Dos"]},
	{"name": "Two"},
	"not an object"
])";

TEST(CatalogueFind, NamesWinInOrderAndAlternativeNamesReportTheEntryName)
{
	JsonPtr services(services_text);
	// "Two" stands twice and the first, index 2, wins. "Nameless" is found at index 1 but has no
	// name to report, so new_name is null. "one" shows that case matters, and "5" that a numeric
	// alternative name does not match.
	struct {
		const char *wanted;
		int index; // -1: not found
		const char *new_name;
	} cases[] = {
	    {"One", 0, nullptr},      {"Uno", 0, "One"},    {"Dos", 2, "Two"},  {"Two", 2, nullptr},
	    {"Nameless", 1, nullptr}, {"one", -1, nullptr}, {"5", -1, nullptr}, {"", -1, nullptr},
	};
	for (const auto &c : cases) {
		// Starting from a non-null text proves that the lookup overwrites new_name even when
		// nothing is found.
		const char *new_name = "untouched";
		json_t *found = catalogue_find_service(services, c.wanted, &new_name);
		json_t *expected = c.index < 0 ? nullptr : json_array_get(services, c.index);
		EXPECT_EQ(found, expected) << c.wanted;
		EXPECT_EQ(std::string(new_name ? new_name : "(null)"),
			  std::string(c.new_name ? c.new_name : "(null)"))
		    << c.wanted;
	}

	JsonPtr not_array(R"({"name": "One"})");
	EXPECT_EQ(catalogue_find_service(not_array, "One", nullptr), nullptr);
	EXPECT_EQ(catalogue_find_service(services, nullptr, nullptr), nullptr);
}

TEST(CatalogueResolutions, OnlyPositivePairsAreKept)
{
	// "854x480junk" is kept because text after the second number is ignored; a zero, a negative
	// number, a missing pair and a non-string are dropped.
	JsonPtr recommended(R"({"supported resolutions":
		["1920x1080", "0x720", "abc", "1280x-720", 640, "854x480junk"]})");
	auto list = catalogue_resolutions(recommended);
	ASSERT_EQ(list.size(), 2u);
	EXPECT_EQ(list[0].cx, 1920);
	EXPECT_EQ(list[0].cy, 1080);
	EXPECT_EQ(list[1].cx, 854);
	EXPECT_EQ(list[1].cy, 480);

	JsonPtr three(R"({"supported resolutions": ["1920x1080", "0x720", "abc"]})");
	EXPECT_EQ(catalogue_resolutions(three).size(), 1u);
	JsonPtr not_array(R"({"supported resolutions": "1920x1080"})");
	EXPECT_TRUE(catalogue_resolutions(not_array).empty());
}

TEST(CatalogueCaps, MatrixEntryAppliesUpToItsRateElseTheVideoCap)
{
	// The first entry for a resolution and rate decides: 1280x720 gets 3000, not the later 3500.
	// Malformed entries are passed over.
	JsonPtr recommended(R"({
		"max video bitrate": 5000,
		"bitrate matrix": [
			"junk", {"fps": 30, "max bitrate": 1}, {"res": "wide", "fps": 30},
			{"res": "1280x720", "fps": 30, "max bitrate": 3000},
			{"res": "1280x720", "fps": 30, "max bitrate": 3500},
			{"res": "1920x1080", "fps": 60},
			{"res": "1920x1080", "fps": 30.0, "max bitrate": 7000}
		]})");
	// A rate of 30000/1001 is about 29.97, below 30, so the 30 fps entry applies; 60/1 exceeds it
	// and the cap falls back to 5000. For 1920x1080 the 60 fps entry matches first and has no cap,
	// so the later 7000 is not reached. A zero denominator matches nothing.
	struct {
		services_video_format format;
		int matrix;
		int video;
	} cases[] = {
	    {{30, 1, 1280, 720}, 3000, 3000}, {{30000, 1001, 1280, 720}, 3000, 3000},
	    {{60, 1, 1280, 720}, 0, 5000},    {{24, 1, 1280, 720}, 3000, 3000},
	    {{30, 1, 1920, 1080}, 0, 5000}, // matched entry without "max bitrate" gives 0
	    {{30, 1, 854, 480}, 0, 5000},     {{30, 0, 1280, 720}, 0, 5000},
	};
	for (const auto &c : cases) {
		SCOPED_TRACE(std::to_string(c.format.fps_num) + "/" +
			     std::to_string(c.format.fps_den) + " " +
			     std::to_string(c.format.output_width));
		EXPECT_EQ(catalogue_matrix_cap(recommended, &c.format), c.matrix);
		EXPECT_EQ(catalogue_video_cap(recommended, &c.format), c.video);
	}
	EXPECT_EQ(catalogue_video_cap(recommended, nullptr), 5000);

	// As with the version, a real number is not taken as an integer and yields 0.
	JsonPtr real_cap(R"({"max video bitrate": 5000.0})");
	EXPECT_EQ(catalogue_video_cap(real_cap, nullptr), 0);
}

} // namespace
