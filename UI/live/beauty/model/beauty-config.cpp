/* The beauty configuration's paths, lookups and number text. */
#include "beauty-config.h"

#include "config-dirs.h"
#include "image-file-names.h"

#include <util/base.h>

#include <iomanip>
#include <locale>
#include <sstream>

const char *const kBeautyConfigFile = "beautyConfig.json";

std::string FormatFloat(float value)
{
	std::ostringstream text;
	// Without the classic locale, a process locale with a decimal comma would turn 0.35f into
	// "0,350000".
	text.imbue(std::locale::classic());
	text << std::fixed << std::setprecision(6) << (double)value;
	return text.str();
}

std::string BeautyAccountFolder(const std::string &account)
{
	const std::string id = account.empty()
				   ? std::string("default_config")
				   : SafeFileKey(QString::fromStdString(account)).toStdString();
	const std::string base = GetProgramDataPath("tavi/beauty/");
	// Has to come before the prefix check below, since a comparison with an empty base covers no
	// characters and would accept any folder.
	if (base.empty())
		return std::string();
	const std::string folder = GetProgramDataPath("tavi/beauty/" + id + "/tavi_beauty/");
	/* The key rule leaves no separator or dot, so this holds; it is the last guard should
	 * that rule ever change. */
	if (folder.compare(0, base.size(), base) != 0 || id.find('/') != std::string::npos ||
	    id.find("..") != std::string::npos) {
		blog(LOG_WARNING, "BeautySetting: account folder refused");
		return std::string();
	}
	return folder;
}

// Walks the array in order and stops at the first match, so a later duplicate is not seen. The
// match keeps the reference taken in the loop, which becomes the caller's; each item passed over
// is released at once.
zub_data_t *FindConfigItem(zub_data_t *object, const char *array, const char *field,
			   const std::string &value)
{
	zub_data_array_t *items = zub_data_get_array(object, array);
	zub_data_t *found = nullptr;
	const size_t count = zub_data_array_count(items);
	for (size_t i = 0; i < count && !found; i++) {
		zub_data_t *item = zub_data_array_item(items, i);
		if (value == zub_data_get_string(item, field))
			found = item;
		else
			zub_data_release(item);
	}
	zub_data_array_release(items);
	return found;
}
