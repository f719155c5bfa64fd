/* Helpers shared by the noise suppression tests: settings makers and a scoped
 * environment variable. */
#pragma once

#include "filter-harness.h"
#include "noise-suppress-internal.h"

#include <cstdlib>
#include <string>

inline SettingsFn ns_method(const char *method)
{
	return [method](zub_data_t *s) { zub_data_set_string(s, "method", method); };
}

/* Sets an environment variable for a scope (unset again when it was unset). */
class ScopedEnv
{
      public:
	ScopedEnv(const char *name, const char *value) : name_(name)
	{
		const char *old = getenv(name);
		had_ = old != nullptr;
		if (had_)
			old_ = old;
		if (value)
			setenv(name, value, 1);
		else
			unsetenv(name);
	}
	~ScopedEnv()
	{
		if (had_)
			setenv(name_.c_str(), old_.c_str(), 1);
		else
			unsetenv(name_.c_str());
	}

      private:
	std::string name_, old_;
	bool had_ = false;
};
