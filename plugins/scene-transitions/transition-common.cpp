// Shared pieces of the transition types: easing, direction, effect loading, weights.
#include "transition-common.h"

#include <string.h>

// Helpers without state of their own, called by the transition types while they are created, drawn
// or mixed. The plain and eased weight pairs each add up to 1 at a given t, so one slot gains what
// the other loses. The curve is continuous at its middle, where both branches give 0.5.
float transition_ease(float t)
{
	if (t < 0.5f)
		return 4.0f * t * t * t;
	float u = 2.0f * t - 2.0f;
	return (t - 1.0f) * u * u + 1.0f;
}

void transition_direction(const char *direction, struct vec2 *v)
{
	// The match is exact and case-sensitive, and null is tested before strcmp can read it.
	if (direction && strcmp(direction, "right") == 0)
		vec2_set(v, -1.0f, 0.0f);
	else if (direction && strcmp(direction, "up") == 0)
		vec2_set(v, 0.0f, 1.0f);
	else if (direction && strcmp(direction, "down") == 0)
		vec2_set(v, 0.0f, -1.0f);
	else
		vec2_set(v, 1.0f, 0.0f);
}

gs_effect_t *transition_load_effect(const char *file, char **error_out)
{
	char *path = zub_find_module_file(zub_current_module(), file);
	if (!path)
		return nullptr;
	zub_enter_graphics();
	gs_effect_t *effect = gs_effect_create_from_file(path, error_out);
	zub_leave_graphics();
	bfree(path);
	return effect;
}

float transition_mix_a(void *, float t)
{
	return 1.0f - t;
}

float transition_mix_b(void *, float t)
{
	return t;
}

float transition_eased_mix_a(void *, float t)
{
	// At t = 0.25 the curve gives 4 * 0.015625 = 0.0625, so slot A still has 0.9375.
	return 1.0f - transition_ease(t);
}

float transition_eased_mix_b(void *, float t)
{
	return transition_ease(t);
}

void transition_add_direction_list(zub_properties_t *props)
{
	zub_property_t *p = zub_properties_add_list(props, "direction", T_("Direction"),
						    ZUB_COMBO_TYPE_LIST, ZUB_COMBO_FORMAT_STRING);
	// The stored values are the words transition_direction compares; "left" has no branch there
	// and takes its fallback.
	zub_property_list_add_string(p, T_("Direction.Left"), "left");
	zub_property_list_add_string(p, T_("Direction.Right"), "right");
	zub_property_list_add_string(p, T_("Direction.Up"), "up");
	zub_property_list_add_string(p, T_("Direction.Down"), "down");
}
