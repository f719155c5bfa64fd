/* Reading "updater.json" into UpdateData, refusing files that name unsafe paths. */
#include "update-file.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

// Turns the update file's JSON into an UpdateData and accepts it only when the needed keys have
// the expected types and the file names pass the path check. ParseJson reads the common keys, then
// hands the root object to read_full or read_increase according to update_type; both take their
// strings through read_text. The result is built in a local object and moved into data only at the
// very end.
const char *const kMainProgramFileName = "bin/64bit/Tavicast64";

static std::string slashed(std::string name)
{
	for (char &c : name)
		if (c == '\\')
			c = '/';
	return name;
}

bool IsSafeUpdateFileName(const std::string &name)
{
	if (name.empty())
		return false;
	// Unsigned, because with a signed char the bytes of UTF-8 text from 0x80 up would be negative
	// and be refused as below 0x20.
	for (unsigned char c : name)
		if (c < 0x20 || c == 0x7f)
			return false;
	const std::string path = slashed(name);
	if (path[0] == '/')
		return false;
	size_t start = 0;
	// For "a/b" (size 3) start runs 0, 2, 4 and the loop ends. Only a whole segment equal to ".."
	// is refused, so "a..b" passes.
	while (start <= path.size()) {
		size_t end = path.find('/', start);
		if (end == std::string::npos)
			end = path.size();
		if (path.compare(start, end - start, "..") == 0)
			return false;
		start = end + 1;
	}
	return true;
}

namespace
{

/* A string key: absent is fine unless required; another type is not. */
bool read_text(const QJsonObject &obj, const char *key, bool required, std::string &out)
{
	const QJsonValue v = obj.value(key);
	if (v.isUndefined())
		return !required;
	if (!v.isString())
		return false;
	out = v.toString().toStdString();
	return true;
}

bool read_full(const QJsonObject &root, FullData &out)
{
	const QJsonValue v = root.value("full_data");
	if (!v.isObject())
		return false;
	const QJsonObject obj = v.toObject();
	return read_text(obj, "file_name", true, out.file_name) &&
	       read_text(obj, "download_url", true, out.download_url) &&
	       read_text(obj, "file_md5", true, out.file_md5) &&
	       IsSafeUpdateFileName(out.file_name);
}

bool read_increase(const QJsonObject &root, std::vector<IncreaseData> &out)
{
	const QJsonValue v = root.value("increase_data");
	if (!v.isArray())
		return false;
	out.clear();
	/* Entries naming the main program stand first, the one read last first of all; they
	 * are gathered apart and joined once, so that a list of many stays linear. */
	std::vector<IncreaseData> main_program;
	for (const QJsonValue &item : v.toArray()) {
		if (!item.isObject())
			return false;
		const QJsonObject obj = item.toObject();
		IncreaseData entry;
		if (!read_text(obj, "file_name", true, entry.file_name) ||
		    !read_text(obj, "download_url", true, entry.download_url) ||
		    !read_text(obj, "file_md5", true, entry.file_md5) ||
		    !read_text(obj, "change_type", true, entry.change_type) ||
		    !IsSafeUpdateFileName(entry.file_name))
			return false;
		// Only the comparison uses the slashed form; the entry keeps its name as written in the
		// file.
		if (slashed(entry.file_name) == kMainProgramFileName)
			main_program.push_back(std::move(entry));
		else
			out.push_back(std::move(entry));
	}
	// With main program entries A and B read in that order and another entry X, the result is B,
	// A, X.
	out.insert(out.begin(), std::make_move_iterator(main_program.rbegin()),
		   std::make_move_iterator(main_program.rend()));
	return true;
}

} // namespace

int Updater::ParseJson(const QByteArray &text)
{
	if (text.isEmpty())
		return -1;
	const QJsonDocument doc = QJsonDocument::fromJson(text);
	if (!doc.isObject())
		return -1;
	const QJsonObject root = doc.object();
	UpdateData parsed;
	if (!read_text(root, "update_version", false, parsed.update_version) ||
	    !read_text(root, "update_desc", false, parsed.update_desc))
		return -1;
	const QJsonValue type = root.value("update_type");
	if (!type.isDouble())
		return -1;
	// A number that is not whole, such as 0.5, becomes -1 here, which neither branch below takes.
	parsed.update_type = type.toInt(-1);
	bool ok = (parsed.update_type == 0 && read_full(root, parsed.full_data)) ||
		  (parsed.update_type == 1 && read_increase(root, parsed.increase_data));
	if (!ok)
		return -1;
	data = std::move(parsed);
	return 0;
}
