/* The update description that the main program writes to "updater.json" for the updater,
 * its records, and its reading (Updater::ParseJson).
 *
 * The file is a JSON object: "update_version" and "update_desc" (strings, optional),
 * "update_type" (number: 0 full update, 1 incremental update), "full_data" (object with
 * the strings "file_name", "download_url", "file_md5"; required for type 0) and
 * "increase_data" (array of objects with the strings "file_name", "download_url",
 * "file_md5", "change_type"; required for type 1).  Other keys are ignored. */
#pragma once

#include <QMetaType>
#include <QObject>
#include <QString>

#include <string>
#include <vector>

/* The setup package of a full update. */
struct FullData {
	std::string file_name; /* its name on the server; only the extension is used */
	std::string download_url;
	std::string file_md5; /* 32 lower-case hexadecimal digits */
};

/* One file of an incremental update. */
struct IncreaseData {
	std::string file_name; /* relative to the install root, "/" between folders */
	std::string download_url;
	std::string file_md5;
	std::string change_type; /* "add", "del" or anything else (downloaded, not installed) */
	std::string save_path;   /* empty after parsing; the download sets the local copy */
};

struct UpdateData {
	int update_type = 0; /* 0 full, 1 incremental */
	std::string update_version;
	std::string update_desc;
	FullData full_data;
	std::vector<IncreaseData> increase_data; /* in processing order */
};
Q_DECLARE_METATYPE(UpdateData)

/* The file name of the main program relative to the install root; incremental entries
 * naming it are processed first. */
extern const char *const kMainProgramFileName;

/* False when a "file_name" from the update file could leave its folder or hides
 * something: empty, absolute, a ".." segment (backslashes read as "/"), a NUL or any
 * other control character. */
bool IsSafeUpdateFileName(const std::string &name);

/* The update's driver.  This part holds the parsed file; the program adds the run. */
class Updater : public QObject
{
	Q_OBJECT

      public:
	explicit Updater(QObject *parent = nullptr);

	/* Reads text (the file's UTF-8 content) into data.  0 on success; -1, with data
	 * unspecified, when the text is empty, not a JSON object, lacks a required key, has
	 * a key of another JSON type, an update_type other than 0 and 1, an element of
	 * "increase_data" that is not a complete object, or an unsafe "file_name"
	 * (IsSafeUpdateFileName).  An empty "increase_data" is a success.  Entries naming
	 * the main program (kMainProgramFileName) move to the front, the last one read
	 * first.  The worker thread. */
	int ParseJson(const QByteArray &text);

	UpdateData data;
};
