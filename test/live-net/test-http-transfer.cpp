/* http_download and http_upload against the stand-in: a download replaces its target only
 * after a complete 2xx reply and leaves no temporary file; an upload sends one multipart
 * part with its name, type and the file's bytes. */
#include "live-net-fixture.h"

#include <thread>

namespace
{

using HttpTransferTest = LiveNetTest;

// Forty rounds of 256 make 10240 bytes holding every byte value, so zero bytes and line ends would
// show up any place that treated the data as text.
std::string all_bytes()
{
	std::string bytes;
	for (int round = 0; round < 40; round++)
		for (int i = 0; i < 256; i++)
			bytes += (char)i;
	return bytes;
}

TEST_F(HttpTransferTest, DownloadReplacesTheTargetOnlyAfterACompleteReply)
{
	const std::string image = all_bytes();
	StandInScript cut = reply("/cut.png", 200, image);
	// Ends the reply after 5000 of its 10240 bytes. The status is a good 200, so only the missing
	// rest can make the download fail.
	cut.cut_after = 5000;
	StandInScript dropped = reply("/drop.png", 200, image);
	dropped.drop = true;
	for (const StandInScript &s :
	     {reply("/ok.png", 200, image), reply("/missing.png", 404, "{}"),
	      reply("/same.png", 304, ""), cut, dropped})
		ASSERT_TRUE(ls().script(s));

	struct Case {
		const char *path;
		bool ok;
	};
	// A 304 fails here although http_request takes it as answered: it brings no body that could
	// replace the target.
	const std::vector<Case> cases = {
	    {"/ok.png", true},   {"/missing.png", false}, {"/same.png", false},
	    {"/cut.png", false}, {"/drop.png", false},
	};
	for (const Case &c : cases) {
		// Each reply is tried without and with an old file. The folder name is built from both,
		// for example "cut.png-old", so no case sees another's files.
		for (bool existing : {false, true}) {
			const std::string dir =
			    scratch_dir(std::string(c.path + 1) + (existing ? "-old" : "-new"));
			const std::string target = dir + "/image.png";
			if (existing)
				write_file(target, "old picture");
			EXPECT_EQ(http_download(ls().image_url(c.path), target), c.ok) << c.path;
			if (c.ok)
				EXPECT_EQ(read_file(target), image) << c.path;
			else if (existing)
				EXPECT_EQ(read_file(target), "old picture") << c.path;
			else
				EXPECT_FALSE(exists(target)) << c.path;
			// The condition groups as (c.ok || existing): one file after a success or where an old
			// one was kept, none otherwise.
			EXPECT_EQ(list_dir(dir).size(), c.ok || existing ? 1u : 0u)
			    << c.path << ": a temporary file remained";
		}
	}
}

TEST_F(HttpTransferTest, DownloadIntoAMissingFolderSendsNothing)
{
	// The target's folder is checked before the request goes out, and http_download does not
	// create it.
	EXPECT_FALSE(http_download(ls().image_url("/ok.png"), ls().dir() + "/absent/image.png"));
	EXPECT_FALSE(exists(ls().dir() + "/absent"));
	EXPECT_TRUE(ls().journal().empty());
}

TEST_F(HttpTransferTest, TwoDownloadsOfOnePathNeverMixTheirBytes)
{
	// Different letters and lengths make a mixture visible, whether as foreign bytes or as a tail
	// left behind by the longer picture.
	const std::string first(200000, 'a'), second(150000, 'b');
	StandInScript a = reply("/same-path.png", 200, first);
	// The delay holds one reply back so that the two downloads overlap. With a count of 1 each
	// reply serves one request; which thread gets which does not matter.
	a.delay_ms = 200;
	a.count = 1;
	StandInScript b = reply("/same-path.png", 200, second);
	b.count = 1;
	ASSERT_TRUE(ls().script(a));
	ASSERT_TRUE(ls().script(b));
	const std::string dir = scratch_dir("two");
	const std::string target = dir + "/image.png";
	bool ok[2] = {false, false};
	std::thread t1([&] { ok[0] = http_download(ls().image_url("/same-path.png"), target); });
	std::thread t2([&] { ok[1] = http_download(ls().image_url("/same-path.png"), target); });
	t1.join();
	t2.join();
	EXPECT_TRUE(ok[0] && ok[1]);
	const std::string got = read_file(target);
	// The later download to finish replaces the earlier one, so either picture is right as long as
	// it is whole. This requires a separate temporary file for each call.
	EXPECT_TRUE(got == first || got == second) << "mixed file of " << got.size() << " bytes";
	EXPECT_EQ(list_dir(dir).size(), 1u);
}

TEST_F(HttpTransferTest, UploadSendsOnePartWithItsNameTypeAndBytes)
{
	ASSERT_TRUE(ls().script(reply("/ext/report/crash", 200, "{\"ec\":0}", "POST")));
	const std::string bytes = all_bytes();
	const std::string file = scratch_dir("upload") + "/report.zip";
	write_file(file, bytes);

	std::string response = "left over";
	long status = 0;
	ASSERT_TRUE(http_upload(response, ls().api_url("/ext/report/crash?sessionid=s"), "file",
				"application/zip", file, status));
	EXPECT_EQ(status, 200);
	EXPECT_EQ(response, "{\"ec\":0}");

	std::vector<StandInRequest> j = ls().journal();
	ASSERT_EQ(j.size(), 1u);
	const StandInRequest &r = j[0];
	EXPECT_EQ(r.method, "POST");
	const std::string type_prefix = "multipart/form-data; boundary=";
	ASSERT_EQ(r.content_type.rfind(type_prefix, 0), 0u) << r.content_type;
	// In a multipart body each boundary line is the header's value with two dashes in front, and
	// the last one has two more behind, as in tail.
	const std::string boundary = "--" + r.content_type.substr(type_prefix.size());
	// The part carries only the last component of the path, report.zip, so the local folder is not
	// sent to the server.
	const std::string head = boundary +
				 "\r\nContent-Disposition: form-data; name=\"file\"; "
				 "filename=\"report.zip\"\r\nContent-Type: application/zip\r\n\r\n";
	const std::string tail = "\r\n" + boundary + "--\r\n";
	// The whole body is compared, which also rules out a second part or any change to the zero
	// bytes and line ends in the file.
	EXPECT_EQ(r.body, head + bytes + tail);
	EXPECT_EQ(r.body_size, (long)(head.size() + bytes.size() + tail.size()));

	/* A file that cannot be read sends nothing. */
	ASSERT_TRUE(ls().clear_journal());
	EXPECT_FALSE(http_upload(response, ls().api_url("/ext/report/crash"), "file",
				 "application/zip", file + ".missing", status));
	EXPECT_TRUE(ls().journal().empty());
}

} // namespace
