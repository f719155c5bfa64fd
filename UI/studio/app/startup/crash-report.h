/* The reporter's side of a crash report (the program "tavi-crash-report", started by
 * HandleCrash and waited for): packing the files into a ZIP archive, trimming the crash
 * folder by kind, uploading the archive to the live service with the session's ids, and
 * the crash notice.  Runs in a healthy process, on its interface thread. */
#pragma once

#include <cstdint>
#include <set>
#include <string>
#include <vector>

/* The version text the upload reports. */
constexpr const char *crash_upload_version = "5.4.7.3";

/* Packs the files, in order, into a new archive at archive_path (deflate), each under its
 * base name: the part after the last "\" once every "/" is a "\" (the whole path without
 * one).  A file that cannot be read, a symbolic link (the link is not followed) and
 * anything but a regular file are left out; when the archive cannot be created nothing is
 * written.  Always true. */
bool ZipCrashFiles(const std::vector<std::string> &files, const std::string &archive_path);

/* format filled with two texts, an integer and a text, sized exactly; empty when
 * formatting fails. */
std::string FormatText(const char *format, const char *text1, const char *text2, int number,
		       const char *text3);

/* "https://" + api_host + "/zub/live/upload?sessionid=%s&&taviid=%s&&datetime=%d&&
 * version=%s" with the ids percent-encoded, the seconds as a signed 32-bit number and
 * crash_upload_version.  The doubled ampersands are what the service expects. */
std::string CrashUploadUrl(const std::string &api_host, const std::string &session_id,
			   const std::string &tavi_id, int64_t seconds);

/* Posts the archive as the multipart part "file" of type "application/zip" to
 * CrashUploadUrl of the live endpoints' API host and the current time.  The response
 * code; -1 when there was none.  Failures are logged (URL redacted) by the client. */
long UploadCrashArchive(const std::string &archive_path, const std::string &session_id,
			const std::string &tavi_id);

/* Trims folder so that it holds at most [General] "MaxLogs" of "tavi/global.ini" (10
 * when the file or key is missing) of each kind of crash file: dumps, report texts and
 * archives each (TrimLogFolder), the oldest going first; the names in keep (this crash's
 * files) stay. */
void TrimCrashFolder(const std::string &folder, const std::set<std::string> &keep = {});

/* Packs files into archive (ZipCrashFiles), then trims the archive's folder
 * (TrimCrashFolder), keeping the archive and the files. */
void PackCrashReport(const std::string &archive, const std::vector<std::string> &files);

/* The reporter's work after the notice's application exists: PackCrashReport, upload,
 * then show the crash notice modally until it is closed.  args: the archive
 * path, then the files; ids: the session id and account id.  The exit code (0; 2 for
 * missing arguments). */
int RunCrashReport(const std::vector<std::string> &args, const std::string &session_id,
		   const std::string &tavi_id);
