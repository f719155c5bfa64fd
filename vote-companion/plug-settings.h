/* CPlugSettings: the companion's settings, a JSON document held in memory only (never a
 * file): every value is a member of its object "data".  Keys are matched without regard
 * to letter case.  Interface thread. */
#pragma once

struct cJSON;

namespace taviplug
{

class CPlugSettings
{
      public:
	CPlugSettings() = default;
	~CPlugSettings();
	CPlugSettings(const CPlugSettings &) = delete;
	CPlugSettings &operator=(const CPlugSettings &) = delete;

	/* Parses the initial document {"data": {}} once; a second call changes nothing. */
	void Load();
	/* The integer value of key, 0 when it is missing or nothing was loaded. */
	int GetInt(const char *key) const;
	/* Replace any member of that name (in any letter case) with a number or a string. */
	void SetInt(const char *key, int value);
	void SetString(const char *key, const char *text);

      private:
	cJSON *Data() const;

	cJSON *root_ = nullptr;
};

} // namespace taviplug
