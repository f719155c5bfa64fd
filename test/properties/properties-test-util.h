/* Helpers of the property list tests: a fixture that also fails a test leaving counted
 * blocks behind, and the names of a list in order. */
#pragma once

#include "data/data-test-util.h"
#include "zub-properties.h"

#include <string>
#include <vector>

using PropertiesTest = DataTest;

inline std::vector<std::string> PropertyNames(zub_properties_t *props)
{
	std::vector<std::string> names;
	zub_property_t *p = zub_properties_first(props);
	for (; p; zub_property_next(&p))
		names.push_back(zub_property_name(p));
	return names;
}
