/* Stand-in for the Windows font mapper: a font family that the studio names but Linux does
 * not have ("Arial", "Microsoft YaHei", ...) is resolved to an installed font file through
 * fontconfig's matching, with the aliases below added in code.  See README.md.
 *
 * Every function may be called from any thread; the private fontconfig configuration is
 * made on first use and kept until the process ends. */
#pragma once

#include <stdbool.h>

#ifdef __cplusplus
extern "C" {
#endif

/* An installed font file standing in for a requested family. */
struct win_font_match {
	char *path;   /* the font file (UTF-8), owned, free with win_font_match_free */
	int index;    /* face index inside the file, as FreeType opens it */
	char *family; /* the first family name of the chosen face, owned */
};

/* True when some installed font has family as one of its family names (compared without
 * regard to case and blanks, as fontconfig lists them). */
bool win_fonts_installed(const char *family);

/* Resolves family through fontconfig's match with the stand-in aliases ("Microsoft YaHei"
 * and "微软雅黑" prefer "Noto Sans CJK SC"), asking for a bold and/or italic face.  A
 * family nothing knows gets fontconfig's default face, as a font mapper gives its closest
 * one.  True with out filled (caller frees it); false with out zeroed when family is empty,
 * fontconfig cannot start or matches no file, or the environment variable
 * TAVI_WIN_FONTS is "off" (tests use it to take the path where nothing stands in). */
bool win_fonts_match(const char *family, bool bold, bool italic, struct win_font_match *out);

/* Frees the strings of a match and zeroes it; a zeroed match is fine. */
void win_font_match_free(struct win_font_match *match);

#ifdef __cplusplus
}
#endif
