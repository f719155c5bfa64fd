// The stinger's defaults and settings form, with labels that follow the point type and
// the track matte choices.
#include "stinger.h"

// Defines the keys under which the stinger's settings are stored and the form that edits them.
// stinger_defaults supplies the starting values, and stinger_properties builds the fields and
// hooks three callbacks onto the point type, the matte layout and the matte checkbox. The
// callbacks read the settings but change only labels, suffix and visibility, never a stored value.
// The plain numbers 0, 1 and 2 tie defaults, list entries and callbacks together, so they have to
// change together.
void stinger_defaults(zub_data_t *settings)
{
	zub_data_set_default_bool(settings, "hw_decode", true);
	zub_data_set_default_int(settings, "tp_type", 0);
	zub_data_set_default_int(settings, "transition_point", 0);
	zub_data_set_default_bool(settings, "track_matte_enabled", false);
	zub_data_set_default_int(settings, "track_matte_layout", 0);
	zub_data_set_default_bool(settings, "invert_matte", false);
	zub_data_set_default_int(settings, "audio_monitoring", 0);
	zub_data_set_default_int(settings, "audio_fade_style", 0);
}

static bool point_type_modified(zub_properties_t *props, zub_property_t *, zub_data_t *settings)
{
	// 1 is the frame entry of the "tp_type" list; any other value is labelled as milliseconds. The
	// stored number is not converted, so a point of 500 ms reads as frame 500 after the type is
	// changed.
	const bool frames = zub_data_get_int(settings, "tp_type") == 1;
	zub_property_t *point = zub_properties_get(props, "transition_point");
	zub_property_set_description(point,
				     T_(frames ? "TransitionPointFrame" : "TransitionPoint"));
	// The empty suffix is needed to clear " ms" left over from the time type.
	zub_property_int_set_suffix(point, frames ? "" : " ms");
	return true;
}

static bool matte_layout_modified(zub_properties_t *props, zub_property_t *, zub_data_t *settings)
{
	// In the other layouts matte_callback takes the matte from the stinger video itself, so a
	// second path would have no use there.
	const bool separate =
	    zub_data_get_int(settings, "track_matte_layout") == MATTE_LAYOUT_SEPARATE_FILE;
	zub_property_set_visible(zub_properties_get(props, "track_matte_path"), separate);
	return true;
}

static bool matte_enabled_modified(zub_properties_t *props, zub_property_t *, zub_data_t *settings)
{
	const bool enabled = zub_data_get_bool(settings, "track_matte_enabled");
	// With the matte on, stinger_video_render no longer compares the time with the transition
	// point, so the label names the point as one for the audio.
	zub_property_set_description(
	    zub_properties_get(props, "tp_type"),
	    T_(enabled ? "AudioTransitionPointType" : "TransitionPointType"));
	return true;
}

zub_properties_t *stinger_properties(void *)
{
	zub_properties_t *props = zub_properties_create();
	zub_properties_set_flags(props, ZUB_PROPERTIES_DEFER_UPDATE);

	// One filter string serves both file pickers, the video here and the matte below, so it is
	// freed only after the second is added.
	struct dstr filter = {};
	dstr_copy(&filter, T_("FileFilter.VideoFiles"));
	dstr_cat(&filter, " (*.mp4 *.ts *.mov *.wmv *.flv *.mkv *.avi *.gif *.webm);;");
	dstr_cat(&filter, T_("FileFilter.AllFiles"));
	dstr_cat(&filter, " (*.*)");

	zub_properties_add_path(props, "path", T_("VideoFile"), ZUB_PATH_FILE, filter.array,
				nullptr);

	zub_property_t *p = zub_properties_add_list(props, "tp_type", T_("TransitionPointType"),
						    ZUB_COMBO_TYPE_LIST, ZUB_COMBO_FORMAT_INT);
	zub_property_list_add_int(p, T_("TransitionPointTypeTime"), 0);
	zub_property_list_add_int(p, T_("TransitionPointTypeFrame"), 1);
	zub_property_set_modified_callback(p, point_type_modified);

	zub_properties_add_bool(props, "hw_decode", T_("HardwareDecode"));
	// The same field holds milliseconds or a frame number, so the limit of 120000 means two
	// minutes or that many frames.
	zub_properties_add_int(props, "transition_point", T_("TransitionPoint"), 0, 120000, 1);

	// The matte fields go into a properties object of their own, which becomes the content of the
	// group added below and is not destroyed here.
	zub_properties_t *matte = zub_properties_create();
	p = zub_properties_add_list(matte, "track_matte_layout", T_("TrackMatteLayout"),
				    ZUB_COMBO_TYPE_LIST, ZUB_COMBO_FORMAT_INT);
	zub_property_list_add_int(p, T_("TrackMatteLayoutHorizontal"), MATTE_LAYOUT_HORIZONTAL);
	zub_property_list_add_int(p, T_("TrackMatteLayoutVertical"), MATTE_LAYOUT_VERTICAL);
	zub_property_list_add_int(p, T_("TrackMatteLayoutMask"), MATTE_LAYOUT_MASK);
	zub_property_set_modified_callback(p, matte_layout_modified);
	zub_properties_add_path(matte, "track_matte_path", T_("TrackMatteVideoFile"), ZUB_PATH_FILE,
				filter.array, nullptr);
	zub_properties_add_bool(matte, "invert_matte", T_("InvertTrackMatte"));
	// The group's checkbox is stored under "track_matte_enabled", the key that
	// matte_enabled_modified reads.
	p = zub_properties_add_group(props, "track_matte_enabled", T_("TrackMatteEnabled"),
				     ZUB_GROUP_CHECKABLE, matte);
	zub_property_set_modified_callback(p, matte_enabled_modified);

	p = zub_properties_add_list(props, "audio_monitoring", T_("AudioMonitoring"),
				    ZUB_COMBO_TYPE_LIST, ZUB_COMBO_FORMAT_INT);
	zub_property_list_add_int(p, T_("AudioMonitoring.None"), 0);
	zub_property_list_add_int(p, T_("AudioMonitoring.MonitorOnly"), 1);
	zub_property_list_add_int(p, T_("AudioMonitoring.Both"), 2);

	p = zub_properties_add_list(props, "audio_fade_style", T_("AudioFadeStyle"),
				    ZUB_COMBO_TYPE_LIST, ZUB_COMBO_FORMAT_INT);
	zub_property_list_add_int(p, T_("AudioFadeStyle.FadeOutFadeIn"), 0);
	zub_property_list_add_int(p, T_("AudioFadeStyle.CrossFade"), 1);

	dstr_free(&filter);
	return props;
}
