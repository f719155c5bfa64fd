// The module entry: the output types it registers, in order, and its texts with and
// without a locale.
#include "stream-outputs-test.h"
#include "zub-module.h"
#include "zub-properties.h"

#include <algorithm>
#include <vector>

// Starts a record session and then queries the core's registry by id, so the checks see what the
// module registered rather than its own tables. One test covers ids, flags and description. The
// other starts a fresh session per locale and compares display names and property labels.
TEST(StreamOutputsModule, RegistersItsOutputsInOrder)
{
	RecordSession session;
	start_session(session);
	/* Other modules of the run tree register outputs too; these are this module's. */
	const std::vector<std::string> own = {"rtmp_output", "null_output", "flv_output",
					      "ftl_output"};
	std::vector<std::string> ids;
	const char *id;
	// The index walks the registry until the call returns false. Filtering keeps registry order
	// and repeats, so a missing, swapped or doubly registered id fails the comparison below.
	for (size_t i = 0; zub_enum_output_types(i, &id); i++)
		if (std::find(own.begin(), own.end(), id) != own.end())
			ids.push_back(id);
	EXPECT_EQ(ids, own);

	// Flags are compared as whole values, so one bit gained or lost fails.
	EXPECT_EQ(zub_get_output_flags("rtmp_output"), 31u);
	EXPECT_EQ(zub_get_output_flags("null_output"), 7u);
	EXPECT_EQ(zub_get_output_flags("flv_output"), 7u);
	EXPECT_EQ(zub_get_output_flags("ftl_output"), 15u);
	EXPECT_STREQ(zub_get_module_description(zub_get_module("stream-outputs")),
		     "ZUB core RTMP/FLV/null/FTL outputs");
}

TEST(StreamOutputsModule, TextsFallBackToEnglishThenToTheKey)
{
	struct Case {
		const char *locale;
		const char *flv_name;
		const char *path_label;
		const char *rtmp_name;
		const char *ftl_name;
		const char *peak_label;
	};
	// With no locale the lookup key itself comes back, such as "FLVOutput.FilePath"; de-DE expects
	// the same texts as en-US.
	const Case cases[] = {
	    {nullptr, "FLVOutput", "FLVOutput.FilePath", "RTMPStream", "FTLStream",
	     "FTLStream.PeakBitrate"},
	    {"en-US", "FLV File Output", "File Path", "RTMP Stream", "FTL Stream",
	     "Peak Bitrate (kbps)"},
	    {"de-DE", "FLV File Output", "File Path", "RTMP Stream", "FTL Stream",
	     "Peak Bitrate (kbps)"},
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.locale ? c.locale : "no locale");
		RecordSession session;
		start_session(session, c.locale);
		EXPECT_STREQ(zub_output_get_display_name("flv_output"), c.flv_name);
		// Expected unchanged in all three cases, even without a locale, hence no column in the
		// table.
		EXPECT_STREQ(zub_output_get_display_name("null_output"), "Null Encoding Output");
		EXPECT_STREQ(
		    zub_module_get_locale_text(zub_get_module("stream-outputs"), "RTMPStream"),
		    c.rtmp_name);

		zub_properties_t *props = zub_get_output_properties("flv_output");
		zub_property_t *path = zub_properties_get(props, "path");
		ASSERT_NE(path, nullptr);
		EXPECT_STREQ(zub_property_description(path), c.path_label);
		zub_properties_destroy(props);

		EXPECT_STREQ(zub_output_get_display_name("ftl_output"), c.ftl_name);
		props = zub_get_output_properties("ftl_output");
		zub_property_t *peak = zub_properties_get(props, "peak_bitrate_kbps");
		ASSERT_NE(peak, nullptr);
		EXPECT_STREQ(zub_property_description(peak), c.peak_label);
		zub_properties_destroy(props);
	}
}
