/* The scene-collection file read with its backup, damaged files kept aside. */
#include "scene-collection-read.h"

#include "damaged-files.h"

#include <util/base.h>
#include <util/bmem.h>
#include <util/platform.h>

namespace
{

// Missing and Damaged both send ReadSceneCollection on to the backup, but only Damaged makes it
// keep the bytes aside and set the damaged flag. A first start with no file is therefore not
// reported as damage.
enum class FileState { Missing, Damaged, Good };

/* The first member the load applies whose value has another type than the format gives
 * it; null when every such member that is present fits. */
const char *WrongMember(zub_data_t *data, const std::vector<std::string> &channelKeys)
{
	static const struct {
		const char *name;
		zub_data_value_type type;
	} members[] = {
	    {"sources", ZUB_DATA_VALUE_ARRAY},
	    {"groups", ZUB_DATA_VALUE_ARRAY},
	    {"current_scene", ZUB_DATA_VALUE_STRING},
	    {"current_program_scene", ZUB_DATA_VALUE_STRING},
	    {"name", ZUB_DATA_VALUE_STRING},
	    {"current_transition", ZUB_DATA_VALUE_STRING},
	};
	auto wrong = [data](const char *name, zub_data_value_type type) {
		// The lookup hands out a reference that must be released on this path, so the type is
		// taken before the release. An absent member counts as fitting.
		zub_data_item_t *item = zub_data_item_byname(data, name);
		if (!item)
			return false;
		const bool differs = zub_data_item_gettype(item) != type;
		zub_data_item_release(&item);
		return differs;
	};
	for (const auto &m : members)
		if (wrong(m.name, m.type))
			return m.name;
	// The returned name points into channelKeys (or at a literal above), so it is valid only as
	// long as the caller's vector.
	for (const std::string &key : channelKeys)
		if (wrong(key.c_str(), ZUB_DATA_VALUE_OBJECT))
			return key.c_str();
	return nullptr;
}

FileState ReadOne(const std::string &path, const std::vector<std::string> &channelKeys,
		  zub_data_t **out)
{
	*out = nullptr;
	if (!os_file_exists(path.c_str()))
		return FileState::Missing;
	char *text = os_quick_read_utf8_file(path.c_str());
	if (!text) {
		blog(LOG_WARNING, "Scene collection %s cannot be read", path.c_str());
		return FileState::Damaged;
	}
	// Whitespace before the object is allowed. Text that holds nothing else stops at the
	// terminator and is treated as damaged.
	const char *start = text;
	while (*start == ' ' || *start == '\t' || *start == '\r' || *start == '\n')
		start++;
	/* The JSON reader takes a top-level array as an empty object: a collection is an
	 * object. */
	if (*start != '{') {
		blog(LOG_WARNING, "Scene collection %s is not a JSON object", path.c_str());
		bfree(text);
		return FileState::Damaged;
	}
	zub_data_t *data = zub_data_create_from_json(text);
	bfree(text);
	if (!data)
		return FileState::Damaged;
	if (const char *wrong = WrongMember(data, channelKeys)) {
		blog(LOG_WARNING, "Scene collection %s: '%s' has the wrong type", path.c_str(),
		     wrong);
		zub_data_release(data);
		return FileState::Damaged;
	}
	*out = data;
	return FileState::Good;
}

// The flag is set even when keeping fails, so damaged can be true while kept is empty.
void Keep(const std::string &path, SceneCollectionRead &read)
{
	read.damaged = true;
	const std::string kept = KeepDamagedFile(path.c_str());
	if (!kept.empty())
		read.kept.push_back(kept);
}

} // namespace

SceneCollectionRead ReadSceneCollection(const std::string &path,
					const std::vector<std::string> &channelKeys)
{
	SceneCollectionRead read;
	// Example: "sources" holding an object instead of an array makes the file Damaged. It is kept,
	// the backup is tried, and a good backup is returned with damaged still true.
	if (ReadOne(path, channelKeys, &read.data) == FileState::Damaged)
		Keep(path, read);
	if (read.data)
		return read;

	const std::string backup = path + ".bak";
	zub_data_t *fromBackup = nullptr;
	const FileState state = ReadOne(backup, channelKeys, &fromBackup);
	if (state == FileState::Damaged)
		Keep(backup, read);
	if (fromBackup) {
		blog(LOG_WARNING, "Scene collection: loading the backup file %s", backup.c_str());
		// The rename replaces whatever is at path, so it must come after Keep has dealt with a
		// damaged main file.
		os_rename(backup.c_str(), path.c_str());
		read.data = fromBackup;
	}
	return read;
}
