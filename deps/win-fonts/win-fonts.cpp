/* The font-mapper stand-in over a private fontconfig configuration (see README.md). */
#include "win-fonts.h"

#include "util/base.h"
#include "util/bmem.h"

#include <fontconfig/fontconfig.h>

#include <cstdlib>
#include <cstring>

namespace
{

/* Families that the studio's defaults and saved scenes name and that exist only on
 * Windows, mapped to the installed faces that cover the same scripts.  "same" binding
 * lets the preferred family rank as strongly as the one asked for. */
const char kAliases[] = R"(<?xml version="1.0"?>
<!DOCTYPE fontconfig SYSTEM "urn:fontconfig:fonts.dtd">
<fontconfig>
  <alias binding="same">
    <family>Microsoft YaHei</family>
    <prefer><family>Noto Sans CJK SC</family></prefer>
  </alias>
  <alias binding="same">
    <family>微软雅黑</family>
    <prefer><family>Noto Sans CJK SC</family></prefer>
  </alias>
</fontconfig>
)";

/* The system configuration plus the aliases.  Private, so the process's own fontconfig
 * users (Qt among them) keep the system's view and a reload of the current configuration
 * cannot drop the aliases. */
FcConfig *stand_in_config()
{
	static FcConfig *config = [] {
		FcConfig *made = FcInitLoadConfigAndFonts();
		if (!made) {
			blog(LOG_WARNING, "win-fonts: fontconfig could not load its configuration");
			return made;
		}
		if (!FcConfigParseAndLoadFromMemory(made, (const FcChar8 *)kAliases, FcTrue))
			blog(LOG_WARNING, "win-fonts: the font aliases were not accepted");
		blog(LOG_INFO, "win-fonts: stand-in font mapper over fontconfig; \"Microsoft "
			       "YaHei\" and \"微软雅黑\" resolve to Noto Sans CJK SC");
		return made;
	}();
	return config;
}

bool disabled_by_test()
{
	const char *value = getenv("TAVI_WIN_FONTS");
	return value && strcmp(value, "off") == 0;
}

} // namespace

bool win_fonts_installed(const char *family)
{
	FcConfig *config = stand_in_config();
	if (!config || !family || !*family)
		return false;
	FcPattern *pattern = FcPatternCreate();
	FcPatternAddString(pattern, FC_FAMILY, (const FcChar8 *)family);
	FcObjectSet *objects = FcObjectSetBuild(FC_FAMILY, nullptr);
	FcFontSet *set = FcFontList(config, pattern, objects);
	bool found = set && set->nfont > 0;
	if (set)
		FcFontSetDestroy(set);
	FcObjectSetDestroy(objects);
	FcPatternDestroy(pattern);
	return found;
}

bool win_fonts_match(const char *family, bool bold, bool italic, struct win_font_match *out)
{
	memset(out, 0, sizeof(*out));
	if (!family || !*family || disabled_by_test())
		return false;
	FcConfig *config = stand_in_config();
	if (!config)
		return false;

	FcPattern *pattern = FcPatternCreate();
	FcPatternAddString(pattern, FC_FAMILY, (const FcChar8 *)family);
	FcPatternAddInteger(pattern, FC_WEIGHT, bold ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
	FcPatternAddInteger(pattern, FC_SLANT, italic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
	FcConfigSubstitute(config, pattern, FcMatchPattern);
	FcDefaultSubstitute(pattern);

	FcResult result;
	FcPattern *match = FcFontMatch(config, pattern, &result);
	FcPatternDestroy(pattern);
	if (!match)
		return false;

	FcChar8 *file = nullptr, *name = nullptr;
	int index = 0;
	if (FcPatternGetString(match, FC_FILE, 0, &file) == FcResultMatch && file) {
		out->path = bstrdup((const char *)file);
		if (FcPatternGetInteger(match, FC_INDEX, 0, &index) == FcResultMatch)
			out->index = index;
		if (FcPatternGetString(match, FC_FAMILY, 0, &name) == FcResultMatch && name)
			out->family = bstrdup((const char *)name);
	}
	FcPatternDestroy(match);
	return out->path != nullptr;
}

void win_font_match_free(struct win_font_match *match)
{
	bfree(match->path);
	bfree(match->family);
	memset(match, 0, sizeof(*match));
}
