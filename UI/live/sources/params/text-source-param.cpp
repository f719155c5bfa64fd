/* The text record written into a "text_gdiplus" source and read back, with its scroll
 * filter. */
#include "text-source-param.h"
#include "param-settings.h"
#include "source-param-types.h"

// Turns a text record into settings and back, converting colours and transparencies between the
// record's form and the stored one. Writing gathers all keys in a separate object, brings the
// scroll filter to the record's speed and then updates the source once. Reading takes the speed
// from the source's own "slide_speed" key and does not look at the filter, so both have to be
// written together to stay in step.
static constexpr char kTextType[] = "text_gdiplus";
static constexpr char kScrollType[] = "scroll_filter";

constexpr long long kFlagBold = 1, kFlagItalic = 2, kFlagUnderline = 4;

zub_source_t *TextSourceParam::CreateSource()
{
	return CreateAndWrite(kTextType, *this, UpdateTextSource);
}

bool UpdateTextSource(zub_source_t *source, const TextSourceParam &param)
{
	DataPtr settings = NewChanges();
	zub_data_t *s = settings.get();
	zub_data_set_bool(s, "read_from_file", param.read_from_file);
	zub_data_set_bool(s, "chatlog", param.chatlog);
	zub_data_set_bool(s, "extents_wrap", param.extents_wrap);
	zub_data_set_bool(s, "extents", param.extents);
	zub_data_set_bool(s, "vertical", param.vertical);
	zub_data_set_bool(s, "outline", param.outline);
	zub_data_set_bool(s, "gradient", param.gradient);
	// Only the key in use goes into the changes, so the source keeps its stored text while it
	// shows a file, and its file path while it shows text.
	if (param.read_from_file)
		zub_data_set_string(s, "file", param.file.c_str());
	else
		zub_data_set_string(s, "text", param.text.c_str());
	zub_data_set_string(s, "valign", param.valign.c_str());
	zub_data_set_string(s, "align", param.align.c_str());

	DataPtr font(zub_data_create());
	zub_data_set_string(font.get(), "face", param.font_face.c_str());
	zub_data_set_int(font.get(), "size", param.font_size);
	// The styles share one integer: bold with underline gives 1 | 4 = 5.
	zub_data_set_int(font.get(), "flags",
			 (param.bold ? kFlagBold : 0) | (param.italic ? kFlagItalic : 0) |
			     (param.underline ? kFlagUnderline : 0));
	zub_data_set_obj(s, "font", font.get());

	// Red and blue trade places: a record's 0xFF8000 is stored as 0x0080FF.
	zub_data_set_int(s, "color", RecordColorToSettings(param.color));
	zub_data_set_int(s, "bk_color", RecordColorToSettings(param.bk_color));
	zub_data_set_int(s, "outline_color", RecordColorToSettings(param.outline_color));
	// A transparency of 30 is stored as an opacity of 70.
	zub_data_set_int(s, "opacity", TransparencyToOpacity(param.transparency));
	zub_data_set_int(s, "bk_opacity", TransparencyToOpacity(param.bk_transparency));
	zub_data_set_int(s, "outline_opacity", TransparencyToOpacity(param.outline_transparency));
	zub_data_set_int(s, "outline_size", param.outline_size);
	zub_data_set_int(s, "extents_cx", param.extents_cx);
	zub_data_set_int(s, "extents_cy", param.extents_cy);
	zub_data_set_int(s, "slide_speed", param.slide_speed);

	// The unused axis is set to 0 explicitly, so text switched between horizontal and vertical
	// stops moving along its former direction.
	if (param.vertical)
		ApplyScrollFilter(source, 0, param.slide_speed);
	else
		ApplyScrollFilter(source, param.slide_speed, 0);
	zub_source_update(source, s);
	return true;
}

bool ReadTextSourceParam(zub_source_t *source, TextSourceParam &param)
{
	DataPtr settings = SourceSettings(source);
	// Leaves before any field is assigned, so the caller's record is still intact on false.
	if (!settings)
		return false;
	zub_data_t *s = settings.get();
	param.read_from_file = zub_data_get_bool(s, "read_from_file");
	// The field not in use keeps what the record held before the call.
	if (param.read_from_file)
		param.file = zub_data_get_string(s, "file");
	else
		param.text = zub_data_get_string(s, "text");

	DataPtr font(zub_data_get_obj(s, "font"));
	param.font_face = zub_data_get_string(font.get(), "face");
	param.font_size = int32_t(zub_data_get_int(font.get(), "size"));
	const long long flags = zub_data_get_int(font.get(), "flags");
	// A flag's non-zero value converts to true, so 5 sets bold and underline and clears italic.
	param.bold = flags & kFlagBold;
	param.italic = flags & kFlagItalic;
	param.underline = flags & kFlagUnderline;

	param.vertical = zub_data_get_bool(s, "vertical");
	param.color = SettingsColorToRecord(zub_data_get_int(s, "color"));
	param.bk_color = SettingsColorToRecord(zub_data_get_int(s, "bk_color"));
	param.outline_color = SettingsColorToRecord(zub_data_get_int(s, "outline_color"));
	// The helper is its own inverse, so it also turns a stored opacity of 70 back into a
	// transparency of 30.
	param.transparency = TransparencyToOpacity(int(zub_data_get_int(s, "opacity")));
	param.bk_transparency = TransparencyToOpacity(int(zub_data_get_int(s, "bk_opacity")));
	param.outline_transparency =
	    TransparencyToOpacity(int(zub_data_get_int(s, "outline_opacity")));
	param.outline = zub_data_get_bool(s, "outline");
	param.outline_size = int32_t(zub_data_get_int(s, "outline_size"));
	param.slide_speed = int32_t(zub_data_get_int(s, "slide_speed"));
	param.extents = zub_data_get_bool(s, "extents");
	param.extents_wrap = zub_data_get_bool(s, "extents_wrap");
	param.extents_cx = int32_t(zub_data_get_int(s, "extents_cx"));
	param.extents_cy = int32_t(zub_data_get_int(s, "extents_cy"));
	param.align = zub_data_get_string(s, "align");
	param.valign = zub_data_get_string(s, "valign");
	return true;
}

// The filter is looked up by name, not by type: repeated calls reuse the one bearing the type's
// display name, while a scroll filter renamed to something else is not found and a second one is
// added beside it.
bool ApplyScrollFilter(zub_source_t *source, int32_t speed_x, int32_t speed_y)
{
	SourcePtr filter = FindOrAddTypeFilter(source, kScrollType);
	// Without a filter there is nothing to set, and the text source can still be updated by the
	// caller.
	if (!filter)
		return true;
	DataPtr settings(zub_data_create());
	zub_data_t *s = settings.get();
	zub_data_set_bool(s, "limit_cx", false);
	zub_data_set_bool(s, "limit_cy", false);
	zub_data_set_double(s, "speed_x", speed_x);
	zub_data_set_double(s, "speed_y", speed_y);
	// This updates the filter, which has settings of its own; the text source's update is left to
	// UpdateTextSource.
	zub_source_update(filter.get(), s);
	return true;
}
